#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "app/widgets/ui/app_spinner.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/look_switch.h"
#include "tools/render-kit/kit_scenes.h"

namespace {

// Every element of the kit, wide and compact, with what opens over it: drawn in one look, the
// look switched, it matches a fresh drawing in the new look.
TEST(LookSwitch, EveryKitSceneFollowsAChangeOfLook)
{
    NoAnimations quiet;
    KitStage stage;
    const look_switch::Setter setLook = [&stage](QWidget *, const bool dark) {
        stage.navigator.dark = dark;
        AppTheme::apply(AppTheme::forDark(dark));
    };
    QStringList failures;
    for (const KitScene &scene : kitScenes()) {
        for (const bool compact : {false, true}) {
            const look_switch::Case c{
                QString::fromUtf8(scene.name) + (compact ? u"-compact"_qs : u"-wide"_qs),
                compact ? QSize(400, 800) : QSize(1180, 760),
                [&scene, &stage] { return kitSceneWindow(scene, stage); }, scene.overlay,
                [](QWidget *window) {
                    for (AppSpinner *spinner : window->findChildren<AppSpinner *>())
                        spinner->setValue(0.75);
                }};
            for (const bool fromDark : {false, true}) {
                const QString failure = look_switch::difference(c, fromDark, setLook);
                if (!failure.isEmpty())
                    failures << failure;
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

} // namespace

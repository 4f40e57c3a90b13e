/*
 * Draws the kit's scenes in four passes, light then dark and within each look wide then compact,
 * and saves one PNG per scene and pass. Each scene gets a fresh window, while a single KitStage is
 * shared by them all.
 */
#include <QApplication>
#include <QTextStream>
#include <QWidget>

#include "app/theme/app_theme.h"
#include "tools/render-kit/kit_scenes.h"
#include "tools/render-support/render_support.h"

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv, QStringLiteral("render-kit"));
    KitStage stage;
    QTextStream log(stdout);
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        // Kept in step with the theme applied just above; both are set before a window of the pass
        // is built.
        stage.navigator.dark = dark;
        for (const bool compact : {false, true}) {
            for (const KitScene &scene : kitScenes()) {
                const std::unique_ptr<QWidget> window = kitSceneWindow(scene, stage);
                window->resize(compact ? 400 : 1180, compact ? 800 : 760);
                window->show();
                render::pump(120);
                // Opened only after the window is shown and events have run, so the overlay meets
                // a page already laid out.
                if (scene.overlay)
                    scene.overlay(window.get());
                render::pump(200);
                const QString file =
                    QStringLiteral("%1/%2-%3-%4.png")
                        .arg(out, QString::fromUtf8(scene.name),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             compact ? QStringLiteral("compact") : QStringLiteral("wide"));
                window->grab().save(file);
                log << file << Qt::endl;
            }
        }
    }
    return 0;
}

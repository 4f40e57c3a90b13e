/*
 * Checks the theme from the stored choice to the animated switch: the provider that keeps the mode
 * in the preferences, the colours and type scale of the two themes, and the wave that uncovers a
 * new theme from the widget that asked for it. The wave tests depend on the animation switch in
 * AppTransitions, which is shared by the whole process. Both set it before building their wave, so
 * neither relies on the order of the tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/providers/theme_provider.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_wave.h"
#include "app/utils/app_transitions.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

namespace {

TEST(ThemeProvider, DarkUntilLightIsStoredAndChosen)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("p.json")));
    {
        ThemeProvider theme(preferences);
        EXPECT_EQ(theme.themeMode(), ThemeMode::dark);
        int notified = 0;
        QObject::connect(&theme, &ThemeProvider::changed, [&] { ++notified; });
        theme.setTheme(ThemeMode::light);
        EXPECT_EQ(notified, 1);
        // The choice is stored as a boolean in which false means light.
        EXPECT_EQ(preferences.getBool(ThemeProvider::kPrefKey), false);
    }
    // The first Preferences object is still alive here, so the choice must have reached the file
    // without waiting for its destructor.
    Preferences reread(dir.filePath(QStringLiteral("p.json")));
    EXPECT_EQ(ThemeProvider(reread).themeMode(), ThemeMode::light);
}

TEST(AppColors, TokensTintsAndLerp)
{
    const AppColors &light = AppColors::light();
    const AppColors &dark = AppColors::dark();
    EXPECT_EQ(light.background.rgba(), 0xFFFFFFFFu);
    // The value reads alpha, red, green, blue: white at alpha 0x1A, which is 26 of 255.
    EXPECT_EQ(dark.border.rgba(), 0x1AFFFFFFu);
    EXPECT_EQ(dark.chart[4].rgba(), 0xFF404040u);
    // Setting an opacity replaces the alpha.
    EXPECT_EQ(light.destructiveTint().alpha(), qRound(0.1 * 255));
    // 0.18 of 255 is 45.9, which rounds to 46.
    EXPECT_EQ(dark.warningTint().alpha(), qRound(0.18 * 255));
    // With no other theme to blend with, the colours come back unchanged.
    EXPECT_EQ(light.lerp(nullptr, 0.5), light);
    const AppColors mid = light.lerp(&dark, 0.5);
    EXPECT_DOUBLE_EQ(mid.tintAlpha, 0.15);
    EXPECT_EQ(light.lerp(&dark, 1.0).foreground, dark.foreground);
}

TEST(AppTheme, TypeScaleInTheSansFamily)
{
    const AppTextTheme &t = AppTheme::light().text();
    EXPECT_EQ(t.displayLarge.size, 36);
    EXPECT_EQ(t.displayLarge.weight, 600);
    EXPECT_EQ(t.bodySmall.color, AppColors::light().mutedForeground);
    EXPECT_EQ(t.labelSmall.size, 11);
    EXPECT_EQ(t.bodyMedium.font().family(), QStringLiteral("Inter"));
    EXPECT_EQ(t.bodyMedium.mono().font().family(), QStringLiteral("JetBrains Mono"));
    EXPECT_FALSE(AppTheme::dark().styleSheet().isEmpty());
}

TEST(ThemeWave, ARunningWaveLetsASecondChangeThroughAtOnce)
{
    AppTransitions::setAnimationsDisabled(false);
    ThemeWave wave;
    auto *page = new QWidget;
    auto *button = new QPushButton(QStringLiteral("Tema"), page);
    // The middle of this 40 by 40 corner button lies at 19.5, so in a 400 by 300 window the wave
    // has to reach hypot(380.5, 280.5), about 472.7, to cover the far corner.
    button->setGeometry(0, 0, 40, 40);
    wave.setChild(page);
    wave.resize(400, 300);
    wave.show();

    int changes = 0;
    bool firstDone = false;
    // The lambda is kept in a variable because its coroutine still uses the captures after it
    // suspends; a temporary would be gone by then.
    auto first = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> run = ThemeWave::cambiar(button, [&] { ++changes; });
        co_await run;
        firstDone = true;
    };
    // Started without being awaited: it runs up to its first suspension, which leaves the wave in
    // progress for the second change.
    first();
    EXPECT_EQ(changes, 1); // applied behind the snapshot at once
    EXPECT_TRUE(wave.waveRunning());
    // From the corner button to the far corner.
    EXPECT_NEAR(wave.finalRadius(), std::hypot(400 - 19.5, 300 - 19.5), 1.0);

    runTask(ThemeWave::cambiar(button, [&] { ++changes; }));
    EXPECT_EQ(changes, 2);
    // The interrupted change must finish too, or whoever awaits it would wait for ever.
    EXPECT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(wave.waveRunning());
    EXPECT_DOUBLE_EQ(ThemeWave::curve(1.0), 1.0);
}

TEST(ThemeWave, ReducedMotionSwitchesAtOnce)
{
    AppTransitions::setAnimationsDisabled(true);
    ThemeWave wave;
    auto *page = new QWidget;
    wave.setChild(page);
    wave.resize(200, 200);
    wave.show();
    int changes = 0;
    runTask(ThemeWave::cambiar(page, [&] { ++changes; }));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(wave.waveRunning());
    // Turns animations back on for whatever test runs next in this process.
    AppTransitions::setAnimationsDisabled(false);
}

} // namespace

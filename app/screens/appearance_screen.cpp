/*
 * Shows two checkable buttons, Claro and Oscuro, and keeps them in step with the theme provider. A
 * click goes through choose(), which hands ThemeWave the function that switches the theme.
 * refresh() runs again whenever the provider signals a change. The buttons hold no choice of their
 * own: refresh() derives both checks and both icons from isDark().
 */
#include "app/screens/appearance_screen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/theme_provider.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_wave.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_scaffold.h"

AppearanceScreen::AppearanceScreen(ThemeProvider &theme, QWidget *parent)
    : QWidget(parent), m_theme(&theme)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    const int gutter = AppScaffold::gutter(this);
    column->setContentsMargins(gutter, gutter, gutter, gutter);
    column->setSpacing(0);
    // Kit labels take their style from the look on screen, before and after a switch.
    auto *heading =
        new KitLabel(QStringLiteral("Modo de tema"), &AppTextTheme::titleMedium, nullptr, body);
    auto *hint = new KitLabel(QStringLiteral("Selecciona entre tema claro u oscuro."),
                              &AppTextTheme::bodySmall, nullptr, body);
    column->addWidget(heading);
    column->addSpacing(4);
    column->addWidget(hint);
    column->addSpacing(16);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_light = new QPushButton(QStringLiteral("Claro"));
    m_dark = new QPushButton(QStringLiteral("Oscuro"));
    for (QPushButton *segment : {m_light, m_dark}) {
        segment->setCheckable(true);
        segment->setIconSize(QSize(18, 18));
        segment->setProperty("variant", QStringLiteral("outlined"));
        segments->addWidget(segment, 1);
    }
    connect(m_light, &QPushButton::clicked, this, [this] { choose(false); });
    connect(m_dark, &QPushButton::clicked, this, [this] { choose(true); });
    column->addLayout(segments);
    column->addStretch();

    AppScaffold::Inputs inputs;
    inputs.title = QStringLiteral("Apariencia");
    inputs.subtitle = QStringLiteral("Personaliza el tema del sistema.");
    inputs.body = body;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));

    connect(&theme, &ThemeProvider::changed, this, &AppearanceScreen::refresh);
    // The signal tells of later changes, so the state at opening has to be drawn by hand.
    refresh();
}

void AppearanceScreen::refresh()
{
    // Once the provider is gone the QPointer reads null and the light segment shows as chosen.
    const bool dark = m_theme && m_theme->isDark();
    m_light->setChecked(!dark);
    m_dark->setChecked(dark);
    // The chosen segment shows a check mark in place of its icon.
    m_light->setIcon(AppIcons::icon(dark ? AppIconName::lightMode : AppIconName::check));
    m_dark->setIcon(AppIcons::icon(dark ? AppIconName::check : AppIconName::darkMode));
}

void AppearanceScreen::choose(const bool dark)
{
    // Qt has already toggled the clicked button. Drawing the theme still in force undoes that: a
    // click on Claro while the light look is on would otherwise leave both segments unchecked.
    refresh();
    // The lambda holds its own guarded pointer and not this, so it can run after the page or the
    // provider is gone.
    QPointer<ThemeProvider> theme = m_theme;
    ThemeWave::cambiar(this, [theme, dark] {
        if (theme)
            theme->setTheme(dark ? ThemeMode::dark : ThemeMode::light);
    });
}

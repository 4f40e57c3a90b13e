/*
 * Draws the theme button and runs the logout question, both through the AppNavigator found above
 * the widget. A click flips the navigator's dark flag and refreshes the icon; a look change from
 * elsewhere and a show lead to the same refresh. The logout coroutine asks first, then checks that
 * page and navigator still exist before it hands over.
 */
#include "app/widgets/navigation/app_theme_toggle.h"

#include <QPointer>

#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_look.h"
#include "app/widgets/navigation/app_navigator.h"

AppThemeToggle::AppThemeToggle(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIconSize(QSize(20, 20));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(this, &QToolButton::clicked, this, [this] {
        if (AppNavigator *navigator = AppNavigator::of(this))
            navigator->setDarkTheme(this, !navigator->darkTheme());
        follow();
    });
    // The look may change from elsewhere (the appearance page): the icon follows.
    followLook(this, [this] { follow(); });
}

void AppThemeToggle::showEvent(QShowEvent *event)
{
    QToolButton::showEvent(event);
    // The navigator is looked up anew, as the button may have had no parent chain to it when it
    // was built.
    follow();
}

void AppThemeToggle::follow()
{
    const AppNavigator *navigator = AppNavigator::of(this);
    // Without a navigator the button counts as light. Icon and tooltip name the theme a click
    // leads to, not the current one.
    const bool dark = navigator && navigator->darkTheme();
    setIcon(AppIcons::icon(dark ? AppIconName::lightMode : AppIconName::darkMode));
    const QString tip = dark ? QStringLiteral("Tema claro") : QStringLiteral("Tema oscuro");
    setToolTip(tip);
    setAccessibleName(tip);
}

QCoro::Task<void> confirmLogout(QWidget *page)
{
    // The page can be destroyed while the dialog waits; the guard then turns null and the
    // coroutine ends before using it.
    QPointer<QWidget> guard(page);
    AppConfirmOptions options;
    options.icon = AppIconName::logout;
    options.style = AppConfirmStyle::danger;
    QCoro::Task<bool> asked = showAppConfirmDialog(
        page, QStringLiteral("¿Cerrar sesión?"),
        QStringLiteral("Tendrás que volver a iniciar sesión para usar la app."),
        QStringLiteral("Cerrar sesión"), options);
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !guard)
        co_return;
    AppNavigator *navigator = AppNavigator::of(guard);
    if (!navigator)
        co_return;
    // The navigator logs out and then replaces the page with "/login".
    QCoro::Task<void> out = navigator->logout(guard);
    co_await std::move(out);
}

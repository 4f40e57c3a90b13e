/*
 * Answers the navigation views' questions and carries out their requests on behalf of one state
 * tree. Module lists are computed afresh from the session and business settings at each call, so
 * callers use `followModules` to learn when to ask again. Moves between pages go to the navigation
 * helpers or to the page stack that holds the given page. Session, theme and diagnostic texts are
 * read directly from the state and its services.
 */
#include "app/routes/root_navigator.h"

#include <QPointer>
#include <QWidget>

#include "app/models/enums.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_router.h"
#include "app/routes/module_icons.h"
#include "app/routes/route_guard.h"
#include "app/routes/session_gate.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/theme/theme_wave.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"

namespace {

NavItem toNavItem(const AppNavItem &item)
{
    // Resolves the icon value here, so the views receive a ready QIcon.
    return NavItem{item.route, item.label, moduleIcon(item.icon)};
}

} // namespace

QList<NavGroup> RootNavigator::groups() const
{
    QList<NavGroup> out;
    for (const AppNavGroup &group :
         AppNav::groups(RouteAccess::of(m_state.auth(), m_state.enterprise()))) {
        // The title is kept and the items are filled in below, in the order the access rules gave
        // them.
        NavGroup g{group.title, {}};
        for (const AppNavItem &item : group.items)
            g.items.append(toNavItem(item));
        out.append(g);
    }
    return out;
}

QList<NavItem> RootNavigator::bottomDestinations() const
{
    QList<NavItem> out;
    for (const AppNavItem &item :
         AppNav::bottomDestinations(RouteAccess::of(m_state.auth(), m_state.enterprise())))
        out.append(toNavItem(item));
    return out;
}

void RootNavigator::followModules(QObject *context, std::function<void()> then) const
{
    // Either signal can change which modules are allowed. `then` is not called now, and both
    // connections end with `context`.
    QObject::connect(&m_state.auth(), &AuthProvider::changed, context, then);
    QObject::connect(&m_state.enterprise(), &EnterpriseProvider::changed, context, then);
}

QString RootNavigator::currentRoute(const QWidget *page) const
{
    // The route whose page is on screen: the session gate shows the home page at "/", and a
    // guard may show another page than the one asked for.
    for (const QWidget *w = page; w; w = AppOverlay::scopeParent(w)) {
        if (const auto *guard = qobject_cast<const RouteGuard *>(w)) {
            // A guard showing anything but its page or the sale screen gives no answer, and the
            // walk goes on outwards.
            if (guard->shown() == QStringLiteral("page"))
                return guard->route();
            if (guard->shown() == QStringLiteral("pos"))
                return QStringLiteral("/pos");
        } else if (const auto *gate = qobject_cast<const SessionGate *>(w)) {
            const QString shown = gate->shown();
            if (shown == QStringLiteral("pos"))
                return QStringLiteral("/pos");
            if (shown.startsWith(QStringLiteral("home:")))
                return shown.mid(5);
            // A gate in another state, such as the sign-in, ends the walk and leaves the answer to
            // the page's own settings.
            break;
        }
    }
    return PageStack::settingsOf(page).name;
}

bool RootNavigator::isPushed(const QWidget *page) const
{
    return PageStack::isPushed(page);
}

void RootNavigator::go(QWidget *page, const QString &route)
{
    AppNav::go(page, route);
}

void RootNavigator::atras(QWidget *page)
{
    AppNav::atras(page);
}

void RootNavigator::pop(QWidget *page)
{
    // The page only locates its stack; which page closes is up to the stack.
    if (PageStack *stack = PageStack::of(page))
        stack->pop();
}

void RootNavigator::push(QWidget *page, const QString &route)
{
    pushWith(page, route, {});
}

QWidget *RootNavigator::pushWith(QWidget *page, const QString &route, const QVariant &arguments)
{
    PageStack *stack = PageStack::of(page);
    if (!stack)
        return nullptr;
    const RouteSettings settings{route, {}, arguments};
    // The route goes in twice: to choose the page and, within the settings, to let `currentRoute`
    // name it later.
    QWidget *built = AppRouter::build(m_state, route, settings);
    // When nothing was built the stack stays as it is, and the caller gets null.
    if (built)
        stack->push(built, settings);
    return built;
}

void RootNavigator::replace(QWidget *page, const QString &route, const QStringList &history)
{
    AppNav::_ir(page, route, history);
}

bool RootNavigator::signedIn() const
{
    return m_state.auth().isLoggedIn();
}

QString RootNavigator::userName() const
{
    const auto &user = m_state.auth().currentUser();
    // Without a signed-in user the text is null, so views need no check of their own.
    return user ? user->name : QString();
}

QString RootNavigator::companyName() const
{
    const auto &user = m_state.auth().currentUser();
    return user ? user->companyName : QString();
}

QString RootNavigator::roleName() const
{
    const auto &user = m_state.auth().currentUser();
    if (!user)
        return {};
    // The user's own role name goes first, even when it is an empty text; the built-in name serves
    // only when none is set.
    return user->roleName.value_or(displayName(user->role));
}

QCoro::Task<void> RootNavigator::logout(QWidget *)
{
    // Asks for no confirmation and ignores the page; a caller that wants a question must put it
    // first.
    QCoro::Task<void> out = m_state.auth().logout();
    co_await out;
}

bool RootNavigator::darkTheme() const
{
    return m_state.theme().isDark();
}

void RootNavigator::setDarkTheme(QWidget *control, const bool dark)
{
    // The wave may run the change after this call has returned, and an epoch change can destroy
    // the provider by then. The QPointer makes the change do nothing in that case.
    QPointer<ThemeProvider> theme(&m_state.theme());
    ThemeWave::cambiar(control, [theme, dark] {
        if (theme)
            theme->setTheme(dark ? ThemeMode::dark : ThemeMode::light);
    });
}

QString RootNavigator::diagnosticText() const
{
    QString text = QStringLiteral("API: ") + m_state.services().api->baseUrl() + QLatin1Char('\n');
    // Kept in a local so that both iterators below walk the same list.
    const QStringList lines = AppLog::lineas();
    // Written from last to first: log lines A, B come out as the address, B, A.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        text += *it + QLatin1Char('\n');
    return text;
}

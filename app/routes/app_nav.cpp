/*
 * Moves the user between module pages and works out which modules the navigation offers. go()
 * computes the new history from the settings of the page being left, and atras() shortens that
 * history; both end in _ir(), which checks access and replaces the page on the stack. The history
 * lives in the page settings, so the one piece of state held here is the time of the last back
 * press. The module lists pass the same access rules as the switch itself, so both depend on
 * AppRoutes.
 */
#include "app/routes/app_nav.h"

#include <QWidget>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/routes/app_router.h"
#include "app/routes/session_gate.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/core/clock.h"

namespace {

// Shared by the whole process and in microseconds; empty means the next back press with no history
// left counts as a first one.
std::optional<qint64> g_lastBackPress;

AppNavItem item(const QString &route)
{
    return AppNavItem{route, AppRoutes::labelFor(route), AppRoutes::iconFor(route)};
}

} // namespace

// Drops both the current page and the destination from the old history, then appends the current
// page, so a module appears at most once and the newest is last. From C with history A, B, going
// to A gives B, C.
QStringList AppNav::nextHistory(const QString &current, const QStringList &history,
                                const QString &route)
{
    QStringList next;
    for (const QString &name : history) {
        if (name != current && name != route)
            next.append(name);
    }
    if (!current.isEmpty())
        next.append(current);
    // Past 15 names the oldest go first, as the front of the list is the earliest visit.
    while (next.size() > kHistoryLimit)
        next.removeFirst();
    return next;
}

void AppNav::go(QWidget *context, const QString &route)
{
    const RouteSettings settings = PageStack::settingsOf(context);
    _ir(context, route, nextHistory(settings.name, settings.history, route));
}

void AppNav::_ir(QWidget *context, const QString &route, const QStringList &history)
{
    PageStack *stack = PageStack::of(context);
    AppState *state = AppScope::of(context);
    if (!stack || !state)
        return;
    // Choosing the module already shown does nothing, so its page and whatever was typed in it
    // survive.
    if (PageStack::settingsOf(context).name == route)
        return;
    QString target = route;
    // A denied route leads to the home route with a message, not to a dead end. The settings below
    // carry the final target, so the page's name matches what is shown.
    if (!AppRoutes::isRouteAllowed(state->auth(), state->enterprise(), route)) {
        showAppSnack(context, kDenied, AppSnackKind::info);
        target = AppRoutes::homeRouteFor(state->auth(), state->enterprise());
    }
    RouteSettings settings{target, history, {}};
    // The builder returns null for a name outside the route table; the session gate then takes the
    // page's place, so the stack is not handed a null page.
    QWidget *page = AppRouter::build(*state, target, settings);
    if (!page)
        page = new SessionGate(*state);
    stack->replace(page, settings, PageStack::Transition::module);
}

void AppNav::atras(QWidget *context)
{
    AppState *state = AppScope::of(context);
    if (!state)
        return;
    QStringList copy = PageStack::settingsOf(context).history;
    // Takes names from the newest end and discards those no longer allowed, which can happen when
    // the session or the settings changed since the visit. What remains goes straight to _ir() and
    // not through nextHistory(), so the page being left is not recorded and repeated presses keep
    // moving backwards.
    while (!copy.isEmpty()) {
        const QString name = copy.takeLast();
        if (AppRoutes::isRouteAllowed(state->auth(), state->enterprise(), name)) {
            _ir(context, name, copy);
            return;
        }
    }
    const qint64 now = Clock::nowMicros();
    // A second press less than 2,000,000 microseconds after the first closes the window. One at
    // exactly two seconds, or later, counts as a new first press and asks again.
    if (!g_lastBackPress || now - *g_lastBackPress >= kBackToExitMicros) {
        g_lastBackPress = now;
        hideAppSnack(context);
        showAppSnack(context, kPressAgain, AppSnackKind::info);
        return;
    }
    // Cleared before closing, so if the window refuses to close the next press asks again.
    g_lastBackPress.reset();
    if (QWidget *window = context->window())
        window->close();
}

void AppNav::resetBackPress()
{
    g_lastBackPress.reset();
}

// Builds the full menu for the business type first and filters it afterwards, so the order of
// groups and entries stays the same whatever the access. A new module has to be added here and
// also be allowed by AppRoutes to show up.
QList<AppNavGroup> AppNav::groups(const RouteAccess &access)
{
    const QString primary = AppRoutes::primaryRouteForBusinessType(access.businessType);
    QList<AppNavGroup> all;
    all.append(
        {QStringLiteral("Vender"),
         {item("/inicio"), item(primary), item("/sales"), item("/sale-returns"), item("/quotes"),
          item("/layaways"), item("/cash-management"), item("/customers")}});
    all.append(
        {QStringLiteral("Inventario"),
         {item("/products"), item("/categories"), item("/inventory"), item("/physical-inventory"),
          item("/adjustments"), item("/transfers"), item("/purchases"), item("/price-checker")}});
    AppNavGroup negocio{QStringLiteral("Negocio"), {}};
    if (access.canViewReports())
        negocio.items.append(item(AppRoutes::analyticsRouteForBusinessType(access.businessType)));
    negocio.items.append(item("/checador"));
    negocio.items.append(item("/enterprise-settings"));
    negocio.items.append(item("/printer-settings"));
    negocio.items.append(item("/appearance"));
    all.append(negocio);

    QList<AppNavGroup> allowed;
    for (const AppNavGroup &group : all) {
        AppNavGroup kept{group.title, {}};
        for (const AppNavItem &entry : group.items) {
            if (AppRoutes::isRouteAllowed(access, entry.route))
                kept.items.append(entry);
        }
        // A group whose entries were all refused is left out, so no title stands over an empty
        // list.
        if (!kept.items.isEmpty())
            allowed.append(kept);
    }
    return allowed;
}

// Searches the filtered groups, so a route the access does not allow has no group, just like an
// unknown one.
std::optional<QString> AppNav::groupOf(const RouteAccess &access, const QString &route)
{
    for (const AppNavGroup &group : groups(access)) {
        for (const AppNavItem &entry : group.items) {
            if (entry.route == route)
                return group.title;
        }
    }
    return std::nullopt;
}

// Picks up to four shortcuts from the allowed modules in order of priority, then rearranges them
// for display. With everything allowed and a primary route that is none of the other five, the
// pick is primary, sales, products, customers, and the bar shows products, sales, primary,
// customers.
QList<AppNavItem> AppNav::bottomDestinations(const RouteAccess &access)
{
    QList<AppNavItem> flat;
    for (const AppNavGroup &group : groups(access))
        flat.append(group.items);
    const QString primary = AppRoutes::primaryRouteForBusinessType(access.businessType);
    const QStringList order = {primary,
                               QStringLiteral("/sales"),
                               QStringLiteral("/products"),
                               QStringLiteral("/customers"),
                               QStringLiteral("/cash-management"),
                               QStringLiteral("/inventory")};
    QList<AppNavItem> picked;
    for (const QString &route : order) {
        for (const AppNavItem &entry : flat) {
            if (entry.route == route)
                picked.append(entry);
        }
    }
    // The cut comes before the rearranging, so the priority order decides who stays and the moves
    // below change positions alone.
    while (picked.size() > kBottomLimit)
        picked.removeLast();
    const auto indexOf = [&picked](const QString &route) {
        for (qsizetype i = 0; i < picked.size(); ++i) {
            if (picked[i].route == route)
                return i;
        }
        return qsizetype(-1);
    };
    if (const qsizetype at = indexOf(QStringLiteral("/products")); at >= 0)
        picked.move(at, 0);
    if (const qsizetype at = indexOf(primary); at >= 0) {
        const AppNavItem entry = picked.takeAt(at);
        // The primary route goes to the third place, or to the end when fewer than two others
        // remain: with products alone beside it, it lands at index 1. Inserting at a fixed 2 would
        // run past the list.
        picked.insert(std::min<qsizetype>(2, picked.size()), entry);
    }
    return picked;
}

QList<AppNavGroup> AppNav::groups(const QWidget *context)
{
    AppState *state = AppScope::of(context);
    if (!state)
        return {};
    return groups(RouteAccess::of(state->auth(), state->enterprise()));
}

QList<AppNavItem> AppNav::bottomDestinations(const QWidget *context)
{
    AppState *state = AppScope::of(context);
    if (!state)
        return {};
    return bottomDestinations(RouteAccess::of(state->auth(), state->enterprise()));
}

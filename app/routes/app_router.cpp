/*
 * Maps route names to the widgets that show them and decides which ones stand behind the guard.
 * The name table feeds both has() and routes(); routes() pairs a name with a builder around
 * screenFor(), wrapped by _protected() unless the route is public, and build() looks a name up
 * there and runs its builder. No pages are kept between calls, so opening a route again makes a
 * new widget. Callers that go straight to screenFor() skip the guard.
 */
#include "app/routes/app_router.h"

#include "app/providers/app_state.h"
#include "app/routes/module_placeholder.h"
#include "app/screens/appearance_screen.h"
#include "app/routes/route_guard.h"
#include "app/screens/cash_management_screen.h"
#include "app/screens/categories/categories_screen.h"
#include "app/screens/customers/customers_screen.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/initial_setup/initial_setup_screen.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/layaways_screen.h"
#include "app/screens/login_screen.h"
#include "app/screens/physical_inventory/physical_inventory_screen.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/adjustments/adjustments_screen.h"
#include "app/screens/price_checker/price_checker_screen.h"
#include "app/screens/printing/printer_settings_screen.h"
#include "app/screens/products/products_screen.h"
#include "app/screens/quotes_screen.h"
#include "app/screens/reports/reports_screen.h"
#include "app/screens/profile/profile_screen.h"
#include "app/screens/purchases_screen.h"
#include "app/screens/attendance/checador_screen.h"
#include "app/screens/parking/parking_screen.h"
#include "app/screens/parking/parking_stats_screen.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rentals_screen.h"
#include "app/screens/registration/registration_screen.h"
#include "app/screens/sale_returns_screen.h"
#include "app/screens/sales_screen.h"
#include "app/screens/transfers/transfers_screen.h"
#include "app/screens/settings/enterprise_settings_screen.h"

namespace {

// A route has to be listed here to be reachable through build(); a branch in screenFor() alone is
// not enough. The reverse slip is quieter: a name listed without a branch opens the placeholder
// page. The names are plain Latin-1 literals, as both readers of the table convert them that way.
const char *const kRoutes[] = {
    "/login",
    "/register",
    "/initial-setup",
    "/pos",
    "/reports",
    "/sales",
    "/sale-returns",
    "/quotes",
    "/price-checker",
    "/products",
    "/categories",
    "/customers",
    "/printer-settings",
    "/label-printer-settings",
    "/appearance",
    "/profile",
    "/enterprise-settings",
    "/inventory",
    "/physical-inventory",
    "/purchases",
    "/transfers",
    "/adjustments",
    "/cash-management",
    "/parking",
    "/parking-stats",
    "/rentals",
    "/rental-form",
    "/layaways",
    "/inicio",
    "/checador",
};

// Decides who goes without the guard, so adding a name here opens its screen with no access check
// from this table. The initial setup is not public: it gets the guard like the modules, though the
// placeholder at the end of screenFor() treats it like the public pages.
bool isPublic(const QString &route)
{
    return route == QStringLiteral("/login") || route == QStringLiteral("/register");
}

} // namespace

// Compares the route with one name after another and returns a new screen, made without a parent,
// so the caller must place it in a stack or otherwise own it. The result is not null even for an
// unknown name, which gets the placeholder; use has() or build() to tell whether a route exists.
QWidget *AppRouter::screenFor(AppState &state, const QString &route,
                              const RouteSettings &settings)
{
    if (route == QStringLiteral("/appearance"))
        return new AppearanceScreen(state.theme());
    if (route == QStringLiteral("/login"))
        return new LoginScreen(state);
    if (route == QStringLiteral("/pos"))
        return new PosScreen(state);
    // The ticket and label printer routes share one screen class and differ in the profile passed.
    // It takes the preferences and not the whole state, so these services must be set by the time
    // the page is built.
    if (route == QStringLiteral("/printer-settings"))
        return new PrinterSettingsScreen(*state.services().preferences, PrinterProfile::ticket);
    if (route == QStringLiteral("/label-printer-settings"))
        return new PrinterSettingsScreen(*state.services().preferences, PrinterProfile::label);
    if (route == QStringLiteral("/register"))
        return new RegistrationScreen(state);
    if (route == QStringLiteral("/initial-setup"))
        return new InitialSetupScreen(state);
    if (route == QStringLiteral("/profile"))
        return new ProfileScreen(state);
    if (route == QStringLiteral("/enterprise-settings"))
        return new EnterpriseSettingsScreen(state);
    if (route == QStringLiteral("/inventory"))
        return new InventoryScreen(state);
    if (route == QStringLiteral("/products"))
        return new ProductsScreen(state);
    if (route == QStringLiteral("/categories"))
        return new CategoriesScreen(state);
    if (route == QStringLiteral("/price-checker"))
        return new PriceCheckerScreen(state);
    if (route == QStringLiteral("/physical-inventory"))
        return new PhysicalInventoryScreen(state);
    if (route == QStringLiteral("/sales"))
        return new SalesScreen(state);
    if (route == QStringLiteral("/sale-returns"))
        return new SaleReturnsScreen(state);
    if (route == QStringLiteral("/rentals"))
        return new RentalsScreen(state);
    if (route == QStringLiteral("/parking"))
        return new ParkingScreen(state);
    if (route == QStringLiteral("/parking-stats"))
        return new ParkingStatsScreen(state);
    if (route == QStringLiteral("/checador"))
        return new ChecadorScreen(state);
    // The one route here that reads its settings; the other screens ignore the argument they are
    // opened with.
    if (route == QStringLiteral("/rental-form")) {
        // The contract's uid, or none for a new one.
        const QVariant &uid = settings.argument;
        // An argument left unset is an invalid QVariant and means a new contract. A value that is
        // present is passed on as text, even an empty one, so a caller wanting a new contract
        // should leave the argument out and not send an empty string.
        return new RentalFormScreen(state, uid.isValid() && !uid.isNull()
                                               ? std::optional<QString>(uid.toString())
                                               : std::nullopt);
    }
    if (route == QStringLiteral("/purchases"))
        return new PurchasesScreen(state);
    if (route == QStringLiteral("/adjustments"))
        return new AdjustmentsScreen(state);
    if (route == QStringLiteral("/transfers"))
        return new TransfersScreen(state);
    if (route == QStringLiteral("/cash-management"))
        return new CashManagementScreen(state);
    if (route == QStringLiteral("/quotes"))
        return new QuotesScreen(state);
    if (route == QStringLiteral("/reports"))
        return new ReportsScreen(state);
    if (route == QStringLiteral("/inicio"))
        return new HomeScreen(state);
    if (route == QStringLiteral("/layaways"))
        return new LayawaysScreen(state);
    if (route == QStringLiteral("/customers"))
        return new CustomersScreen(state);
    // Screens join the table as their modules are built; until then the route names them.
    return new ModulePlaceholder(route,
                                 !isPublic(route) && route != QStringLiteral("/initial-setup"));
}

// Makes the builders but no widgets, so listing the routes costs little and has no effect on the
// state tree; a screen comes into being when a builder is run.
QList<RouteEntry> AppRouter::routes()
{
    QList<RouteEntry> entries;
    for (const char *name : kRoutes) {
        const QString route = QString::fromLatin1(name);
        // The route is captured by value because the builder outlives this loop turn, and the
        // string it would otherwise refer to is gone by then.
        PageBuilder screen = [route](AppState &state, const RouteSettings &settings) {
            return screenFor(state, route, settings);
        };
        entries.append({route, isPublic(route) ? screen : _protected(route, screen)});
    }
    return entries;
}

// Reads the name table directly, with no builders made, and compares the whole name with case:
// "/sales" is found, "/Sales" and "/sales/" are not.
bool AppRouter::has(const QString &route)
{
    for (const char *name : kRoutes) {
        if (route == QLatin1String(name))
            return true;
    }
    return false;
}

QWidget *AppRouter::build(AppState &state, const QString &route, const RouteSettings &settings)
{
    // The list is made anew for this lookup and dropped on return. The widget survives that, since
    // the guard is given the route and the page builder and not a reference into the list.
    for (const RouteEntry &entry : routes()) {
        if (entry.name == route)
            return entry.builder(state, settings);
    }
    // Null tells the caller that the name is not in the table, and callers rely on it: the module
    // switch then falls back to the session gate, and a notice's route is simply not opened.
    return nullptr;
}

// Wraps a builder without running it. The guard receives the page as a builder, together with the
// route and the settings, so the screen itself is not constructed in this function. Both captures
// are copies, which lets the result be stored and called long after the arguments are gone.
PageBuilder AppRouter::_protected(const QString &route, PageBuilder page)
{
    return [route, page](AppState &state, const RouteSettings &settings) -> QWidget * {
        return new RouteGuard(state, route, page, settings);
    };
}

/*
 * Decides which routes a user may open, which one they land on, and which label and icon a route
 * carries. The overloads that take the providers copy their state into a RouteAccess and pass it
 * on, so a decision runs on one fixed snapshot. A route without a special case must pass two
 * tests: one of its permissions is held, if it lists some, and its module is available for the
 * business type, not hidden and within easy mode. homeRouteFor puts its candidates through the
 * same isRouteAllowed check.
 */
#include "app/providers/app_routes.h"

#include <map>

#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"

namespace {

using PA = PermissionAction;

// Normal form of a business type, so that " Estacionamiento " and "estacionamiento" select the
// same branch.
QString key(const QString &type)
{
    return type.trimmed().toLower();
}

// Routes for business types other than parking and rental, an empty or unknown type included. A
// route that has no special case in isRouteAllowed must be in the set for its type, or it is
// refused.
const QStringList &standardSet()
{
    static const QStringList set = {"/pos",
                                    "/reports",
                                    "/sales",
                                    "/quotes",
                                    "/price-checker",
                                    "/products",
                                    "/customers",
                                    "/printer-settings",
                                    "/label-printer-settings",
                                    "/appearance",
                                    "/enterprise-settings",
                                    "/inventory",
                                    "/purchases",
                                    "/transfers",
                                    "/adjustments",
                                    "/cash-management"};
    return set;
}

// "/pos" is absent, so "/layaways", which depends on it, is refused for parking businesses too.
const QStringList &parkingSet()
{
    static const QStringList set = {"/parking",
                                    "/parking-stats",
                                    "/sales",
                                    "/products",
                                    "/customers",
                                    "/printer-settings",
                                    "/label-printer-settings",
                                    "/appearance",
                                    "/enterprise-settings",
                                    "/cash-management"};
    return set;
}

const QStringList &rentalSet()
{
    static const QStringList set = {"/rentals",
                                    "/rental-form",
                                    "/pos",
                                    "/sales",
                                    "/products",
                                    "/customers",
                                    "/printer-settings",
                                    "/label-printer-settings",
                                    "/appearance",
                                    "/enterprise-settings",
                                    "/cash-management",
                                    "/inventory"};
    return set;
}

} // namespace

RouteAccess RouteAccess::of(const AuthProvider &auth, const EnterpriseProvider &enterprise)
{
    // The fields are held by value, so a later change in the providers does not reach a snapshot
    // already taken.
    RouteAccess access;
    access.user = auth.currentUser();
    access.businessType = enterprise.businessType();
    access.easyModeEnabled = enterprise.easyModeEnabled();
    access.initialSetupCompleted = enterprise.initialSetupCompleted();
    access.hiddenModuleRoutes = enterprise.hiddenModuleRoutes();
    return access;
}

bool RouteAccess::can(const PermissionAction action) const
{
    return AuthProvider::userCan(user, action);
}

bool RouteAccess::isModuleVisible(const QString &route) const
{
    // The trimmed route is looked up, so the hidden set has to hold routes without surrounding
    // spaces. A blank route counts as not visible.
    const QString trimmed = route.trimmed();
    return !trimmed.isEmpty() && !hiddenModuleRoutes.contains(trimmed);
}

bool AppRoutes::isRouteAllowed(const AuthProvider &auth, const EnterpriseProvider &enterprise,
                               const QString &route)
{
    return isRouteAllowed(RouteAccess::of(auth, enterprise), route);
}

QString AppRoutes::homeRouteFor(const AuthProvider &auth, const EnterpriseProvider &enterprise)
{
    return homeRouteFor(RouteAccess::of(auth, enterprise));
}

std::optional<QList<PermissionAction>> AppRoutes::permissionsFor(const QString &route)
{
    // Routes such as "/appearance" and "/printer-settings" have no entry, so the permission test
    // lets them through. A new route that needs protection has to be added here.
    static const std::map<QString, QList<PermissionAction>> table = {
        {"/pos", {PA::sell}},
        {"/parking", {PA::sell}},
        {"/rentals", {PA::sell}},
        {"/rental-form", {PA::sell}},
        {"/reports", {PA::viewReports}},
        {"/parking-stats", {PA::viewReports}},
        {"/sales", {PA::viewSales, PA::returnSales}},
        {"/quotes", {PA::sell, PA::viewSales}},
        {"/price-checker", {PA::viewProducts, PA::sell}},
        {"/products", {PA::viewProducts, PA::manageProducts}},
        {"/customers", {PA::viewCustomers, PA::registerPayments}},
        {"/inventory", {PA::viewInventory}},
        {"/purchases", {PA::viewPurchases, PA::createPurchase}},
        {"/transfers", {PA::createTransfer}},
        {"/adjustments", {PA::createAdjustment}},
        {"/cash-management", {PA::openCashCut, PA::viewCashHistory}},
        {"/enterprise-settings", {PA::manageSettings}},
    };
    const auto it = table.find(route);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

bool AppRoutes::_tienePermisoDeRuta(const QString &route, const RouteAccess &access)
{
    const auto permissions = permissionsFor(route);
    // An unknown route passes here as well; it is the business type test in _moduloDisponible that
    // stops it.
    if (!permissions)
        return true;
    // One match is enough: "/quotes" opens with either sell or viewSales.
    for (const PermissionAction action : *permissions) {
        if (access.can(action))
            return true;
    }
    return false;
}

bool AppRoutes::_moduloDisponible(const QString &route, const RouteAccess &access)
{
    // Comes before the easy mode list so that the list cannot widen the business type:
    // "/price-checker" is on it, yet a parking business is refused here.
    if (!isRouteAvailableForBusinessType(route, access.businessType))
        return false;
    if (!access.isModuleVisible(route))
        return false;
    if (!access.easyModeEnabled)
        return true;
    // The last line reads the user's role, so a missing user has to be turned away first.
    if (!access.user)
        return false;
    // Easy mode narrows the menu to the primary screen and a few others. For a rental business the
    // primary is "/rentals", so "/pos" is refused in easy mode although rentalSet() holds it.
    const QStringList easy = {primaryRouteForBusinessType(access.businessType),
                              QStringLiteral("/sales"),
                              QStringLiteral("/price-checker"),
                              QStringLiteral("/cash-management"),
                              QStringLiteral("/customers"),
                              QStringLiteral("/products")};
    if (easy.contains(route))
        return true;
    // Administrators keep the settings in easy mode; other roles lose them even if they hold
    // manageSettings.
    return route == QStringLiteral("/enterprise-settings") && access.user->role == UserRole::admin;
}

// The order matters: public routes come before the user check, and the user check before the code
// that reads access.user->role. Most special routes below are in none of the business type sets,
// so without their own branch the last line would refuse them.
bool AppRoutes::isRouteAllowed(const RouteAccess &access, const QString &route)
{
    if (route == QStringLiteral("/") || route == QStringLiteral("/login") ||
        route == QStringLiteral("/register"))
        return true;
    if (!access.user)
        return false;
    if (route == QStringLiteral("/profile"))
        return true;
    // Depends on the report permission alone; business type, hidden modules and easy mode are not
    // consulted.
    if (route == QStringLiteral("/inicio"))
        return access.canViewReports();
    if (route == QStringLiteral("/checador"))
        return access.can(PA::asistenciaChecador);
    // Has its own permissions but takes its availability from "/inventory", so hiding that module
    // closes this route too, and so does easy mode, whose list lacks "/inventory".
    if (route == QStringLiteral("/physical-inventory"))
        return (access.can(PA::countInventory) || access.can(PA::createAdjustment)) &&
               _moduloDisponible(QStringLiteral("/inventory"), access);
    if (route == QStringLiteral("/categories"))
        return access.can(PA::manageProducts) &&
               _moduloDisponible(QStringLiteral("/products"), access);
    if (route == QStringLiteral("/layaways"))
        return (access.can(PA::layaway) || access.can(PA::registerPayments)) &&
               _moduloDisponible(QStringLiteral("/pos"), access);
    // The recursion is one level deep, because "/sales" has no special case and is settled by the
    // last line.
    if (route == QStringLiteral("/sale-returns"))
        return isRouteAllowed(access, QStringLiteral("/sales"));
    // The general rule is too wide for this route: it has no permission entry and suits every
    // business type, so outside easy mode a signed-in user of another role could pass.
    if (route == QStringLiteral("/initial-setup"))
        return access.user->role == UserRole::admin && !access.initialSetupCompleted;
    return _tienePermisoDeRuta(route, access) && _moduloDisponible(route, access);
}

QString AppRoutes::homeRouteFor(const RouteAccess &access)
{
    // Unfinished setup takes precedence over the candidates, but only for an administrator; other
    // roles go on to the list.
    if (!access.initialSetupCompleted && access.user && access.user->role == UserRole::admin)
        return QStringLiteral("/initial-setup");
    const QString primary = primaryRouteForBusinessType(access.businessType);
    QStringList candidates = {QStringLiteral("/inicio"), primary};
    if (!access.easyModeEnabled && access.canViewReports())
        candidates << QStringLiteral("/reports");
    candidates << QStringLiteral("/sales") << QStringLiteral("/products")
               << QStringLiteral("/cash-management") << QStringLiteral("/customers");
    // The list order is the preference order. With only viewSales in a general business and no
    // hidden modules, "/inicio" and "/pos" are refused and "/sales" is returned.
    for (const QString &candidate : candidates) {
        if (isRouteAllowed(access, candidate))
            return candidate;
    }
    // The loop has already refused this route, so the result is not proof of access. A signed-out
    // caller with a general business gets "/pos" here.
    return primary;
}

QString AppRoutes::primaryRouteForBusinessType(const QString &type)
{
    const QString k = key(type);
    if (k == QStringLiteral("estacionamiento"))
        return QStringLiteral("/parking");
    if (k == QStringLiteral("alquiladora"))
        return QStringLiteral("/rentals");
    // Other types, the empty one included, count as point-of-sale businesses, in line with the
    // fallback to standardSet().
    return QStringLiteral("/pos");
}

QString AppRoutes::analyticsRouteForBusinessType(const QString &type)
{
    return key(type) == QStringLiteral("estacionamiento") ? QStringLiteral("/parking-stats")
                                                          : QStringLiteral("/reports");
}

bool AppRoutes::isRouteAvailableForBusinessType(const QString &route, const QString &type)
{
    // The sets do not list these routes, so they have to be accepted before the lookup.
    if (route == QStringLiteral("/") || route == QStringLiteral("/login") ||
        route == QStringLiteral("/initial-setup"))
        return true;
    const QString k = key(type);
    if (k == QStringLiteral("estacionamiento"))
        return parkingSet().contains(route);
    if (k == QStringLiteral("alquiladora"))
        return rentalSet().contains(route);
    return standardSet().contains(route);
}

namespace {

struct Module
{
    const char *route;
    const char *label;
    ModuleIcon icon;
};

// Display data only: an entry here gives no access. Each route appears once, so the order does not
// affect a lookup.
const Module kModules[] = {
    {"/parking", "Estacionamiento", ModuleIcon::parking},
    {"/parking-stats", "Estadísticas parking", ModuleIcon::insights},
    {"/rentals", "Rentas", ModuleIcon::calendarCheck},
    {"/layaways", "Apartados", ModuleIcon::bookmark},
    {"/inicio", "Inicio", ModuleIcon::dashboard},
    {"/pos", "Punto de venta", ModuleIcon::pointOfSale},
    {"/reports", "Reportes", ModuleIcon::barChart},
    {"/sales", "Ventas", ModuleIcon::receipt},
    {"/sale-returns", "Devoluciones", ModuleIcon::returned},
    {"/quotes", "Cotizaciones", ModuleIcon::quote},
    {"/price-checker", "Verificador de precios", ModuleIcon::scanner},
    {"/products", "Productos", ModuleIcon::boxOutlined},
    {"/categories", "Categorías", ModuleIcon::labelTag},
    {"/customers", "Clientes", ModuleIcon::people},
    {"/printer-settings", "Impresora", ModuleIcon::printer},
    {"/label-printer-settings", "Impresora de etiquetas", ModuleIcon::labelTag},
    {"/appearance", "Apariencia", ModuleIcon::palette},
    {"/enterprise-settings", "Ajustes", ModuleIcon::gear},
    {"/inventory", "Inventario", ModuleIcon::boxFilled},
    {"/physical-inventory", "Inventario físico", ModuleIcon::checklist},
    {"/purchases", "Compras", ModuleIcon::cartExit},
    {"/transfers", "Transferencias", ModuleIcon::swap},
    {"/adjustments", "Ajustes de inventario", ModuleIcon::tune},
    {"/cash-management", "Cajas y cortes", ModuleIcon::cashRegister},
    {"/checador", "Checador", ModuleIcon::badge},
};

// Exact match by linear search. The pointer refers to the static table, so it stays valid and must
// not be freed; it is null for a route without an entry, such as "/profile".
const Module *findModule(const QString &route)
{
    for (const Module &module : kModules) {
        if (route == QLatin1String(module.route))
            return &module;
    }
    return nullptr;
}

} // namespace

QString AppRoutes::labelFor(const QString &route)
{
    const Module *module = findModule(route);
    // Labels contain accented letters, as in "Categorías", so they are decoded as UTF-8; the plain
    // ASCII routes can be compared as Latin-1. "/rental-form" has no entry and gets the generic
    // label.
    return module ? QString::fromUtf8(module->label) : QStringLiteral("Módulo");
}

ModuleIcon AppRoutes::iconFor(const QString &route)
{
    const Module *module = findModule(route);
    return module ? module->icon : ModuleIcon::apps;
}

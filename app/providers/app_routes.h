#pragma once

#include <optional>
#include <set>

#include <QString>
#include <QStringList>

#include "app/models/user.h"
#include "app/providers/permission_action.h"

class AuthProvider;
class EnterpriseProvider;

// What the route policy reads of the session and of the business settings at the time of a
// call.
struct RouteAccess
{
    std::optional<User> user;
    QString businessType = QStringLiteral("general");
    bool easyModeEnabled = false;
    bool initialSetupCompleted = true;
    std::set<QString> hiddenModuleRoutes;

    static RouteAccess of(const AuthProvider &auth, const EnterpriseProvider &enterprise);
    bool can(PermissionAction action) const;
    bool canViewReports() const { return can(PermissionAction::viewReports); }
    bool isModuleVisible(const QString &route) const;
};

// The meaning of a module's icon.
enum class ModuleIcon {
    parking,
    insights,
    calendarCheck,
    bookmark,
    dashboard,
    pointOfSale,
    barChart,
    receipt,
    returned,
    quote,
    scanner,
    boxOutlined,
    labelTag,
    people,
    printer,
    palette,
    gear,
    boxFilled,
    checklist,
    cartExit,
    swap,
    tune,
    cashRegister,
    badge,
    apps,
};

// Who may open which route, the home route and the module labels. Every answer is computed
// from the state at the time of the call; nothing is kept.
class AppRoutes final
{
public:
    AppRoutes() = delete;

    static bool isRouteAllowed(const AuthProvider &auth, const EnterpriseProvider &enterprise,
                               const QString &route);
    static QString homeRouteFor(const AuthProvider &auth, const EnterpriseProvider &enterprise);

    static bool isRouteAllowed(const RouteAccess &access, const QString &route);
    static QString homeRouteFor(const RouteAccess &access);

    static QString primaryRouteForBusinessType(const QString &type);
    static QString analyticsRouteForBusinessType(const QString &type);
    static bool isRouteAvailableForBusinessType(const QString &route, const QString &type);

    static QString labelFor(const QString &route);
    static ModuleIcon iconFor(const QString &route);

    // The permission list of a route (any one suffices); none when the route needs none.
    static std::optional<QList<PermissionAction>> permissionsFor(const QString &route);
    static bool _tienePermisoDeRuta(const QString &route, const RouteAccess &access);
    static bool _moduloDisponible(const QString &route, const RouteAccess &access);
};

#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/providers/app_routes.h"

class QWidget;

struct AppNavItem
{
    QString route;
    QString label;
    ModuleIcon icon = ModuleIcon::apps;
};

struct AppNavGroup
{
    QString title;
    QList<AppNavItem> items;
};

// Module switching: one module page at a time, with a short history of the modules visited
// travelling with the page, and the module lists of the navigation.
class AppNav final
{
public:
    AppNav() = delete;

    static constexpr int kHistoryLimit = 15;
    static constexpr qint64 kBackToExitMicros = 2'000'000;
    static constexpr int kBottomLimit = 4;
    static inline const QString kDenied =
        QStringLiteral("Este módulo no está disponible con tu configuración.");
    static inline const QString kPressAgain = QStringLiteral("Presiona atrás otra vez para salir");

    // Switches to the module `route` from the page holding `context`.
    static void go(QWidget *context, const QString &route);
    // Back through the history; asks for a second press to leave when it is used up.
    static void atras(QWidget *context);

    static QList<AppNavGroup> groups(const RouteAccess &access);
    static std::optional<QString> groupOf(const RouteAccess &access, const QString &route);
    static QList<AppNavItem> bottomDestinations(const RouteAccess &access);
    static QList<AppNavGroup> groups(const QWidget *context);
    static QList<AppNavItem> bottomDestinations(const QWidget *context);

    // The history a page opened by go() from a page named `current` with `history` gets.
    static QStringList nextHistory(const QString &current, const QStringList &history,
                                   const QString &route);

    // Forgets the remembered back press (tests).
    static void resetBackPress();

    static void _ir(QWidget *context, const QString &route, const QStringList &history);
};

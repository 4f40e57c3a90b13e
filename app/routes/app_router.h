#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "app/widgets/navigation/page_stack.h"

class AppState;
class QWidget;

// Builds the page of a route for the state tree of the root it goes into.
using PageBuilder = std::function<QWidget *(AppState &state, const RouteSettings &settings)>;

struct RouteEntry
{
    QString name;
    PageBuilder builder;
};

// The route table: every screen by its route name, all but the public ones behind the guard.
class AppRouter final
{
public:
    AppRouter() = delete;

    // The 30 routes in table order, without "/" (the session gate, added by the root). A new
    // list with new guards on every call.
    static QList<RouteEntry> routes();
    static bool has(const QString &route);
    // The page of a route in the table; null for any other name.
    static QWidget *build(AppState &state, const QString &route,
                          const RouteSettings &settings = {});
    // The guarded builder of a page.
    static PageBuilder _protected(const QString &route, PageBuilder page);
    // The screen of a route without its guard (the login, the sale screen fallback).
    static QWidget *screenFor(AppState &state, const QString &route,
                              const RouteSettings &settings = {});
};

#pragma once

#include <QPointer>
#include <QWidget>

#include "app/routes/app_router.h"

class AppState;
class QVBoxLayout;

// Decides at every change of session or business settings what a route shows: the loader
// while the settings load, the login screen when nobody is logged in, the page when the route
// is allowed, else the home route's page in place. It never navigates.
class RouteGuard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouteGuard)

public:
    RouteGuard(AppState &state, QString route, PageBuilder page, RouteSettings settings,
               QWidget *parent = nullptr);

    // "loader", "login", "page", "home:<route>" or "pos": what is shown now.
    QString shown() const { return m_shown; }
    QWidget *content() const { return m_content; }
    QString route() const { return m_route; }

private:
    void update();
    void show(const QString &key, QWidget *content);

    AppState &m_state;
    QString m_route;
    PageBuilder m_page;
    RouteSettings m_settings;
    QString m_shown;
    QPointer<QWidget> m_content;
    QVBoxLayout *m_layout = nullptr;
};

/*
 * Declares the navigator that serves the navigation views from one state tree, keeping no data of
 * its own beyond the reference to it.
 */
#pragma once

#include "app/widgets/navigation/app_navigator.h"

class AppState;

// The shell's side of the navigation views: module lists, switching and the signed-in user,
// from the state tree of one epoch.
class RootNavigator final : public AppNavigator
{
public:
    // The state must outlive the navigator, which is rebuilt together with it.
    explicit RootNavigator(AppState &state) : m_state(state) {}

    QList<NavGroup> groups() const override;
    QList<NavItem> bottomDestinations() const override;
    // `context` bounds the subscription: destroying it stops the calls to `then`.
    void followModules(QObject *context, std::function<void()> then) const override;
    // May differ from the route asked for, as it tells what is really on screen.
    QString currentRoute(const QWidget *page) const override;
    bool isPushed(const QWidget *page) const override;
    void go(QWidget *page, const QString &route) override;
    void atras(QWidget *page) override;
    void pop(QWidget *page) override;
    void push(QWidget *page, const QString &route) override;
    // Returns the page it opened, or null when there is no stack or no page for the route.
    QWidget *pushWith(QWidget *page, const QString &route, const QVariant &arguments) override;
    void replace(QWidget *page, const QString &route, const QStringList &history) override;
    bool signedIn() const override;
    QString userName() const override;
    QString companyName() const override;
    QString roleName() const override;
    QCoro::Task<void> logout(QWidget *page) override;
    bool darkTheme() const override;
    void setDarkTheme(QWidget *control, bool dark) override;
    QString diagnosticText() const override;

private:
    AppState &m_state;
};

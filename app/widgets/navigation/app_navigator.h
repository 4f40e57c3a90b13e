#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;
class QWidget;

// One module the user may open, as the navigation shows it.
struct NavItem
{
    QString route;
    QString label;
    QIcon icon;
};

struct NavGroup
{
    QString title;
    QList<NavItem> items;
};

// What the navigation views need of the shell: the module lists and switching, the page's own
// route, the signed-in user and the look. The root installs its implementation on the window;
// views find it from any widget below it.
class AppNavigator
{
public:
    virtual ~AppNavigator() = default;

    // The groups the user may open (empty groups dropped).
    virtual QList<NavGroup> groups() const = 0;
    // At most four items for the compact bottom bar.
    virtual QList<NavItem> bottomDestinations() const = 0;
    // The title of the first group holding `route`; empty when none does.
    virtual QString groupOf(const QString &route) const;
    // Runs `then` while `context` lives whenever the modules may have changed (another user,
    // new business settings): a view built from the lists checks them again.
    virtual void followModules(QObject *context, std::function<void()> then) const;

    // The route of the page that holds `page`; empty when it has none.
    virtual QString currentRoute(const QWidget *page) const = 0;
    // A page opened over another (detail, form), which back pops.
    virtual bool isPushed(const QWidget *page) const = 0;
    virtual void go(QWidget *page, const QString &route) = 0;
    virtual void atras(QWidget *page) = 0;
    virtual void pop(QWidget *page) = 0;
    virtual void push(QWidget *page, const QString &route) = 0;
    // push with the page's arguments; the page opened, null when the route builds none.
    virtual QWidget *pushWith(QWidget *page, const QString &route, const QVariant &arguments) = 0;
    // Switches to `route` with `history` as the modules visited before it (the end of a login,
    // a registration or the first setup).
    virtual void replace(QWidget *page, const QString &route, const QStringList &history) = 0;

    // The signed-in user; empty texts when nobody is.
    virtual bool signedIn() const = 0;
    virtual QString userName() const = 0;
    virtual QString companyName() const = 0;
    virtual QString roleName() const = 0;
    virtual QCoro::Task<void> logout(QWidget *page) = 0;

    virtual bool darkTheme() const = 0;
    virtual void setDarkTheme(QWidget *control, bool dark) = 0;

    // The diagnostic dialog's text: "API: " and the base address, then the log, newest first.
    virtual QString diagnosticText() const = 0;

    // Where the side navigation was scrolled: the next page's navigation opens there.
    int sideNavOffset() const { return m_sideNavOffset; }
    void setSideNavOffset(int offset) { m_sideNavOffset = offset; }

    static void install(QWidget *root, AppNavigator *navigator);
    // The navigator installed on `widget` or on one of its ancestors; null when none.
    static AppNavigator *of(const QWidget *widget);

private:
    int m_sideNavOffset = 0;
};

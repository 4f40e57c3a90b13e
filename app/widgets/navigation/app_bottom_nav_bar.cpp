/*
 * Shows the navigator's bottom destinations in a floating bar and replaces that bar when they
 * change. build() finds the navigator, subscribes to its changes and places the first bar; later
 * changes go straight to placeBar(). The extra search entry is always last, and both the selection
 * and the click handling rely on that.
 */
#include "app/widgets/navigation/app_bottom_nav_bar.h"

#include <QVBoxLayout>

#include "app/widgets/common/app_icons.h"
#include "app/widgets/navigation/app_floating_nav_bar.h"
#include "app/widgets/navigation/app_search_sheet.h"

AppBottomNavBar::AppBottomNavBar(const QString &currentRoute, QWidget *parent)
    : QWidget(parent), m_route(currentRoute)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 4, 16, 12);
    build();
}

QList<NavItem> AppBottomNavBar::entries(const QList<NavItem> &destinations)
{
    QList<NavItem> result;
    for (NavItem item : destinations) {
        // Only the label changes; the route stays, so selection and navigation still work.
        if (item.label == QStringLiteral("Punto de venta"))
            item.label = QStringLiteral("Vender");
        result.append(item);
    }
    result.append(
        NavItem{QString(), QStringLiteral("Buscar"), AppIcons::icon(AppIconName::search)});
    return result;
}

int AppBottomNavBar::selectedIndex(const QList<NavItem> &destinations, const QString &route)
{
    for (int i = 0; i < destinations.size(); ++i) {
        if (destinations.at(i).route == route)
            return i;
    }
    // One past the last destination is the position of the search entry: with three destinations,
    // an unknown route gives 3.
    return int(destinations.size());
}

void AppBottomNavBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor's build() does nothing when no navigator is found, so it is tried again on
    // each show until a bar exists.
    if (!m_bar)
        build();
}

void AppBottomNavBar::build()
{
    AppNavigator *navigator = AppNavigator::of(this);
    if (!navigator)
        return;
    // A login into another company, or new business settings, change the destinations.
    navigator->followModules(this, [this] {
        if (const AppNavigator *nav = AppNavigator::of(this))
            placeBar(nav->bottomDestinations());
    });
    placeBar(navigator->bottomDestinations());
}

void AppBottomNavBar::placeBar(const QList<NavItem> &destinations)
{
    QStringList routes;
    // The separator keeps route and label apart, so that "a" with "bc" differs from "ab" with "c".
    for (const NavItem &item : destinations)
        routes << item.route + u'\x1f' + item.label;
    if (m_bar && routes == m_routes)
        return;
    m_routes = routes;
    if (m_bar) {
        // Hidden at once because deleteLater() acts only when control returns to the event loop,
        // and the old bar may still be handling a click.
        m_bar->hide();
        m_bar->deleteLater();
    }
    const QList<NavItem> shown = entries(destinations);
    m_bar = new AppFloatingNavBar(
        shown, selectedIndex(destinations, m_route),
        [this, shown](const int index) {
            AppNavigator *nav = AppNavigator::of(this);
            if (!nav)
                return;
            if (index == shown.size() - 1)
                showAppSearchSheet(this);
            else
                nav->go(this, shown.at(index).route);
        },
        this);
    layout()->addWidget(m_bar);
}

#pragma once

#include <QStringList>
#include <QWidget>

#include "app/widgets/navigation/app_navigator.h"

class AppFloatingNavBar;

// The compact bottom bar: the bottom destinations ("Punto de venta" shown as "Vender") and a
// last "Buscar" entry that opens the module search; "Buscar" is selected on any other route.
class AppBottomNavBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBottomNavBar)

public:
    explicit AppBottomNavBar(const QString &currentRoute, QWidget *parent = nullptr);

    // The bar's entries for `destinations` and the index selected for `route`.
    static QList<NavItem> entries(const QList<NavItem> &destinations);
    static int selectedIndex(const QList<NavItem> &destinations, const QString &route);

    AppFloatingNavBar *bar() const { return m_bar; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    // A new bar when the destinations differ from those shown.
    void placeBar(const QList<NavItem> &destinations);

    QString m_route;
    QStringList m_routes;
    AppFloatingNavBar *m_bar = nullptr;
};

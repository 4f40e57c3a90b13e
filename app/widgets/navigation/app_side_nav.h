#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "app/widgets/navigation/app_navigator.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

// The module navigation of wide windows and of the drawer: brand, groups of modules, and the
// signed-in user's footer with theme toggle and logout.
class AppSideNav final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSideNav)

public:
    AppSideNav(const QString &currentRoute, bool expanded,
               std::function<void(const QString &)> onNavigate, QWidget *parent = nullptr);

    bool expanded() const { return m_expanded; }
    // The item tiles in display order.
    QList<QAbstractButton *> tiles() const { return m_tiles; }
    QAbstractButton *logoutButton() const { return m_logout; }
    QWidget *logoTile() const { return m_logo; }
    QScrollArea *scrollArea() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    // The groups' tiles, made again only when the modules differ from those shown.
    void fillItems(const QList<NavGroup> &groups);
    void placeScroll();

    QString m_currentRoute;
    bool m_expanded;
    std::function<void(const QString &)> m_onNavigate;
    bool m_built = false;
    QList<QAbstractButton *> m_tiles;
    QVBoxLayout *m_items = nullptr;
    QStringList m_modules;
    QAbstractButton *m_logout = nullptr;
    QWidget *m_logo = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_placed = false;
    std::optional<int> m_wantedOffset;
};

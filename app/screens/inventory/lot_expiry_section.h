#pragma once

#include <QList>
#include <QWidget>

#include "app/screens/inventory/inventory_views.h"

class AppBadge;
class KitLabel;

// One lot of the section: product, lot, date, quantity and warehouse, and a badge with the days.
class LotExpiryTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LotExpiryTile)

public:
    explicit LotExpiryTile(const LotExpiryRow &row, QWidget *parent = nullptr);

    QString detailText() const;
    AppBadge *badge() const { return m_badge; }

private:
    QString m_detail;
    AppBadge *m_badge;
};

// The lots about to expire or expired: counts, the first ten tiles and how many there are.
class LotExpirySection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LotExpirySection)

public:
    static constexpr int kShown = 10;

    explicit LotExpirySection(const QList<LotExpiryRow> &rows, QWidget *parent = nullptr);

    QString countText() const;
    AppBadge *expiringBadge() const { return m_expiring; }
    AppBadge *expiredBadge() const { return m_expired; }
    QList<LotExpiryTile *> tiles() const { return m_tiles; }
    // Empty when every row has a tile.
    QString moreText() const;

private:
    KitLabel *m_count;
    AppBadge *m_expiring;
    AppBadge *m_expired;
    QList<LotExpiryTile *> m_tiles;
    KitLabel *m_more = nullptr;
};

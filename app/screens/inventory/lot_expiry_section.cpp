/*
 * Builds the read-only widgets that show stock lots by expiry: one tile per lot and a section that
 * counts the lots and stacks the first tiles. The constructors do all the work from the rows they
 * are given and keep no rows, so new data means building a new section, as StockTab does. The text
 * getters only read back what was composed then.
 */
#include "app/screens/inventory/lot_expiry_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/products/elided_label.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

// A lot at 0 days still gets the warning badge; it turns destructive from -1 on. The warehouse id
// stands in when the row carries no name.
LotExpiryTile::LotExpiryTile(const LotExpiryRow &row, QWidget *parent)
    : QWidget(parent),
      m_detail(u"Lote "_s + row.lotLabel + u" • "_s + AppFormat::date(row.expiryDate) + u" • "_s +
               AppFormat::number(row.quantity) + u" uds • Alm: "_s +
               (row.warehouseName.isEmpty() ? row.warehouseId : row.warehouseName)),
      // The wording and the figure of the alert bell's badge for the same lot.
      m_badge(new AppBadge(AppFormat::expiry(row.days),
                           row.days < 0 ? AppBadgeVariant::destructive : AppBadgeVariant::warning))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new ElidedLabel(row.productName, &AppTextTheme::bodyMedium, nullptr, 500));
    text->addWidget(new ElidedLabel(m_detail, &AppTextTheme::bodySmall));
    // The texts take all the spare width, and the badge keeps its own.
    layout->addLayout(text, 1);
    layout->addWidget(m_badge, 0, Qt::AlignVCenter);
}

QString LotExpiryTile::detailText() const
{
    return m_detail;
}

LotExpirySection::LotExpirySection(const QList<LotExpiryRow> &rows, QWidget *parent)
    : QWidget(parent), m_count(new KitLabel(AppFormat::count(rows.size(), u"lote"_s, u"lotes"_s),
                                            &AppTextTheme::bodySmall)),
      m_expiring(nullptr), m_expired(nullptr)
{
    // Counted over every row, not just those with a tile, and split where the tile's badge is:
    // days of -2, 0 and 5 give one expired and two expiring.
    int expiring = 0;
    int expired = 0;
    for (const LotExpiryRow &row : rows)
        ++(row.days >= 0 ? expiring : expired);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new KitLabel(u"Lotes por caducar o vencidos"_s, &AppTextTheme::titleSmall),
                       1);
    heading->addWidget(m_count);
    column->addLayout(heading);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    m_expiring =
        new AppBadge(u"Próx. 30 días: "_s + QString::number(expiring), AppBadgeVariant::warning);
    m_expired =
        new AppBadge(u"Vencidos: "_s + QString::number(expired), AppBadgeVariant::destructive);
    badges->addWidget(m_expiring);
    badges->addWidget(m_expired);
    badges->addStretch();
    column->addLayout(badges);

    // Tiles follow the order of the rows, so the caller's order decides which lots make the cut.
    QList<QWidget *> tiles;
    for (qsizetype i = 0; i < rows.size() && i < kShown; ++i) {
        auto *tile = new LotExpiryTile(rows.at(i));
        m_tiles.append(tile);
        tiles.append(tile);
    }
    column->addWidget(new RowGroup(tiles));
    // With 14 rows the label reads 10 of 14; with exactly 10 there is no label and m_more stays
    // null. The 10 is written into the text, so it has to change together with kShown.
    if (rows.size() > kShown) {
        m_more = new KitLabel(u"Mostrando 10 de "_s + QString::number(rows.size()) + u" lotes"_s,
                              &AppTextTheme::bodySmall);
        column->addWidget(m_more);
    }
}

QString LotExpirySection::countText() const
{
    return m_count->text();
}

QString LotExpirySection::moreText() const
{
    return m_more ? m_more->text() : QString();
}

/*
 * Builds a catalogue row once and rebinds it through setInputs, which copies the texts and price
 * into the child widgets. The row keeps no product, so a changed product shows after the next
 * setInputs call. Taps and the added badge belong to the PosTocable that wraps the whole surface.
 */
#include "app/widgets/pos/pos_product_list_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/pos/pos_tocable.h"
#include "app/widgets/pos/product_thumbnail.h"

namespace {
constexpr double kListItemRadius = 12;
}

PosProductListItem::PosProductListItem(LastAddedNotifier *notifier, QWidget *parent)
    : QWidget(parent)
{
    // Made without a parent: the tappable frame places the surface in its button's layout, which
    // adopts it.
    auto *surface = new KitSurface(
        KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, kListItemRadius, false, false},
        nullptr);
    auto *row = new QHBoxLayout(surface);
    row->setContentsMargins(8, 8, 14, 8);
    row->setSpacing(12);
    m_thumbnail = new ProductThumbnail(22, 8, surface);
    m_thumbnail->setFixedSize(48, 48);
    row->addWidget(m_thumbnail);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new PosText(&AppTextTheme::bodyMedium, &AppColors::foreground);
    m_name->setWeight(500);
    texts->addWidget(m_name);
    m_detail = new PosText(&AppTextTheme::bodySmall, &AppColors::mutedForeground);
    texts->addWidget(m_detail);
    // The stretch of 1 gives the spare width to the texts, so long names are cut before the price
    // is pushed out.
    row->addLayout(texts, 1);
    m_price = new PosText(&AppTextTheme::labelLarge, &AppColors::foreground, Qt::AlignRight);
    m_price->setTabular(true);
    m_price->setWeight(600);
    // PosText ignores its hinted width by default. Preferred makes the layout reserve room for the
    // price.
    m_price->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_price);

    m_tocable = new PosTocable(surface, notifier, kListItemRadius, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tocable);
}

void PosProductListItem::setInputs(const Product &product, std::function<void()> onTap,
                                   const double price)
{
    m_thumbnail->setImage(product.image);
    m_name->setText(product.name);
    // A service has no stock to show, so its category is followed by "Servicio" in place of the
    // quantity.
    m_detail->setText(product.category + QStringLiteral(" · ") +
                      (product.isService() ? QStringLiteral("Servicio")
                                           : formatQuantity(product.totalStock()) +
                                                 QStringLiteral(" en existencia")));
    m_price->setText(AppFormat::money(price));
    // The product's uid is what the frame compares with the last-added notice to decide on a
    // badge.
    m_tocable->setTarget(QStringLiteral("Agregar ") + product.name, product.uid, std::move(onTap));
}

QString PosProductListItem::name() const
{
    return m_name->text();
}

QString PosProductListItem::detail() const
{
    return m_detail->text();
}

QString PosProductListItem::priceText() const
{
    return m_price->text();
}

/*
 * Lays out one catalogue card and refills it on demand. The constructor creates the widgets once
 * and puts them inside the tocable; setInputs() then overwrites their contents, so the same card
 * can move on to another product without being rebuilt. Price, stock and title each come from the
 * inputs when given there, and otherwise from the presentation or the product. The text getters
 * read back what the labels hold, so they reflect the last setInputs() call.
 */
#include "app/widgets/pos/product_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/branch_provider.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/pos/pos_tocable.h"
#include "app/widgets/pos/product_thumbnail.h"
#include "app/widgets/ui/app_badge.h"

ProductCard::ProductCard(LastAddedNotifier *notifier, const BranchProvider *branches,
                         QWidget *parent)
    : PagePiece(parent), m_branches(branches)
{
    auto *surface = new KitSurface(
        KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, kRadius, false, false},
        nullptr);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(6, 6, 6, 10);
    column->setSpacing(8);

    auto *upper = new QGridLayout;
    upper->setContentsMargins(0, 0, 0, 0);
    // The picture sits 6 pixels inside the frame, so its corners are tighter than the frame's: 14
    // - 4 = 10.
    m_thumbnail = new ProductThumbnail(30, kRadius - 4, surface);
    m_thumbnail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    upper->addWidget(m_thumbnail, 0, 0);
    m_stock = new AppBadge(QString(), AppBadgeVariant::secondary, std::nullopt, surface);
    // The badge lies over the picture and must let presses through, or a tap on it would not reach
    // the tappable frame.
    m_stock->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *corner = new QHBoxLayout;
    corner->setContentsMargins(0, 6, 6, 0);
    corner->addWidget(m_stock, 0, Qt::AlignTop | Qt::AlignRight);
    // Same grid cell as the thumbnail: sharing cell 0,0 is what makes the badge overlap the
    // picture instead of taking space beside it.
    upper->addLayout(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
    // The stretch gives spare height to the picture; the texts below keep their own height.
    column->addLayout(upper, 1);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(6, 0, 6, 0);
    texts->setSpacing(2);
    m_title = new PosText(&AppTextTheme::titleSmall, &AppColors::foreground);
    m_title->setWeight(600);
    texts->addWidget(m_title);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    m_subtitle = new PosText(&AppTextTheme::bodySmall, &AppColors::mutedForeground);
    // Only the subtitle stretches, so the price keeps to the end of the line.
    line->addWidget(m_subtitle, 1);
    m_price = new PosText(&AppTextTheme::labelLarge, &AppColors::foreground, Qt::AlignRight);
    m_price->setTabular(true);
    m_price->setWeight(600);
    m_price->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->addWidget(m_price);
    texts->addLayout(line);
    column->addLayout(texts);

    m_tocable = new PosTocable(surface, notifier, kRadius, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tocable);
}

double ProductCard::_branchPrice(const double amount) const
{
    // m_branches is a QPointer, so a provider that was destroyed reads as null here and the amount
    // passes through unchanged.
    if (m_branches && m_branches->currentBranch())
        return m_branches->currentBranch()->applyPrice(amount);
    return amount;
}

void ProductCard::setInputs(const ProductCardInputs &inputs)
{
    // inputs.product is required: it is dereferenced without a check, while the other fields may
    // be left unset.
    const Product &product = *inputs.product;
    // An explicit price is taken as it is; only the presentation's price goes through the branch
    // adjustment. With neither, the price is 0, and it is shown only if priceText is unset.
    double price = 0;
    if (inputs.price)
        price = *inputs.price;
    else if (inputs.presentation && inputs.presentation->precio)
        price = _branchPrice(*inputs.presentation->precio);
    const double stock = inputs.stock ? *inputs.stock : product.totalStock();
    const QString title = inputs.title.value_or(product.name);

    m_thumbnail->setImage(product.image);
    if (product.isService()) {
        // Nothing of a service is on a shelf.
        m_stock->setLabel(QStringLiteral("Servicio"));
        m_stock->setVariant(AppBadgeVariant::secondary);
    } else {
        m_stock->setLabel(formatQuantity(stock) + QStringLiteral(" en existencia"));
        // None, low and enough look apart at a glance.
        const double low = product.lowStockThreshold;
        // The order of the tests matters, since a stock of 0 is also within the threshold. With a
        // threshold of 5: 0 is destructive, 3 and 5 are warning, 6 is secondary.
        m_stock->setVariant(stock <= 0     ? AppBadgeVariant::destructive
                            : stock <= low ? AppBadgeVariant::warning
                                           : AppBadgeVariant::secondary);
    }
    m_title->setText(title);
    m_subtitle->setText(inputs.subtitle.value_or(product.category));
    m_price->setText(inputs.priceText.value_or(AppFormat::money(price)));
    // The uid and the action change together with the texts; otherwise a reused card would show
    // one product and add another.
    m_tocable->setTarget(QStringLiteral("Agregar ") + title, product.uid, inputs.onTap);
}

QString ProductCard::title() const
{
    return m_title->text();
}

QString ProductCard::subtitle() const
{
    return m_subtitle->text();
}

QString ProductCard::priceText() const
{
    return m_price->text();
}

QString ProductCard::stockText() const
{
    return m_stock->label();
}

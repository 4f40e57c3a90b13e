#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/widgets/common/page_piece.h"

class AppBadge;
class BranchProvider;
class LastAddedNotifier;
class PosText;
class PosTocable;
class ProductThumbnail;
struct Product;
struct ProductPresentation;

// What a catalogue card shows; the optional texts and numbers replace what the card would
// work out from the product.
struct ProductCardInputs
{
    const Product *product = nullptr;
    const ProductPresentation *presentation = nullptr;
    std::function<void()> onTap;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QString> priceText;
    std::optional<double> stock;
    std::optional<double> price;
};

// The card of the catalogue grid: the picture with the stock badge over it, the title, and the
// subtitle with the price at its end, in a tappable frame. Keeps nothing of the product but what
// it shows, so one card can be given another product when the grid scrolls.
class ProductCard final : public PagePiece
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductCard)

public:
    static constexpr double kRadius = 14;

    // `branches`: for the branch price of a presentation's price (may be null).
    ProductCard(LastAddedNotifier *notifier, const BranchProvider *branches,
                QWidget *parent = nullptr);

    void setInputs(const ProductCardInputs &inputs);

    // The selected branch's price for an amount; the amount itself without a branch.
    double _branchPrice(double amount) const;

    QString title() const;
    QString subtitle() const;
    QString priceText() const;
    QString stockText() const;
    PosTocable *tocable() const { return m_tocable; }
    ProductThumbnail *thumbnail() const { return m_thumbnail; }

private:
    QPointer<const BranchProvider> m_branches;
    PosTocable *m_tocable = nullptr;
    ProductThumbnail *m_thumbnail = nullptr;
    AppBadge *m_stock = nullptr;
    PosText *m_title = nullptr;
    PosText *m_subtitle = nullptr;
    PosText *m_price = nullptr;
};

#pragma once

#include <functional>

#include <QWidget>

class LastAddedNotifier;
class PosText;
class PosTocable;
class ProductThumbnail;
struct Product;

// One row of the catalogue list: a small picture, the name over the category and stock, and
// the price at the end, in a tappable frame. Recycled like the cards.
class PosProductListItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosProductListItem)

public:
    static constexpr int kHeight = 68;

    explicit PosProductListItem(LastAddedNotifier *notifier, QWidget *parent = nullptr);

    void setInputs(const Product &product, std::function<void()> onTap, double price);

    QString name() const;
    QString detail() const;
    QString priceText() const;
    PosTocable *tocable() const { return m_tocable; }
    ProductThumbnail *thumbnail() const { return m_thumbnail; }

private:
    PosTocable *m_tocable = nullptr;
    ProductThumbnail *m_thumbnail = nullptr;
    PosText *m_name = nullptr;
    PosText *m_detail = nullptr;
    PosText *m_price = nullptr;
};

#pragma once

#include <QWidget>

#include "app/widgets/pos/product_picture.h"

// A product's picture covering its box, or the placeholder (a box icon on the muted colour)
// when it has none or it cannot be loaded.
class ProductThumbnail final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductThumbnail)

public:
    // `radius`: the rounding of the box's corners (0 for none).
    ProductThumbnail(int placeholderIconSize, double radius = 0, QWidget *parent = nullptr);

    void setImage(const QString &imageText);
    const ProductPictureSource &source() const { return m_source; }
    // Whether the placeholder is drawn at this moment.
    bool showsPlaceholder() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iconSize;
    double m_radius;
    ProductPictureSource m_source;
};

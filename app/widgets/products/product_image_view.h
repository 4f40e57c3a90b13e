#pragma once

#include <QWidget>

#include "app/widgets/common/app_icons.h"

// A product picture in a square with rounded corners, cropped to fill; the placeholder icon on
// the muted background while there is no picture (blank text, emoji, loading failed, a path
// that may not be read).
class ProductImageView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductImageView)

public:
    ProductImageView(int size, double radius, AppIconName placeholder, QWidget *parent = nullptr);

    void setImageText(const QString &text);
    QString imageText() const { return m_text; }
    // Whether a picture (not the placeholder) is drawn.
    bool showsPicture() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    double m_radius;
    AppIconName m_placeholder;
};

#pragma once

#include <functional>
#include <map>

#include <QImage>
#include <QObject>
#include <QWidget>

#include "app/models/cart_item.h"

class QNetworkAccessManager;
class QToolButton;
class KitLabel;

// The pictures of the ticket's lines, loaded once per sheet and kept while it is open, so a
// redraw of the ticket starts no second download.
class CartImageCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartImageCache)

public:
    explicit CartImageCache(QObject *parent = nullptr);

    // Whether the image text is a picture to load: not empty, and no character above U+1F4FF
    // (an emoji stands for itself and is never fetched).
    static bool isLoadable(const QString &image);

    // The loaded picture; a null image while loading or when it failed.
    QImage image(const QString &source) const;
    bool failed(const QString &source) const;
    // Starts loading unless known or under way.
    void request(const QString &source);
    int requestsStarted() const { return m_started; }

signals:
    void loaded(const QString &source);

private:
    QNetworkAccessManager *m_network = nullptr;
    std::map<QString, QImage> m_images;
    std::map<QString, bool> m_failed;
    int m_started = 0;
};

// One line of the ticket: picture, name, amounts, prescription badge and, on the right, the gift
// badge or the quantity stepper.
class CartItemTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartItemTile)

public:
    // `onStep` receives the line's quantity minus or plus 1; without it the line shows its
    // quantity and no stepper.
    CartItemTile(const CartItem &line, CartImageCache &images,
                 std::function<void(double newQuantity)> onStep, QWidget *parent = nullptr);

    const CartItem &line() const { return m_line; }
    // Null on a gift line and a line without a stepper.
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QString nameText() const;
    QString amountsText() const;
    // Empty without a badge.
    QString prescriptionBadgeText() const;
    QString giftBadgeText() const;
    // True while the picture box shows the product icon rather than an image.
    bool showsProductIcon() const;

private:
    class Picture;

    CartItem m_line;
    KitLabel *m_name = nullptr;
    KitLabel *m_amounts = nullptr;
    QString m_prescriptionBadge;
    QString m_giftBadge;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
    Picture *m_picture = nullptr;
};

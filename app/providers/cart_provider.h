#pragma once

#include <vector>

#include <QObject>

#include "app/models/cart_item.h"

// The ticket being sold: lives in memory until it is paid or held. One per company epoch; it
// starts empty and the sale operations join it with the point of sale.
class CartProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartProvider)

public:
    explicit CartProvider(QObject *parent = nullptr);

    const std::vector<CartItem> &items() const { return m_items; }
    // The sum of the quantities of the lines that are not promotion gifts.
    double itemCount() const;

signals:
    void changed();

private:
    std::vector<CartItem> m_items;
};

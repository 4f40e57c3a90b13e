#include "app/providers/cart_provider.h"

CartProvider::CartProvider(QObject *parent) : QObject(parent) {}

double CartProvider::itemCount() const
{
    double count = 0;
    for (const CartItem &item : m_items) {
        if (!item.isPromoGift)
            count += item.quantity;
    }
    return count;
}

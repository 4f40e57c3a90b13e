#pragma once

#include <vector>

#include <QObject>

#include "app/models/promotion.h"

// The promotions of the active company. One per company epoch; loading and applying them join
// it with the point of sale.
class PromotionProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromotionProvider)

public:
    explicit PromotionProvider(QObject *parent = nullptr);

    const std::vector<Promotion> &promotions() const { return m_promotions; }

signals:
    void changed();

private:
    std::vector<Promotion> m_promotions;
};

#pragma once

#include <vector>

#include <QObject>

#include "app/models/promotion.h"

class Preferences;

// The promotions of the active company. One per company epoch; loading and applying them join
// it with the point of sale.
class PromotionProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromotionProvider)

public:
    explicit PromotionProvider(QObject *parent = nullptr);
    // Reads its promotions from "promotions_config" of `preferences` at each load().
    explicit PromotionProvider(Preferences &preferences, QObject *parent = nullptr);

    static inline const QString kConfigKey = QStringLiteral("promotions_config");

    const std::vector<Promotion> &promotions() const { return m_promotions; }
    // Replaces the promotions with the stored list (empty when it is absent, not JSON or not a
    // list; elements that are not objects are left out) and tells the listeners.
    void load();

signals:
    void changed();

private:
    Preferences *m_preferences = nullptr;
    std::vector<Promotion> m_promotions;
};

#pragma once

#include <functional>

#include <QPointF>
#include <QWidget>

#include "app/screens/adjustments/adjustment_rules.h"

class AdjustmentProductChooser;
class AppField;
class AppState;
class KitLabel;
class LotPicker;
class QLineEdit;
class QToolButton;

// The card of one adjustment item, bound to that item: every edit is written into it at once.
// The lot and expiry fields exist only for products that keep them.
class AdjustmentItemCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdjustmentItemCard)

public:
    struct Hooks
    {
        // Any edit (the form's unsaved changes).
        std::function<void()> onEdited;
        // The product changed: the card is made again with its fields.
        std::function<void()> onProduct;
        // Null: no remove button.
        std::function<void()> onRemove;
        // A fling: +1 shows the next item, -1 the previous one.
        std::function<void(int)> onFling;
    };

    // `warehouseUid`: the adjustment's warehouse, whose lots the card offers.
    AdjustmentItemCard(adjustments::AdjustmentItemData &item, AppState &state,
                       const adjustments::ProductLookup &lookup, const QString &warehouseUid,
                       Hooks hooks, QWidget *parent = nullptr);

    // Shows each visible field's message; false when one fails.
    bool validate();

    AdjustmentProductChooser *productChooser() const { return m_product; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    AppField *quantityField() const { return m_quantityField; }
    QToolButton *removeButton() const { return m_remove; }
    KitLabel *fileLabel() const { return m_fileLabel; }
    // Null when the product keeps neither lots nor expiry dates.
    LotPicker *lotPicker() const { return m_lots; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    adjustments::AdjustmentItemData &m_item;
    Hooks m_hooks;
    AdjustmentProductChooser *m_product = nullptr;
    QToolButton *m_remove = nullptr;
    KitLabel *m_fileLabel = nullptr;
    AppField *m_quantityField = nullptr;
    QLineEdit *m_quantity = nullptr;
    LotPicker *m_lots = nullptr;
    bool m_whole = false;
    QPointF m_pressAt;
    qint64 m_pressMs = 0;
};

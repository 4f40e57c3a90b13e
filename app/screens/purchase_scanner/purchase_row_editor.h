#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "app/screens/purchase_scanner/purchase_scan_item.h"

class AppField;
class KitLabel;
class KitSurface;
class QLineEdit;
class QPushButton;
class QToolButton;

// The editor card of one wizard row, bound to that row for its whole life: every edit is
// written into the row at once. An unmapped row reads as an alert (red border, warning button,
// read-only description); a mapped one of a lot- or expiry-tracked product asks for the lot
// and the expiry the store needs (purchases only).
class PurchaseRowEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PurchaseRowEditor)

public:
    struct Hooks
    {
        std::function<void()> onMap;
        std::function<void()> onRemove;
        // After an edit of the quantity, the cost, the lot or the expiry.
        std::function<void()> onEdited;
    };

    // `whole` tells the products counted in pieces, whose quantities the card keeps whole.
    PurchaseRowEditor(std::shared_ptr<ScannedItem> row, ProductLookup lookup, bool orderMode,
                      Hooks hooks, QWidget *parent = nullptr, WholeLookup whole = {});

    const std::shared_ptr<ScannedItem> &row() const { return m_row; }
    // Redraws after the row's mapping changed.
    void refresh();

    QToolButton *mapButton() const { return m_mapButton; }
    QToolButton *removeButton() const { return m_remove; }
    KitLabel *descriptionLabel() const { return m_descriptionLabel; }
    KitLabel *descriptionNote() const { return m_note; }
    QLineEdit *descriptionEdit() const { return m_description; }
    QLineEdit *quantityEdit() const { return m_quantity; }
    AppField *quantityField() const { return m_quantityField; }
    QLineEdit *costEdit() const { return m_cost; }
    // Shown only for products that keep them.
    QLineEdit *lotEdit() const { return m_lot; }
    QPushButton *expiryButton() const { return m_expiry; }
    QWidget *trackingRow() const { return m_tracking; }
    KitSurface *card() const { return m_card; }

    // The expiry as chosen (the date picker's answer).
    void setExpiry(const std::optional<QDate> &date);

private:
    void showQuantityCheck();

    std::shared_ptr<ScannedItem> m_row;
    ProductLookup m_lookup;
    WholeLookup m_whole;
    bool m_orderMode;
    Hooks m_hooks;
    KitSurface *m_card = nullptr;
    QToolButton *m_mapButton = nullptr;
    QToolButton *m_remove = nullptr;
    KitLabel *m_descriptionLabel = nullptr;
    QLineEdit *m_description = nullptr;
    KitLabel *m_note = nullptr;
    AppField *m_quantityField = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_cost = nullptr;
    QWidget *m_tracking = nullptr;
    QWidget *m_lotBox = nullptr;
    QWidget *m_expiryBox = nullptr;
    QLineEdit *m_lot = nullptr;
    QPushButton *m_expiry = nullptr;
};

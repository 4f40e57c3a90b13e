#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QWidget>

#include "app/models/product.h"

class AppField;
class AppSelect;
class QLineEdit;
class QPushButton;

// The lot of a stock line of a product that keeps lots or expiry dates: one of the product's
// lots in the warehouse, picked from a list (its code and expiry come with it), or a new lot
// typed with its expiry picked on the calendar. Goods only leave from a lot that exists, so an
// exit cannot name a new one.
class LotPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LotPicker)

public:
    struct Choice
    {
        // None for a product without lot codes (its lots go by their expiry).
        std::optional<QString> lotCode;
        std::optional<QDate> expiry;
    };

    // One lot held in the warehouse, as the list offers it.
    struct HeldLot
    {
        QString code;
        std::optional<QDate> expiry;
        double quantity = 0;
    };
    // The lots of `product` in `warehouseUid` that hold stock, soonest expiry first.
    static std::vector<HeldLot> heldLots(const Product &product, const QString &warehouseUid);
    // "L105A · caduca 12/06/2025 · 20 pz".
    static QString lotText(const Product &product, const HeldLot &lot);

    LotPicker(const Product &product, const QString &warehouseUid, const Choice &initial,
              std::function<void(const Choice &)> onChanged, QWidget *parent = nullptr);

    // Shows each field's message; false when one fails. `exit`: the line takes goods out.
    bool validate(bool exit);
    // The message of the choice for a line that does (`exit`) or does not take goods out; empty
    // when it is complete.
    QString problem(bool exit) const;

    // Null when the product has no lot in the warehouse (a new one is typed).
    AppSelect *lotSelect() const { return m_select; }
    // Shown while a new lot is typed.
    QLineEdit *newLotEdit() const { return m_newLot; }
    AppField *newLotField() const { return m_newLotField; }
    QPushButton *expiryButton() const { return m_expiry; }
    AppField *expiryField() const { return m_expiryField; }
    const std::vector<HeldLot> &lots() const { return m_lots; }
    bool choosingNew() const { return m_new; }
    const Choice &choice() const { return m_choice; }

    // The expiry as picked on the calendar.
    void setExpiry(const std::optional<QDate> &date);

private:
    void pick(int index);
    void showNewFields();

    bool m_tracksLots;
    bool m_tracksExpiry;
    QString m_unit;
    std::vector<HeldLot> m_lots;
    Choice m_choice;
    bool m_new = false;
    std::function<void(const Choice &)> m_onChanged;
    AppSelect *m_select = nullptr;
    QWidget *m_newFields = nullptr;
    QLineEdit *m_newLot = nullptr;
    AppField *m_newLotField = nullptr;
    QPushButton *m_expiry = nullptr;
    AppField *m_expiryField = nullptr;
};

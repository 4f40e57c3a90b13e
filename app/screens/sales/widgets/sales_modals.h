#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include "app/repositories/product_quantities.h"
#include "app/widgets/common/kit_surface.h"

#include <exception>

class AppOverlay;
class KitLabel;
class QCalendarWidget;
class QPushButton;
class QToolButton;
struct Sale;

// The sentence a failed sale operation shows: the store's own sentence, else the error's text.
QString saleFailureText(const std::exception &failure);

// A row of a sale's products: the name, a muted line under it, the amount on the right.
QWidget *saleItemRow(const QString &name, const QString &detail, const QString &amount);

// One product of a sale that still has something to give back, in the product's base unit.
struct ReturnableSaleItem
{
    QString productId;
    QString name;
    double sold = 0;
    double returned = 0;

    double available() const { return std::max(0.0, sold - returned); }
    bool operator==(const ReturnableSaleItem &) const = default;
};

// The sale's products with something left to return: one item per product (its gift and paid
// lines together), named by its first line, sorted by name code unit by code unit.
std::vector<ReturnableSaleItem> buildReturnableItems(const Sale &sale,
                                                     const ProductQuantities &returned);

// "Devolución de venta": one row per item with one-unit steps up to what is available. Its
// confirm action stores the return; a failure keeps the dialog open with the chosen quantities.
class SaleReturnDialog final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaleReturnDialog)

public:
    using Confirm = std::function<QCoro::Task<void>(ProductQuantities)>;
    // The money that goes back to the customer for the chosen quantities.
    using Refund = std::function<double(const ProductQuantities &)>;

    SaleReturnDialog(AppOverlay &overlay, std::vector<ReturnableSaleItem> items, Confirm onConfirm,
                     Refund refund = {});

    // Opens the dialog; true when the return was stored, false when it was closed.
    static QCoro::Task<bool> open(QWidget *context, std::vector<ReturnableSaleItem> items,
                                  Confirm onConfirm, Refund refund = {});
    // The refund of what the sale's return would give back: its share of the sale's total.
    static Refund refundOf(const Sale &sale);

    double chosen(int row) const { return m_chosen.at(std::size_t(row)); }
    bool applying() const { return m_applying; }
    QToolButton *minusButton(int row) const { return m_minus.at(std::size_t(row)); }
    QToolButton *plusButton(int row) const { return m_plus.at(std::size_t(row)); }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *closeButton() const { return m_close; }
    // "Vendidos: … · Devueltos: … · Disponibles: …" of a row.
    QString detailText(int row) const;
    // "Reembolso al cliente" and its money; empty without a refund rule.
    QString refundText() const;

    void step(int row, double delta);
    QCoro::Task<void> confirm();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *_row(int row);
    void refresh();
    ProductQuantities chosenQuantities() const;

    AppOverlay &m_overlay;
    std::vector<ReturnableSaleItem> m_items;
    Confirm m_confirmAction;
    Refund m_refund;
    KitLabel *m_refundAmount = nullptr;
    std::vector<double> m_chosen;
    bool m_applying = false;
    std::vector<QToolButton *> m_minus;
    std::vector<QToolButton *> m_plus;
    std::vector<KitLabel *> m_quantity;
    std::vector<KitLabel *> m_detail;
    QPushButton *m_close = nullptr;
    QPushButton *m_confirm = nullptr;
};

using DayRange = std::pair<QDate, QDate>;

// A calendar on which the first click picks the start day and the second the end day. The
// range picked, or none when dismissed.
QCoro::Task<std::optional<DayRange>> showDayRangePicker(QWidget *context, DayRange initial,
                                                        QDate first, QDate last);

// The picker's panel.
class DayRangePicker final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DayRangePicker)

public:
    DayRangePicker(AppOverlay &overlay, DayRange initial, QDate first, QDate last);

    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *acceptButton() const { return m_accept; }
    std::optional<DayRange> range() const;
    void pick(QDate day);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintRange();

    AppOverlay &m_overlay;
    QCalendarWidget *m_calendar;
    KitLabel *m_summary;
    QPushButton *m_accept;
    QDate m_start;
    QDate m_end;
    QDate m_clicked;
    std::optional<DayRange> m_painted;
};

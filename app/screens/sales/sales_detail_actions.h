#pragma once

#include <functional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/models/sale.h"
#include "app/services/printing/receipt_values.h"
#include "app/widgets/ui/app_badge_variant.h"

enum class SaleReturnState : quint8;
class AppOverlay;
class AppState;
struct Branch;
class EnterpriseProvider;
class ProductProvider;
class TicketSettings;
class QWidget;

// A sale's detail sheet and what can be done from it (reprint, return, cancel, a payment on a
// credit sale), and the cancellation of several sales at once. Every change goes through the
// sales state object; the sheet closes when its change succeeded.
class SalesDetailActions final
{
public:
    SalesDetailActions(QWidget *screen, AppState &state);

    // `returns`: what the sale's returns gave back, as the list read it.
    QCoro::Task<void> _showSaleDetail(Sale sale, SaleReturnState returns);
    QCoro::Task<void> _confirmCancelSale(QPointer<AppOverlay> sheet, Sale sale);
    QCoro::Task<void> _reprintSale(Sale sale);
    QCoro::Task<void> _openReturnDialog(QPointer<AppOverlay> sheet, Sale sale);
    // The active sales of a selection, one after another; the first failure stops the run.
    QCoro::Task<void> _confirmCancelMany(QStringList saleUids, std::function<void()> clear);
    void _showRegisterAbonoDialog(const Sale &sale);

    // The receipt a stored sale reprints: its lines, totals and discount as stored, the branch's
    // ticket settings (the branch's own name and address where they give none).
    static ReceiptValues reprintValues(const Sale &sale, const Branch &branch,
                                       const TicketSettings &settings,
                                       std::vector<TaxBreakdownEntry> breakdown,
                                       bool pricesIncludeTax);
    // The taxes a stored sale's receipt prints, from each product's tax as the catalogue holds
    // it now, on what the sale charged.
    static std::vector<TaxBreakdownEntry> _buildTaxBreakdown(const Sale &sale,
                                                             const ProductProvider &products,
                                                             const EnterpriseProvider &enterprise);
    // The sale's payment label, else the method's name ("Efectivo", "Tarjeta", "Transferencia").
    static QString paymentText(const Sale &sale);
    // The badge the list and the detail show: "Activa", "Cancelada", "Devuelta", and for an
    // active sale its returns gave back whole or in part, "Devuelta" or "Devolución parcial".
    static QString statusText(TransactionStatus status, SaleReturnState returns);
    static AppBadgeVariant statusVariant(TransactionStatus status, SaleReturnState returns);

private:
    QPointer<QWidget> m_screen;
    AppState *m_state;
};

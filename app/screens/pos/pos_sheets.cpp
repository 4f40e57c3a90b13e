#include "app/screens/pos/pos_sheets.h"

#include "app/screens/cash_management/close_turn_page.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/widgets/pos/barcode_scanner/barcode_scanner_modal.h"
#include "app/widgets/pos/bulk_quantity_dialog.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/customer_payment_sheet.h"

namespace {

// A payment on account shows the sale's receipt view with no lines, tax, discount or change.
SaleReceipt posSheetsPaymentReceipt(const CustomerPaymentReceipt &payment)
{
    SaleReceipt receipt;
    receipt.subtotal = payment.amount;
    receipt.total = payment.amount;
    receipt.amountReceived = payment.amount;
    receipt.paymentLabel = payment.methodLabel;
    receipt.folio = payment.folio;
    receipt.date = payment.date;
    receipt.customerName = payment.customerName;
    receipt.note = payment.note;
    return receipt;
}

QCoro::Task<void> posSheetsOpenCheckout(QWidget *context, AppState &state,
                                        std::function<void()> onSaleCompleted)
{
    // Whether a sale was stored does not matter here: the checkout closes the ticket sheet
    // and opens the receipt itself.
    // Named first: no temporary in the co_await expression (the compiler destroys those twice).
    QCoro::Task<bool> checkout = showCheckoutModal(context, state, std::move(onSaleCompleted));
    co_await std::move(checkout);
}

} // namespace

PosSheets PosSheets::installed()
{
    PosSheets sheets;
    // Each sheet sets its entry here when it is built; the bulk quantity dialog before the scan
    // sheet, which hands it on.
    sheets.cartSheet = [](QWidget *screen) {
        CartModalHooks hooks;
        hooks.openCheckout = posSheetsOpenCheckout;
        return showCartModal(screen, std::move(hooks));
    };
    sheets.customerPaymentSheet = [](QWidget *screen, CashRegister cashRegister) {
        CustomerPaymentHooks hooks;
        hooks.openReceipt = [](QWidget *context, CustomerPaymentReceipt payment) {
            return showReceiptModal(context, posSheetsPaymentReceipt(payment));
        };
        return showCustomerPaymentSheet(screen, std::move(cashRegister), std::move(hooks));
    };
    sheets.bulkQuantityDialog = [](QWidget *screen, ProductPresentation presentation,
                                   QString productName) {
        return showBulkQuantityDialog(screen, std::move(presentation), std::move(productName));
    };
    sheets.scanSheet = [bulk = sheets.bulkQuantityDialog](QWidget *screen) {
        BarcodeScannerModalOptions options;
        if (bulk) {
            options.bulkQuantity = [bulk](QWidget *context, const ProductPresentation &presentation,
                                          const QString &productName) {
                return bulk(context, presentation, productName);
            };
        }
        return showBarcodeScannerModal(screen, std::move(options));
    };
    sheets.closeTurnPage = [](QWidget *screen, CashRegister cashRegister) {
        // Runs on by itself; the flow reports its own failures.
        showCloseTurnPage(screen, std::move(cashRegister));
    };
    return sheets;
}

#include "app/screens/pos/pos_sheets.h"

#include "app/widgets/pos/barcode_scanner/barcode_scanner_modal.h"
#include "app/widgets/pos/bulk_quantity_dialog.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/customer_payment_sheet.h"

PosSheets PosSheets::installed()
{
    PosSheets sheets;
    // Each sheet sets its entry here when it is built; the bulk quantity dialog before the scan
    // sheet, which hands it on.
    sheets.cartSheet = [](QWidget *screen) { return showCartModal(screen); };
    sheets.customerPaymentSheet = [](QWidget *screen, CashRegister cashRegister) {
        return showCustomerPaymentSheet(screen, std::move(cashRegister));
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
    return sheets;
}

#include "app/screens/pos/pos_sheets.h"

#include "app/widgets/pos/barcode_scanner/barcode_scanner_modal.h"

PosSheets PosSheets::installed()
{
    PosSheets sheets;
    // Each sheet sets its entry here when it is built; the bulk quantity dialog before the scan
    // sheet, which hands it on.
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

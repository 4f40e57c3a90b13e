#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/models/cash_register.h"
#include "app/models/product_presentation.h"

class QWidget;

// The sheets that the sale screen opens but that other parts of the point of sale provide.
// While an entry is empty, the buttons, keys and tiles that open it stay disabled (never a
// stand-in sheet). Each sheet, when it is built, fills its entry in installed().
struct PosSheets
{
    // The ticket sheet, over the screen; completes when it has closed.
    std::function<QCoro::Task<void>(QWidget *screen)> cartSheet;
    // The scan sheet, a full-screen dialog; completes when it has closed.
    std::function<QCoro::Task<void>(QWidget *screen)> scanSheet;
    // The customer payment sheet for a register with an open turn; completes when it has closed.
    std::function<QCoro::Task<void>(QWidget *screen, CashRegister cashRegister)>
        customerPaymentSheet;
    // The bulk quantity dialog: the quantity to sell of a bulk presentation, none when cancelled.
    std::function<QCoro::Task<std::optional<double>>(
        QWidget *screen, ProductPresentation presentation, QString productName)>
        bulkQuantityDialog;
    // The close-turn flow of a register; the caller does not wait for it.
    std::function<void(QWidget *screen, CashRegister cashRegister)> closeTurnPage;

    // The sheets that exist in this build.
    static PosSheets installed();
};

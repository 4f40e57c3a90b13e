/*
 * Opens the label sheet for the chosen products without waiting for it to close, and logs whatever
 * it throws.
 */
#include "app/screens/products/product_labels.h"

#include <QPointer>
#include <QWidget>

#include "app/screens/printing/print_labels_sheet.h"
#include "app/services/app_log.h"

bool productLabelsAvailable()
{
    return true;
}

void openProductLabels(QWidget *context, const std::vector<Product> &products)
{
    // Parameters by value live in the coroutine frame; captures of this temporary would not.
    [](QPointer<QWidget> owner, std::vector<Product> chosen) -> QCoro::Task<void> {
        try {
            if (!owner)
                co_return;
            QCoro::Task<void> sheet = showPrintLabelsSheet(owner, std::move(chosen));
            co_await sheet;
        } catch (...) {
            AppLog::noAtrapadoActual();
        }
    }(context, products);
}

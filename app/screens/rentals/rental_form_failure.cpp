/*
 * Turns the exception in flight into a log entry and a user message, showing server text but
 * keeping other exception details in the log.
 */
#include "app/screens/rentals/rental_form_failure.h"

#include <exception>

#include <QDebug>

#include "app/services/api_exception.h"
#include "app/widgets/common/app_snack.h"

void rentalFormFailed(QWidget *context, const QString &where)
{
    QString error = QStringLiteral("error desconocido");
    QString shown;
    try {
        // Rethrows the current exception to sort it by type; with none being handled, this would
        // terminate the program.
        throw;
    } catch (const ApiException &e) {
        error = e.mensaje();
        shown = e.mensaje();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qDebug().noquote() << QStringLiteral("[Rentas] ") + where + QStringLiteral(": ") + error;
    if (shown.isEmpty())
        shown = where + QStringLiteral(": no se pudo completar. Intenta de nuevo.");
    if (context)
        showAppSnack(context, shown, AppSnackKind::error);
}

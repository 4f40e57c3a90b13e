/*
 * Rethrows the current exception to sort it by type, so callers share one report path.
 */
#include "app/widgets/pos/pos_failure.h"

#include <exception>

#include <QDebug>
#include <QWidget>

#include "app/widgets/common/app_snack.h"

void posHandlerFailed(QWidget *context, const QString &where)
{
    QString error = QStringLiteral("error desconocido");
    try {
        // With no exception being handled, this ends in std::terminate.
        throw;
    } catch (const std::exception &e) {
        // Other thrown types keep the default text.
        error = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qDebug().noquote() << QStringLiteral("[POS] ") + where + QStringLiteral(": ") + error;
    if (context)
        showAppSnack(context, kPosGenericError, AppSnackKind::error);
}

/*
 * Awaits the task inside a catch-all: success returns from the try block, while every failure
 * becomes one text for the shared tail to log and perhaps show.
 */
#include "app/widgets/pos/pos_guard.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include "app/services/api_exception.h"
#include "app/widgets/common/app_snack.h"

namespace posguard {

QCoro::Task<void> guard(QWidget *context, QCoro::Task<void> handler, const QString where)
{
    // The widget may be destroyed during the await; this pointer then turns null.
    QPointer<QWidget> shown(context);
    QString error;
    try {
        co_await std::move(handler);
        co_return;
    } catch (const ApiException &e) {
        error = e.toString();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("error desconocido");
    }
    qWarning().noquote() << "[Venta]" << where << "falló:" << error;
    if (shown && shown->isVisible())
        showAppSnack(shown, kUnexpectedError, AppSnackKind::error);
}

} // namespace posguard

/*
 * Builds the PDF of a quote, hands it to an opener and shows an error snack when that fails. An
 * exception during the build and an opener that answers false end in the same message, so callers
 * get no error back. openSharedDocument is an opener that passes the file to the desktop's default
 * application.
 */
#include "app/screens/printing/share_documents.h"

#include <exception>

#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "app/providers/app_state.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"

bool openSharedDocument(const SharedDocument &document)
{
    qDebug().noquote() << QStringLiteral("[PDF] ") + document.subject;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(document.path));
}

QCoro::Task<void> shareQuotePdf(QWidget *context, Quote quote, DocumentOpener opener)
{
    // The widget can be destroyed while the PDF is being built; the pointer then turns null, and
    // neither the opener nor the snack runs.
    QPointer<QWidget> screen(context);
    AppState *state = AppScope::of(context);
    const BranchProvider *branches = state ? &state->branches() : nullptr;
    QString error;
    try {
        QCoro::Task<SharedDocument> building = SharedPdf::quoteDocument(branches, quote);
        const SharedDocument document = co_await building;
        if (!screen)
            co_return;
        if (!opener(document))
            error = QStringLiteral("el sistema no pudo abrir el archivo");
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = QStringLiteral("error desconocido");
    }
    if (!error.isEmpty() && screen)
        showAppSnack(screen, QStringLiteral("No se pudo compartir la cotización: ") + error,
                     AppSnackKind::error);
}

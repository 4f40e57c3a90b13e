/*
 * Turns a quote into a PDF, opens it with the system's viewer and tells the user where the file
 * stayed. The coroutine reads the branch and its ticket settings first, waits for the document,
 * then leaves the opening and the message to openAndReport. Errors thrown while building or
 * opening end as one error message, as long as the widget still exists.
 */
#include "app/widgets/common/share_documents.h"

#include <exception>

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"

bool openSharedDocument(const SharedDocument &document)
{
    qDebug().noquote() << QStringLiteral("[PDF] ") + document.subject;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(document.path));
}

QString sharedDocumentNotOpenedText(const QString &path)
{
    return QStringLiteral("El sistema no pudo abrir el PDF. Quedó guardado en ") +
           QDir::toNativeSeparators(path);
}

QString sharedDocumentSavedText(const QString &path)
{
    return QStringLiteral("Quedó guardado en ") + QDir::toNativeSeparators(path);
}

bool openAndReport(QWidget *screen, const SharedDocument &document, const DocumentOpener &opener)
{
    // An empty opener falls back to the system's viewer.
    const bool opened = opener ? opener(document) : openSharedDocument(document);
    if (screen)
        showAppSnack(screen,
                     opened ? sharedDocumentSavedText(document.path)
                            : sharedDocumentNotOpenedText(document.path),
                     opened ? AppSnackKind::success : AppSnackKind::warning);
    return opened;
}

QCoro::Task<void> shareQuotePdf(QWidget *context, Quote quote, DocumentOpener opener)
{
    // The widget can be destroyed while the coroutine waits for the PDF; this pointer then turns
    // null, and the document is neither opened nor reported.
    QPointer<QWidget> screen(context);
    AppState *state = AppScope::of(context);
    const std::optional<Branch> branch =
        state ? state->branches().currentBranch() : std::nullopt;
    // A branch implies a state, so `state` needs no second test; without a branch, default ticket
    // settings are used.
    const QuoteBusiness business = QuoteBusiness::of(
        branch, branch ? state->branches().getTicketSettingsForBranch(branch->uid)
                       : TicketSettings());
    QString error;
    try {
        QCoro::Task<SharedDocument> building = SharedPdf::quoteDocument(business, quote);
        const SharedDocument document = co_await building;
        if (!screen)
            co_return;
        openAndReport(screen, document, opener);
        co_return;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = QStringLiteral("error desconocido");
    }
    if (!error.isEmpty() && screen)
        showAppSnack(screen, QStringLiteral("No se pudo compartir la cotización: ") + error,
                     AppSnackKind::error);
}

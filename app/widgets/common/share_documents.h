#pragma once

#include <QCoro/QCoroTask>

#include "app/models/quote.h"
#include "app/services/printing/pdf/shared_pdf.h"

class QWidget;

// The desktop has no share sheet: a shared document is opened with the system's viewer, from
// which the user sends or prints it.
bool openSharedDocument(const SharedDocument &document);
// What the user is told when the system could not open a written document: where it is.
QString sharedDocumentNotOpenedText(const QString &path);
// What the user is told when the document was opened: where it stays.
QString sharedDocumentSavedText(const QString &path);
// Hands the written document to the desktop and tells, on `screen`, where it went: a success
// when a viewer took it, a warning when none did. Answers whether it opened.
bool openAndReport(QWidget *screen, const SharedDocument &document, const DocumentOpener &opener);

// Builds the quote's PDF with the selected branch's business, writes it to the shared folder and
// hands it to the desktop; a failure shows "No se pudo compartir la cotización: " and the error
// while `context` is still shown. Nothing happens on screen once `context` is gone.
QCoro::Task<void> shareQuotePdf(QWidget *context, Quote quote,
                                DocumentOpener opener = openSharedDocument);

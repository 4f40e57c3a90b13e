#pragma once

#include <functional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/models/branch.h"
#include "app/models/quote.h"
#include "app/models/ticket_settings.h"

// The business a quote is made out by.
struct QuoteBusiness
{
    QString name;
    QString address;
    QString phone;
    QString rfc;
    QString logoPath;

    // The branch's ticket settings, falling back to the branch's own name and address; empty
    // without a branch.
    static QuoteBusiness of(const std::optional<Branch> &branch, const TicketSettings &settings);
};

// A document written for sharing, with the words that go with it.
struct SharedDocument
{
    QString path;
    QString subject;
    QString text;
};

// Hands a written document to the desktop (the UI opens the file with the system).
using DocumentOpener = std::function<bool(const SharedDocument &)>;

// Shared PDFs hold customers' data: they live in the user's own documents folder, in a
// "Velmora" folder only the user may enter, never in the temporary folder other users share.
// Their names keep only the letters, digits, "-" and "_" of the folio, id or uid they are made
// from.
class SharedPdf final
{
public:
    SharedPdf() = delete;

    // <documents>/Velmora (the application's data folder when the system names no documents
    // folder); created 0700 when missing.
    static QString folder();
    // A folder of the user's own for files that are not documents (a photo taken to be read).
    static QString scratchFolder();
    // "recibo_", "cotizacion_", "transferencia_" or "contrato_" with the id made safe, ".pdf".
    static QString fileName(const QString &prefix, const QString &id);
    // Writes the bytes, replacing an existing file; answers the path. Throws std::runtime_error
    // when the file cannot be written. `directory` is for tests (folder() when empty).
    static QString write(const QString &prefix, const QString &id, const QByteArray &bytes,
                         const QString &directory = {});

    // The quote made out by `business` as a PDF in the shared folder, with the subject and the
    // message for the customer. Throws when building or writing fails.
    static QCoro::Task<SharedDocument> quoteDocument(QuoteBusiness business, Quote quote,
                                                     QString directory = {});
    // "Recibo de compra - Velmora" for the subject "Recibo de Venta #" and the folio.
    static SharedDocument receiptDocument(const QString &path, const QString &folio);
};

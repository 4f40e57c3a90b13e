/*
 * Names and writes the PDFs to be shared and puts together the words that go with them. For a
 * quote, quoteDocument turns the business details into the generator's arguments, waits for the
 * bytes, has write store them under a name made from the folio, and returns the path with a
 * subject and a message. The business details come from QuoteBusiness::of, which reads them from
 * the ticket settings and the branch. Failures in write are thrown as std::runtime_error and reach
 * whoever awaits quoteDocument. receiptDocument writes nothing: it adds the words to a path it is
 * given.
 */
#include "app/services/printing/pdf/shared_pdf.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/services/printing/pdf/pdf_generator.h"
#include "app/utils/app_format.h"
#include "platform/files/private_files.h"

// Works out the path without touching the disk; the folder itself is made in write.
QString SharedPdf::folder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(documents).filePath(QStringLiteral("Velmora"));
}

QString SharedPdf::scratchFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("capturas"));
}

QString SharedPdf::fileName(const QString &prefix, const QString &id)
{
    // Other characters are dropped, not replaced: "A/12" becomes "A12". Slashes and dots cannot
    // get through, so an id cannot point to another folder. Accented letters count as letters and
    // stay.
    QString safe;
    for (const QChar c : id) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe.append(c);
    }
    // An id with no usable character still gives a full name, for example
    // "cotizacion_documento.pdf".
    if (safe.isEmpty())
        safe = QStringLiteral("documento");
    return prefix + safe + QStringLiteral(".pdf");
}

QString SharedPdf::write(const QString &prefix, const QString &id, const QByteArray &bytes,
                         const QString &directory)
{
    const QString target = directory.isEmpty() ? folder() : directory;
    if (!private_files::makeOwnFolder(target))
        throw std::runtime_error("No se pudo crear la carpeta de documentos");
    const QString path = QDir(target).filePath(fileName(prefix, id));
    QString error;
    if (!private_files::writeFile(path, bytes, &error))
        throw std::runtime_error(("No se pudo guardar " + path + ": " + error).toStdString());
    return path;
}

// Name and address fall back to the branch when their setting is empty, while phone, RFC and logo
// come from the settings alone. Without a branch the settings are not consulted at all.
QuoteBusiness QuoteBusiness::of(const std::optional<Branch> &branch,
                                const TicketSettings &settings)
{
    QuoteBusiness business;
    if (!branch)
        return business;
    const auto pick = [&settings](const char *key, const QString &fallback) {
        const QString value = settings.value(QLatin1String(key));
        return value.isEmpty() ? fallback : value;
    };
    business.name = pick("businessName", branch->name);
    business.address = pick("address", branch->address);
    business.phone = settings.value(QStringLiteral("phone"));
    business.rfc = settings.value(QStringLiteral("rfc"));
    business.logoPath = settings.value(QStringLiteral("logoPath"));
    return business;
}

QCoro::Task<SharedDocument> SharedPdf::quoteDocument(QuoteBusiness business, Quote quote,
                                                     QString directory)
{
    QuotePdfArgs args;
    args.businessName = business.name;
    args.businessAddress = business.address;
    args.businessPhone = business.phone;
    args.businessRfc = business.rfc;
    args.logoPath = business.logoPath;
    args.quote = quote;
    QCoro::Task<QByteArray> building = PDFGenerator::generateQuote(args);
    const QByteArray bytes = co_await building;
    SharedDocument document;
    // Reached only after the whole PDF has been built, so a failure while building leaves no file
    // behind.
    document.path = write(QStringLiteral("cotizacion_"), quote.folio, bytes, directory);
    document.subject =
        QStringLiteral("Cotización ") + quote.folio + QStringLiteral(" - ") + args.businessName;
    const QString name = quote.customerName.trimmed();
    // A blank customer name is greeted with a plain "Hola", with no trailing space before the
    // comma.
    const QString greeting =
        name.isEmpty() ? QStringLiteral("Hola") : QStringLiteral("Hola ") + name;
    document.text = greeting + QStringLiteral(", te comparto la cotización ") + quote.folio +
                    QStringLiteral(" por ") + AppFormat::money(quote.total) +
                    QStringLiteral(". Vigente hasta ") + PDFGenerator::dateText(quote.validUntil) +
                    QStringLiteral(".");
    co_return document;
}

SharedDocument SharedPdf::receiptDocument(const QString &path, const QString &folio)
{
    return {path, QStringLiteral("Recibo de Venta #") + folio,
            QStringLiteral("Recibo de compra - Velmora")};
}

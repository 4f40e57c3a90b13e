/*
 * Builds the sales receipt as a PDF with a single page, as wide as the paper roll and as tall as
 * its content. generateReceipt first awaits the logo's bytes, then hands them with the receipt's
 * values to _pdfReceipt, which runs without suspending: it stacks the pieces in a pdf::Flow
 * measured against the PDF writer and then renders that flow into a memory buffer. A logo that
 * cannot be loaded or decoded is left out and the receipt is still made.
 */
#include "app/services/printing/pdf/pdf_generator.h"

#include <algorithm>
#include <memory>

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QUrl>

#include "app/services/printing/pdf/pdf_layout.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr std::chrono::milliseconds kLogoFetchTimeout{15000};

const pdf::Style kReceiptInfo{10, false, Qt::black};

void receiptInfoRow(pdf::Flow &flow, const QString &label, const QString &value)
{
    flow.sides(label, kReceiptInfo, value, kReceiptInfo);
    flow.gap(4);
}

} // namespace

double PDFGenerator::receiptPageWidth(const int paperWidth)
{
    // A paperWidth of 58 gives 57 * 72 / 25.4, about 161.6 points; 80 gives about 226.8.
    return (paperWidth > 58 ? 80.0 : 57.0) * kPointsPerMm;
}

QString PDFGenerator::dateText(const DateTime &date)
{
    // Ten characters are exactly "dd/MM/yyyy", so this relies on receiptDateText putting the date
    // first in that form.
    return receiptDateText(date).left(10);
}

// The address is taken by value so that it lives in the coroutine's frame; a reference could
// dangle once the caller goes on during the download.
QCoro::Task<std::optional<QByteArray>> PDFGenerator::_loadLogoBytes(QString pathOrAddress)
{
    try {
        const QString text = pathOrAddress.trimmed();
        if (text.isEmpty())
            co_return std::nullopt;
        if (text.startsWith(QLatin1String("http://")) ||
            text.startsWith(QLatin1String("https://"))) {
            // The manager is declared before the reply so that the reply is destroyed first. The
            // other way round, the manager would delete the reply as its child and the unique_ptr
            // would delete it again.
            QNetworkAccessManager network;
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(text))));
            QNetworkReply *pending = reply.get();
            QTimer timer;
            timer.setSingleShot(true);
            // Aborting makes the reply finish, which resumes the await below; without it a silent
            // server could hold up the receipt.
            QObject::connect(&timer, &QTimer::timeout, pending, &QNetworkReply::abort);
            timer.start(kLogoFetchTimeout);
            co_await qCoro(pending).waitForFinished();
            // When no answer arrived, as on a refused connection, the attribute is invalid and
            // toInt gives 0, which the range check turns into no logo.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status > 299)
                co_return std::nullopt;
            const QByteArray body = reply->readAll();
            if (body.isEmpty())
                co_return std::nullopt;
            co_return body;
        }
        QFile file(text);
        // isFile rules out directories as well as missing paths before the open is tried.
        if (!QFileInfo(text).isFile() || !file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty())
            co_return std::nullopt;
        co_return bytes;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QByteArray> PDFGenerator::generateReceipt(ReceiptValues values)
{
    QCoro::Task<std::optional<QByteArray>> loading = _loadLogoBytes(values.logoPath);
    const std::optional<QByteArray> logo = co_await loading;
    co_return _pdfReceipt(values, logo);
}

QByteArray PDFGenerator::_pdfReceipt(const ReceiptValues &values,
                                     const std::optional<QByteArray> &logo)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Must come before the flow is built: the flow measures its text against this writer, and only
    // at 72 dots per inch are those measures points.
    pdf::setUpWriter(writer, QStringLiteral("Recibo ") + values.folio);

    const double pageWidth = receiptPageWidth(values.paperWidth);
    const double margin = 5 * kPointsPerMm;
    // The same two margins are taken off again in renderSinglePage, so the width measured here
    // equals the width painted there. On the 80 mm page that is 226.8 - 28.3, about 198.4 points.
    pdf::Flow flow(&writer, pageWidth - 2 * margin);
    const std::vector<TaxBreakdownEntry> taxRows =
        PrinterService::receiptTaxRows(values.taxBreakdown, values.items, values.tax);

    flow.text(values.businessName, {24, true}, Qt::AlignHCenter);
    flow.gap(4);
    if (!values.slogan.trimmed().isEmpty())
        flow.text(values.slogan.trimmed(), {10}, Qt::AlignHCenter);
    // A missing logo becomes empty bytes, which decode to a null image, so one test covers both no
    // logo and an unreadable one, and the gap before it goes too.
    const QImage image = pdf::imageFromBytes(logo.value_or(QByteArray()));
    if (!image.isNull()) {
        flow.gap(6);
        flow.image(image, 46, Qt::AlignHCenter);
    }
    flow.gap(8);
    if (values.showAddress && !values.address.trimmed().isEmpty())
        flow.text(values.address, {9}, Qt::AlignHCenter);
    if (values.showRfc && !values.rfc.isEmpty())
        flow.text(QStringLiteral("RFC: ") + values.rfc, {9}, Qt::AlignHCenter);
    if (values.showPhone && !values.phone.isEmpty())
        flow.text(QStringLiteral("TEL: ") + values.phone, {9}, Qt::AlignHCenter);
    flow.gap(2);
    flow.text(QStringLiteral("NO VALIDO COMO FACTURA"), {8}, Qt::AlignHCenter);

    flow.gap(12);
    flow.rule(2);
    flow.gap(8);
    receiptInfoRow(flow, QStringLiteral("RECIBO:"), QStringLiteral("#") + values.folio);
    receiptInfoRow(flow, QStringLiteral("FECHA:"), receiptDateText(values.date));
    receiptInfoRow(flow, QStringLiteral("PAGO:"), getPaymentMethodLabel(values.paymentMethod));
    // As on the receipt on screen.
    if (!values.customerName.trimmed().isEmpty())
        receiptInfoRow(flow, QStringLiteral("CLIENTE:"), values.customerName.trimmed().toUpper());
    flow.gap(8);
    flow.rule(2);
    flow.gap(8);
    flow.text(QStringLiteral("PRODUCTOS:"), {12, true});
    flow.gap(8);

    for (const CartItem &item : values.items) {
        // A missing price counts as 0, and the line's amount is worked out here: 0.5 at a price of
        // 40 gives 20.
        const double price = item.productPrice.value_or(0);
        const pdf::Style strong{10, true};
        flow.sides(item.productName ? item.productName->toUpper() : QStringLiteral("S/N"), strong,
                   AppFormat::money(price * item.quantity), strong);
        flow.gap(2);
        // The quantity as on paper: "1 x", "0.5 kg x".
        QString quantity = formatQuantity(item.quantity);
        if (item.isBulk && item.unitSymbol)
            quantity += QLatin1Char(' ') + *item.unitSymbol;
        flow.text(QStringLiteral("  ") + quantity + QStringLiteral(" x ") + AppFormat::money(price),
                  {9});
        flow.gap(6);
    }

    flow.gap(8);
    flow.rule(2);
    flow.gap(8);
    receiptInfoRow(flow, QStringLiteral("SUBTOTAL:"), AppFormat::money(values.subtotal));
    // These switches only hide rows: the subtotal, discount and total are printed as received and
    // are not recomputed from the rows shown.
    if (values.showTax) {
        for (const TaxBreakdownEntry &entry : taxRows)
            receiptInfoRow(flow, entry.label + QLatin1Char(':'), AppFormat::money(entry.amount));
    }
    if (values.discount > 0)
        receiptInfoRow(flow, QStringLiteral("DESCUENTO:"),
                       QStringLiteral("- ") + AppFormat::money(values.discount));
    if (values.showPaymentDetails) {
        if (values.amountReceived > 0)
            receiptInfoRow(flow, QStringLiteral("RECIBIDO:"),
                           AppFormat::money(values.amountReceived));
        if (values.change > 0)
            receiptInfoRow(flow, QStringLiteral("CAMBIO:"), AppFormat::money(values.change));
    }
    flow.gap(4);
    flow.rule(1);
    flow.gap(4);
    const pdf::Style total{14, true};
    flow.sides(QStringLiteral("TOTAL:"), total, AppFormat::money(values.total), total);
    flow.gap(12);
    flow.rule(2);
    flow.gap(12);
    flow.text(values.farewell, {12, true}, Qt::AlignHCenter);
    flow.gap(6);
    flow.text(kVendorWebAddress, {7}, Qt::AlignHCenter);
    flow.gap(20);

    // The painter inside this call is destroyed when it returns, which ends the PDF document; only
    // then does the buffer hold the complete file.
    pdf::renderSinglePage(writer, flow, pageWidth, QMarginsF(margin, margin, margin, margin));
    buffer.close();
    return bytes;
}

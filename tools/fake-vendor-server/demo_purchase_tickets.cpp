/*
 * Turns an uploaded ticket into a purchase draft, and also writes sample tickets that the same
 * reader can take back in. A draft is looked for first in QR codes, then in the lines of a text
 * file, then in the words of the file name, and the first source that yields at least one article
 * line wins. QR text and text files share one line parser, and ticketText writes the format that
 * parser reads. The catalogue is only read here; nothing is stored on the server.
 */
#include "tools/fake-vendor-server/demo_purchases.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_purchases_common.h"

namespace {

using namespace demopurchases;

// Sent with the 422 answer. It lists the three sources readTicket tries, so it has to change along
// with them.
const char *const kUnreadable =
    "El servidor de demostración no puede leer este archivo. Lee un código QR con los renglones "
    "del ticket, un archivo de texto con un renglón por artículo o los productos del catálogo "
    "nombrados en el nombre del archivo (por ejemplo ticket-arroz-leche.jpg).";

// The QR codes of a picture, as text.
QStringList qrTexts(const QByteArray &bytes)
{
    QStringList texts;
    const QImage picture = QImage::fromData(bytes);
    // Bytes that are no picture give an empty list rather than an error, which lets readTicket go
    // on to its next source.
    if (picture.isNull())
        return texts;
    // Grayscale8 holds one byte per pixel, which is what ImageFormat::Lum expects. QImage pads
    // rows to four bytes (481 pixels take 484), hence the explicit row length below. The view only
    // points at these pixels, so `gray` must outlive it.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryRotate(true);
    hints.setTryDownscale(false);
    ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    // A large picture that gave nothing gets a second try at half size: 1600 x 1200 is read again
    // as 800 x 600.
    if (results.empty() && std::max(gray.width(), gray.height()) > 1000)
        results = ZXing::ReadBarcodes(view.subsampled(2), hints);
    for (const ZXing::Result &result : results) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

// The catalogue product whose name is the text's, folded; empty when none.
QString productNamed(const FakeVendorServer &server, const QString &text)
{
    // Both sides are folded, so "crema acida" finds "Crema ácida". The whole name must match, not
    // a part of it, and the first record wins when two names fold alike.
    const QString wanted = folded(text);
    for (const Json &product : server.records(kProducts)) {
        if (folded(textOf(product, {"nombre"})) == wanted)
            return textOf(product, {"uid"});
    }
    return QString();
}

// Matches like productNamed, but a supplier may carry its name under either of two keys.
QString supplierNamed(const FakeVendorServer &server, const QString &name)
{
    const QString wanted = folded(name);
    for (const Json &supplier : server.records(kSuppliers)) {
        if (folded(textOf(supplier, {"nombre", "name"})) == wanted)
            return textOf(supplier, {"uid"});
    }
    return QString();
}

// Lines of text: "Proveedor: …" and "<cantidad> x <texto> @ <costo>", quantity and cost each
// optional. Lines that say nothing are skipped.
Json linesOfText(const FakeVendorServer &server, const QString &text)
{
    static const QRegularExpression supplierLine(
        QStringLiteral("^\\s*proveedor\\s*:\\s*(.+?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // "24 x Leche entera 1 L @ 22.00" gives 24, "Leche entera 1 L" and 22.00. The text group is
    // lazy so that it stops before a closing cost. A number without the x, × or * after it stays
    // in the text, as in "2 arroz".
    static const QRegularExpression itemLine(
        QStringLiteral("^\\s*(?:(\\d+(?:[.,]\\d+)?)\\s*[x×*]\\s+)?(.+?)(?:\\s*@\\s*\\$?\\s*(\\d+(?:"
                       "[.,]\\d+)?))?\\s*$"));
    Json compra = {{"renglones", Json::array()}};
    double total = 0;
    // With CRLF endings each piece keeps its "\r", which the trailing \s* of both patterns
    // absorbs.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        // Tested before the article pattern, which would also match this line and turn the
        // supplier into an article.
        if (const auto match = supplierLine.match(line); match.hasMatch()) {
            compra["proveedor"] = match.captured(1).toStdString();
            const QString uid = supplierNamed(server, match.captured(1));
            if (!uid.isEmpty())
                compra["proveedor_uid"] = uid.toStdString();
            continue;
        }
        const auto match = itemLine.match(line);
        if (!match.hasMatch())
            continue;
        const QString texto = match.captured(2).trimmed();
        Json renglon = {{"texto", texto.toStdString()}};
        // An unstated quantity counts as 1 in the total but is not written to the line: "arroz @
        // 24" adds 24 and carries no "cantidad".
        double quantity = 1;
        if (!match.captured(1).isEmpty()) {
            quantity = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            renglon["cantidad"] = quantity;
        }
        if (!match.captured(3).isEmpty()) {
            const double cost =
                match.captured(3).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            renglon["costo_unitario"] = cost;
            total += quantity * cost;
        }
        const QString product = productNamed(server, texto);
        // An article the catalogue doesn't know keeps its text and simply has no "producto_uid".
        if (!product.isEmpty())
            renglon["producto_uid"] = product.toStdString();
        compra["renglones"].push_back(std::move(renglon));
    }
    compra["total"] = std::round(total * 100) / 100;
    return compra;
}

// The catalogue's products named by the words of a file name ("ticket-arroz-leche.jpg"): one
// line each, at the cost of its base presentation.
Json linesOfFileName(const FakeVendorServer &server, const QString &fileName)
{
    Json compra = {{"renglones", Json::array()}};
    // Folding comes before the split, since an accented letter would otherwise cut a word in two:
    // "azúcar" must give "azucar", not "az" and "car".
    const QStringList words =
        folded(QFileInfo(fileName).completeBaseName())
            .split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts);
    const std::vector<Json> products = server.records(kProducts);
    QStringList taken;
    double total = 0;
    for (const QString &word : words) {
        // Short words such as "del" would match too many names, because a word only has to begin a
        // name's word.
        if (word.size() < 4)
            continue;
        for (const Json &product : products) {
            const QString uid = textOf(product, {"uid"});
            const QString name = textOf(product, {"nombre"});
            const QStringList nameWords = folded(name).split(QLatin1Char(' '));
            const bool named = std::any_of(nameWords.begin(), nameWords.end(),
                                           [&](const QString &w) { return w.startsWith(word); });
            // A product already taken is passed over and the search goes on, so "leche-entera"
            // doesn't list "Leche entera 1 L" twice.
            if (!named || taken.contains(uid))
                continue;
            taken.append(uid);
            double cost = 0;
            for (const Json &presentation : product.value("presentaciones", Json::array())) {
                // The default presentation decides the cost; until it turns up, the first non-zero
                // cost stands in. Dividing by the factor gives the cost of one base unit: a box of
                // 12 at 264 gives 22. The floor of 1 avoids dividing by a missing factor.
                if (presentation.value("es_predeterminada", false) || cost == 0)
                    cost = numberOf(presentation, {"costo"}) /
                           std::max(numberOf(presentation, {"factor_conversion"}), 1.0);
            }
            compra["renglones"].push_back({{"texto", name.toStdString()},
                                           {"cantidad", 1},
                                           {"costo_unitario", cost},
                                           {"producto_uid", uid.toStdString()}});
            total += cost;
            // One word names at most one product, the first that matches.
            break;
        }
    }
    compra["total"] = std::round(total * 100) / 100;
    return compra;
}

// A draft with only a supplier counts as nothing read, which sends readTicket on to its next
// source.
bool hasLines(const Json &compra)
{
    return compra.is_object() && compra.contains("renglones") && !compra["renglones"].empty();
}

} // namespace

namespace demopurchases {

FakeResponse readTicketAnswer(const FakeVendorServer &server, const FakeRequest &request)
{
    const FakeRequest::Part *file = request.part("archivo");
    if (!file || file->data.isEmpty())
        return FakeResponse::json(400, errorAnswer("Falta el archivo del ticket."));
    const std::optional<Json> compra =
        DemoPurchases::readTicket(server, file->data, file->fileName);
    if (!compra)
        return FakeResponse::json(422, errorAnswer(kUnreadable));
    return FakeResponse::json(200, {{"compra", *compra}});
}

} // namespace demopurchases

// Sources are not merged: with two QR codes, the first one that yields lines is the whole draft.
std::optional<Json> DemoPurchases::readTicket(const FakeVendorServer &server,
                                              const QByteArray &bytes, const QString &fileName)
{
    for (const QString &text : qrTexts(bytes)) {
        Json compra = linesOfText(server, text);
        if (hasLines(compra))
            return compra;
    }
    // A text file of lines (a ticket copied by hand, a CSV-like list).
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The suffix decides, not the content, because the article pattern accepts nearly any text and
    // would make lines out of a picture's bytes.
    if (suffix == QStringLiteral("txt") || suffix == QStringLiteral("csv")) {
        Json compra = linesOfText(server, QString::fromUtf8(bytes));
        if (hasLines(compra))
            return compra;
    }
    Json compra = linesOfFileName(server, fileName);
    if (hasLines(compra))
        return compra;
    return std::nullopt;
}

QStringList DemoPurchases::qrTextsOf(const QByteArray &bytes)
{
    return qrTexts(bytes);
}

QString DemoPurchases::productNamedBy(const FakeVendorServer &server, const QString &text)
{
    return productNamed(server, text);
}

// Must stay readable by linesOfText: 24, "Leche entera 1 L" and 22 become "24 x Leche entera 1 L @
// 22.00". Costs are cut to two decimals.
QString DemoPurchases::ticketText(const QString &supplier,
                                  const QList<std::tuple<double, QString, double>> &lines)
{
    QStringList out;
    if (!supplier.isEmpty())
        out.append(QStringLiteral("Proveedor: ") + supplier);
    // The three-argument arg() fills every place in one pass, so a "%1" inside an article's text
    // is left alone.
    for (const auto &[quantity, text, cost] : lines)
        out.append(QStringLiteral("%1 x %2 @ %3")
                       .arg(QString::number(quantity), text, QString::number(cost, 'f', 2)));
    return out.join(QLatin1Char('\n'));
}

QByteArray DemoPurchases::qrPicture(const QString &text)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    writer.setMargin(4);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 480, 480);
    // Sized from the matrix rather than from the 480 asked for, since a long text can need a
    // larger code.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            row[x] = matrix.get(x, y) ? 0 : 255;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList DemoPurchases::writeSampleTickets(const QString &folder)
{
    // Some articles are written without capitals or accents, so reading them back depends on the
    // folding in productNamed.
    const QList<std::pair<QString, QString>> tickets{
        {QStringLiteral("ticket-lacteos-del-valle.png"),
         ticketText(QStringLiteral("Lácteos del Valle"),
                    {{24, QStringLiteral("Leche entera 1 L"), 22.00},
                     {6, QStringLiteral("yogur de fresa"), 31.00},
                     {10, QStringLiteral("crema acida"), 16.00},
                     {2, QStringLiteral("Queso manchego 400 g"), 85.00}})},
        {QStringLiteral("ticket-distribuidora-la-nueva.png"),
         ticketText(QStringLiteral("Distribuidora La Nueva"),
                    {{12, QStringLiteral("arroz"), 24.00},
                     {10, QStringLiteral("Frijol negro 1 kg"), 28.50},
                     {6, QStringLiteral("Aceite vegetal 1 L"), 34.00}})},
    };
    QStringList written;
    if (!QDir().mkpath(folder))
        return written;
    for (const auto &[name, text] : tickets) {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // A picture that could not be encoded is empty, writes 0 bytes and is therefore left out
        // of the returned paths.
        if (file.open(QIODevice::WriteOnly) && file.write(qrPicture(text)) > 0)
            written.append(path);
    }
    return written;
}

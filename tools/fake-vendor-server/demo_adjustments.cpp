/*
 * Reads adjustment sheets for the demo server and applies pushed adjustments to its product stock.
 * An uploaded file goes through readSheet, which turns the text of a QR code or a text file into a
 * JSON object of lines, with products looked up by name in the catalogue. Reading a sheet changes
 * nothing on the server. Stock moves only when a record of "ajustes" is pushed and applyAdjustment
 * runs; a separate record per adjustment remembers whether it is currently applied, so repeated
 * pushes have no further effect. The sample sheets are written in the same line formats that the
 * reader accepts.
 */
#include "tools/fake-vendor-server/demo_adjustments.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "tools/fake-vendor-server/demo_purchases.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"
#include "tests/support/fake_vendor_server.h"

namespace {

const QString kSheetPath = QStringLiteral("/api/ia/ajuste/");
const QString kAdjustments = QStringLiteral("ajustes");
const QString kProducts = QStringLiteral("productos");

const char *const kUnreadable =
    "El servidor de demostración no puede leer este archivo. Lee un código QR o un archivo de "
    "texto o CSV con un renglón por artículo, por ejemplo \"-3 Leche entera 1 L\", y una línea "
    "\"Motivo: …\".";

// Gives an empty string for a missing key, a null, or a value that is neither text nor number, so
// callers can treat all of these as absent. A number such as 12 becomes "12".
QString textOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return QString();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number())
        return QString::number(it->get<double>());
    return QString();
}

// Accepts a number or a text holding one, so both -3 and "-3" give -3. Missing values, unreadable
// text and texts such as "inf" give 0.
double numberOf(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    const Json &value = object[key];
    if (value.is_number())
        return value.get<double>();
    bool ok = false;
    const double number =
        value.is_string() ? QString::fromStdString(value.get<std::string>()).toDouble(&ok) : 0;
    return ok && std::isfinite(number) ? number : 0;
}

// Lower case without accents, blanks collapsed.
QString folded(const QString &text)
{
    // Decomposition splits "á" into "a" and a combining mark, and the mark is dropped: "Crema
    // Ácida" becomes "crema acida".
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toLower());
    }
    return out.simplified();
}

// The whole folded name has to match, not a part of it. The first matching product wins, and an
// empty result means that none matched.
QString productNamed(const FakeVendorServer &server, const QString &text)
{
    const QString wanted = folded(text);
    for (const Json &product : server.records(kProducts)) {
        if (folded(textOf(product, "nombre")) == wanted)
            return textOf(product, "uid");
    }
    return QString();
}

// Tries each line as a reason, then as quantity first, then as quantity last; blank lines and
// lines that fit none of these are skipped. The "renglones" array is always present, even when
// empty, and hasLines relies on that.
Json linesOfText(const FakeVendorServer &server, const QString &text)
{
    static const QRegularExpression reasonLine(QStringLiteral("^\\s*motivo\\s*:\\s*(.*?)\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // "-3 Leche", "+5 x Arroz", "5 Arroz", or a CSV row "Arroz,-3".
    static const QRegularExpression itemLine(
        QStringLiteral("^\\s*([+-]?\\d+(?:\\.\\d+)?)\\s*(?:[x×*]\\s+)?(.+?)\\s*$"));
    static const QRegularExpression csvLine(
        QStringLiteral("^\\s*(.+?)\\s*[,;]\\s*([+-]?\\d+(?:\\.\\d+)?)\\s*$"));
    Json ajuste = {{"renglones", Json::array()}};
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (const auto match = reasonLine.match(line); match.hasMatch()) {
            // When a sheet holds several reason lines, the last one stays; without one the key is
            // left out.
            ajuste["motivo"] = match.captured(1).toStdString();
            continue;
        }
        QString quantity;
        QString texto;
        if (const auto match = itemLine.match(line); match.hasMatch()) {
            quantity = match.captured(1);
            texto = match.captured(2);
        } else if (const auto csv = csvLine.match(line); csv.hasMatch()) {
            texto = csv.captured(1);
            quantity = csv.captured(2);
        } else {
            continue;
        }
        // The sign moves into "tipo" and the quantity keeps only its size: "-3 Leche" becomes a
        // "salida" of "3", "5 Arroz" an "entrada" of "5".
        const double change = quantity.toDouble();
        Json renglon = {{"texto", texto.toStdString()},
                        {"tipo", change < 0 ? "salida" : "entrada"},
                        {"cantidad", QString::number(std::abs(change)).toStdString()}};
        const QString product = productNamed(server, texto);
        // A line whose text matches no product is kept with a null uid, so its text still reaches
        // the caller.
        renglon["producto_uid"] = product.isEmpty() ? Json() : Json(product.toStdString());
        ajuste["renglones"].push_back(std::move(renglon));
    }
    return ajuste;
}

// A sheet that holds only a reason does not count as read.
bool hasLines(const Json &ajuste)
{
    return ajuste.is_object() && !ajuste["renglones"].empty();
}

// Answers 400 when the upload is missing or empty, 422 when no line could be read from it, and 200
// with the lines otherwise.
FakeResponse readSheetAnswer(const FakeVendorServer &server, const FakeRequest &request)
{
    const FakeRequest::Part *file = request.part("archivo");
    if (!file || file->data.isEmpty())
        return FakeResponse::json(400, {{"detail", "Falta el archivo de la hoja."}});
    const std::optional<Json> ajuste =
        DemoAdjustments::readSheet(server, file->data, file->fileName);
    if (!ajuste)
        return FakeResponse::json(422, {{"detail", kUnreadable}});
    return FakeResponse::json(200, {{"ajuste", *ajuste}});
}

// A pushed adjustment changes the server's stock once; its cancellation gives it back.
void applyAdjustment(FakeVendorServer &server, const Json &adjustment, bool)
{
    const QString uid = textOf(adjustment, "uid");
    const Json *known = server.record(DemoAdjustments::kApplied, uid);
    // An adjustment not seen before starts as not applied, so a cancellation that arrives first
    // changes no stock.
    Json applied = known ? *known : Json{{"uid", uid.toStdString()}, {"aplicado", false}};
    const bool active = textOf(adjustment, "estado") != QStringLiteral("cancelado");
    // A push that leaves the state as it was ends here; otherwise a record sent twice would move
    // the stock twice.
    if (active == applied.value("aplicado", false))
        return;
    const QString warehouse = textOf(adjustment, "almacen_uid");
    // What each line's units cost when it was applied, for the reports.
    if (active && !applied.contains("costos")) {
        Json costs = Json::array();
        for (const Json &line : adjustment.value("detalles", Json::array())) {
            const Json *product = server.record(kProducts, textOf(line, "producto_uid"));
            // A missing product still gets a cost of 0, which keeps the costs in step with the
            // positions in "detalles". The list is written once, so later price changes do not
            // alter it.
            costs.push_back(product ? DemoSaleStock::costPerBase(*product) : 0.0);
        }
        applied["costos"] = std::move(costs);
    }
    for (const Json &line : adjustment.value("detalles", Json::array())) {
        const QString productUid = textOf(line, "producto_uid");
        const Json *stored = server.record(kProducts, productUid);
        if (!stored)
            continue;
        // The stored record is const, so a copy is changed and put back. Two lines of the same
        // product add up, because the second reads what the first one stored.
        Json product = *stored;
        const Json stockLine = {{"cantidad", numberOf(line, "cantidad_cambio")},
                                {"codigo_lote", line.value("codigo_lote", Json())},
                                {"fecha_caducidad", line.value("fecha_caducidad", Json())}};
        // The same line data serves both ways; only the direction changes, 1 to apply and -1 to
        // undo.
        DemoPurchases::applyStockLine(product, stockLine, warehouse, active ? 1 : -1,
                                      textOf(adjustment, "fecha"));
        server.store().put(kProducts, productUid, std::move(product));
    }
    // This flag is what the next push is compared with, so it has to be saved after each change of
    // state.
    applied["aplicado"] = active;
    server.seedRecord(DemoAdjustments::kApplied, applied);
}

} // namespace

std::optional<Json> DemoAdjustments::readSheet(const FakeVendorServer &server,
                                               const QByteArray &bytes, const QString &fileName)
{
    // QR codes are tried first whatever the file is called, and the first text that yields a line
    // wins.
    for (const QString &text : DemoPurchases::qrTextsOf(bytes)) {
        Json ajuste = linesOfText(server, text);
        if (hasLines(ajuste))
            return ajuste;
    }
    // Only these two extensions are read as plain text, in either case of letters, so "MERMAS.CSV"
    // is accepted too.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QStringLiteral("txt") || suffix == QStringLiteral("csv")) {
        Json ajuste = linesOfText(server, QString::fromUtf8(bytes));
        if (hasLines(ajuste))
            return ajuste;
    }
    return std::nullopt;
}

QString DemoAdjustments::sheetText(const QString &reason,
                                   const QList<std::pair<double, QString>> &lines)
{
    QStringList out;
    if (!reason.isEmpty())
        out.append(QStringLiteral("Motivo: ") + reason);
    // QString::number writes the minus sign itself, so only the plus has to be added: 6 gives "+6
    // Leche entera 1 L" and -3 gives "-3 Arroz blanco 1 kg".
    for (const auto &[change, text] : lines)
        out.append((change > 0 ? QStringLiteral("+") : QString()) + QString::number(change) +
                   QLatin1Char(' ') + text);
    return out.join(QLatin1Char('\n'));
}

QStringList DemoAdjustments::writeSampleSheets(const QString &folder)
{
    const QString counted = sheetText(QStringLiteral("Conteo de fin de mes"),
                                      {{6, QStringLiteral("Leche entera 1 L")},
                                       {-3, QStringLiteral("Arroz blanco 1 kg")},
                                       {-2, QStringLiteral("galletas sueltas")}});
    // These rows put the quantity last, so they exercise the CSV pattern, while the QR sheet uses
    // the quantity-first form.
    const QString shrinkage = QStringLiteral("Motivo: Merma por caducidad\n"
                                             "Yogur de fresa 1 kg,-2\n"
                                             "Crema ácida 200 ml,-1\n");
    QStringList written;
    if (!QDir().mkpath(folder))
        return written;
    const QList<std::pair<QString, QByteArray>> sheets{
        {QStringLiteral("hoja-conteo.png"), DemoPurchases::qrPicture(counted)},
        {QStringLiteral("mermas.csv"), shrinkage.toUtf8()},
    };
    for (const auto &[name, bytes] : sheets) {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // Only files that received at least one byte are reported, so an empty picture is left out
        // of the result.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) > 0)
            written.append(path);
    }
    return written;
}

void DemoAdjustments::install(FakeVendorServer &server)
{
    server.setPushApplied(kAdjustments, applyAdjustment);
    // The handler keeps a reference to the server, which must therefore live as long as the route
    // can be called.
    server.route("POST", kSheetPath, [&server](const FakeRequest &request) {
        return readSheetAnswer(server, request);
    });
}

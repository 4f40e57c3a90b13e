/*
 * Holds the rules that carry an adjustment from a read sheet to its stored lines, as free
 * functions that keep no state between calls. readAdjustmentAnswer() parses the server's answer,
 * formStart() turns its usable lines into editable items, checkItems() finds what stops a save,
 * and storedItems() makes the lines to store. A sheet line has an amount and a direction, while an
 * item has one signed number, negative when goods leave. checkItems() belongs before
 * storedItems(), which drops items without a product and says nothing. The remaining functions
 * read typed text or build labels.
 */
#include "app/screens/adjustments/adjustment_rules.h"

#include <QRegularExpression>

#include "app/models/product.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "platform/core/double_text.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace adjustments {

bool RenglonAjusteImportado::usable() const
{
    // The direction is held in esSalida, so an amount of zero or below is no usable quantity.
    return productoUid.has_value() && cantidad > 0;
}

AdjustmentPrefill readAdjustmentAnswer(const Json &ajuste)
{
    if (!ajuste.is_object())
        throw JsonTypeError("\"ajuste\" is not an object");
    AdjustmentPrefill read;
    read.motivo = shownText(purchasescan::answerText(ajuste, "motivo"));
    const auto lines = ajuste.find("renglones");
    // A missing or null list is a sheet without lines, not an error; the reason already read is
    // still returned.
    if (lines == ajuste.end() || lines->is_null())
        return read;
    if (!lines->is_array())
        throw JsonTypeError("\"renglones\" is not a list");
    for (const Json &line : *lines) {
        if (!line.is_object())
            throw JsonTypeError("a line of \"renglones\" is not an object");
        RenglonAjusteImportado renglon;
        renglon.texto =
            shownText(purchasescan::answerText(line, "texto").value_or(u"Artículo desconocido"_s));
        renglon.productoUid =
            idText(purchasescan::answerText(line, "producto_uid"), "producto_uid");
        const auto tipo = line.find("tipo");
        // Only the exact text "salida" means goods leaving; a missing, differently written or
        // non-text value counts as an entry.
        renglon.esSalida = tipo != line.end() && tipo->is_string() && *tipo == "salida";
        const auto cantidad = line.find("cantidad");
        // An amount that is missing or does not read becomes 0: the line is kept but is not
        // usable, so its text can still be shown to the user.
        renglon.cantidad =
            purchasescan::answerNumber(cantidad == line.end() ? nullptr : &*cantidad).value_or(0);
        read.renglones.push_back(std::move(renglon));
    }
    return read;
}

int unusableCount(const std::vector<RenglonAjusteImportado> &lines)
{
    int count = 0;
    for (const RenglonAjusteImportado &line : lines)
        count += line.usable() ? 0 : 1;
    return count;
}

QString verificationHeader(const std::optional<QString> &motivo, const int unusable)
{
    // The fallback covers only an absent reason; one that is present but empty is shown as it is.
    QString text = u"Motivo: "_s + motivo.value_or(u"no visible en el archivo"_s);
    if (unusable >= 1)
        text += u" · "_s + QString::number(unusable) +
                u" sin artículo o sin cantidad: elige uno o agrégalo, o se omitirán"_s;
    return text;
}

// Without a prefill this gives one blank item, the default reason and the card view.
FormStart formStart(const std::optional<AdjustmentPrefill> &prefill)
{
    FormStart start;
    start.reason = u"Ajuste manual"_s;
    if (prefill) {
        for (const RenglonAjusteImportado &line : prefill->renglones) {
            if (!line.usable()) {
                start.omitted.append(line.texto);
                continue;
            }
            AdjustmentItemData item;
            item.productId = line.productoUid;
            // The direction becomes the sign: 4 with esSalida gives -4, without it 4.
            item.quantityChange = line.esSalida ? -line.cantidad : line.cantidad;
            item.fileText = line.texto;
            start.items.push_back(std::move(item));
        }
        if (prefill->motivo && !prefill->motivo->isEmpty())
            start.reason = *prefill->motivo;
    }
    // The form gets at least one item, so its starting index of 0 always points at something.
    if (start.items.empty())
        start.items.emplace_back();
    // Only usable lines count: a sheet of three lines with two omitted opens as a single card, not
    // as a list.
    start.showAll = start.items.size() > 1;
    return start;
}

QString omittedMessage(const QStringList &omitted)
{
    // Meant for a list with entries; an empty one would give a sentence that starts with its full
    // stop.
    return omitted.join(u", "_s) + u". Agrégalos a mano con \"Agregar artículo\"."_s;
}

std::optional<double> parseQuantity(const QString &text, const bool signedText)
{
    static const QRegularExpression withSign(uR"(^[+-]?(\d+\.?\d*|\.\d+)$)"_s);
    static const QRegularExpression withoutSign(uR"(^(\d+\.?\d*|\.\d+)$)"_s);
    if (!fitsNumberText(text))
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (!(signedText ? withSign : withoutSign).match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Blank text and an unreadable date both give none; a caller who must tell them apart has to look
// at the text itself.
std::optional<QDate> parseExpiry(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<DateTime> parsed = DateTime::tryParse(trimmed);
    if (!parsed)
        return std::nullopt;
    const QDate date = parsed->toQDateTime().date();
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString signedQuantity(const double quantity)
{
    // Only the plus is added here, as formatQuantity() writes the minus of a negative number; zero
    // gets no sign.
    return (quantity > 0 ? u"+"_s : QString()) + formatQuantity(quantity);
}

// The catalogue name comes first, then the text from the sheet, so a product the lookup cannot
// find still shows what the file said.
QString itemLabel(const AdjustmentItemData &item, const ProductLookup &lookup)
{
    if (item.productId && lookup) {
        if (const Product *product = lookup(*item.productId))
            return product->name;
    }
    if (item.fileText)
        return *item.fileText;
    return u"Sin producto"_s;
}

std::optional<ItemRefusal> checkItems(const std::vector<AdjustmentItemData> &items,
                                      const ProductLookup &lookup)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        QString message;
        if (!items[i].productId)
            message = u"Elige el producto"_s;
        else if (items[i].quantityChange == 0)
            message = u"Escribe una cantidad distinta de 0"_s;
        // The index counts from 0 for the form and the sentence from 1 for the user: index 2 reads
        // "artículo 3".
        if (!message.isEmpty())
            return ItemRefusal{int(i), message + u" en el artículo "_s + QString::number(i + 1) +
                                           u"."_s};
    }
    // This second pass starts once every item has a product and a quantity, which makes the
    // dereference below valid. It also means a missing quantity in item 3 is told before a missing
    // lot in item 1.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Product *product = lookup ? lookup(*items[i].productId) : nullptr;
        // A product the lookup does not find has no known lot or expiry rule, so its item is not
        // refused here.
        if (!product)
            continue;
        // A lot code of spaces only counts as missing.
        if (product->trackLots && items[i].lotCode.value_or(QString()).trimmed().isEmpty())
            return ItemRefusal{int(i), u"El producto "_s + product->name + u" requiere lote."_s};
        if (product->trackExpiry && !items[i].expirationDate)
            return ItemRefusal{int(i),
                               u"El producto "_s + product->name + u" requiere caducidad."_s};
    }
    return std::nullopt;
}

std::vector<AdjustmentItem> storedItems(const std::vector<AdjustmentItemData> &items)
{
    std::vector<AdjustmentItem> stored;
    for (const AdjustmentItemData &item : items) {
        // Items without a product are skipped, so the result can be shorter than the input and its
        // positions need not match the form's.
        if (!item.productId)
            continue;
        AdjustmentItem line;
        line.productId = item.productId;
        line.quantityChange = item.quantityChange;
        line.lotCode = item.lotCode;
        // The date is rebuilt from year, month and day as local time, which keeps the calendar day
        // the user chose.
        if (item.expirationDate)
            line.expirationDate = DateTime::local(item.expirationDate->year(),
                                                  item.expirationDate->month(),
                                                  item.expirationDate->day());
        stored.push_back(std::move(line));
    }
    return stored;
}

QString shortName(const QString &uid)
{
    return u"Ajuste #"_s + (uid.size() > 6 ? uid.right(6) : uid);
}

QString subtitleFor(const std::size_t count)
{
    return AppFormat::count(qint64(count), u"ajuste registrado."_s, u"ajustes registrados."_s);
}

std::optional<QString> lotLabel(const AdjustmentItem &line)
{
    // The lot code decides whether there is a label at all: a line with an expiry but a blank lot
    // gives none.
    if (!line.lotCode || line.lotCode->trimmed().isEmpty())
        return std::nullopt;
    QString text = u"Lote: "_s + *line.lotCode;
    if (line.expirationDate)
        text += u" • Caduca: "_s + AppFormat::date(*line.expirationDate);
    return text;
}

QString lineName(const AdjustmentItem &line, const ProductLookup &lookup)
{
    if (!line.productId)
        return u"Producto"_s;
    if (lookup) {
        if (const Product *product = lookup(*line.productId))
            return product->name;
    }
    // The uid stands in for a name the catalogue cannot give, so the row can still be told from
    // others.
    return *line.productId;
}

} // namespace adjustments

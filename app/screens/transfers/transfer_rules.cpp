/*
 * Gathers the rules for transfers as plain functions without widgets: how states are named, which
 * actions they allow, how form lines are checked, and how a receipt is worked out. For a receipt,
 * receiptLines() makes the working lines, typedReceived() and mergeReading() change them, and
 * incidenceError() tells which still need an explanation. The working lines keep the sent ones
 * first, in their order, with extras after them; an extra is known by a sent quantity of 0. The
 * functions keep no state between calls beyond constant lists.
 */
#include "app/screens/transfers/transfer_rules.h"

#include <cmath>
#include <set>

#include <QDate>
#include <QDateTime>

#include "app/utils/app_format.h"
#include "app/models/product.h"
#include "app/services/printing/pdf/shared_pdf.h"
#include "app/utils/quantity_format.h"
#include "platform/core/double_text.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace transferrules {

namespace {

// The key is plain ASCII and is compared as Latin-1; the label is UTF-8 because of its accents and
// has to be decoded as such.
struct StateRow
{
    const char *state;
    const char *label;
    AppBadgeVariant variant;
};

const StateRow kStates[] = {
    {"activo", "Aplicada", AppBadgeVariant::outline},
    {"borrador", "Borrador", AppBadgeVariant::outline},
    {"en_transito", "En tránsito", AppBadgeVariant::secondary},
    {"recibido", "Recibida", AppBadgeVariant::success},
    {"recibido_parcial", "Recibida parcial", AppBadgeVariant::warning},
    {"con_diferencias", "Con diferencias", AppBadgeVariant::destructive},
    {"cancelado", "Cancelada", AppBadgeVariant::secondary},
};

// Returns null for a state not in the table, so each caller supplies its own fallback. The pointer
// refers to a static array and stays valid.
const StateRow *rowOf(const QString &state)
{
    for (const StateRow &row : kStates) {
        if (state == QLatin1String(row.state))
            return &row;
    }
    return nullptr;
}

// The text form of a value, for answers that write numbers as text or text as numbers.
QString textOf(const Json &object, const char *key)
{
    // The tests run from left to right, so the key is looked up only in an object and read only
    // when present. Absent and null both give an empty text.
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return QString();
    const Json &value = object[key];
    // Bounded like every text shown from an answer.
    return shownText(value.is_string() ? json::toQString(value) : json::textForm(value));
}

// Takes numbers written as text too. Infinite and NaN values count as absent, so callers can
// compare the result without further tests.
std::optional<double> numberOf(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return std::nullopt;
    const std::optional<double> value = json::numberFromText(&object[key]);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// "numero" as a whole number: the fraction dropped, 0 when absent or not a number.
int lineNumberOf(const Json &entry)
{
    const std::optional<double> value = numberOf(entry, "numero");
    // Converting a double too large for int is undefined, so the size is limited before the cast.
    // The 0 returned instead matches no line, because lines are numbered from 1; 2.7 would give 2.
    if (!value || std::abs(*value) > 1e9)
        return 0;
    return int(std::trunc(*value));
}

// Gives an empty list for anything that is not an array, so callers can loop without checking. The
// result is a reference, either to the static empty array or into the object passed, which must
// outlive it.
const Json &listOf(const Json &object, const char *key)
{
    static const Json empty = Json::array();
    if (object.is_object() && object.contains(key) && object[key].is_array())
        return object[key];
    return empty;
}

} // namespace

// An unknown state is shown by its own key, so it stays visible instead of turning blank.
QString estadoLabel(const QString &state)
{
    const StateRow *row = rowOf(state);
    return row ? QString::fromUtf8(row->label) : state;
}

AppBadgeVariant estadoVariant(const QString &state)
{
    const StateRow *row = rowOf(state);
    return row ? row->variant : AppBadgeVariant::outline;
}

// Built on first use and shared afterwards. The order of the keys is the order in which the
// receipt page offers them.
const QList<Incidence> &incidences()
{
    static const QList<Incidence> list = [] {
        QList<Incidence> out;
        for (const char *key :
             {"faltante", "danado", "robo", "error_envio", "sobrante", "no_solicitado", "otro"})
            out.append({QString::fromLatin1(key), transferIncidenciaLabel(QString::fromLatin1(key))});
        return out;
    }();
    return list;
}

// Uses the end of the uid, while shortId() uses its beginning: "abcdef1234" gives "#ef1234" here
// and "abcdef12" there. Shorter uids are used whole.
QString folio(const QString &uid)
{
    return u"#"_s + (uid.size() > 6 ? uid.right(6) : uid);
}

QString shortId(const QString &uid)
{
    return uid.size() > 8 ? uid.left(8) : uid;
}

QString sheetFileName(const QString &uid)
{
    return SharedPdf::fileName(u"transferencia_"_s, shortId(uid));
}

QString sheetSubject(const QString &uid)
{
    return u"Hoja de transferencia "_s + shortId(uid);
}

// The sheet is offered in every state, and the rest needs mayCreate. A "borrador" then gives
// sheet, editOrSend and cancel; a "cancelado" gives the sheet alone.
QList<Action> actionsFor(const QString &state, const bool mayCreate)
{
    QList<Action> actions{Action::sheet};
    if (!mayCreate)
        return actions;
    if (state == u"borrador"_s)
        actions.append(Action::editOrSend);
    if (state == u"en_transito"_s)
        actions.append(Action::receive);
    if (state != u"cancelado"_s)
        actions.append(Action::cancel);
    return actions;
}

// Returns the first problem found, or none. The first pass makes sure that every line has a
// product and a quantity, which lets the second dereference productId. An incomplete last line is
// therefore reported before a missing lot on the first.
std::optional<Refusal> checkLines(const std::vector<FormLine> &lines, const ProductLookup &lookup)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString number = QString::number(i + 1);
        if (!lines[i].productId || lines[i].productId->isEmpty())
            return Refusal{u"Elige el producto del artículo "_s + number + u"."_s, int(i)};
        // Written as a negation so that NaN, which fails every comparison, is refused as well.
        if (!(lines[i].quantity > 0))
            return Refusal{u"La cantidad del artículo "_s + number + u" debe ser mayor a 0."_s,
                           int(i)};
    }
    for (const FormLine &line : lines) {
        // Without a lookup, or for a product it does not know, the lot and expiry requirements
        // cannot be told and the line passes.
        const Product *product = lookup ? lookup(*line.productId) : nullptr;
        if (!product)
            continue;
        if (product->trackLots && line.lotCode.value_or(QString()).trimmed().isEmpty())
            return Refusal{u"El producto "_s + product->name + u" requiere lote."_s, std::nullopt};
        if (product->trackExpiry && !line.expirationDate)
            return Refusal{u"El producto "_s + product->name + u" requiere caducidad."_s,
                           std::nullopt};
    }
    return std::nullopt;
}

QString quantityText(const double quantity)
{
    return std::isfinite(quantity) ? doubleToText(quantity) : QString();
}

std::optional<double> parseQuantity(const QString &text)
{
    const std::optional<double> value = parseDouble(text.trimmed());
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// Keeps only the calendar day: "2025-03-01T10:00:00Z" becomes local midnight of 1 March, with no
// shift for the time zone. Text after the date must start with "T" or a space, and the whole must
// parse as a date and time, or the result is none.
std::optional<DateTime> parseExpiry(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDate day = QDate::fromString(trimmed.left(10), Qt::ISODate);
    if (!day.isValid() || (trimmed.size() > 10 && trimmed.at(10) != u'T' && trimmed.at(10) != u' '))
        return std::nullopt;
    if (trimmed.size() > 10 && !DateTime::tryParse(trimmed))
        return std::nullopt;
    return DateTime::local(day.year(), day.month(), day.day());
}

QString expiryText(const std::optional<DateTime> &date)
{
    return date ? date->toQDateTime().toString(u"yyyy-MM-dd"_s) : QString();
}

// Shows both quantities once a receipt exists: 10 sent and 8 received give "10 → 8". In other
// states, or without a received quantity, only the sent one appears.
QString lineValue(const TransferItem &line, const QString &state)
{
    const bool received = state == u"recibido"_s || state == u"recibido_parcial"_s ||
                          state == u"con_diferencias"_s;
    if (received && line.receivedQuantity)
        return formatQuantity(line.quantity) + u" → "_s + formatQuantity(*line.receivedQuantity);
    return formatQuantity(line.quantity);
}

QString lineSubtitle(const TransferItem &line)
{
    QStringList parts;
    const QString lot = line.lotCode.value_or(QString()).trimmed();
    if (!lot.isEmpty())
        parts.append(u"Lote: "_s + lot);
    if (line.expirationDate)
        parts.append(u"Caduca: "_s + expiryText(line.expirationDate));
    const QString incidence = line.incidencia.value_or(QString());
    // An unknown key has no label and adds nothing.
    if (!transferIncidenciaLabel(incidence).isEmpty())
        parts.append(transferIncidenciaLabel(incidence));
    const QString note = line.nota.value_or(QString());
    if (!note.isEmpty())
        parts.append(note);
    return parts.join(u" • "_s);
}

// Copies field by field, leaving out any incidence, note or received quantity the sent line had.
// Received starts equal to sent, so a line nobody touches already matches.
std::vector<TransferItem> receiptLines(const Transfer &transfer)
{
    std::vector<TransferItem> lines;
    lines.reserve(transfer.items.size());
    for (const TransferItem &sent : transfer.items) {
        TransferItem line;
        line.productId = sent.productId;
        line.productName = sent.productName;
        line.quantity = sent.quantity;
        line.lotCode = sent.lotCode;
        line.expirationDate = sent.expirationDate;
        line.receivedQuantity = sent.quantity;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Proposes "sobrante" when more arrived than was sent and nothing was chosen: 5 sent and 7 typed
// sets it. Going back to 5 does not remove it. Extras are left out because any amount exceeds
// their sent quantity of 0.
void typedReceived(TransferItem &line, const std::optional<double> received)
{
    line.receivedQuantity = received;
    const bool extra = line.quantity == 0;
    if (received && *received > line.quantity && !extra &&
        line.incidencia.value_or(QString()).isEmpty())
        line.incidencia = u"sobrante"_s;
}

QString receivedError(const QString &typed)
{
    const std::optional<double> value = parseQuantity(typed);
    return value && *value >= 0 ? QString() : u"Escribe cuánto llegó (0 si no llegó nada)"_s;
}

// A missing received quantity counts as 0, so it needs an explanation unless nothing was sent. Any
// incidence will do; whether it suits the difference is not checked.
QString incidenceError(const TransferItem &line)
{
    const double received = line.receivedQuantity.value_or(0);
    if (received != line.quantity && line.incidencia.value_or(QString()).isEmpty())
        return u"No cuadra: elige qué pasó"_s;
    return QString();
}

QString MergeReport::text() const
{
    QStringList parts{u"Leímos "_s + AppFormat::count(entries, u"renglón"_s, u"renglones"_s) +
                      u" de la hoja."_s};
    if (unmarked == 1)
        parts.append(u"1 sin marca quedó igual a lo enviado."_s);
    else if (unmarked > 1)
        parts.append(QString::number(unmarked) + u" sin marca quedaron igual a lo enviado."_s);
    if (!notInCatalogue.isEmpty())
        parts.append(u"No están en tu catálogo: "_s + notInCatalogue.join(u", "_s) + u"."_s);
    parts.append(u"Revisa antes de registrar."_s);
    return parts.join(u' ');
}

// Changes the lines and the note in place and returns the counts for the message. What the answer
// leaves out keeps its current value, so earlier corrections by hand hold unless the sheet says
// otherwise.
MergeReport mergeReading(std::vector<TransferItem> &items, const int sent, const Json &recepcion,
                         QString &receiptNote)
{
    MergeReport report;
    const Json &marks = listOf(recepcion, "renglones");
    report.entries = int(marks.size());
    // A set, so a line marked twice counts once: with 5 sent and entries 1, 2 and 2, there are 2
    // distinct numbers and 3 lines unmarked.
    std::set<int> numbers;
    for (const Json &entry : marks) {
        const int n = lineNumberOf(entry);
        numbers.insert(n);
        // Numbers start at 1 and may only reach sent lines, so an entry here can never overwrite
        // an extra.
        if (n < 1 || n > sent || std::size_t(n) > items.size())
            continue;
        const TransferItem &current = items[std::size_t(n - 1)];
        TransferItem line;
        line.productId = current.productId;
        line.productName = current.productName;
        line.quantity = current.quantity;
        line.lotCode = current.lotCode;
        line.expirationDate = current.expirationDate;
        const std::optional<double> typed = numberOf(entry, "cantidad_recibida");
        line.receivedQuantity = typed ? typed : current.receivedQuantity;
        QString incidence = textOf(entry, "incidencia");
        // The answer's incidence wins. Without one, receiving more than was sent gives "sobrante",
        // even over an earlier choice; otherwise the current incidence stays.
        if (incidence.isEmpty())
            incidence = line.receivedQuantity.value_or(0) > current.quantity
                            ? u"sobrante"_s
                            : current.incidencia.value_or(QString());
        line.incidencia = incidence.isEmpty() ? std::nullopt : std::optional<QString>(incidence);
        QString note = textOf(entry, "nota");
        if (note.isEmpty())
            note = current.nota.value_or(QString());
        line.nota = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
        items[std::size_t(n - 1)] = std::move(line);
    }
    report.unmarked = std::max(0, sent - int(numbers.size()));

    for (const Json &entry : listOf(recepcion, "extras")) {
        const QString productUid = textOf(entry, "producto_uid");
        // An id longer than any names no product of the catalogue.
        if (!entry.is_object() || !entry.contains("producto_uid") ||
            entry["producto_uid"].is_null() || productUid.size() > kIdTextLimit) {
            report.notInCatalogue.append(textOf(entry, "texto"));
            continue;
        }
        TransferItem extra;
        extra.productId = productUid;
        extra.quantity = 0;
        // An extra whose quantity is missing or unreadable counts as one unit, the same start as
        // one added by hand.
        extra.receivedQuantity = numberOf(entry, "cantidad_recibida").value_or(1);
        extra.incidencia = u"no_solicitado"_s;
        extra.nota = textOf(entry, "nota");
        std::optional<std::size_t> same;
        // The search begins after the sent lines, so an extra of a product that was also on the
        // list gets a line of its own. A matching extra is replaced, not summed, so reading the
        // same sheet again does not double it; with several matches, the last is taken.
        for (std::size_t i = std::size_t(std::max(sent, 0)); i < items.size(); ++i) {
            if (items[i].productId == extra.productId)
                same = i;
        }
        if (same)
            items[*same] = std::move(extra);
        else
            items.push_back(std::move(extra));
    }

    const QString note = textOf(recepcion, "nota").trimmed();
    if (!note.isEmpty()) {
        const QString typed = receiptNote.trimmed();
        // The typed note goes first and the sheet's is added after it: "Caja abierta" and "Faltó
        // 1" become "Caja abierta · Faltó 1".
        receiptNote = typed.isEmpty() ? note : typed + u" · "_s + note;
    }
    return report;
}

QString receiptDoneText(const QString &state)
{
    return u"Recepción registrada: "_s + estadoLabel(state).toLower();
}

QString receiptConfirmText(const QString &state)
{
    return u"La transferencia quedará como \""_s + estadoLabel(state) +
           u"\" y lo recibido entra al almacén de destino. Ya no se podrá modificar."_s;
}

} // namespace transferrules

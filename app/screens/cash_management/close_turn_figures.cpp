/*
 * Turns the server's JSON answer about a cash turn into labelled figures, and a closed turn into
 * the lines of its printed ticket. Small readers walk the answer through pointers that may be
 * null, so a missing branch ends as a zero, an empty list or nullopt instead of an error. Sales
 * and deposits by method are read by one routine, merged for the payments list and listed apart
 * for the deposits. turnFigureGroups() gathers these into headed rows, and closeTurnTicketLines()
 * lays out such rows from the CierreTurno it is given. Amounts under half a cent count as zero
 * where a difference or a deposit is judged.
 */
#include "app/screens/cash_management/close_turn_figures.h"

#include <algorithm>
#include <cmath>

#include "app/services/printing/printer_service.h"
#include "app/utils/app_currency.h"
#include "app/utils/app_format.h"
#include "platform/core/date_time.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/json_number.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Accepts null and non-objects, so lookups can be nested without a check at each level. The result
// points into the answer and is valid only while that lives; a key holding JSON null gives a
// non-null pointer.
const Json *member(const Json *object, const char *key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

const Json *cashSummary(const Json &answer)
{
    return member(member(&answer, "resumen"), "efectivo");
}

} // namespace

CutResult cutResult(const double difference)
{
    // Doubles rarely subtract to an exact zero, so anything within half a cent balances: 0.004 is
    // "Cuadra", while -12.5 is "Faltó $12.50". The word carries the sign, hence the absolute
    // amount.
    if (std::abs(difference) < 0.005)
        return {u"Cuadra"_s, AppBadgeVariant::success};
    if (difference > 0)
        return {u"Sobró "_s + AppFormat::money(std::abs(difference)), AppBadgeVariant::warning};
    return {u"Faltó "_s + AppFormat::money(std::abs(difference)), AppBadgeVariant::destructive};
}

const std::vector<double> &cashDenominations()
{
    static const std::vector<double> values = {1000, 500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5};
    return values;
}

QString denominationName(const double value)
{
    // The limit is inclusive: 20 is a "Billete", 10 a "Moneda".
    return (value >= 20 ? u"Billete"_s : u"Moneda"_s) + u" de "_s + AppFormat::money(value);
}

double turnNumber(const Json *value)
{
    if (!value || value->is_null())
        return 0;
    try {
        // A value that converts to nothing and one whose conversion throws both end as 0, so one
        // odd field does not stop the other figures.
        return jsonNumber(*value).value_or(0);
    } catch (const std::exception &) {
        return 0;
    }
}

std::optional<double> turnExpectedAmount(const Json &answer)
{
    const Json *mayShow = member(&answer, "ver_arqueo");
    // Only a JSON true opens the figure; a missing key, null, 1 or the text "true" all keep it
    // hidden.
    if (!mayShow || !mayShow->is_boolean() || !mayShow->get<bool>())
        return std::nullopt;
    const Json *cash = cashSummary(answer);
    // Without the cash block there is no expected figure at all, whereas a block lacking
    // "esperado" gives 0, which is shown and compared.
    if (!cash || cash->is_null())
        return std::nullopt;
    return turnNumber(member(cash, "esperado"));
}

namespace {

// One entry of a list by method: the method's word, its label and its amount.
struct MethodAmount
{
    // Empty when the method is not text; such an entry is never merged with another.
    QString key;
    QString label;
    double amount = 0;
};

// The entries of `list` that are maps and not cash, in order.
std::vector<MethodAmount> otherMethods(const Json *list)
{
    std::vector<MethodAmount> out;
    if (!list || !list->is_array())
        return out;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        const Json *method = member(&entry, "metodo");
        // Only the exact text "efectivo" is dropped; an entry with no method or a different
        // spelling stays in the list.
        if (method && method->is_string() && method->get<std::string>() == "efectivo")
            continue;
        const Json *label = member(&entry, "etiqueta");
        // A missing or null label falls back to the method itself, and when that is absent too the
        // row is labelled "null".
        const Json *shown = label && !label->is_null() ? label : method;
        MethodAmount item;
        try {
            item.label = shown ? shownText(shown->is_string() ? json::toQString(*shown)
                                                              : json::textForm(*shown))
                               : u"null"_s;
            item.key =
                method && method->is_string() ? shownText(json::toQString(*method)) : QString();
        } catch (const std::exception &) {
            // Only the label is given up when the text cannot be converted; the entry still goes
            // in, so its amount is not lost from the figures.
            item.label = QString();
        }
        item.amount = turnNumber(member(&entry, "monto"));
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<MethodAmount> otherDeposits(const Json &answer)
{
    return otherMethods(member(member(member(&answer, "resumen"), "depositos"), "por_metodo"));
}

} // namespace

std::vector<std::pair<QString, double>> turnOtherPayments(const Json &answer)
{
    std::vector<MethodAmount> methods =
        otherMethods(member(member(member(&answer, "resumen"), "ventas"), "por_metodo"));
    // A deposit taken by card is in the card's batch: it joins its method's sales, or stands
    // as its own method when the turn sold nothing by it.
    for (const MethodAmount &deposit : otherDeposits(answer)) {
        // Matches by method word, not by label. Sales of 300 and a deposit of 200 under the same
        // word become one row of 500; a deposit with no match is appended, and a later deposit of
        // that method then joins it.
        const auto same = std::find_if(methods.begin(), methods.end(), [&](const auto &m) {
            return !deposit.key.isEmpty() && m.key == deposit.key;
        });
        if (same != methods.end())
            same->amount += deposit.amount;
        else
            methods.push_back(deposit);
    }
    std::vector<std::pair<QString, double>> out;
    for (const MethodAmount &m : methods)
        out.emplace_back(m.label, m.amount);
    return out;
}

std::vector<std::pair<QString, double>> turnOtherDeposits(const Json &answer)
{
    std::vector<std::pair<QString, double>> out;
    for (const MethodAmount &m : otherDeposits(answer)) {
        // The payments list keeps zero rows, but a deposit that rounds to nothing is left out
        // here.
        if (std::abs(m.amount) >= 0.005)
            out.emplace_back(m.label, m.amount);
    }
    return out;
}

std::vector<TurnFigureGroup> turnFigureGroups(const Json &answer, const bool withCash)
{
    std::vector<TurnFigureGroup> groups;
    if (withCash) {
        const Json *cash = cashSummary(answer);
        // Money that left the drawer reads with its sign, so the rows add up to the expected
        // figure; a rental's deposit is its own row, only where the turn took one.
        struct Part
        {
            QString label;
            const char *key;
            bool out = false;
            bool whenAny = false;
        };
        // The order here is the order of the rows on screen and paper. The flags are out, for
        // money taken from the drawer, and whenAny, for a row dropped when its amount is zero.
        const Part parts[] = {
            {u"Fondo inicial"_s, "fondo_inicial"},
            {u"Ventas en efectivo"_s, "ventas"},
            {u"Depósitos en garantía"_s, "depositos", false, true},
            {u"Abonos en efectivo"_s, "abonos"},
            {u"Recargas de monedero"_s, "recargas_monedero"},
            {u"Entradas"_s, "entradas"},
            {u"Salidas"_s, "salidas", true},
            {u"Devoluciones en efectivo"_s, "devoluciones", true},
        };
        TurnFigureGroup group{u"¿De dónde sale lo que debería haber?"_s, {}};
        for (const Part &part : parts) {
            // The amount is stored as the server gives it and only the flag marks it as money out:
            // 200 of "salidas" stays 200 in the row and gets its sign in value(). A missing cash
            // block makes the amounts 0.
            const double amount = turnNumber(member(cash, part.key));
            if (part.whenAny && std::abs(amount) < 0.005)
                continue;
            group.rows.push_back({part.label, amount, part.out});
        }
        groups.push_back(std::move(group));
    }
    TurnFigureGroup others{u"Otros cobros (no van en el cajón)"_s, {}};
    for (const auto &[label, amount] : turnOtherPayments(answer))
        others.rows.push_back({label, amount});
    if (!others.rows.empty())
        groups.push_back(std::move(others));
    // Deposits taken by other methods than cash: held, not sold, and already in those batches.
    TurnFigureGroup deposits{u"De esos cobros, depósitos en garantía"_s, {}};
    // These amounts are already inside the group above, so the two groups must not be added
    // together.
    for (const auto &[label, amount] : turnOtherDeposits(answer))
        deposits.rows.push_back({label, amount});
    if (!deposits.rows.empty())
        groups.push_back(std::move(deposits));
    return groups;
}

QString TurnFigureRow::value() const
{
    return out ? AppFormat::deduction(amount) : AppFormat::money(amount);
}

QStringList closeTurnTicketLines(const CierreTurno &cierre, const QString &userName,
                                 const DateTime &now)
{
    const AppCurrency &currency = AppFormat::currency();
    QStringList lines = {u"CORTE DE CAJA"_s,
                         u"---"_s,
                         u"Caja: "_s + cierre.caja.name,
                         u"Cerro: "_s + userName,
                         u"Fecha: "_s + now.toLocal().toQDateTime().toString(u"dd/MM/yyyy HH:mm"_s),
                         u"---"_s};
    for (const auto &[value, count] : cierre.desglose) {
        // Whole values print without decimals and the rest with two: three of 500 start "3 x $500
        // = " and four of 0.5 start "4 x $0.50 = ", given $ as the symbol.
        const bool whole = value == std::floor(value);
        lines.append(QString::number(count) + u" x "_s + currency.symbol() +
                     toStringAsFixed(value, whole ? 0 : 2) + u" = "_s +
                     currency.format(value * count));
    }
    lines.append(u"CONTADO: "_s + AppFormat::money(cierre.contado));
    // With no expected figure both lines are left out, so the ticket shows just the count. With
    // 1480 counted and 1500 expected the result reads "Faltó $20.00".
    if (cierre.esperado) {
        lines.append(u"ESPERADO: "_s + AppFormat::money(*cierre.esperado));
        lines.append(u"RESULTADO: "_s + cutResult(cierre.contado - *cierre.esperado).label);
    }
    // The rows of the result page, each figure at the right end of its line.
    const int width = PrinterService::kFreeTextColumns;
    for (const TurnFigureGroup &group : cierre.cifras) {
        lines.append(u"---"_s);
        lines.append(PrinterService::wrapColumns(group.heading, width, width));
        for (const TurnFigureRow &row : group.rows) {
            // The paper has no minus sign of its own.
            QString value = row.value();
            // U+2212 is the typographic minus; the plain hyphen takes its place one for one, so
            // the width measured below stays right.
            value.replace(QChar(0x2212), u'-');
            QStringList label = PrinterService::wrapColumns(row.label, width, width);
            // last() needs at least one line, and wrapping may return none.
            if (label.isEmpty())
                label.append(QString());
            // The figure shares the label's last line only if a space fits between them. Were the
            // width 32, a label of 25 and a figure of 9 would need 35, so the figure goes on a
            // line of its own.
            if (label.last().size() + 1 + value.size() > width)
                label.append(QString());
            // Padding the label to the width less the figure makes the line exactly as wide as the
            // paper, which lines the figures up on the right.
            label.last() = label.last().leftJustified(width - value.size(), u' ') + value;
            lines.append(label);
        }
    }
    // The print cuts a line at its width: a long note goes on over the lines it needs.
    if (!cierre.nota.isEmpty())
        lines.append(PrinterService::wrapColumns(u"Nota: "_s + cierre.nota,
                                                 PrinterService::kFreeTextColumns,
                                                 PrinterService::kFreeTextColumns));
    lines << u"---"_s << QString() << u"Entrego: ____________________"_s << QString()
          << u"Recibio: ____________________"_s;
    return lines;
}

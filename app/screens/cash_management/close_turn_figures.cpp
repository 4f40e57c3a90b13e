#include "app/screens/cash_management/close_turn_figures.h"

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
    return (value >= 20 ? u"Billete"_s : u"Moneda"_s) + u" de "_s + AppFormat::money(value);
}

double turnNumber(const Json *value)
{
    if (!value || value->is_null())
        return 0;
    try {
        return jsonNumber(*value).value_or(0);
    } catch (const std::exception &) {
        return 0;
    }
}

std::optional<double> turnExpectedAmount(const Json &answer)
{
    const Json *mayShow = member(&answer, "ver_arqueo");
    if (!mayShow || !mayShow->is_boolean() || !mayShow->get<bool>())
        return std::nullopt;
    const Json *cash = cashSummary(answer);
    if (!cash || cash->is_null())
        return std::nullopt;
    return turnNumber(member(cash, "esperado"));
}

std::vector<std::pair<QString, double>> turnOtherPayments(const Json &answer)
{
    std::vector<std::pair<QString, double>> out;
    const Json *list = member(member(&answer, "resumen"), "ventas");
    list = member(list, "por_metodo");
    if (!list || !list->is_array())
        return out;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        const Json *method = member(&entry, "metodo");
        if (method && method->is_string() && method->get<std::string>() == "efectivo")
            continue;
        const Json *label = member(&entry, "etiqueta");
        const Json *shown = label && !label->is_null() ? label : method;
        QString text;
        try {
            text = shown ? shownText(shown->is_string() ? json::toQString(*shown)
                                                        : json::textForm(*shown))
                         : u"null"_s;
        } catch (const std::exception &) {
            text = QString();
        }
        out.emplace_back(text, turnNumber(member(&entry, "monto")));
    }
    return out;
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
        const bool whole = value == std::floor(value);
        lines.append(QString::number(count) + u" x "_s + currency.symbol() +
                     toStringAsFixed(value, whole ? 0 : 2) + u" = "_s +
                     currency.format(value * count));
    }
    lines.append(u"CONTADO: "_s + AppFormat::money(cierre.contado));
    if (cierre.esperado) {
        lines.append(u"ESPERADO: "_s + AppFormat::money(*cierre.esperado));
        lines.append(u"RESULTADO: "_s + cutResult(cierre.contado - *cierre.esperado).label);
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

/*
 * Fetches the sales report of a period and the first-steps data, and supplies the period names and
 * the percentage change for showing them. A summary keeps the whole answer object and reads the
 * current and previous totals from it at once; its other blocks are looked up by key on demand,
 * with empty results for absent ones.
 */
#include "app/services/report_api.h"

#include <cmath>

#include "app/services/api_service.h"
#include "platform/core/double_text.h"

using namespace Qt::StringLiterals;

const std::vector<std::pair<QString, QString>> &reportPeriods()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<std::pair<QString, QString>> periods = {
        {u"hoy"_s, u"Hoy"_s},  {u"semana"_s, u"Semana"_s},       {u"mes"_s, u"Mes"_s},
        {u"anio"_s, u"Año"_s}, {u"historico"_s, u"Histórico"_s},
    };
    return periods;
}

QString reportPeriodLabel(const QString &key)
{
    for (const auto &[periodKey, label] : reportPeriods()) {
        if (periodKey == key)
            return label;
    }
    return key;
}

ReportTotals ReportTotals::fromJson(const Json &object)
{
    ReportTotals t;
    t.ventasBrutas = rNum(rField(object, "ventas_brutas"));
    t.devoluciones = rNum(rField(object, "devoluciones"));
    t.ventas = rNum(rField(object, "ventas"));
    t.tickets = rInt(rField(object, "tickets"));
    t.costo = rNum(rField(object, "costo"));
    t.utilidad = rNum(rField(object, "utilidad"));
    t.margen = rNum(rField(object, "margen"));
    t.ticketPromedio = rNum(rField(object, "ticket_promedio"));
    t.articulos = rNum(rField(object, "articulos"));
    t.compras = rNum(rField(object, "compras"));
    return t;
}

ReportSummary ReportSummary::fromJson(const Json &answer)
{
    ReportSummary s;
    // An answer that is not an object becomes an empty one, so the lookups here and in obj, list
    // and has need no check of their own.
    s.raw = answer.is_object() ? answer : Json::object();
    const Json *actual = rField(s.raw, "actual");
    s.actual = ReportTotals::fromJson(actual ? *actual : Json::object());
    const Json *anterior = rField(s.raw, "anterior");
    // Left unset for an absent or null block, which keeps "no earlier period" apart from an
    // earlier period with zero sales.
    if (anterior && !anterior->is_null())
        s.anterior = ReportTotals::fromJson(*anterior);
    return s;
}

Json ReportSummary::obj(const char *key) const
{
    // A value of another type counts as missing and gives an empty object.
    const Json *value = rField(raw, key);
    return value && value->is_object() ? *value : Json::object();
}

std::vector<Json> ReportSummary::list(const char *key) const
{
    return rList(rField(raw, key));
}

bool ReportSummary::has(const char *key) const
{
    const Json *value = rField(raw, key);
    return value && !value->is_null();
}

std::optional<double> reportChange(const double current, const std::optional<double> previous)
{
    // A change from zero has no percentage, so it gives no value, just like a missing previous
    // figure.
    if (!previous || *previous == 0)
        return std::nullopt;
    // 150 against 120 gives 30 / 120 * 100 = 25.
    const double change = (current - *previous) / *previous * 100;
    // A change past every figure (1e300 against 1e-300) compares nothing.
    if (!std::isfinite(change))
        return std::nullopt;
    return change;
}

QCoro::Task<ReportSummary> ReportApi::summary(QString periodo)
{
    ApiService::QueryParams query;
    query.append({QStringLiteral("periodo"), periodo});
    const Json answer = co_await m_api.get(kSummaryPath, std::move(query));
    co_return ReportSummary::fromJson(answer);
}

QCoro::Task<Json> ReportApi::firstSteps()
{
    co_return co_await m_api.get(kFirstStepsPath);
}

#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/core/tolerant_json.h"

class ApiService;

// The report periods, in the order of their buttons and of the background fetch: wire key and
// caption.
const std::vector<std::pair<QString, QString>> &reportPeriods();
// The caption of a period key; the key itself when it is none of them.
QString reportPeriodLabel(const QString &key);

// The headline figures of one period.
struct ReportTotals
{
    double ventasBrutas = 0;
    double devoluciones = 0;
    double ventas = 0;
    qint64 tickets = 0;
    double costo = 0;
    double utilidad = 0;
    double margen = 0;
    double ticketPromedio = 0;
    double articulos = 0;
    double compras = 0;

    static ReportTotals fromJson(const Json &object);
};

// The summary of one period as the server answered it; never changed after it is built.
struct ReportSummary
{
    Json raw = Json::object();
    ReportTotals actual{};
    std::optional<ReportTotals> anterior{};

    static ReportSummary fromJson(const Json &answer);

    // A section as an object ({} when missing, null or not an object).
    Json obj(const char *key) const;
    // A section as a list of objects.
    std::vector<Json> list(const char *key) const;
    // The answer holds the key with a value other than null.
    bool has(const char *key) const;
};

// The change in percent of `current` against the previous period's `previous`: none without a
// previous period, when its figure is 0 or when the change is not finite.
std::optional<double> reportChange(double current, std::optional<double> previous);

// The report endpoints; each screen that shows reports makes its own over the shared client.
class ReportApi final
{
public:
    static inline const QString kSummaryPath = QStringLiteral("/api/reportes/resumen/");
    static inline const QString kFirstStepsPath = QStringLiteral("/api/reportes/primeros-pasos/");

    explicit ReportApi(ApiService &api) : m_api(api) {}

    // GET the summary of the period `periodo`; an ApiException reaches the caller unchanged.
    QCoro::Task<ReportSummary> summary(QString periodo);
    // GET the first-steps answer (step key -> done), as the server sent it.
    QCoro::Task<Json> firstSteps();

private:
    ApiService &m_api;
};

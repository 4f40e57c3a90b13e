#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include "app/services/report_api.h"

// One matter of the dashboard's attention list.
struct HomeAttentionItem
{
    QString ruta;
    QString texto;
    bool urgente = false;
};

namespace home {

// "3 clientes", "1 corte".
QString plural(qint64 n, const QString &singular, const QString &pluralText);
// The matters that need attention, urgent ones first, each group in rule order.
std::vector<HomeAttentionItem> atencion(const ReportSummary &summary);
// "Buenos días, Ana" by the hour of `moment`; the phrase alone without a first name.
QString saludo(const QDateTime &moment, const QString &firstName);
// The first word of the user's name.
QString firstName(const QString &name);
// "martes 15 de diciembre".
QString dateLine(const QDateTime &moment);
// The payment mix line: "Efectivo 60% · Tarjeta 40%"; empty without payments above 0.
QString paymentMix(const ReportSummary &summary);
// The cut's comparison line for net sales; none without a previous period.
std::optional<QString> corteComparison(const ReportSummary &summary, const QString &periodo);
// The first steps in order (key, label) and how many of them the answer marks done.
const std::vector<std::pair<QString, QString>> &firstSteps();
bool stepDone(const Json &answer, const QString &key);
int stepsDone(const Json &answer);

// The dashboard's sections.
QWidget *kpis(const ReportSummary &summary, bool canSeeCosts);
QWidget *corte(const ReportSummary &summary, const QString &periodo, bool canSeeCosts);
QWidget *grafica(const ReportSummary &summary, const QString &periodo);
QWidget *lista(const QString &title, const std::vector<std::tuple<QString, QString, double>> &rows);
QWidget *nota(const QString &text);
// The first-steps checklist in one of its three forms (null when hidden and all done).
QWidget *primerosPasos(const Json &answer, bool hidden, std::function<void(bool)> onHide,
                       std::function<void(const QString &)> onStep);

} // namespace home

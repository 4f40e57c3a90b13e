#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "app/screens/reports/report_charts.h"
#include "app/services/report_api.h"

class KitLabel;
class QVariantAnimation;
class QVBoxLayout;
class ReportCard;

// One figure of the "Indicadores" card.
struct ReportKpi
{
    QString label;
    double value = 0;
    std::function<QString(double)> format;
    std::optional<double> delta;
    std::optional<QString> note;
};

// The ten figures of the "Indicadores" card for a summary, in order.
std::vector<ReportKpi> reportKpis(const ReportSummary &summary);
// The seven weekday points of "por_dia" (Monday first; missing days at 0).
std::vector<ChartSalesRow> weekdayRows(const ReportSummary &summary);
// The points of "por_hora" in the server's order, labelled "<hora>h".
std::vector<ChartSalesRow> hourRows(const std::vector<Json> &porHora);
// The "Horas pico" description: the first hour with the highest sales when above 0.
QString peakHoursDescription(const std::vector<Json> &porHora);
// The rows of a count-and-amount table: "nombre" (else "motivo"), "cantidad" as sent, money.
std::vector<QStringList> countAmount(const Json *list);

// One row of the "Indicadores" card: its shown number runs from the old figure to a new one.
class ReportKpiRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportKpiRow)

public:
    ReportKpiRow(const ReportKpi &kpi, bool hasPrevious, QWidget *parent = nullptr);
    void setKpi(const ReportKpi &kpi, bool hasPrevious);
    QString label() const { return m_kpi.label; }
    QString valueText() const;
    QString underText() const;

private:
    void showUnder(bool hasPrevious);

    ReportKpi m_kpi;
    double m_shown = 0;
    KitLabel *m_value;
    QVBoxLayout *m_right;
    QWidget *m_under = nullptr;
    QVariantAnimation *m_animation;
};

// "Resumen": the weekday chart, the figures against the previous period, payment methods and
// the peak hours. Kept while the screen is open: a new summary animates the figures.
class ReportResumenTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportResumenTab)

public:
    ReportResumenTab(const ReportSummary &summary, const QString &periodo,
                     QWidget *parent = nullptr);
    void setSummary(const ReportSummary &summary, const QString &periodo);
    const std::vector<ReportKpiRow *> &kpiRows() const { return m_rows; }

private:
    QVBoxLayout *m_column;
    QWidget *m_chartCard = nullptr;
    QWidget *m_kpiCard = nullptr;
    QWidget *m_paymentsCard = nullptr;
    QWidget *m_peakCard = nullptr;
    std::vector<ReportKpiRow *> m_rows;
};

// "Ventas": branches, staff, commissions, cancellations and discounts, returns and refunds.
QWidget *reportVentasTab(const ReportSummary &summary);
// The "Horas pico" card.
ReportCard *reportPeakHours(const std::vector<Json> &porHora);

/*
 * Turns a report summary into the contents of two tabs. Small functions first reduce the summary
 * to plain rows, for KPIs, weekdays, hours and counts with amounts, and the tabs pass those to
 * charts, tables and cards. The Resumen tab lives on across summaries: setSummary swaps its chart,
 * payment and peak-hour cards for new ones but keeps the KPI rows, so their figures can run from
 * the old value to the new. The Ventas tab has no such update path and is built whole on each
 * call. Optional fields are read by name from the JSON, so a missing one ends as a zero, an empty
 * text or a placeholder.
 */
#include "app/screens/reports/report_summary_tabs.h"

#include <cmath>

#include <QHBoxLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/screens/reports/report_charts.h"
#include "app/screens/reports/report_parts.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/kit_label.h"

using namespace Qt::StringLiterals;

namespace {

// Indexed by position in the daily list, with Monday at 0.
const QStringList kWeekdays = {u"Lun"_s, u"Mar"_s, u"Mié"_s, u"Jue"_s,
                               u"Vie"_s, u"Sáb"_s, u"Dom"_s};

QString money(const double value)
{
    return AppFormat::money(value);
}

// Halves away from zero.
QString whole(const double value)
{
    return QString::number(std::isfinite(value) ? std::round(value) : 0.0, 'f', 0);
}

// The colour comes from the palette, so the line needs no colour of its own for light and dark
// themes.
QWidget *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: palette(mid); border: none;"_s);
    return line;
}

} // namespace

// Lists the KPIs in display order. The list has the same length and order for any summary, and
// ReportResumenTab relies on that when it updates its rows by index. Each entry is given either a
// change against the previous period or a fixed note, never both.
std::vector<ReportKpi> reportKpis(const ReportSummary &s)
{
    const ReportTotals &a = s.actual;
    const std::optional<ReportTotals> &p = s.anterior;
    // Reads one field of the previous totals through a member pointer, or answers nothing when
    // there is no previous period. It accepts only double fields, so the integer ticket count is
    // converted separately below.
    const auto prev = [&p](double ReportTotals::*field) -> std::optional<double> {
        return p ? std::optional<double>((*p).*field) : std::nullopt;
    };
    // Guards the division: 12 items over 5 tickets give 2.4, and a period without tickets gives 0.
    const double perTicket = a.tickets >= 1 ? a.articulos / double(a.tickets) : 0;
    const double ticketsPrev = p ? double(p->tickets) : 0;
    using Format = std::function<QString(double)>;
    // Formats are stored with the KPI and called again for each in-between value of the animation,
    // so they must cope with fractions of whole counts.
    const Format asMoney = [](double v) { return AppFormat::money(v); };
    const auto kpi = [](const QString &label, double value, Format format,
                        std::optional<double> delta, std::optional<QString> note) {
        ReportKpi k;
        k.label = label;
        k.value = value;
        k.format = std::move(format);
        k.delta = delta;
        k.note = std::move(note);
        return k;
    };
    const std::optional<double> ticketsPrevious =
        p ? std::optional<double>(ticketsPrev) : std::nullopt;
    std::vector<ReportKpi> out;
    out.push_back(kpi(u"Ventas netas"_s, a.ventas, asMoney,
                      reportChange(a.ventas, prev(&ReportTotals::ventas)), std::nullopt));
    // Refunds go through the deduction format and carry gross sales as their note, so this row
    // shows no change; the refund card of the Ventas tab does.
    out.push_back(kpi(
        u"Devoluciones"_s, a.devoluciones, [](double v) { return AppFormat::deduction(v); },
        std::nullopt, u"Ventas brutas: "_s + money(a.ventasBrutas)));
    out.push_back(kpi(u"Utilidad bruta"_s, a.utilidad, asMoney,
                      reportChange(a.utilidad, prev(&ReportTotals::utilidad)), std::nullopt));
    out.push_back(kpi(
        u"Margen comercial"_s, a.margen, [](double v) { return pct(v); },
        reportChange(a.margen, prev(&ReportTotals::margen)), std::nullopt));
    out.push_back(kpi(u"Ticket promedio"_s, a.ticketPromedio, asMoney,
                      reportChange(a.ticketPromedio, prev(&ReportTotals::ticketPromedio)),
                      std::nullopt));
    // The count travels as a double like the other KPIs. While animating, a value such as 12.4 is
    // printed as "12 tickets".
    out.push_back(kpi(
        u"Número de ventas"_s, double(a.tickets), [](double v) { return whole(v) + u" tickets"_s; },
        reportChange(double(a.tickets), ticketsPrevious), std::nullopt));
    out.push_back(kpi(u"Costo de ventas"_s, a.costo, asMoney, std::nullopt,
                      u"Insumos vendidos a costo base"_s));
    out.push_back(kpi(u"Compras (surtido)"_s, a.compras, asMoney, std::nullopt,
                      u"Gasto registrado en reabasto"_s));
    out.push_back(kpi(
        u"Artículos por venta"_s, perTicket,
        [](double v) { return QString::number(v, 'f', 1) + u" uds"_s; }, std::nullopt,
        u"Piezas promedio por ticket"_s));
    // This figure isn't part of the period totals, so it is read from the raw summary, and no
    // previous value is compared.
    out.push_back(kpi(
        u"Productos activos"_s, rNum(rField(s.raw, "productos_activos")),
        [](double v) { return whole(v); }, std::nullopt, u"Con visibilidad en el POS"_s));
    return out;
}

// Gives seven rows whatever the server sent: missing days become zeros and entries beyond the
// seventh are ignored. The label comes from the position alone, so the list has to start on
// Monday; no date is read from the entries.
std::vector<ChartSalesRow> weekdayRows(const ReportSummary &summary)
{
    const std::vector<Json> days = summary.list("por_dia");
    std::vector<ChartSalesRow> rows;
    for (int i = 0; i < 7; ++i) {
        ChartSalesRow row{kWeekdays[i], 0, 0};
        if (std::size_t(i) < days.size()) {
            row.amount = rNum(rField(days[std::size_t(i)], "ventas"));
            row.tickets = rInt(rField(days[std::size_t(i)], "tickets"));
        }
        rows.push_back(row);
    }
    return rows;
}

// Keeps the order and number of the entries, so no gaps between hours are filled. An "hora" of 14
// becomes the label "14h".
std::vector<ChartSalesRow> hourRows(const std::vector<Json> &porHora)
{
    std::vector<ChartSalesRow> rows;
    rows.reserve(porHora.size());
    for (const Json &item : porHora)
        rows.push_back({sentText(rField(item, "hora")) + u"h"_s, rNum(rField(item, "ventas")),
                        rInt(rField(item, "tickets"))});
    return rows;
}

// Names the hour with the highest sales, using the same rows as the chart so that text and bar
// carry the same label.
QString peakHoursDescription(const std::vector<Json> &porHora)
{
    const std::vector<ChartSalesRow> rows = hourRows(porHora);
    const ChartSalesRow *best = nullptr;
    for (const ChartSalesRow &row : rows) {
        // The strict comparison keeps the earlier row on a tie: with 9h at 300, 14h at 500 and 18h
        // at 500 the text names 14h.
        if (!best || row.amount > best->amount)
            best = &row;
    }
    // An empty list, or one without sales above zero, has no peak to name and falls back to the
    // general sentence.
    if (best && best->amount > 0)
        return u"La hora más fuerte es "_s + best->label + u" ("_s + money(best->amount) +
               u"). Úsalo para planear turnos."_s;
    return u"Ventas por hora del día."_s;
}

// Makes three-cell rows of name, count and amount, one shape shared by the lists of cancellations
// and discounts.
std::vector<QStringList> countAmount(const Json *list)
{
    std::vector<QStringList> rows;
    for (const Json &item : rList(list)) {
        const Json *name = rField(item, "nombre");
        // Lists of people carry "nombre" and lists of reasons carry "motivo"; the second is tried
        // only when the first is missing or null.
        if (!name || name->is_null())
            name = rField(item, "motivo");
        rows.push_back(
            {sentText(name), sentCount(rField(item, "cantidad")), cur(rField(item, "monto"))});
    }
    return rows;
}

// --- KPI row -----------------------------------------------------------------------------------

ReportKpiRow::ReportKpiRow(const ReportKpi &kpi, const bool hasPrevious, QWidget *parent)
    : QWidget(parent), m_kpi(kpi), m_shown(kpi.value)
{
    setObjectName(u"ReportKpiRow"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    auto *label = new KitLabel(kpi.label, &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    row->addWidget(label, 1, Qt::AlignTop);
    m_right = new QVBoxLayout;
    m_right->setSpacing(2);
    m_value = new KitLabel(kpi.format(kpi.value), &AppTextTheme::titleMedium);
    m_value->setTabular(true);
    m_value->setAlignment(Qt::AlignRight);
    m_right->addWidget(m_value, 0, Qt::AlignRight);
    row->addLayout(m_right);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(500);
    // m_shown follows the figure on screen step by step, which lets an interrupted run continue
    // from where it stands.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toDouble();
        m_value->setText(m_kpi.format(m_shown));
    });
    // Comes last because it adds its widget to m_right, below the value placed there before.
    showUnder(hasPrevious);
}

// Rebuilds the line under the value. A note wins over a change; without a note the delta is shown,
// reading "Sin periodo anterior" when hasPrevious is false, even if the KPI carries a change.
void ReportKpiRow::showUnder(const bool hasPrevious)
{
    // Deleting the old widget also takes it out of the layout, so the new one takes its place
    // under the value.
    delete m_under;
    if (m_kpi.note) {
        auto *note =
            new KitLabel(*m_kpi.note, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        note->setAlignment(Qt::AlignRight);
        m_under = note;
    } else {
        m_under = new ReportDelta(hasPrevious ? m_kpi.delta : std::nullopt);
    }
    m_right->addWidget(m_under, 0, Qt::AlignRight);
}

void ReportKpiRow::setKpi(const ReportKpi &kpi, const bool hasPrevious)
{
    // Starts from the figure on screen, not the old target. If a run from 100 to 200 is
    // interrupted at 150 by a new value of 300, the next one goes from 150 to 300.
    const double from = m_shown;
    m_kpi = kpi;
    showUnder(hasPrevious);
    // Stopped before the text is set, or the old run would go on writing its own values over the
    // new figure.
    m_animation->stop();
    // Nothing to animate when motion is off, the number is the same or the row can't be seen. The
    // text is still set, because the new KPI may format the same number differently.
    if (AppTransitions::animationsDisabled() || from == kpi.value || !isVisible()) {
        m_shown = kpi.value;
        m_value->setText(kpi.format(kpi.value));
        return;
    }
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A single Bezier segment ending at (1, 1) that rises steeply and then settles: most of the
    // distance is covered early in the 500 ms.
    curve.addCubicBezierSegment(QPointF(0.16, 1.0), QPointF(0.3, 1.0), QPointF(1.0, 1.0));
    m_animation->setEasingCurve(curve);
    m_animation->setStartValue(from);
    m_animation->setEndValue(kpi.value);
    m_animation->start();
}

// Formats the final value, so the answer doesn't depend on how far the animation has got.
QString ReportKpiRow::valueText() const
{
    return m_kpi.format(m_kpi.value);
}

// Follows the same precedence as showUnder, so it returns the text of the widget actually in
// place.
QString ReportKpiRow::underText() const
{
    if (m_kpi.note)
        return *m_kpi.note;
    if (auto *delta = qobject_cast<ReportDelta *>(m_under))
        return delta->text();
    return {};
}

// --- Resumen -----------------------------------------------------------------------------------

ReportCard *reportPeakHours(const std::vector<Json> &porHora)
{
    return new ReportCard(u"Horas pico"_s, peakHoursDescription(porHora),
                          {new HourBarsChart(hourRows(porHora))});
}

ReportResumenTab::ReportResumenTab(const ReportSummary &summary, const QString &periodo,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"ReportResumenTab"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24);
    // The first fill uses the same path as later updates. The column layout must exist by then, as
    // the cards are put into it.
    setSummary(summary, periodo);
}

void ReportResumenTab::setSummary(const ReportSummary &summary, const QString &periodo)
{
    const ReportTotals &a = summary.actual;
    // Swaps a card without disturbing the order of the column. On the first call the card is
    // inserted at its index; later the new one takes over the old one's position before the old
    // one is deleted. The slot is a reference to the member, so it points at the current card
    // afterwards.
    const auto replace = [this](QWidget *&slot, QWidget *next, const int index) {
        if (slot) {
            m_column->replaceWidget(slot, next);
            delete slot;
        } else {
            m_column->insertWidget(index, next);
        }
        slot = next;
    };

    QList<QWidget *> chart{new SalesAreaChart(weekdayRows(summary))};
    // The chart is kept even without tickets, and the note under it says why it is flat.
    if (a.tickets == 0)
        chart << reportNote(u"No hay ventas en este periodo."_s);
    replace(m_chartCard,
            new ReportCard(
                u"Ventas por día de la semana"_s,
                u"Periodo: "_s + reportPeriodLabel(periodo) + u" · antes de devoluciones"_s, chart),
            0);

    const std::vector<ReportKpi> kpis = reportKpis(summary);
    const bool hasPrevious = summary.anterior.has_value();
    // The first call creates the rows with a divider between them. From then on the same rows are
    // kept and updated, as new widgets would have no earlier value to animate from.
    if (m_rows.empty()) {
        auto *box = new QWidget;
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (std::size_t i = 0; i < kpis.size(); ++i) {
            if (i > 0)
                rows->addWidget(divider());
            auto *row = new ReportKpiRow(kpis[i], hasPrevious);
            m_rows.push_back(row);
            rows->addWidget(row);
        }
        m_kpiCard = new ReportCard(u"Indicadores"_s,
                                   u"Comparado con el periodo anterior cuando existe."_s, {box});
        // Index 1 is right below the chart card, which was inserted just before. The cards must be
        // added in the order 0 to 3 for these indexes to hold.
        m_column->insertWidget(1, m_kpiCard);
    } else {
        // Pairs old rows with new KPIs by position, which holds because reportKpis returns a list
        // of constant length and order.
        for (std::size_t i = 0; i < kpis.size(); ++i)
            m_rows[i]->setKpi(kpis[i], hasPrevious);
    }

    std::vector<std::pair<QString, double>> pagos;
    // Shares are taken of the sum of the payments, not of the net sales named in the description,
    // so they add up to 100%: payments of 300 and 100 read 75.0% and 25.0%. The sum must be
    // complete before the first bar is built.
    double total = 0;
    for (const Json &item : summary.list("pagos")) {
        const double amount = rNum(rField(item, "total"));
        pagos.emplace_back(sentText(rField(item, "nombre")), amount);
        total += amount;
    }
    replace(m_paymentsCard,
            new ReportCard(u"Métodos de pago"_s, u"Total transaccionado: "_s + money(a.ventas),
                           {reportShareBars(pagos, total, u"No hay cobros en el periodo."_s)}),
            2);
    replace(m_peakCard, reportPeakHours(summary.list("por_hora")), 3);
}

// --- Ventas ------------------------------------------------------------------------------------

QWidget *reportVentasTab(const ReportSummary &s)
{
    QList<QWidget *> cards;
    cards << reportRanking(u"Sucursales"_s, u"Ventas netas por sucursal."_s, s.list("sucursales"));
    cards << reportRanking(u"Personal"_s,
                           u"Quién vende más. Ventas sin vendedor registrado se asignan a quien "
                           u"tenía el turno abierto."_s,
                           s.list("personal"));

    std::vector<QStringList> comisiones;
    qint64 ventas = 0;
    double vendido = 0;
    double comision = 0;
    for (const Json &item : s.list("comisiones")) {
        // The seller is a nested object; when it is missing the row keeps its figures and gets an
        // empty name.
        const Json *vendedor = rField(item, "vendedor");
        comisiones.push_back({vendedor ? sentText(rField(*vendedor, "nombre")) : QString(),
                              sentCount(rField(item, "ventas")), cur(rField(item, "vendido")),
                              cur(rField(item, "comision"))});
        // Totals are summed from the numbers while the cells above keep their formatted text, so
        // nothing is parsed back from what is shown.
        ventas += rInt(rField(item, "ventas"));
        vendido += rNum(rField(item, "vendido"));
        comision += rNum(rField(item, "comision"));
    }
    cards << new ReportCard(
        u"Comisiones"_s,
        u"Lo que gana cada vendedor con comisión: sobre lo vendido sin impuestos, neto de "
        u"devoluciones."_s,
        {reportTable(
            {u"Vendedor"_s, u"Ventas"_s, u"Vendido"_s, u"Comisión"_s}, comisiones,
            u"Nadie tiene comisión. Asígnala en Usuarios."_s,
            QStringList{u"Total"_s, QString::number(ventas), money(vendido), money(comision)})});

    // Held in local variables because rField answers pointers into them, which are read further
    // down.
    const Json cancel = s.obj("cancelaciones");
    const Json desc = s.obj("descuentos");
    cards << new ReportCard(
        u"Cancelaciones y descuentos"_s,
        u"Dinero que no entró: quién cancela, por qué, y quién da descuentos."_s,
        {new ReportStats({stat(u"Ventas canceladas"_s, cur(rField(cancel, "monto")),
                               rNum(rField(cancel, "monto")) > 0),
                          stat(u"Cancelaciones"_s, sentCount(rField(cancel, "cantidad"))),
                          stat(u"Descuentos otorgados"_s, cur(rField(desc, "monto"))),
                          stat(u"Ventas con descuento"_s, sentCount(rField(desc, "cantidad")))}),
         reportTable({u"Canceló"_s, u"Ventas"_s, u"Monto"_s},
                     countAmount(rField(cancel, "por_usuario")),
                     u"Sin cancelaciones en el periodo."_s),
         reportTable({u"Motivo"_s, u"Ventas"_s, u"Monto"_s},
                     countAmount(rField(cancel, "por_motivo")),
                     u"Sin cancelaciones en el periodo."_s),
         reportTable({u"Vendedor"_s, u"Con descuento"_s, u"Descuento"_s},
                     countAmount(rField(desc, "por_vendedor")), u"Sin descuentos en el periodo."_s),
         reportTable({u"Autorizó"_s, u"Ventas"_s, u"Descuento"_s},
                     countAmount(rField(desc, "autorizados_por")),
                     u"Ningún descuento necesitó autorización."_s)});

    const Json dev = s.obj("devoluciones");
    const double monto = rNum(rField(dev, "monto"));
    const Json *anterior = rField(dev, "anterior");
    // A missing or null previous amount means there is nothing to compare, which is not the same
    // as a previous amount of 0, so the change stays empty.
    const std::optional<double> change =
        anterior && !anterior->is_null() ? reportChange(monto, rNum(anterior)) : std::nullopt;
    QList<QWidget *> devChildren;
    devChildren << new ReportStats(
        {stat(u"Monto devuelto"_s, money(monto), false, new ReportDelta(change, true)),
         stat(u"Devoluciones"_s, sentCount(rField(dev, "cantidad"))),
         stat(u"Tasa de devolución"_s, pct(rNum(rField(dev, "tasa")))),
         stat(u"Ventas netas"_s, money(s.actual.ventas))});
    const std::vector<Json> productos = rList(rField(dev, "productos"));
    if (!productos.empty()) {
        std::vector<ChartBarRow> bars;
        std::vector<QStringList> rows;
        for (const Json &item : productos) {
            bars.push_back({sentText(rField(item, "nombre")), rNum(rField(item, "monto"))});
            const Json *tasa = rField(item, "tasa");
            rows.push_back(
                {sentText(rField(item, "nombre")),
                 AppFormat::number(rNum(rField(item, "unidades"))),
                 AppFormat::number(rNum(rField(item, "vendidas"))),
                 tasa && !tasa->is_null() ? QString::number(rNum(tasa), 'f', 1) + u"%"_s : u"—"_s,
                 cur(rField(item, "monto"))});
        }
        devChildren << new HorizontalBarsChart(std::move(bars));
        // The empty text can stay blank, since this branch runs only with at least one product and
        // so at least one row.
        devChildren << reportTable(
            {u"Producto"_s, u"Devueltas"_s, u"Vendidas"_s, u"Tasa"_s, u"Monto"_s}, rows, {});
    } else {
        devChildren << reportEmpty(u"Sin devoluciones en el periodo."_s);
    }
    cards << new ReportCard(u"Devoluciones"_s,
                            u"Lo devuelto en el periodo y los productos que más regresan."_s,
                            devChildren);

    std::vector<std::pair<QString, double>> refunds;
    for (const Json &item : rList(rField(dev, "reembolsos"))) {
        const double total = rNum(rField(item, "total"));
        // Methods that returned no money are left out, so the card shows its empty text when none
        // did.
        if (total > 0)
            refunds.emplace_back(sentText(rField(item, "nombre")), total);
    }
    cards << new ReportCard(u"Reembolsos"_s, u"Cómo se regresó el dinero."_s,
                            {reportShareBars(refunds, monto, u"Sin reembolsos en el periodo."_s)});
    return new ReportColumn(cards);
}

/*
 * Turns one report summary into the dashboard's Spanish sentences and cards, and the first-steps
 * answer into a checklist. The functions keep no state between calls: the text helpers read
 * numbers out of the summary, and the card builders call those helpers and wrap the results in
 * report widgets. The period key only picks titles, wording and the kind of chart, so the caller
 * must pass a summary fetched for that same period. No parent is given to the widgets returned
 * here, so the caller has to place them in a layout. Clicks leave through the callbacks, and a
 * card doesn't change itself afterwards; showing a new state means building it again.
 */
#include "app/screens/home/home_sections.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/reports/report_charts.h"
#include "app/screens/reports/report_parts.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/row_group.h"
#include "platform/core/finite_total.h"

using namespace Qt::StringLiterals;

namespace home {

namespace {

QString money(const double value)
{
    return AppFormat::money(value);
}

const Json *at(const Json &object, const char *key)
{
    return rField(object, key);
}

// Halves go away from zero, as std::round does: 12.5 becomes 13 and -12.5 becomes -13. A value
// that boundedInteger rejects becomes 0, so callers can always print the result.
qint64 roundAway(const double value)
{
    return boundedInteger(std::round(value)).value_or(0);
}

} // namespace

// Only exactly 1 takes the singular, so 0 reads as a plural: "0 cortes".
QString plural(const qint64 n, const QString &singular, const QString &pluralText)
{
    return QString::number(n) + u' ' + (n == 1 ? singular : pluralText);
}

// Runs a fixed series of rules, each adding a line only when its own figure passes its test, so
// the result is empty when nothing stands out. Each item carries the route that deals with it, but
// whether the user may open that route isn't checked here. The order of the rules is the order on
// screen within the urgent and the non-urgent group.
std::vector<HomeAttentionItem> atencion(const ReportSummary &s)
{
    std::vector<HomeAttentionItem> all;
    const Json cxc = s.obj("cuentas_por_cobrar");
    if (const double vencido = rNum(at(cxc, "vencido")); vencido > 0) {
        // Customers without an overdue amount are left out of the count: overdue amounts of 300,
        // 200 and 0 give "en 2 clientes". When no listed customer qualifies, the phrase is dropped
        // and the total stands alone, rather than reading "en 0 clientes".
        qint64 n = 0;
        for (const Json &c : rList(at(cxc, "clientes")))
            n += rNum(at(c, "vencido")) > 0 ? 1 : 0;
        QString text = money(vencido) + u" de crédito vencido"_s;
        if (n >= 1)
            text += u" en "_s + plural(n, u"cliente"_s, u"clientes"_s);
        all.push_back({u"/customers"_s, text + u"."_s, true});
    }
    const Json cxp = s.obj("cuentas_por_pagar");
    if (const double v = rNum(at(cxp, "vencido")); v > 0)
        all.push_back(
            {u"/purchases"_s, u"Pagos a proveedores vencidos "_s + money(v) + u"."_s, true});
    // Separate from the overdue rule above, so both supplier lines can appear together. This one
    // isn't urgent because the payments aren't late yet.
    if (const double v = rNum(at(cxp, "por_vencer_7d")); v > 0)
        all.push_back(
            {u"/purchases"_s, u"Vencen esta semana "_s + money(v) + u" a proveedores."_s, false});
    const Json cuadre = s.obj("cuadre");
    if (const double v = rNum(at(cuadre, "faltante")); v > 0)
        all.push_back({u"/cash-management"_s,
                       u"Faltaron "_s + money(v) + u" en "_s +
                           plural(rInt(at(cuadre, "con_diferencia")), u"corte"_s, u"cortes"_s) +
                           u" de caja."_s,
                       true});
    if (const qint64 n = rInt(at(s.obj("rentas"), "total_atrasadas")); n > 0)
        all.push_back(
            {u"/rentals"_s, plural(n, u"renta atrasada"_s, u"rentas atrasadas"_s) + u"."_s, true});
    const Json inventario = s.obj("inventario");
    if (const qint64 n = rInt(at(inventario, "total_por_agotarse")); n > 0)
        all.push_back({u"/inventory"_s,
                       plural(n, u"producto está"_s, u"productos están"_s) + u" por agotarse."_s,
                       false});
    const Json cancel = s.obj("cancelaciones");
    if (const qint64 n = rInt(at(cancel, "cantidad")); n > 0)
        all.push_back({u"/sales"_s,
                       plural(n, u"venta cancelada"_s, u"ventas canceladas"_s) + u" por "_s +
                           money(rNum(at(cancel, "monto"))) + u"."_s,
                       false});
    // The test for sales above 0 must come first, since it protects the division. The limit
    // applies to the unrounded ratio: discounts of 100 on 1000 give 0.1 and show "10%", while 99
    // on 1000 give 0.099 and add no line, although that would also round to 10.
    const double brutas = s.actual.ventasBrutas;
    const double descuentos = rNum(at(s.obj("descuentos"), "monto"));
    if (brutas > 0 && descuentos / brutas >= 0.1)
        all.push_back({u"/reports"_s,
                       u"Los descuentos suman "_s + money(descuentos) + u", "_s +
                           QString::number(roundAway(descuentos / brutas * 100)) +
                           u"% de lo vendido."_s,
                       false});
    if (const qint64 n = rInt(at(s.obj("transferencias"), "en_transito")); n > 0)
        all.push_back({u"/transfers"_s,
                       plural(n, u"transferencia sigue"_s, u"transferencias siguen"_s) +
                           u" en tránsito sin recibirse."_s,
                       false});
    if (const std::vector<Json> sug = s.list("sugerencias"); !sug.empty())
        all.push_back({u"/inventory"_s,
                       plural(qint64(sug.size()), u"producto tiene"_s, u"productos tienen"_s) +
                           u" margen bajo; revisa su precio."_s,
                       false});
    if (const double v = rNum(at(inventario, "valor_detenido")); v > 0)
        all.push_back({u"/inventory"_s,
                       money(v) + u" en mercancía sin movimiento en "_s +
                           QString::number(rInt(at(inventario, "dias_sin_movimiento"))) +
                           u" días."_s,
                       false});
    // The stable form is needed to keep rule order inside each group; a plain partition could
    // shuffle it. Overdue credit, payments due this week and late rentals come out as credit,
    // rentals, payments due.
    std::stable_partition(all.begin(), all.end(),
                          [](const HomeAttentionItem &item) { return item.urgente; });
    return all;
}

// A name without a space comes back whole. An empty name stays empty, and saludo then leaves out
// the comma as well.
QString firstName(const QString &name)
{
    const qsizetype space = name.indexOf(u' ');
    return space < 0 ? name : name.left(space);
}

// Hours 0 to 11 give the morning phrase, 12 to 18 the afternoon one and 19 to 23 the evening one,
// so 00:30 still reads "Buenos días". The hour is taken in whatever time zone the moment itself
// carries.
QString saludo(const QDateTime &moment, const QString &first)
{
    const int hour = moment.time().hour();
    const QString phrase = hour < 12   ? u"Buenos días"_s
                           : hour < 19 ? u"Buenas tardes"_s
                                       : u"Buenas noches"_s;
    return first.isEmpty() ? phrase : phrase + u", "_s + first;
}

// The names are spelled out here, so the line stays in Spanish whatever the system locale is. The
// moment must hold a valid date: Qt counts weekdays from 1 (Monday) and months from 1, hence the -
// 1 on both indexes, but it returns 0 for an invalid date, which would index before the tables.
QString dateLine(const QDateTime &moment)
{
    static const char16_t *const days[] = {u"lunes",   u"martes", u"miércoles", u"jueves",
                                           u"viernes", u"sábado", u"domingo"};
    static const char16_t *const months[] = {u"enero",      u"febrero", u"marzo",     u"abril",
                                             u"mayo",       u"junio",   u"julio",     u"agosto",
                                             u"septiembre", u"octubre", u"noviembre", u"diciembre"};
    const QDate date = moment.date();
    return QString::fromUtf16(days[date.dayOfWeek() - 1]) + u' ' + QString::number(date.day()) +
           u" de "_s + QString::fromUtf16(months[date.month() - 1]);
}

// Amounts of 0 or less are kept out of both the list and the sum, so the shares are parts of the
// positive payments only. Payments of 300 and 200 sum to 500 and read 60% and 40%. Each share is
// rounded by itself, so the line need not add up to 100: three equal payments show 33% each. With
// no positive payment the loop below never divides.
QString paymentMix(const ReportSummary &s)
{
    std::vector<std::pair<QString, double>> pagos;
    FiniteTotal sum;
    for (const Json &item : s.list("pagos")) {
        const double total = rNum(at(item, "total"));
        if (total > 0) {
            pagos.emplace_back(sentText(at(item, "nombre")), total);
            sum.add(total);
        }
    }
    // Shares of a sum that overflowed would all read 0 %.
    if (!sum.ok())
        return {};
    // Largest first; equal amounts keep the order in which the summary lists them.
    std::stable_sort(pagos.begin(), pagos.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (const auto &[name, total] : pagos)
        parts << name + u' ' + QString::number(roundAway(total / sum.value() * 100)) + u'%';
    return parts.join(u" · "_s);
}

// Tells two kinds of "nothing" apart: no previous period gives no line at all, while a previous
// period that yields no usable change gives a sentence saying so. Any period key other than
// "semana" or "mes" is compared with yesterday.
std::optional<QString> corteComparison(const ReportSummary &s, const QString &periodo)
{
    if (!s.anterior)
        return std::nullopt;
    const std::optional<double> change = reportChange(s.actual.ventas, s.anterior->ventas);
    if (!change)
        return u"Aún no hay con qué comparar."_s;
    const QString ref = periodo == u"semana" ? u"la semana anterior"_s
                        : periodo == u"mes"  ? u"el mes anterior"_s
                                             : u"ayer"_s;
    // A change too large to hold as an integer is treated like a missing one instead of being
    // printed as a wrong number.
    const std::optional<qint64> whole = boundedInteger(std::round(*change));
    if (!whole)
        return u"Aún no hay con qué comparar."_s;
    const qint64 rounded = *whole;
    // The sign is told in words, so the number is printed without it: -7.6 rounds to -8 and reads
    // "8% menos que ayer". A change that rounds to 0, such as 0.4 or -0.4, falls through to "Igual
    // que".
    if (rounded != 0)
        return QString::number(std::abs(rounded)) + u"% "_s +
               (*change > 0 ? u"más"_s : u"menos"_s) + u" que "_s + ref;
    return u"Igual que "_s + ref;
}

// The order matters beyond display: primerosPasos highlights the first undone entry. The key is
// what stepDone looks up in the answer and what onStep receives, so renaming one here affects
// both; the label is only shown. The list is built once and the returned reference stays valid.
const std::vector<std::pair<QString, QString>> &firstSteps()
{
    static const std::vector<std::pair<QString, QString>> steps = {
        {u"producto"_s, u"Agrega tu primer producto"_s},
        {u"impresora"_s, u"Configura la impresora de tickets"_s},
        {u"caja"_s, u"Abre la caja"_s},
        {u"venta"_s, u"Haz una venta de prueba"_s},
        {u"cajero"_s, u"Invita a un cajero"_s},
    };
    return steps;
}

// Only a JSON true counts. A missing field, a 1 or the text "true" leaves the step undone, because
// the type is checked before the value is read.
bool stepDone(const Json &answer, const QString &key)
{
    const Json *value = rField(answer, key.toUtf8().constData());
    return value && value->is_boolean() && value->get<bool>();
}

// Walks the known steps rather than the answer's fields, so extra fields can't push the count past
// the total that primerosPasos compares it with.
int stepsDone(const Json &answer)
{
    int n = 0;
    for (const auto &[key, label] : firstSteps())
        n += stepDone(answer, key) ? 1 : 0;
    return n;
}

QWidget *nota(const QString &text)
{
    return reportNote(text);
}

// Builds six figures in either case; the cost permission only decides what the fourth one is. The
// first four carry a change against the previous period, the last two a note.
QWidget *kpis(const ReportSummary &s, const bool canSeeCosts)
{
    const ReportTotals &a = s.actual;
    const std::optional<ReportTotals> &p = s.anterior;
    // The member pointer makes sure the same field is read from the previous totals. Without a
    // previous period an empty optional goes to reportChange, and the figure itself is still
    // shown.
    const auto change = [&p](const double current, double ReportTotals::*field) {
        return new ReportDelta(
            reportChange(current, p ? std::optional<double>((*p).*field) : std::nullopt));
    };
    std::vector<ReportStat> items;
    items.push_back(
        stat(u"Ventas netas"_s, money(a.ventas), false, change(a.ventas, &ReportTotals::ventas)));
    // The ticket count is converted to double by hand here, since the helper above accepts only
    // double fields.
    items.push_back(stat(
        u"Ventas"_s, a.tickets, false,
        new ReportDelta(reportChange(
            double(a.tickets), p ? std::optional<double>(double(p->tickets)) : std::nullopt))));
    items.push_back(stat(u"Ticket promedio"_s, money(a.ticketPromedio), false,
                         change(a.ticketPromedio, &ReportTotals::ticketPromedio)));
    // Without the cost permission, items sold take the place of profit, so profit never reaches
    // the widget.
    if (canSeeCosts)
        items.push_back(stat(u"Utilidad"_s, money(a.utilidad), false,
                             change(a.utilidad, &ReportTotals::utilidad)));
    else
        items.push_back(stat(u"Artículos vendidos"_s, AppFormat::number(a.articulos), false,
                             change(a.articulos, &ReportTotals::articulos)));
    const Json clientes = s.obj("clientes");
    // The share arrives already as a percentage and is only rounded, not multiplied by 100: 42.5
    // reads "43% de ventas con cliente".
    items.push_back(
        stat(u"Clientes nuevos"_s, rInt(at(clientes, "nuevos")), false,
             nota(QString::number(roundAway(rNum(at(clientes, "tickets_con_cliente")))) +
                  u"% de ventas con cliente"_s)));
    const Json cxc = s.obj("cuentas_por_cobrar");
    const double vencido = rNum(at(cxc, "vencido"));
    // One test drives both the figure's flag and the wording of its note, so the two can't
    // disagree.
    items.push_back(stat(u"Por cobrar"_s, money(rNum(at(cxc, "total"))), vencido > 0,
                         nota(vencido > 0 ? money(vencido) + u" vencido"_s : u"Nada vencido"_s)));
    return new ReportCard(u"Indicadores"_s, {}, {new ReportStats(std::move(items))});
}

QWidget *corte(const ReportSummary &s, const QString &periodo, const bool canSeeCosts)
{
    const ReportTotals &a = s.actual;
    const QString title = periodo == u"semana" ? u"Corte de la semana"_s
                          : periodo == u"mes"  ? u"Corte del mes"_s
                                               : u"Corte del día"_s;
    QList<QWidget *> rows;
    rows << new DetailRow(u"Ventas brutas"_s, money(a.ventasBrutas), true);
    // The minus sign is added only to an amount above 0, so a period without returns shows a plain
    // zero.
    rows << new DetailRow(u"Devoluciones"_s,
                          a.devoluciones > 0 ? u"\u2212"_s + money(a.devoluciones) : money(0),
                          true);
    // Cost and profit both stay behind the permission. The margin is added only when there were
    // sales, since a margin on none would say nothing.
    if (canSeeCosts) {
        rows << new DetailRow(u"Costo"_s, money(a.costo), true);
        rows << new DetailRow(u"Utilidad"_s,
                              a.tickets != 0 ? money(a.utilidad) + u" · margen "_s + pct(a.margen)
                                             : money(a.utilidad),
                              true);
    }
    QList<QWidget *> children{new RowGroup(rows)};
    auto *net = new QWidget;
    auto *column = new QVBoxLayout(net);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(
        new KitLabel(u"Ventas netas"_s, &AppTextTheme::bodySmall, &AppColors::mutedForeground));
    auto *amount = new KitLabel(money(a.ventas), &AppTextTheme::headlineMedium);
    amount->setTabular(true);
    amount->setWeight(600);
    amount->setObjectName(u"HomeCorteNetas"_s);
    column->addWidget(amount);
    if (const std::optional<QString> line = corteComparison(s, periodo))
        column->addWidget(nota(*line));
    children << net;
    return new ReportCard(title, {}, children);
}

// The ticket count, not the length of the chart lists, decides between the empty message and a
// chart. Today is drawn by hour; every other period, the month included, is drawn by weekday.
QWidget *grafica(const ReportSummary &s, const QString &periodo)
{
    const bool hoy = periodo == u"hoy";
    const QString title = hoy                    ? u"Cómo va el día"_s
                          : periodo == u"semana" ? u"Cómo va la semana"_s
                                                 : u"Cómo va el mes"_s;
    const QString description = (hoy ? u"Ventas por hora"_s : u"Ventas por día de la semana"_s) +
                                u", antes de devoluciones."_s;
    QList<QWidget *> children;
    if (s.actual.tickets == 0) {
        children << reportEmpty(u"Aún no hay ventas "_s + (hoy ? u"hoy"_s : u"en este periodo"_s) +
                                u". Cuando cobres la primera, aquí verás a qué hora se mueve tu "
                                u"negocio."_s);
    } else if (hoy) {
        std::vector<ChartSalesRow> rows;
        for (const Json &item : s.list("por_hora"))
            rows.push_back({sentText(at(item, "hora")) + u"h"_s, rNum(at(item, "ventas")),
                            rInt(at(item, "tickets"))});
        children << new HourBarsChart(std::move(rows));
    } else {
        static const QStringList days = {u"Lun"_s, u"Mar"_s, u"Mié"_s, u"Jue"_s,
                                         u"Vie"_s, u"Sáb"_s, u"Dom"_s};
        const std::vector<Json> porDia = s.list("por_dia");
        // The weekday list is read by position, with Monday first, and there are always seven
        // bars. If only three entries arrive, Lun, Mar and Mié take them and the other four are 0;
        // entries past the seventh are ignored.
        std::vector<ChartBarRow> rows;
        for (int i = 0; i < 7; ++i)
            rows.push_back({days[i], std::size_t(i) < porDia.size()
                                         ? rNum(at(porDia[std::size_t(i)], "ventas"))
                                         : 0.0});
        children << new HorizontalBarsChart(std::move(rows), u"Ventas"_s);
    }
    // Runs after all the branches, so the payment line can also follow the empty message.
    if (const QString mix = paymentMix(s); !mix.isEmpty())
        children << nota(mix);
    return new ReportCard(title, description, children);
}

// The numbering follows the order received, starting at 1, and nothing is sorted here, so the
// caller must pass the rows already ranked.
QWidget *lista(const QString &title, const std::vector<std::tuple<QString, QString, double>> &rows)
{
    if (rows.empty())
        return new ReportCard(title, {}, {reportEmpty(u"Aún no hay ventas en este periodo."_s)});
    QList<QWidget *> lines;
    int n = 0;
    for (const auto &[name, detail, amount] : rows)
        lines << new DetailRow(QString::number(++n) + u". "_s + name + u" · "_s + detail,
                               money(amount), true);
    return new ReportCard(title, {}, {new RowGroup(lines)});
}

// The result follows from two facts, hidden or not and complete or not: nothing, a folded line, a
// closing message or the full checklist. The caller must handle the null result. The callback gets
// true to fold and false to unfold; it has to store that and build the section again.
QWidget *primerosPasos(const Json &answer, const bool hidden, std::function<void(bool)> onHide,
                       std::function<void(const QString &)> onStep)
{
    const int done = stepsDone(answer);
    const int total = int(firstSteps().size());
    if (hidden && done == total)
        return nullptr;
    if (hidden) {
        auto *line = new QWidget;
        line->setObjectName(u"HomePasosPlegados"_s);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(nota(u"Primeros pasos: "_s + QString::number(done) + u" de "_s +
                            QString::number(total)));
        QPushButton *ver = kitButton(u"Ver"_s, KitButtonVariant::text);
        // The line is the connection's context object, so Qt drops the connection when the line is
        // destroyed. The handler holds its own copy of the callback, which outlives this call.
        QObject::connect(ver, &QPushButton::clicked, line, [onHide] { onHide(false); });
        row->addWidget(ver);
        row->addStretch(1);
        return line;
    }
    if (done == total) {
        QPushButton *ok = kitButton(u"Entendido"_s, KitButtonVariant::text);
        auto *alert = new AppAlert(u"Todo listo"_s, u"Tu negocio ya está en marcha."_s,
                                   AppBadgeVariant::success, ok);
        QObject::connect(ok, &QPushButton::clicked, alert, [onHide] { onHide(true); });
        return alert;
    }
    // Finds the first undone step, which may come before finished ones: with "producto" and "caja"
    // done, it is "impresora". One always exists at this point, because the complete case has
    // already returned and the count uses the same test.
    QString next;
    for (const auto &[key, label] : firstSteps()) {
        if (!stepDone(answer, key)) {
            next = key;
            break;
        }
    }
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const auto &[key, label] : firstSteps()) {
        const bool isDone = stepDone(answer, key);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new QLabel;
        icon->setPixmap(
            MaterialIcons::icon(isDone ? u"check_circle"_s : u"radio_button_unchecked"_s,
                                isDone ? &AppColors::success : &AppColors::mutedForeground)
                .pixmap(18, 18));
        row->addWidget(icon);
        auto *text = new KitLabel(label, &AppTextTheme::bodyMedium,
                                  isDone ? &AppColors::mutedForeground : &AppColors::foreground);
        if (key == next)
            text->setWeight(600);
        // A long step wraps on a phone instead of pushing its button out of the card.
        text->setWordWrap(true);
        row->addWidget(text, 1);
        // Finished steps get no button. Among the others, only the next one gets the default
        // button style and the longer text, so a single action stands out.
        if (!isDone) {
            QPushButton *go = key == next ? kitButton(u"Hacerlo ahora"_s)
                                          : kitButton(u"Ir"_s, KitButtonVariant::text);
            go->setObjectName(u"paso:"_s + key);
            // The handler runs long after the loop, so it takes its own copy of the key. A named
            // copy is used because lambdas can't capture a structured binding before C++20.
            const QString stepKey = key;
            QObject::connect(go, &QPushButton::clicked, box,
                             [onStep, stepKey] { onStep(stepKey); });
            row->addWidget(go);
        }
        // The row was created without a parent; adding it here hands it and its widgets over to
        // the box.
        column->addLayout(row);
    }
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    QPushButton *hide = kitButton(u"Ocultar"_s, KitButtonVariant::text);
    QObject::connect(hide, &QPushButton::clicked, box, [onHide] { onHide(true); });
    footer->addWidget(hide);
    column->addLayout(footer);
    return new ReportCard(u"Primeros pasos · "_s + QString::number(done) + u" de "_s +
                              QString::number(total),
                          {}, {box});
}

} // namespace home

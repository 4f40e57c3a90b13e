/*
 * Pins down the figures, wording and geometry behind the reports screen by calling its helpers
 * directly, with no server and no window shown. The chart tests build a chart from rows, then ask
 * it for its axis maximum, bar rectangles, points and hit tests at a given size, so expected
 * coordinates can be worked out by hand. The later tests feed small JSON summaries through
 * ReportSummary and compare the indicators, tables and tab lists that come out. The animation
 * switch and the currency are shared by the whole process, so the fixture sets or restores them
 * around each test.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/screens/reports/report_business_tab.h"
#include "app/screens/reports/report_charts.h"
#include "app/screens/reports/report_parts.h"
#include "app/screens/reports/report_summary_tabs.h"
#include "app/screens/reports/reports_screen.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"

using namespace Qt::StringLiterals;

namespace {

// U+2212, the typographic minus, which differs from the keyboard hyphen. Changes, returns and
// shortages are written with it, while the axis labels below expect a plain hyphen, so the two
// must not be swapped in expected strings.
const QString kMinus = QString(QChar(0x2212));

// Animations are off so widgets take their final state at once. The destructor turns them on again
// and puts the currency back to MXN, because a test that changes either would otherwise leak into
// whichever test runs next.
class ReportPartsTest : public ::testing::Test
{
protected:
    ReportPartsTest() { AppTransitions::setAnimationsDisabled(true); }
    ~ReportPartsTest() override
    {
        AppTransitions::setAnimationsDisabled(false);
        AppFormat::setCurrency(u"MXN"_s);
    }

    // Paints the chart at its size; the image must come out without NaN geometry faults.
    static void paint(ReportChart &chart, int width = 600)
    {
        // Only the width changes; the height stays the one the chart set for itself. Nothing reads
        // the pixels afterwards, so the check is that painting such data completes.
        chart.resize(width, chart.height());
        QImage image(chart.size(), QImage::Format_ARGB32);
        chart.render(&image);
    }
};

TEST_F(ReportPartsTest, NiceMaxAndAxisLabels)
{
    // The maximum is rounded up to 1, 2, 2.5, 5 or 10 times a power of ten. 1234 is 1.234
    // thousands and goes to 2000, 2100 goes to 2500, 0.3 goes to 0.5. A value already on a step
    // stays there, and zero or less gives 1 so the axis keeps a length to divide by.
    const std::pair<double, double> cases[] = {
        {7, 10}, {1234, 2000}, {2100, 2500}, {4999, 5000}, {0.3, 0.5}, {1000, 1000},
        {0, 1},  {-5, 1},      {100, 100},   {1, 1},       {10, 10},   {0.01, 0.01},
    };
    for (const auto &[x, expected] : cases)
        EXPECT_DOUBLE_EQ(reportchart::niceMax(x), expected) << x;
    // Neither value has a power of ten to scale by, so both fall back to 1 like an empty axis.
    EXPECT_EQ(reportchart::niceMax(std::numeric_limits<double>::quiet_NaN()), 1);
    EXPECT_EQ(reportchart::niceMax(std::numeric_limits<double>::infinity()), 1);

    EXPECT_EQ(reportchart::axisLabel(0), u"$0"_s);
    // Labels carry no decimals: 2191.3575 drops to 2,191 and the half in 1234567.5 goes up to
    // 1,234,568.
    EXPECT_EQ(reportchart::axisLabel(2191.3575), u"$2,191"_s);
    EXPECT_EQ(reportchart::axisLabel(1234567.5), u"$1,234,568"_s);
    EXPECT_EQ(reportchart::axisLabel(std::nan("")), u"$0"_s);

    // The axis writes amounts in the business's currency, as every other amount.
    const struct
    {
        const char *currency;
        double value;
        QString label;
    } currencies[] = {{"EUR", 2191.3575, u"2.191 €"_s},
                      {"EUR", -1500, u"-1.500 €"_s},
                      {"BRL", 1234567.5, u"R$ 1.234.568"_s},
                      {"MXN", 1234567.5, u"$1,234,568"_s}};
    // The currency decides the symbol, its side and the grouping mark, so the same 1234567.5 reads
    // differently in BRL and MXN.
    for (const auto &c : currencies) {
        AppFormat::setCurrency(QString::fromLatin1(c.currency));
        EXPECT_EQ(reportchart::axisLabel(c.value), c.label) << c.currency;
    }
}

TEST_F(ReportPartsTest, AxisMaximaOfTheThreeCharts)
{
    SalesAreaChart zeros({{u"Lun"_s, 0, 0}, {u"Mar"_s, 0, 0}});
    // With no sales the area chart uses a fixed 1000, so its grid still shows amounts.
    EXPECT_EQ(zeros.axisMax(), 1000);
    SalesAreaChart area({{u"Lun"_s, 8765.43, 3}, {u"Mar"_s, 10, 1}});
    // Unlike the hour bars, the area chart ends exactly at its largest amount without rounding up.
    EXPECT_DOUBLE_EQ(area.axisMax(), 8765.43);
    QStringList labels;
    // The five grid labels are quarters of the maximum, each rounded on its own: 8765.43 / 4 is
    // 2191.3575, twice that is 4382.715 and reads $4,383.
    for (int i = 0; i <= 4; ++i)
        labels << reportchart::axisLabel(i * area.axisMax() / 4);
    EXPECT_EQ(labels, (QStringList{"$0", "$2,191", "$4,383", "$6,574", "$8,765"}));
    HourBarsChart hours({{u"9h"_s, 1234, 2}, {u"10h"_s, -40, 1}});
    // The hour bars do round up: 1234 becomes 2000, and the -40 does not pull the axis below zero.
    EXPECT_EQ(hours.axisMax(), 2000);
    // A negative amount has no length; no bar passes the axis.
    EXPECT_EQ(hours.bar(1, QSizeF(600, 224), 1).height(), 0);
    EXPECT_EQ(HorizontalBarsChart({}).axisMax(), 1);
}

TEST_F(ReportPartsTest, NonFiniteAmountsDrawAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    HourBarsChart hours({{u"9h"_s, nan, 1}, {u"10h"_s, inf, 1}, {u"11h"_s, 50, 1}});
    // NaN and infinity count as zero here, which leaves 50 as the largest amount; letting infinity
    // through would flatten the finite bar or spoil its geometry.
    EXPECT_EQ(hours.axisMax(), 50);
    for (int i = 0; i < 3; ++i) {
        const QRectF bar = hours.bar(i, QSizeF(600, 224), 1);
        EXPECT_TRUE(std::isfinite(bar.top()) && std::isfinite(bar.height())) << i;
    }
    EXPECT_EQ(hours.bar(0, QSizeF(600, 224), 1).height(), 0);
    paint(hours);
    HorizontalBarsChart bars({{u"A"_s, nan}, {u"B"_s, -inf}});
    EXPECT_EQ(bars.axisMax(), 1);
    EXPECT_EQ(bars.bar(0, QSizeF(600, 192), 1).width(), 0);
    paint(bars);
    SalesAreaChart area({{u"Lun"_s, nan, 0}, {u"Mar"_s, inf, 0}});
    // Both amounts count as zero, so this is the same 1000 fallback as a week without sales.
    EXPECT_EQ(area.axisMax(), 1000);
    EXPECT_TRUE(std::isfinite(area.at(1, QSizeF(600, 260), 1).y()));
    paint(area);
}

TEST_F(ReportPartsTest, AreaChartWithFewerThanTwoRows)
{
    SalesAreaChart one({{u"Lun"_s, 500, 2}});
    // Points are spread over the gaps between rows, and one row has no gap. A plain division by
    // rows minus one would give a non-finite x here.
    const QPointF point = one.at(0, QSizeF(600, 260), 1);
    EXPECT_TRUE(std::isfinite(point.x()));
    EXPECT_EQ(one.hitTest(QPointF(10, 10), QSizeF(600, 260)), 0);
    paint(one);
    SalesAreaChart none({});
    // The result is optional: index 0 above is a real hit, while a chart without rows has nothing
    // to point at and returns no value.
    EXPECT_FALSE(none.hitTest(QPointF(10, 10), QSizeF(600, 260)));
    paint(none);
}

TEST_F(ReportPartsTest, HitTests)
{
    const QSizeF size(664, 260); // plot from 64 to 660: 99.33 between points
    std::vector<ChartSalesRow> week;
    for (const char *day : {"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"})
        week.push_back({QString::fromUtf8(day), 100, 1});
    SalesAreaChart area(week);
    const double step = (660.0 - 64.0) / 6;
    // Positions left or right of the plot are held to the first or last point instead of missing.
    EXPECT_EQ(area.hitTest(QPointF(0, 50), size), 0);
    EXPECT_EQ(area.hitTest(QPointF(700, 50), size), 6);
    EXPECT_EQ(area.hitTest(QPointF(64 + step * 1.5, 50), size), 2); // halfway: the later one
    EXPECT_EQ(area.hitTest(QPointF(64 + step * 1.49, 50), size), 1);

    std::vector<ChartSalesRow> hoursRows;
    for (int h = 0; h < 4; ++h)
        hoursRows.push_back({QString::number(h) + u"h"_s, 10.0 * h, h});
    HourBarsChart hours(hoursRows);
    // Plot 64..460: slots of a day's hour (16.5), the four centred from 229.
    const QSizeF hourSize(464, 224);
    // The plot is 396 wide, so an hour takes 396 / 24 = 16.5. Four slots take 66 and start at 262
    // - 33 = 229. Positions outside the group stick to its nearest end.
    EXPECT_EQ(hours.hitTest(QPointF(10, 5), hourSize), 0);
    // This is x = 263, one unit past the start of the third slot, so the index is 2.
    EXPECT_EQ(hours.hitTest(QPointF(229 + 16.5 * 2 + 1, 5), hourSize), 2);
    EXPECT_EQ(hours.hitTest(QPointF(1000, 5), hourSize), 3);
    EXPECT_FALSE(HourBarsChart({}).hitTest(QPointF(100, 5), hourSize));

    HorizontalBarsChart bars({{u"A"_s, 1}, {u"B"_s, 2}, {u"C"_s, 3}, {u"D"_s, 4}});
    const QSizeF barSize(600, 192); // (192 - 24) / 4 = 42 per slot
    EXPECT_EQ(bars.hitTest(QPointF(300, 0), barSize), 0);
    // 85 / 42 is just over 2, one unit into the third slot; 500 would be slot 11 and is held to
    // the last one, 3.
    EXPECT_EQ(bars.hitTest(QPointF(300, 85), barSize), 2);
    EXPECT_EQ(bars.hitTest(QPointF(300, 500), barSize), 3);
    EXPECT_FALSE(HorizontalBarsChart({}).hitTest(QPointF(1, 1), barSize));
}

// One hour of sales is one hour's bar, not the whole width; a whole day fills the plot.
TEST_F(ReportPartsTest, HourBarsAreAsWideAsAnHourOfTheDay)
{
    const QSizeF size(664, 224); // plot 64..660: an hour is 24.83 wide
    const double hour = (660.0 - 64.0) / 24;
    // A bar fills 0.7 of its hour, about 17.4 here, and a single hour sits in the middle of the
    // plot.
    const QRectF one = HourBarsChart({{u"18h"_s, 250, 3}}).bar(0, size, 1);
    EXPECT_NEAR(one.width(), 0.7 * hour, 1e-9);
    EXPECT_NEAR(one.center().x(), (64.0 + 660.0) / 2, 1e-9);
    std::vector<ChartSalesRow> day;
    for (int h = 0; h < 24; ++h)
        day.push_back({QString::number(h) + u"h"_s, 10, 1});
    const HourBarsChart whole(day);
    // The remaining 0.3 is split evenly, 0.15 on each side, so a full day starts and ends that far
    // inside the plot.
    EXPECT_NEAR(whole.bar(0, size, 1).left(), 64 + 0.15 * hour, 1e-9);
    EXPECT_NEAR(whole.bar(23, size, 1).right(), 660 - 0.15 * hour, 1e-9);
}

TEST_F(ReportPartsTest, TooltipOpensAwayFromTheEdges)
{
    const QSizeF tip(150, 60);
    // Near the left edge the tip starts at the pointer, near the right edge it ends there (800 -
    // 150 = 650), and between them it is centred (500 - 75 = 425). It sits 64.8 above the pointer,
    // 1.08 times its height of 60.
    EXPECT_EQ(reportchart::tooltipTopLeft(QPointF(100, 200), tip, 1000), QPointF(100, 200 - 64.8));
    EXPECT_EQ(reportchart::tooltipTopLeft(QPointF(800, 200), tip, 1000).x(), 650);
    EXPECT_EQ(reportchart::tooltipTopLeft(QPointF(500, 200), tip, 1000).x(), 425);
    EXPECT_EQ(reportchart::tooltipTopLeft(QPointF(300, 200), tip, 1000).x(), 225);
}

TEST_F(ReportPartsTest, TooltipContentAndNames)
{
    HourBarsChart hours({{u"13h"_s, 1520.5, 7}});
    const ChartTooltip tip = hours.tooltip(0);
    EXPECT_EQ(tip.title, u"13h"_s);
    // Asserted rather than expected, because the next lines index into the vector.
    ASSERT_EQ(tip.lines.size(), 2u);
    EXPECT_EQ(tip.lines[0].first, u"Ventas"_s);
    EXPECT_EQ(tip.lines[1], std::make_pair(u"Tickets"_s, u"7"_s));
    EXPECT_EQ(HorizontalBarsChart({{u"x"_s, 1}}).tooltip(0).lines[0].first, u"Devuelto"_s);
    // Seventeen characters are cut to fifteen plus the ellipsis; sixteen still fit and stay whole.
    EXPECT_EQ(reportchart::shortName(u"Abcdefghijklmnopq"_s), u"Abcdefghijklmno…"_s);
    EXPECT_EQ(reportchart::shortName(u"Abcdefghijklmnop"_s), u"Abcdefghijklmnop"_s);
}

TEST_F(ReportPartsTest, DeltaTexts)
{
    EXPECT_EQ(ReportDelta::textOf(12.34), u"+12.3% vs anterior"_s);
    EXPECT_EQ(ReportDelta::textOf(-5), kMinus + u"5.0% vs anterior"_s);
    EXPECT_EQ(ReportDelta::textOf(0), u"+0.0% vs anterior"_s);
    // The sign comes from the unrounded value, so -0.04 shows 0.0 but keeps its minus. A plain
    // zero takes the plus.
    EXPECT_EQ(ReportDelta::textOf(-0.04), kMinus + u"0.0% vs anterior"_s);
    EXPECT_EQ(ReportDelta::textOf(std::nullopt), u"Sin periodo anterior"_s);
    // Zero counts as a rise: harmless when the flag is false, a danger when it is true. NaN is
    // treated as a danger too.
    EXPECT_FALSE(ReportDelta::dangerOf(0, false));
    EXPECT_TRUE(ReportDelta::dangerOf(0, true));
    EXPECT_TRUE(ReportDelta::dangerOf(-0.04, false));
    EXPECT_TRUE(ReportDelta::dangerOf(std::nan(""), false));
    ReportDelta falling(-3, false);
    EXPECT_FALSE(falling.rising());
    EXPECT_TRUE(falling.danger());
}

TEST_F(ReportPartsTest, SmallFormats)
{
    EXPECT_EQ(pct(7), u"7.0%"_s);
    EXPECT_EQ(pct(45.678), u"45.7%"_s);
    // Fractions are held between 0 and 1, and NaN becomes 0, so a bar cannot overrun its track.
    EXPECT_EQ(ReportProgress::fraction(1.7), 1);
    EXPECT_EQ(ReportProgress::fraction(-0.2), 0);
    EXPECT_EQ(ReportProgress::fraction(std::nan("")), 0);
    // A total of zero gives a share of 0 instead of a division by zero.
    EXPECT_EQ(shareOf(50, 0), 0);
    EXPECT_EQ(shareOf(25, 100), 25);
    EXPECT_EQ(sentCount(nullptr), u"0"_s);
    const Json decimal = 2.5;
    EXPECT_EQ(sentCount(&decimal), u"2.5"_s);
    const Json row = {{"tickets", "12"}, {"ticket_promedio", 10}, {"devoluciones", 0}};
    // Returns are mentioned only when there are some; a zero leaves that part out of the text.
    EXPECT_FALSE(rankingDetail(row).contains(u"devuelto"_s));
}

TEST_F(ReportPartsTest, TableRules)
{
    ReportTableView one({u"A"_s, u"B"_s}, {{u"x"_s, u"1"_s}}, std::nullopt);
    // A rule separates a row from what follows it, so the last row gets one only when a footer
    // comes after.
    EXPECT_FALSE(one.ruleUnder(0));
    ReportTableView footed({u"A"_s, u"B"_s}, {{u"x"_s, u"1"_s}}, QStringList{u"T"_s, u"1"_s});
    EXPECT_TRUE(footed.ruleUnder(0));
    // With no rows the empty notice replaces the table, even though a footer is given. The widget
    // has no parent here, so the test deletes it.
    QWidget *empty = reportTable({u"A"_s}, {}, u"Nada"_s, QStringList{u"Total"_s});
    EXPECT_EQ(empty->objectName(), u"ReportEmpty"_s);
    delete empty;
}

TEST_F(ReportPartsTest, IndicatorFigures)
{
    const ReportSummary s = ReportSummary::fromJson(Json::parse(
        R"({"actual":{"ventas":1200,"tickets":45,"margen":30,"utilidad":100,"articulos":90,
                      "devoluciones":10,"ventas_brutas":1210},
            "anterior":{"ventas":1000,"tickets":50,"margen":25,"utilidad":0},
            "productos_activos":"12.5"})"));
    // The indicators are read by position, here and in the summary tab, so changing their order
    // changes what these indexes mean.
    const std::vector<ReportKpi> kpis = reportKpis(s);
    ASSERT_EQ(kpis.size(), 10u);
    EXPECT_DOUBLE_EQ(*kpis[0].delta, 20);
    EXPECT_EQ(kpis[1].format(kpis[1].value).left(1), kMinus);
    EXPECT_FALSE(kpis[2].delta); // previous profit of 0
    // Margin 30 against 25 is 20 percent: the change is relative, not the 5 points between them.
    EXPECT_DOUBLE_EQ(*kpis[3].delta, 20);
    EXPECT_DOUBLE_EQ(*kpis[5].delta, -10);
    EXPECT_EQ(kpis[5].format(kpis[5].value), u"45 tickets"_s);
    // 90 articles over 45 tickets. The idle summary below has no tickets and must give 0.0 instead
    // of dividing by zero.
    EXPECT_EQ(kpis[8].format(kpis[8].value), u"2.0 uds"_s);
    EXPECT_EQ(kpis[9].format(kpis[9].value), u"13"_s);

    const ReportSummary idle = ReportSummary::fromJson(Json::parse(R"({"actual":{}})"));
    EXPECT_EQ(reportKpis(idle)[8].format(reportKpis(idle)[8].value), u"0.0 uds"_s);
    ReportResumenTab tab(idle, u"mes"_s);
    QStringList under;
    for (ReportKpiRow *row : tab.kpiRows())
        under << row->underText();
    // Without a previous period the five comparing rows say so, while row 1 shows gross sales as
    // its under text.
    EXPECT_EQ(under.count(u"Sin periodo anterior"_s), 5);
    EXPECT_EQ(under[1], u"Ventas brutas: "_s + AppFormat::money(0));
}

TEST_F(ReportPartsTest, WeekdaysAndPeakHours)
{
    const ReportSummary s = ReportSummary::fromJson(
        Json::parse(R"({"por_dia":[{"ventas":"10","tickets":1},{"ventas":20},{"ventas":30}]})"));
    const std::vector<ChartSalesRow> days = weekdayRows(s);
    // The week is filled up to seven days by position, Monday first, so missing days and missing
    // fields read as zero.
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0].amount, 10);
    EXPECT_EQ(days[6].amount, 0);
    EXPECT_EQ(days[2].label, u"Mié"_s);

    const std::vector<Json> tie = rList(Json::parse(
        R"([{"hora":9,"ventas":100},{"hora":13,"ventas":300},{"hora":18,"ventas":300}])"));
    // 13h and 18h tie at 300 and the earlier hour is named. If the best hour sold nothing, a
    // neutral sentence is used, as with no hours.
    EXPECT_EQ(peakHoursDescription(tie), u"La hora más fuerte es 13h ("_s + AppFormat::money(300) +
                                             u"). Úsalo para planear turnos."_s);
    const std::vector<Json> zero = rList(Json::parse(R"([{"hora":9,"ventas":0}])"));
    EXPECT_EQ(peakHoursDescription(zero), u"Ventas por hora del día."_s);
    EXPECT_EQ(peakHoursDescription({}), u"Ventas por hora del día."_s);

    const Json rows = Json::parse(R"([{"motivo":"Error","cantidad":2,"monto":"5"},{}])");
    const std::vector<QStringList> table = countAmount(&rows);
    EXPECT_EQ(table[0][0], u"Error"_s);
    // A row without fields is kept, with an empty reason and zero figures.
    EXPECT_EQ(table[1], (QStringList{u""_s, u"0"_s, AppFormat::money(0)}));
}

TEST_F(ReportPartsTest, BusinessFigures)
{
    const Json tenTurns = {{"turnos", 10}, {"con_diferencia", 2}};
    EXPECT_EQ(reportbusiness::turnosNoCuadraron(tenTurns), u"2 de 10"_s);
    // Ten shifts with two differences leave 8 / 10, or 80.0%. Without shifts there is no ratio, so
    // a dash is shown instead of a percentage.
    EXPECT_EQ(reportbusiness::exactitud(tenTurns), u"80.0%"_s);
    EXPECT_EQ(reportbusiness::exactitud(Json::object()), u"—"_s);
    EXPECT_EQ(reportbusiness::turnosNoCuadraron(Json::object()), u"0 de 0"_s);
    const Json shortage = 12.5, none = -3;
    // The shortage arrives as a positive amount and is written with a minus; zero stands in for a
    // negative one.
    EXPECT_EQ(reportbusiness::faltante(&shortage), kMinus + AppFormat::money(12.5));
    EXPECT_EQ(reportbusiness::faltante(&none), AppFormat::money(0));
    EXPECT_EQ(reportbusiness::compraPromedio({{"cantidad", 0}, {"total", 500}}),
              AppFormat::money(0));
    EXPECT_EQ(reportbusiness::compraPromedio({{"cantidad", 4}, {"total", "1000"}}),
              AppFormat::money(250));
    const Json bad = "mañana";
    EXPECT_EQ(reportbusiness::dateCell(&bad), u"—"_s);

    Json inventario = {{"sobre_stock", Json::array()}, {"sin_movimiento", Json::array()}};
    for (int i = 0; i < 8; ++i)
        inventario["sobre_stock"].push_back({{"nombre", "s" + std::to_string(i)}, {"valor", i}});
    for (int i = 0; i < 7; ++i)
        inventario["sin_movimiento"].push_back(
            {{"nombre", "m" + std::to_string(i)}, {"valor", std::to_string(i * 2 + 1)}});
    // Both lists are merged, sorted by value from high to low and cut from fifteen to ten. The
    // values compare as numbers even when they are strings, since as text "9" would beat "13". The
    // tenth place is a tie at 3 between s3 and m1.
    const std::vector<Json> idle = reportbusiness::idleStock(inventario);
    ASSERT_EQ(idle.size(), 10u);
    EXPECT_EQ(idle.front()["nombre"], "m6"); // 13
    EXPECT_EQ(idle.back()["nombre"], "s3");  // ties keep the over-stock list first
}

TEST_F(ReportPartsTest, TabsPerSummary)
{
    EXPECT_EQ(ReportsScreen::tabsFor(nullptr).size(), 7);
    // An empty object counts as a section and adds its tab; null does not. That is why rentas
    // appears and produccion stays out.
    const ReportSummary rentas =
        ReportSummary::fromJson(Json::parse(R"({"rentas":{},"produccion":null})"));
    EXPECT_EQ(ReportsScreen::tabsFor(&rentas),
              (QStringList{"resumen", "ventas", "cajas", "clientes", "productos", "inventario",
                           "compras", "rentas"}));
    const ReportSummary both =
        ReportSummary::fromJson(Json::parse(R"({"rentas":{},"produccion":{}})"));
    EXPECT_EQ(ReportsScreen::tabsFor(&both).size(), 9);
}

} // namespace

/*
 * Draws three money charts with QPainter: an area under a line, vertical bars and horizontal bars.
 * A shared base widget runs the entry animation, whose progress from 0 to 1 is passed to each
 * subclass's draw as a factor on the amounts. A press or drag goes through the subclass's hitTest
 * to an index, and the next paint puts that item's tooltip at its anchor. Hit testing, anchors and
 * drawing work from the same geometry helpers and margins, so these have to change together.
 * Anchors use the full-grown size, which keeps a tooltip still while the shapes grow.
 */
#include "app/screens/reports/report_charts.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"

using namespace Qt::StringLiterals;

namespace reportchart {

double niceMax(const double x)
{
    if (!std::isfinite(x) || !(x > 0))
        return 1;
    // The divisor is ln 10, so e is the floor of the base-10 logarithm. For 2191, e is 3 and p is
    // 1000; 1000 and 2000 are too small, so the result is 2500.
    const int e = int(std::floor(std::log(x) / 2.302585092994046));
    const double p = std::pow(10.0, e);
    // The factor 10 matters when the division rounds to just under a whole number: 1000 may give e
    // = 2, and 10 * 100 still returns 1000.
    for (const double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (f * p >= x)
            return f * p;
    }
    return 10 * p;
}

QString axisLabel(const double value)
{
    // Whole amounts written as every other amount is, in the business's currency.
    AppCurrency whole = AppFormat::currency();
    // Changes a local copy, so amounts written elsewhere keep their decimals.
    whole.decimals = 0;
    return whole.format(std::round(finite(value)));
}

double finite(const double value)
{
    return std::isfinite(value) ? value : 0.0;
}

QPointF tooltipTopLeft(const QPointF anchor, const QSizeF tip, const double width)
{
    // dx is the share of the tooltip's width that lies left of the anchor, as a negative number.
    // With a width of 400, an anchor at x = 200 and a tip of 150 by 60, the left edge is 200 - 75
    // = 125 and the top is 64.8 above the anchor, which leaves a gap of 8 % of the tip's height.
    double dx = -0.5;
    if (anchor.x() < 0.3 * width)
        dx = 0;
    else if (anchor.x() > 0.7 * width)
        dx = -1;
    return {anchor.x() + dx * tip.width(), anchor.y() - 1.08 * tip.height()};
}

QString shortName(const QString &name)
{
    // A name of exactly 16 stays whole, and a cut one is 16 long with its "…".
    return name.size() > 16 ? name.left(15) + u"…"_s : name;
}

std::vector<std::pair<QString, QString>> salesLines(const ChartSalesRow &row)
{
    return {{u"Ventas"_s, AppFormat::money(finite(row.amount))},
            {u"Tickets"_s, QString::number(row.tickets)}};
}

} // namespace reportchart

namespace {

// Starts at 0, so no rows or just negative amounts give 0. The axisMax methods turn that into a
// positive maximum, which share needs for its division.
double largest(const auto &rows)
{
    double max = 0;
    for (const auto &row : rows)
        max = std::max(max, reportchart::finite(row.amount));
    return max;
}

double share(const double amount, const double t, const double max)
{
    return std::clamp(reportchart::finite(amount) * t / max, 0.0, 1.0);
}

QFont fontOf(const AppTextStyle &style)
{
    return style.font();
}

} // namespace

// --- frame -------------------------------------------------------------------------------------

ReportChart::ReportChart(const int height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events arrive just while a button is held, so hovering selects
    // nothing.
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(700);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the progress and asks for a repaint; paintEvent then hands m_t to
    // draw.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toDouble();
        update();
    });
    // Marking the animation as started makes showEvent return early, so the chart stays at full
    // size from its first paint.
    if (AppTransitions::animationsDisabled()) {
        m_t = 1;
        m_started = true;
    }
}

QSize ReportChart::sizeHint() const
{
    return {320, m_height};
}

QSize ReportChart::minimumSizeHint() const
{
    return {160, m_height};
}

// The entry animation runs on the first show; m_started keeps it from replaying when the widget is
// hidden and shown again.
void ReportChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Asked again because the setting may have changed between construction and the first show.
    if (AppTransitions::animationsDisabled()) {
        m_t = 1;
        update();
        return;
    }
    m_animation->start();
}

void ReportChart::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours and fonts are looked up while painting, so a repaint is enough to take on a new
    // look.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

// Leaves 64 on the left for the money labels and 24 below for the item labels, which are centred
// 12 above the bottom edge. A chart of 320 by 260 gets a plot 252 wide, from y = 8 to y = 236.
QRectF ReportChart::plotRect(const QSizeF size)
{
    return QRectF(QPointF(64, 8), QPointF(size.width() - 4, size.height() - 24));
}

// The anchor is the vertical middle of the text and either its horizontal centre or, with `right`,
// its right edge. A negative maxWidth turns shortening off. Measures with the painter's current
// font, so the font has to be set before the call.
void ReportChart::text(QPainter &p, const QString &value, const QPointF anchor,
                       const double maxWidth, const bool right) const
{
    const QFontMetricsF metrics(p.font());
    QString shown = value;
    if (maxWidth >= 0)
        shown = metrics.elidedText(value, Qt::ElideRight, maxWidth);
    const double w = metrics.horizontalAdvance(shown);
    const double h = metrics.height();
    // Kept inside the chart: the last weekday's label would otherwise be cut at the edge.
    const double left =
        std::clamp(right ? anchor.x() - w : anchor.x() - w / 2, 0.0, std::max(0.0, width() - w));
    p.drawText(QRectF(left, anchor.y() - h / 2, w + 1, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void ReportChart::yAxis(QPainter &p, const QRectF &plot, const double max) const
{
    const AppColors &c = AppThemeContext::colors(this);
    // Five lines from the baseline up, a quarter of the maximum apart: an axis of 2000 is labelled
    // 0, 500, 1000, 1500 and 2000.
    for (int i = 0; i <= 4; ++i) {
        const double y = plot.bottom() - plot.height() * i / 4;
        p.setPen(QPen(c.border, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(c.mutedForeground);
        text(p, reportchart::axisLabel(i * max / 4), QPointF(plot.left() - 8, y), -1, true);
    }
}

// Measures with the fonts paintEvent draws with. The additions are its spacing: 12 at each side, 8
// above and below, 4 before each line, and at least 16 between a caption and its value. Change
// both methods together.
QSizeF ReportChart::tooltipSize(const ChartTooltip &tip) const
{
    const AppTextTheme &t = AppThemeContext::text(this);
    const QFontMetricsF title(fontOf(t.labelMedium));
    const QFontMetricsF caption(fontOf(t.bodySmall));
    const QFontMetricsF value(fontOf(t.labelMedium.tabular()));
    double width = title.horizontalAdvance(tip.title);
    double height = title.height();
    for (const auto &[cap, val] : tip.lines) {
        width = std::max(width, caption.horizontalAdvance(cap) + 16 + value.horizontalAdvance(val));
        height += 4 + std::max(caption.height(), value.height());
    }
    return {std::max(150.0, width + 24), height + 16};
}

QRectF ReportChart::tooltipRect() const
{
    // An index past the last item counts as no selection, because tooltip and anchor read their
    // rows without a bounds check.
    if (!m_selected || *m_selected >= count())
        return {};
    const QSizeF size = this->size();
    const QSizeF tip = tooltipSize(tooltip(*m_selected));
    QPointF topLeft = reportchart::tooltipTopLeft(anchor(*m_selected, size), tip, size.width());
    // Kept inside the chart so it is never cut off at the edges.
    topLeft.setX(std::clamp(topLeft.x(), 0.0, std::max(0.0, size.width() - tip.width())));
    // An item near the top has no room above it, so its tooltip moves down and may cover the
    // anchor.
    topLeft.setY(std::clamp(topLeft.y(), 0.0, std::max(0.0, size.height() - tip.height())));
    return {topLeft, tip};
}

void ReportChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppTextTheme &t = AppThemeContext::text(this);
    const AppColors &c = AppThemeContext::colors(this);
    // Sets the font for the axis and item labels; the draw methods rely on it and set none
    // themselves.
    p.setFont(fontOf(t.bodySmall));
    const std::optional<int> selected =
        m_selected && *m_selected < count() ? m_selected : std::nullopt;
    draw(p, size(), m_t, selected);
    if (!selected)
        return;

    const ChartTooltip tip = tooltip(*selected);
    const QRectF box = tooltipRect();
    p.setPen(Qt::NoPen);
    // Four stacked rectangles of alpha 7 make a soft shadow: the largest reaches 2 past each side
    // and 4 below, and the overlaps darken towards the card, which is painted on top.
    for (int i = 4; i >= 1; --i) {
        QColor shadow(0, 0, 0, int(255 * 0.12 / 4));
        p.setBrush(shadow);
        p.drawRoundedRect(box.adjusted(-i / 2.0, 0, i / 2.0, i), 8 + i / 2.0, 8 + i / 2.0);
    }
    p.setBrush(c.card);
    p.setPen(QPen(c.border, 1));
    // The half-pixel inset centres the 1-wide border on the pixels and keeps it inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    double y = box.top() + 8;
    const QFontMetricsF titleMetrics(fontOf(t.labelMedium));
    p.setFont(fontOf(t.labelMedium));
    p.setPen(c.foreground);
    p.drawText(QRectF(box.left() + 12, y, box.width() - 24, titleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, tip.title);
    y += titleMetrics.height();
    const QFontMetricsF valueMetrics(fontOf(t.labelMedium.tabular()));
    for (const auto &[caption, value] : tip.lines) {
        y += 4;
        const double h = valueMetrics.height();
        p.setFont(fontOf(t.bodySmall));
        p.setPen(c.mutedForeground);
        p.drawText(QRectF(box.left() + 12, y, box.width() - 24, h),
                   Qt::AlignLeft | Qt::AlignVCenter, caption);
        p.setFont(fontOf(t.labelMedium.tabular()));
        p.setPen(c.foreground);
        p.drawText(QRectF(box.left() + 12, y, box.width() - 24, h),
                   Qt::AlignRight | Qt::AlignVCenter, value);
        y += h;
    }
}

// hitTest gives no index just for a chart without items, so once something is selected, later
// presses move the selection but don't clear it. Staying on the same item costs no repaint.
void ReportChart::select(const QPointF pos)
{
    const std::optional<int> index = hitTest(pos, size());
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

void ReportChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        select(event->position());
    QWidget::mousePressEvent(event);
}

void ReportChart::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no button of its own, so the held buttons are checked instead.
    if (event->buttons() & Qt::LeftButton)
        select(event->position());
    QWidget::mouseMoveEvent(event);
}

// --- area chart --------------------------------------------------------------------------------

SalesAreaChart::SalesAreaChart(std::vector<ChartSalesRow> rows, QWidget *parent)
    : ReportChart(260, parent), m_rows(std::move(rows))
{
    setObjectName(u"SalesAreaChart"_s);
}

double SalesAreaChart::axisMax() const
{
    // The floor of 1000 keeps small sales looking small: a best day of 300 reaches 30 % of the
    // height. Above it the axis ends at the largest amount itself, so that point touches the top.
    return std::max(largest(m_rows), 1000.0);
}

// Points spread from edge to edge of the plot. With 7 rows in a chart 320 wide the step is 252 / 6
// = 42, so index 2 stands at 64 + 84 = 148. Progress t scales the height and leaves x alone.
QPointF SalesAreaChart::at(const int index, const QSizeF size, const double t) const
{
    const QRectF plot = plotRect(size);
    const int n = count();
    // One point has no spacing to divide by: it stands in the middle.
    const double x = n < 2 ? plot.center().x() : plot.left() + plot.width() * index / (n - 1);
    const double y =
        plot.bottom() - plot.height() * share(m_rows[std::size_t(index)].amount, t, axisMax());
    return {x, y};
}

std::optional<int> SalesAreaChart::hitTest(const QPointF pos, const QSizeF size) const
{
    const int n = count();
    if (n == 0)
        return std::nullopt;
    if (n == 1)
        return 0;
    const QRectF plot = plotRect(size);
    const double step = plot.width() / (n - 1);
    // A chart no wider than its margins has no positive step; dividing by it would give a
    // meaningless index.
    if (!(step > 0))
        return 0;
    // Picks the point nearest in x, whatever the height of the press: with a step of 42, x = 170
    // gives 2.52 and so index 3. Presses beyond the ends take the first or last point.
    const double index = std::round((pos.x() - plot.left()) / step);
    return int(std::clamp(index, 0.0, double(n - 1)));
}

QPointF SalesAreaChart::anchor(const int index, const QSizeF size) const
{
    return at(index, size, 1);
}

ChartTooltip SalesAreaChart::tooltip(const int index) const
{
    const ChartSalesRow &row = m_rows[std::size_t(index)];
    return {row.label, reportchart::salesLines(row)};
}

void SalesAreaChart::draw(QPainter &p, const QSizeF size, const double t,
                          const std::optional<int> selected) const
{
    const AppColors &c = AppThemeContext::colors(this);
    const QRectF plot = plotRect(size);
    // Drawn before the check for rows, so an empty chart still shows its grid and labels.
    yAxis(p, plot, axisMax());
    const int n = count();
    if (n == 0)
        return;
    const QColor line = c.chart[0];
    QPainterPath path;
    for (int i = 0; i < n; ++i) {
        const QPointF point = at(i, size, t);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // The line is copied and closed along the baseline, leaving the original path open for the
    // stroke. A single point gives an area without width, so its dot stands alone.
    QPainterPath area = path;
    area.lineTo(QPointF(n < 2 ? plot.center().x() : plot.right(), plot.bottom()));
    area.lineTo(QPointF(n < 2 ? plot.center().x() : plot.left(), plot.bottom()));
    area.closeSubpath();
    // The gradient spans the plot and not the line's own height, so lower points get a fainter
    // fill.
    QLinearGradient gradient(plot.topLeft(), plot.bottomLeft());
    gradient.setColorAt(0, AppColors::withOpacity(line, 0.28));
    gradient.setColorAt(1, AppColors::withOpacity(line, 0));
    p.setPen(Qt::NoPen);
    p.fillPath(area, gradient);
    QPen stroke(line, 2);
    stroke.setJoinStyle(Qt::RoundJoin);
    stroke.setCapStyle(Qt::RoundCap);
    p.strokePath(path, stroke);
    // Dots come after the line to lie on top of it, and the guide of the selected point comes
    // before its own dot for the same reason.
    for (int i = 0; i < n; ++i) {
        const QPointF point = at(i, size, t);
        const bool isSelected = selected && *selected == i;
        if (isSelected) {
            p.setPen(QPen(c.border, 1));
            p.drawLine(QPointF(point.x(), plot.top()), QPointF(point.x(), plot.bottom()));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        const double r = isSelected ? 5 : 3;
        p.drawEllipse(point, r, r);
        p.setPen(c.mutedForeground);
        text(p, m_rows[std::size_t(i)].label, QPointF(point.x(), size.height() - 12));
    }
}

// --- hour bars ---------------------------------------------------------------------------------

HourBarsChart::HourBarsChart(std::vector<ChartSalesRow> rows, QWidget *parent)
    : ReportChart(224, parent), m_rows(std::move(rows))
{
    setObjectName(u"HourBarsChart"_s);
}

double HourBarsChart::axisMax() const
{
    return reportchart::niceMax(largest(m_rows));
}

std::pair<double, double> HourBarsChart::barSlots(const QSizeF size) const
{
    const QRectF plot = plotRect(size);
    const int n = std::max(1, count());
    // With 6 rows in a plot 252 wide, a slot is 252 / 24 = 10.5 and the first starts at 64 + (252
    // - 63) / 2 = 158.5. More than 24 rows narrow the slots until they fit.
    const double slot = plot.width() / std::max(n, kDaySlots);
    return {slot, plot.left() + (plot.width() - n * slot) / 2};
}

QRectF HourBarsChart::bar(const int index, const QSizeF size, const double t) const
{
    const QRectF plot = plotRect(size);
    const auto [slot, left] = barSlots(size);
    const double h = plot.height() * share(m_rows[std::size_t(index)].amount, t, axisMax());
    // The bar takes the middle 70 % of its slot, leaving 15 % free on each side.
    return {left + index * slot + 0.15 * slot, plot.bottom() - h, 0.7 * slot, h};
}

std::optional<int> HourBarsChart::hitTest(const QPointF pos, const QSizeF size) const
{
    const int n = count();
    if (n == 0)
        return std::nullopt;
    const auto [slot, left] = barSlots(size);
    if (!(slot > 0))
        return 0;
    // The whole slot counts, gaps and empty height included, so an hour with no sales can be
    // selected too.
    const double index = std::floor((pos.x() - left) / slot);
    return int(std::clamp(index, 0.0, double(n - 1)));
}

QPointF HourBarsChart::anchor(const int index, const QSizeF size) const
{
    const QRectF r = bar(index, size, 1);
    return {r.center().x(), r.top()};
}

ChartTooltip HourBarsChart::tooltip(const int index) const
{
    const ChartSalesRow &row = m_rows[std::size_t(index)];
    return {row.label, reportchart::salesLines(row)};
}

void HourBarsChart::draw(QPainter &p, const QSizeF size, const double t,
                         const std::optional<int> selected) const
{
    const AppColors &c = AppThemeContext::colors(this);
    yAxis(p, plotRect(size), axisMax());
    for (int i = 0; i < count(); ++i) {
        const QRectF r = bar(i, size, t);
        const bool dim = selected && *selected != i;
        if (r.height() > 0) {
            QPainterPath path;
            // The radius is limited by the bar's size, so a bar just starting to grow doesn't get
            // corners taller than itself. The bottom corners stay square on the baseline.
            const double radius = std::min({3.0, r.width() / 2, r.height()});
            path.moveTo(r.bottomLeft());
            path.lineTo(r.left(), r.top() + radius);
            path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
            path.lineTo(r.right() - radius, r.top());
            path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
            path.lineTo(r.bottomRight());
            path.closeSubpath();
            p.fillPath(path, dim ? AppColors::withOpacity(c.chart[0], 0.4) : c.chart[0]);
        }
        // Labels go by position, at rows 0, 3, 6 and so on, since a slot is usually too narrow for
        // its own label.
        if (i % 3 == 0) {
            p.setPen(c.mutedForeground);
            text(p, m_rows[std::size_t(i)].label, QPointF(r.center().x(), size.height() - 12));
        }
    }
}

// --- horizontal bars ---------------------------------------------------------------------------

HorizontalBarsChart::HorizontalBarsChart(std::vector<ChartBarRow> rows, QString caption,
                                         QWidget *parent)
    : ReportChart(192, parent), m_rows(std::move(rows)), m_caption(std::move(caption))
{
    setObjectName(u"HorizontalBarsChart"_s);
}

double HorizontalBarsChart::axisMax() const
{
    return reportchart::niceMax(largest(m_rows));
}

// Names take the first 120, 12 stays free on the right and 24 below. With 4 rows in a chart 320 by
// 192, a slot is 168 / 4 = 42 high and the longest bar 188; 300 on an axis of 500 gives 112.8. In
// a chart narrower than 132 the length is held at 0.
QRectF HorizontalBarsChart::bar(const int index, const QSizeF size, const double t) const
{
    const double slot = (size.height() - 24) / std::max(1, count());
    const double length =
        (size.width() - 132) * share(m_rows[std::size_t(index)].amount, t, axisMax());
    return {120, index * slot + 0.15 * slot, std::max(0.0, length), 0.7 * slot};
}

std::optional<int> HorizontalBarsChart::hitTest(const QPointF pos, const QSizeF size) const
{
    const int n = count();
    if (n == 0)
        return std::nullopt;
    const double slot = (size.height() - 24) / n;
    if (!(slot > 0))
        return 0;
    // Only the height of the press matters, so pressing a name selects its bar; the strip of
    // amounts at the bottom falls to the last one.
    const double index = std::floor(pos.y() / slot);
    return int(std::clamp(index, 0.0, double(n - 1)));
}

QPointF HorizontalBarsChart::anchor(const int index, const QSizeF size) const
{
    const QRectF r = bar(index, size, 1);
    return {r.center().x(), r.top()};
}

ChartTooltip HorizontalBarsChart::tooltip(const int index) const
{
    const ChartBarRow &row = m_rows[std::size_t(index)];
    // The title carries the full name, which may be shortened beside the bar.
    return {row.label, {{m_caption, AppFormat::money(reportchart::finite(row.amount))}}};
}

void HorizontalBarsChart::draw(QPainter &p, const QSizeF size, const double t,
                               const std::optional<int> selected) const
{
    const AppColors &c = AppThemeContext::colors(this);
    const double max = axisMax();
    // Amounts run sideways here, so the grid is vertical and yAxis isn't used. The 120 and 132
    // must match those in bar, or the bars would no longer agree with the labels.
    for (int i = 0; i <= 4; ++i) {
        const double x = 120 + (size.width() - 132) * i / 4;
        p.setPen(QPen(c.border, 1));
        p.drawLine(QPointF(x, 0), QPointF(x, size.height() - 24));
        p.setPen(c.mutedForeground);
        text(p, reportchart::axisLabel(i * max / 4), QPointF(x, size.height() - 12));
    }
    for (int i = 0; i < count(); ++i) {
        const QRectF r = bar(i, size, t);
        const bool dim = selected && *selected != i;
        if (r.width() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(dim ? AppColors::withOpacity(c.chart[1], 0.4) : c.chart[1]);
            const double radius = std::min({4.0, r.width() / 2, r.height() / 2});
            p.drawRoundedRect(r, radius, radius);
        }
        p.setPen(c.mutedForeground);
        // The name ends 8 before the bars. It is first cut by characters, then by width if it
        // still exceeds 112.
        text(p, reportchart::shortName(m_rows[std::size_t(i)].label), QPointF(112, r.center().y()),
             112, true);
    }
}

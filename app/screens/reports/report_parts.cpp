/*
 * Builds the small widgets that report screens are assembled from, and the text helpers that turn
 * JSON values into what those widgets print. Builder functions return widgets without a parent; a
 * card, column or other layout that takes one in becomes its owner. Missing data is settled at
 * this level: a null JSON value gets a fallback text, and an empty list becomes a single muted
 * line instead of a table or bars. The table, the progress bar and the period buttons work out
 * their own geometry, so their size hints must agree with what they paint or place. Entrance
 * animations start on the first show event, not at construction.
 */
#include "app/screens/reports/report_parts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/services/report_api.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_motion.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

QString pct(const double value)
{
    return QString::number(value, 'f', 1) + u'%';
}

QString cur(const Json *value)
{
    return AppFormat::money(rNum(value));
}

// Forwards to the pointer overload, so a value at hand and a looked-up field that may be missing
// are formatted by the same code.
QString cur(const Json &value)
{
    return cur(&value);
}

QString sentText(const Json *value)
{
    if (!value || value->is_null())
        return {};
    // The conversion to text can throw. One bad field then reads as empty, and the rest of the
    // report is still built.
    try {
        // Bounded: a name of a few hundred thousand characters froze the report for seconds.
        return shownText(json::textForm(*value));
    } catch (const std::exception &) {
        return {};
    }
}

// Differs from sentText only for missing or null, where a count should read as a figure and not as
// a gap. The text is not parsed as a number, so whatever the server sent is what shows.
QString sentCount(const Json *value)
{
    if (!value || value->is_null())
        return u"0"_s;
    return sentText(value);
}

ReportStat stat(const QString &label, const QString &value, const bool danger, QWidget *note)
{
    return {label, value, danger, note};
}

// Overload for whole numbers, printed as plain digits without grouping: 12500 becomes "12500".
// Amounts of money have to be formatted first and passed to the text overload.
ReportStat stat(const QString &label, const qint64 value, const bool danger, QWidget *note)
{
    return {label, QString::number(value), danger, note};
}

// The label has no parent yet. It wraps, so a long description grows downwards instead of forcing
// its card wider.
QWidget *reportNote(const QString &text)
{
    auto *label = new KitLabel(text, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    label->setWordWrap(true);
    return label;
}

// --- card --------------------------------------------------------------------------------------

ReportCard::ReportCard(const QString &title, const QString &description,
                       const QList<QWidget *> &children, QWidget *parent)
    : KitSurface(KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, 12, false, false},
                 parent),
      m_title(title)
{
    setObjectName(u"ReportCard"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    // The layout's own spacing is zero because the gaps differ: 4 between title and description,
    // 24 before each child. They are added by hand below.
    layout->setSpacing(0);
    auto *heading = new KitLabel(title, &AppTextTheme::titleMedium);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    if (!description.isEmpty()) {
        layout->addSpacing(4);
        layout->addWidget(reportNote(description));
    }
    // A null entry is skipped together with its gap, so a caller may pass an optional child as
    // null. Adding the others to the layout makes the card their parent.
    for (QWidget *child : children) {
        if (!child)
            continue;
        layout->addSpacing(24);
        layout->addWidget(child);
    }
}

// --- stats -------------------------------------------------------------------------------------

ReportStats::ReportStats(std::vector<ReportStat> items, QWidget *parent)
    : QWidget(parent), m_items(std::move(items))
{
    setObjectName(u"ReportStats"_s);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(16);
    // Each item becomes one tile of label, value and optional note. The tiles are only created
    // here; place() puts them in grid cells once all of them exist.
    for (ReportStat &item : m_items) {
        auto *tile = new QWidget(this);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *label =
            new KitLabel(item.label, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        label->setWordWrap(true);
        column->addWidget(label);
        auto *value = new KitLabel(item.value, &AppTextTheme::titleLarge,
                                   item.danger ? &AppColors::destructive : &AppColors::foreground);
        value->setTabular(true);
        value->setObjectName(u"ReportStatValue"_s);
        column->addWidget(value);
        // The tile's layout takes ownership of the note, so one note widget can't be used for two
        // items.
        if (item.note)
            column->addWidget(item.note);
        // The stretch takes up spare height at the bottom, so tiles in one row line up at the top
        // even when only some have a note.
        column->addStretch(1);
        m_tiles.push_back(tile);
    }
    place();
}

// Puts the tiles into the grid row by row for the present column count. With 4 columns the tile at
// index 5 lands in row 1, column 1; with 2 columns it lands in row 2, column 1.
void ReportStats::place()
{
    const int columns = AppThemeContext::isCompact(this) ? 2 : 4;
    // m_columns starts at 0, so the first call lays the tiles out. Later calls stop here unless
    // the compact state has flipped, which keeps a plain resize from rebuilding the grid.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // The tiles leave their old cells before any is added again, so none is held by the layout
    // twice. removeWidget doesn't delete them.
    for (QWidget *tile : m_tiles)
        m_grid->removeWidget(tile);
    for (int i = 0; i < int(m_tiles.size()); ++i)
        m_grid->addWidget(m_tiles[std::size_t(i)], i / columns, i % columns);
    // Runs over 4 columns even when 2 are used: going from 4 to 2, columns 2 and 3 must drop back
    // to stretch 0, or they would keep claiming width while empty.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// A resize may move the window across the compact limit, so the column count is checked again each
// time.
void ReportStats::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// --- empty line --------------------------------------------------------------------------------

QWidget *reportEmpty(const QString &text)
{
    auto *box = new QWidget;
    box->setObjectName(u"ReportEmpty"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 24, 0, 24);
    auto *label = new KitLabel(text, &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    return box;
}

// --- table -------------------------------------------------------------------------------------

ReportTableView::ReportTableView(QStringList header, std::vector<QStringList> rows,
                                 std::optional<QStringList> footer, QWidget *parent)
    : QWidget(parent), m_header(std::move(header)), m_rows(std::move(rows)),
      m_footer(std::move(footer))
{
    setObjectName(u"ReportTable"_s);
    // The height is fixed to the size hint, since it follows from the number of rows; only the
    // width may grow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// One height for header, body and footer rows: the line height of the body font plus 24, which
// leaves 12 above and below the centred text. The size hint and the painting both use it and so
// stay in step.
int ReportTableView::rowHeight() const
{
    const AppTextTheme &t = AppThemeContext::text(this);
    return QFontMetrics(t.bodyMedium.font()).height() + 24;
}

// Finds the width each column needs for its widest text. The header decides the number of columns:
// extra cells in a row are ignored, and a short row simply adds nothing to the columns it lacks.
// Nothing is cached, so a changed font counts at the next call.
std::vector<double> ReportTableView::widths() const
{
    const AppTextTheme &t = AppThemeContext::text(this);
    const QFontMetricsF head(t.labelMedium.font());
    const QFontMetricsF body(t.bodyMedium.tabular().font());
    const qsizetype columns = m_header.size();
    std::vector<double> w(std::size_t(columns), 0);
    const auto measure = [&](const QStringList &row, const QFontMetricsF &metrics) {
        for (qsizetype c = 0; c < std::min(columns, row.size()); ++c)
            w[std::size_t(c)] = std::max(w[std::size_t(c)], metrics.horizontalAdvance(row[c]) + 2);
    };
    // The header is measured in its own font and the rows in the tabular body font, matching the
    // fonts they are painted with.
    measure(m_header, head);
    for (const QStringList &row : m_rows)
        measure(row, body);
    if (m_footer)
        measure(*m_footer, body);
    // The first column stops at 200, so one long name can't push the figures out of view; painting
    // elides what doesn't fit.
    if (!w.empty())
        w[0] = std::min(w[0], 200.0);
    // The other columns get a 16 px gutter on their left. A widest text of 50 gives 52 with the
    // slack and 68 in all, of which the right-hand 52 are drawn on.
    for (std::size_t c = 1; c < w.size(); ++c)
        w[c] += 16;
    return w;
}

QSize ReportTableView::sizeHint() const
{
    double width = 0;
    for (const double w : widths())
        width += w;
    // Counts the header, the body rows and the footer if there is one: 5 rows with totals make 7
    // row heights.
    const int rows = 1 + int(m_rows.size()) + (m_footer ? 1 : 0);
    return {int(std::ceil(width)), rows * rowHeight()};
}

// The minimum equals the full hint, so the resizable scroll area around the table doesn't squeeze
// it below its natural width and scrolls sideways instead.
QSize ReportTableView::minimumSizeHint() const
{
    return sizeHint();
}

// Rules separate rows and don't close the table. With 3 rows and no footer, rows 0 and 1 get one;
// with a footer row 2 gets one too, to set the totals apart.
bool ReportTableView::ruleUnder(const int index) const
{
    return index < int(m_rows.size()) - 1 || (index == int(m_rows.size()) - 1 && m_footer);
}

void ReportTableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Fonts and colours are read from the theme at each use, so it is enough to ask for a new
    // layout, as text widths may differ, and a repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        update();
    }
}

void ReportTableView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors &c = AppThemeContext::colors(this);
    const AppTextTheme &t = AppThemeContext::text(this);
    std::vector<double> w = widths();
    double natural = 0;
    for (const double v : w)
        natural += v;
    // The table fills the space it is given: the first column takes what is left over, up to
    // its cap, and then the last column.
    double spare = width() - natural;
    // The whole surplus goes to the last column: 300 px of space for a natural width of 220 widens
    // it by 80, and its right-aligned figures end at the table's edge. A negative surplus changes
    // nothing, so columns don't shrink.
    if (spare > 0 && !w.empty()) {
        w.back() += spare;
    }
    const int h = rowHeight();
    const auto drawRow = [&](const QStringList &row, const double y, const QFont &font,
                             const QColor &color) {
        p.setFont(font);
        p.setPen(color);
        const QFontMetricsF metrics(font);
        double x = 0;
        for (std::size_t col = 0; col < w.size(); ++col) {
            // A row shorter than the header is padded with empty cells, so indexing never runs
            // past its end.
            const QString text = qsizetype(col) < row.size() ? row[qsizetype(col)] : QString();
            if (col == 0) {
                p.drawText(QRectF(x, y, w[0], h), Qt::AlignLeft | Qt::AlignVCenter,
                           metrics.elidedText(text, Qt::ElideRight, w[0]));
            } else {
                // The gutter is left out of both the rectangle and the eliding width, which keeps
                // neighbouring figures apart even when a text is cut.
                p.drawText(QRectF(x + 16, y, w[col] - 16, h), Qt::AlignRight | Qt::AlignVCenter,
                           metrics.elidedText(text, Qt::ElideRight, w[col] - 16));
            }
            x += w[col];
        }
    };
    const auto rule = [&](const double y) {
        p.setPen(QPen(c.border, 1));
        // Centred half a pixel above y, the 1 px line lies within the row above and the next row
        // starts clear of it.
        p.drawLine(QPointF(0, y - 0.5), QPointF(width(), y - 0.5));
    };
    drawRow(m_header, 0, t.labelMedium.font(), c.mutedForeground);
    rule(h);
    // Row 0 starts right under the header. After the loop y is the bottom of the last body row,
    // which is where the footer is drawn.
    double y = h;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        drawRow(m_rows[std::size_t(i)], y, t.bodyMedium.tabular().font(), c.foreground);
        y += h;
        if (ruleUnder(i))
            rule(y);
    }
    if (m_footer) {
        drawRow(*m_footer, y, t.bodyMedium.tabular().withWeight(600).font(), c.foreground);
    }
}

// Without rows only the empty text is returned and any footer is dropped, so callers can pass
// totals without checking for an empty list first.
QWidget *reportTable(const QStringList &header, const std::vector<QStringList> &rows,
                     const QString &emptyText, const std::optional<QStringList> &footer)
{
    if (rows.empty())
        return reportEmpty(emptyText);
    auto *view = new ReportTableView(header, rows, footer);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"ReportTableScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the table widen with the card, down to its minimum size hint; below that the sideways
    // bar appears.
    scroll->setWidgetResizable(true);
    scroll->setWidget(view);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which switches background filling on for the widget it
    // receives. Done earlier, the table would paint its own background over the card.
    view->setAutoFillBackground(false);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for the rows and, when the table is wider than the card, the sideways bar.
    scroll->setFixedHeight(view->sizeHint().height() + 14);
    return scroll;
}

// --- progress ----------------------------------------------------------------------------------

double ReportProgress::fraction(const double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

ReportProgress::ReportProgress(const double value, QWidget *parent)
    : QWidget(parent), m_target(fraction(value))
{
    setObjectName(u"ReportProgress"_s);
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(950);
    // The animation only counts linearly from 0 to 1 over the whole 950 ms. The pause and the
    // easing are worked out in the handler.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Still for the first 150 ms, then the kit's curve.
        const double raw = v.toDouble();
        // Maps the last 800 of 950 ms onto 0 to 1. At 550 ms raw is about 0.579, so span is (0.579
        // - 0.158) / 0.842, about 0.5; before 150 ms it would be negative and is held at 0.
        const double span = std::max(0.0, (raw - 150.0 / 950.0) / (800.0 / 950.0));
        // The upper limit keeps rounding at the end of the run from passing a value above 1 to the
        // curve.
        m_shown = m_target * AppTransitions::curve(std::min(1.0, span));
        update();
    });
    // With animations off the bar is complete from construction, and marking it started makes
    // showEvent leave it alone.
    if (AppTransitions::animationsDisabled()) {
        m_shown = m_target;
        m_started = true;
    }
}

void ReportProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The bar grows once in its life; hiding and showing it again, as on a tab change, doesn't
    // replay the growth.
    if (m_started)
        return;
    m_started = true;
    // Asked again here because the setting may have changed between construction and the first
    // show.
    if (AppTransitions::animationsDisabled()) {
        m_shown = m_target;
        update();
        return;
    }
    m_animation->start();
}

void ReportProgress::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void ReportProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppThemeContext::colors(this);
    const QRectF track = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(c.muted);
    p.drawRoundedRect(track, 4, 4);
    if (m_shown > 0) {
        p.setBrush(c.chart[0]);
        QRectF fill = track;
        fill.setWidth(track.width() * m_shown);
        // The horizontal radius is at most half the width, so a 3 px fill gets a radius of 1.5 and
        // keeps a rounded shape. The vertical radius of 4 is half the fixed height of 8.
        p.drawRoundedRect(fill, std::min(4.0, fill.width() / 2), 4);
    }
}

// --- share bars --------------------------------------------------------------------------------

double shareOf(const double amount, const double total)
{
    return total > 0 ? amount / total * 100 : 0;
}

// The caller supplies the total, which need not be the sum of the items; when it isn't, the
// printed shares don't add up to 100%. Items keep the order they come in.
QWidget *reportShareBars(const std::vector<std::pair<QString, double>> &items, const double total,
                         const QString &emptyText)
{
    if (items.empty())
        return reportEmpty(emptyText);
    auto *box = new QWidget;
    box->setObjectName(u"ReportShareBars"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool first = true;
    for (const auto &[name, amount] : items) {
        if (!first)
            column->addSpacing(16);
        first = false;
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *label = new KitLabel(name, &AppTextTheme::bodyMedium);
        // An ignored width hint lets the name take just the space the figure leaves, so a long
        // name can't widen the card.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        auto *figure =
            new KitLabel(AppFormat::money(amount) + u" · "_s + pct(shareOf(amount, total)),
                         &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        figure->setTabular(true);
        figure->setObjectName(u"ReportShareFigure"_s);
        line->addWidget(figure);
        column->addLayout(line);
        column->addSpacing(8);
        // The bar wants a fraction where the text wants a percentage, hence a division of its own
        // with the same guard against a total of 0 or less.
        column->addWidget(new ReportProgress(total > 0 ? amount / total : 0));
    }
    return box;
}

// --- ranking -----------------------------------------------------------------------------------

QString rankingDetail(const Json &row)
{
    QString text = sentCount(rField(row, "tickets")) + u" tickets · ticket promedio "_s +
                   cur(rField(row, "ticket_promedio"));
    if (rNum(rField(row, "devoluciones")) > 0)
        text += u" · devuelto "_s + cur(rField(row, "devoluciones"));
    return text;
}

// Numbers the rows in the order they arrive and doesn't sort them, so the list must already be
// ranked by sales.
ReportCard *reportRanking(const QString &title, const QString &description,
                          const std::vector<Json> &rows)
{
    // Bars are measured against the best row, not the sum: sales of 500 and 250 fill 100% and 50%.
    // Starting from 0 means a list without positive sales leaves the scale at 0 and the bars
    // empty.
    double scale = 0;
    for (const Json &row : rows)
        scale = std::max(scale, rNum(rField(row, "ventas")));
    QList<QWidget *> children;
    if (rows.empty()) {
        children << reportEmpty(u"Sin ventas en el periodo."_s);
    } else {
        auto *box = new QWidget;
        box->setObjectName(u"ReportRanking"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        int n = 0;
        for (const Json &row : rows) {
            if (n > 0)
                column->addSpacing(16);
            ++n;
            auto *line = new QHBoxLayout;
            line->setSpacing(6);
            auto *number = new KitLabel(QString::number(n) + u". "_s, &AppTextTheme::bodySmall,
                                        &AppColors::mutedForeground);
            number->setTabular(true);
            line->addWidget(number);
            auto *name = new KitLabel(sentText(rField(row, "nombre")), &AppTextTheme::bodyMedium);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(name, 1);
            auto *money = new KitLabel(cur(rField(row, "ventas")), &AppTextTheme::labelLarge);
            money->setTabular(true);
            line->addWidget(money);
            column->addLayout(line);
            column->addSpacing(6);
            const double ventas = rNum(rField(row, "ventas"));
            column->addWidget(new ReportProgress(scale > 0 ? ventas / scale : 0));
            column->addSpacing(4);
            auto *detail = new KitLabel(rankingDetail(row), &AppTextTheme::bodySmall,
                                        &AppColors::mutedForeground);
            detail->setTabular(true);
            detail->setWordWrap(true);
            column->addWidget(detail);
        }
        children << box;
    }
    return new ReportCard(title, description, children);
}

// --- delta -------------------------------------------------------------------------------------

QString ReportDelta::textOf(const std::optional<double> percent)
{
    if (!percent)
        return u"Sin periodo anterior"_s;
    const double value = *percent;
    const bool rising = risingOf(value);
    const double magnitude = std::isfinite(value) ? std::fabs(value) : 0.0;
    return (rising ? u"+"_s : u"\u2212"_s) + QString::number(magnitude, 'f', 1) +
           u"% vs anterior"_s;
}

// A fall is bad news by default. With invert a rise is, as for refunds; since zero counts as
// rising, an unchanged inverted figure is also marked as danger.
bool ReportDelta::dangerOf(const double percent, const bool invert)
{
    const bool rising = risingOf(percent);
    return invert ? rising : !rising;
}

ReportDelta::ReportDelta(const std::optional<double> percent, const bool invert, QWidget *parent)
    : QWidget(parent), m_text(textOf(percent))
{
    setObjectName(u"ReportDelta"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Without a percentage there is no direction to show: the text stands alone in muted colour,
    // and rising and danger keep their defaults of true and false.
    if (!percent) {
        auto *label = new KitLabel(m_text, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        label->setTabular(true);
        layout->addWidget(label);
        return;
    }
    m_rising = risingOf(*percent);
    m_danger = dangerOf(*percent, invert);
    // Arrow and text share one colour token, so they can't disagree on whether the change is bad.
    const auto token = m_danger ? &AppColors::destructive : &AppColors::foreground;
    auto *arrow = new QLabel;
    arrow->setObjectName(u"ReportDeltaArrow"_s);
    arrow->setPixmap(
        MaterialIcons::icon(m_rising ? u"north_east"_s : u"south_east"_s, token).pixmap(14, 14));
    layout->addWidget(arrow);
    auto *label = new KitLabel(m_text, &AppTextTheme::bodySmall, token);
    label->setTabular(true);
    layout->addWidget(label);
    layout->addStretch(1);
}

// --- column ------------------------------------------------------------------------------------

ReportColumn::ReportColumn(const QList<QWidget *> &children, QWidget *parent)
    : QWidget(parent), m_children(children)
{
    setObjectName(u"ReportColumn"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    for (QWidget *child : children)
        layout->addWidget(child);
}

void ReportColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With animations off the flag stays unset, so a later show with animations on would still
    // play the fade once.
    if (m_started || AppTransitions::animationsDisabled())
        return;
    m_started = true;
    // Each card fades in after the one before; the effect goes once it is in.
    for (int i = 0; i < int(m_children.size()); ++i) {
        QWidget *child = m_children[i];
        auto *effect = new QGraphicsOpacityEffect(child);
        // Hidden at once, before its animation runs, so a card waiting for its turn doesn't flash
        // at full opacity.
        effect->setOpacity(0);
        child->setGraphicsEffect(effect);
        auto *animation = new QVariantAnimation(child);
        animation->setStartValue(0.0);
        // End value and duration are the same number of milliseconds, so the linear animation's
        // value is simply the time elapsed. staggerValue turns that and the card's index into an
        // opacity.
        animation->setEndValue(double(AppMotion::staggerDelay(i).count() + AppMotion::kEnterMs));
        animation->setDuration(int(AppMotion::staggerDelay(i).count()) + AppMotion::kEnterMs);
        QPointer<QWidget> guard(child);
        connect(animation, &QVariantAnimation::valueChanged, child, [guard, i](const QVariant &v) {
            if (!guard)
                return;
            // The effect is looked up on each step instead of being captured, because the widget
            // owns it and deletes it when another effect, or none, is set.
            if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(guard->graphicsEffect()))
                e->setOpacity(AppMotion::staggerValue(i, v.toDouble()));
        });
        connect(animation, &QVariantAnimation::finished, child, [guard] {
            // Setting null deletes the effect, after which the card is painted directly again and
            // no longer through an offscreen image.
            if (guard)
                guard->setGraphicsEffect(nullptr);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// --- period buttons ----------------------------------------------------------------------------

ReportPeriodButtons::ReportPeriodButtons(const std::vector<std::pair<QString, QString>> &periods,
                                         const QString &selected,
                                         std::function<void(const QString &)> onSelect,
                                         QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    setObjectName(u"ReportPeriodButtons"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const auto &[key, caption] : periods) {
        QPushButton *button = kitButton(caption, KitButtonVariant::outlined, this);
        button->setObjectName(u"period:"_s + key);
        // A click only reports the key. The highlight moves when the owner calls setSelected, so
        // the buttons keep showing the old period until the owner accepts the new one.
        connect(button, &QPushButton::clicked, this, [this, key] {
            if (key == m_selected)
                return;
            if (m_onSelect)
                m_onSelect(key);
        });
        m_buttons.emplace_back(key, button);
    }
    // Must come after the loop, as it styles the buttons collected there.
    setSelected(selected);
}

// Changes the highlight without calling onSelect, so an owner may call it from that callback
// without looping. A key that matches no button leaves all of them outlined.
void ReportPeriodButtons::setSelected(const QString &key)
{
    m_selected = key;
    for (const auto &[buttonKey, button] : m_buttons) {
        // An invalid QVariant removes the dynamic property, which gives the filled look. A style
        // sheet doesn't notice property changes by itself, so each button is unpolished and
        // polished to have its rules matched again.
        button->setProperty("variant", buttonKey == key ? QVariant() : QVariant(u"outlined"_s));
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

// Measuring and moving share this one walk, so the height promised to the layout is the height
// really used. With buttons of 80 by 30 and a width of 200, two fit; the third would end at 248,
// so it starts a row at y 34 and the answer is 64. Without buttons the answer is 0.
int ReportPeriodButtons::place(const int width, const bool move) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const auto &[key, button] : m_buttons) {
        const QSize hint = button->sizeHint();
        // The test for x above 0 keeps a button wider than the whole space on its current row;
        // otherwise it would wrap and leave an empty row above it.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight + 4;
            rowHeight = 0;
        }
        if (move)
            button->setGeometry(x, y, hint.width(), hint.height());
        x += hint.width() + 4;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight;
}

int ReportPeriodButtons::heightForWidth(const int width) const
{
    return place(width, false);
}

QSize ReportPeriodButtons::sizeHint() const
{
    int width = 0;
    for (const auto &[key, button] : m_buttons)
        width += button->sizeHint().width() + 4;
    // A limit this large means nothing wraps, so the hint describes one single row: the summed
    // widths with their gaps, and the tallest button.
    return {width, place(std::numeric_limits<int>::max() / 2, false)};
}

void ReportPeriodButtons::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
    const int needed = place(width(), false);
    // A new width may need another number of rows. The parent layout is asked again only when the
    // height is off, so the exchange ends once both agree.
    if (needed != height())
        updateGeometry();
}

// Answers null for a key that has no button, which callers must check.
QPushButton *ReportPeriodButtons::button(const QString &key) const
{
    for (const auto &[buttonKey, button] : m_buttons) {
        if (buttonKey == key)
            return button;
    }
    return nullptr;
}

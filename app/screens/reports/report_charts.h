#pragma once

#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// One point of the sales charts: label, amount, tickets.
struct ChartSalesRow
{
    QString label;
    double amount = 0;
    qint64 tickets = 0;
};

// One bar of the horizontal chart: name and amount.
struct ChartBarRow
{
    QString label;
    double amount = 0;
};

struct ChartTooltip
{
    QString title;
    std::vector<std::pair<QString, QString>> lines;
};

namespace reportchart {

// The axis maximum of the bar charts: the first of 1, 2, 2.5, 5 and 10 times the power of ten
// under x that is at least x; 1 for anything but a positive finite number.
double niceMax(double x);
// The amount rounded to a whole number, written in the business's currency ("$2,191", "2.191 €").
QString axisLabel(double value);
// A chart amount: non-finite amounts draw as 0.
double finite(double value);
// The top-left corner of a tooltip of `tip` size attached at `anchor` of a chart `width` wide:
// it opens to the right in the left 30 %, to the left in the right 30 %, centred in between,
// and sits above the anchor.
QPointF tooltipTopLeft(QPointF anchor, QSizeF tip, double width);
// A bar's name: longer than 16 characters becomes its first 15 and "…".
QString shortName(const QString &name);
// The tooltip lines of a sales row: "Ventas" (money) and "Tickets".
std::vector<std::pair<QString, QString>> salesLines(const ChartSalesRow &row);

} // namespace reportchart

// The frame of the three report charts: a fixed height, all the width offered, the entry
// animation (at full size at once when animations are off), tap and horizontal-drag selection
// of one item and its tooltip. Painted on every frame from the look of the moment, so it is
// crisp at any size and follows a change of look.
class ReportChart : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportChart)

public:
    std::optional<int> selected() const { return m_selected; }
    double progress() const { return m_t; }
    // What a press at `pos` would select (none when there are no items).
    virtual std::optional<int> hitTest(QPointF pos, QSizeF size) const = 0;
    virtual QPointF anchor(int index, QSizeF size) const = 0;
    virtual ChartTooltip tooltip(int index) const = 0;
    virtual int count() const = 0;
    // The tooltip's rectangle as drawn for the current selection (empty when none is shown).
    QRectF tooltipRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    ReportChart(int height, QWidget *parent);
    virtual void draw(QPainter &p, QSizeF size, double t, std::optional<int> selected) const = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Grid and money labels of the area chart and the hour bars.
    void yAxis(QPainter &p, const QRectF &plot, double max) const;
    void text(QPainter &p, const QString &text, QPointF anchor, double maxWidth = -1,
              bool right = false) const;
    static QRectF plotRect(QSizeF size);

private:
    void select(QPointF pos);
    QSizeF tooltipSize(const ChartTooltip &tip) const;

    int m_height;
    double m_t = 0;
    bool m_started = false;
    std::optional<int> m_selected;
    QVariantAnimation *m_animation = nullptr;
};

// Sales over a short series (the weekdays), as an area under a line.
class SalesAreaChart final : public ReportChart
{
    Q_OBJECT
public:
    explicit SalesAreaChart(std::vector<ChartSalesRow> rows, QWidget *parent = nullptr);
    std::optional<int> hitTest(QPointF pos, QSizeF size) const override;
    QPointF anchor(int index, QSizeF size) const override;
    ChartTooltip tooltip(int index) const override;
    int count() const override { return int(m_rows.size()); }
    double axisMax() const;
    QPointF at(int index, QSizeF size, double t) const;

protected:
    void draw(QPainter &p, QSizeF size, double t, std::optional<int> selected) const override;

private:
    std::vector<ChartSalesRow> m_rows;
};

// Sales per hour of the day, as vertical bars.
class HourBarsChart final : public ReportChart
{
    Q_OBJECT
public:
    explicit HourBarsChart(std::vector<ChartSalesRow> rows, QWidget *parent = nullptr);
    std::optional<int> hitTest(QPointF pos, QSizeF size) const override;
    QPointF anchor(int index, QSizeF size) const override;
    ChartTooltip tooltip(int index) const override;
    int count() const override { return int(m_rows.size()); }
    double axisMax() const;
    QRectF bar(int index, QSizeF size, double t) const;
    // A bar is never wider than an hour of a whole day's chart: a few hours sit centred.
    static constexpr int kDaySlots = 24;

protected:
    void draw(QPainter &p, QSizeF size, double t, std::optional<int> selected) const override;

private:
    // The width of one bar's slot and where the first slot starts.
    std::pair<double, double> barSlots(QSizeF size) const;

    std::vector<ChartSalesRow> m_rows;
};

// Named amounts as horizontal bars; `caption` names the amount in the tooltip.
class HorizontalBarsChart final : public ReportChart
{
    Q_OBJECT
public:
    explicit HorizontalBarsChart(std::vector<ChartBarRow> rows,
                                 QString caption = QStringLiteral("Devuelto"),
                                 QWidget *parent = nullptr);
    std::optional<int> hitTest(QPointF pos, QSizeF size) const override;
    QPointF anchor(int index, QSizeF size) const override;
    ChartTooltip tooltip(int index) const override;
    int count() const override { return int(m_rows.size()); }
    double axisMax() const;
    QRectF bar(int index, QSizeF size, double t) const;

protected:
    void draw(QPainter &p, QSizeF size, double t, std::optional<int> selected) const override;

private:
    std::vector<ChartBarRow> m_rows;
    QString m_caption;
};

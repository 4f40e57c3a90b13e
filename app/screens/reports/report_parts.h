#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/widgets/common/kit_surface.h"
#include "platform/core/json.h"

class QGridLayout;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

// The small views every report tab and the home dashboard are built from. Each takes plain
// values its caller read from the summary; none calls the server.

// "45.7%": one decimal and "%".
QString pct(double value);
// The money text of a value read tolerantly (missing or unreadable: the money of 0).
QString cur(const Json *value);
QString cur(const Json &value);
// The text of a JSON value as the server sent it: "" when missing or null.
QString sentText(const Json *value);
// A count as the server sent it: "0" when missing or null.
QString sentCount(const Json *value);

// One tile of a figure grid.
struct ReportStat
{
    QString label;
    QString value;
    bool danger = false;
    QWidget *note = nullptr; // owned by the grid once shown
};
ReportStat stat(const QString &label, const QString &value, bool danger = false,
                QWidget *note = nullptr);
ReportStat stat(const QString &label, qint64 value, bool danger = false, QWidget *note = nullptr);

// A titled card: the title, the description in small muted text, then the children.
class ReportCard final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportCard)

public:
    ReportCard(const QString &title, const QString &description, const QList<QWidget *> &children,
               QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

// A grid of figure tiles: 2 columns on compact windows, else 4.
class ReportStats final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportStats)

public:
    explicit ReportStats(std::vector<ReportStat> items, QWidget *parent = nullptr);
    int columns() const { return m_columns; }
    const std::vector<ReportStat> &items() const { return m_items; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::vector<ReportStat> m_items;
    std::vector<QWidget *> m_tiles;
    QGridLayout *m_grid;
    int m_columns = 0;
};

// One centred muted line: the period has nothing to show.
QWidget *reportEmpty(const QString &text);

// A table with a header, body rows and an optional totals row; sideways scrolling when wider
// than the space; the empty text alone without rows.
QWidget *reportTable(const QStringList &header, const std::vector<QStringList> &rows,
                     const QString &emptyText, const std::optional<QStringList> &footer = {});

// The painted table inside `reportTable` (tests read it back).
class ReportTableView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportTableView)

public:
    ReportTableView(QStringList header, std::vector<QStringList> rows,
                    std::optional<QStringList> footer, QWidget *parent = nullptr);
    const QStringList &header() const { return m_header; }
    const std::vector<QStringList> &rows() const { return m_rows; }
    const std::optional<QStringList> &footer() const { return m_footer; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether a rule is drawn under body row `index`.
    bool ruleUnder(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::vector<double> widths() const;
    int rowHeight() const;

    QStringList m_header;
    std::vector<QStringList> m_rows;
    std::optional<QStringList> m_footer;
};

// A bar from 0 to a fraction: it grows in after a short pause, at once when animations are off.
class ReportProgress final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportProgress)

public:
    explicit ReportProgress(double value, QWidget *parent = nullptr);
    // The fraction the bar ends at: clamped to 0..1, non-finite as 0.
    double target() const { return m_target; }
    double shown() const { return m_shown; }
    static double fraction(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double m_target;
    double m_shown = 0;
    bool m_started = false;
    QVariantAnimation *m_animation;
};

// The share of each amount in a total: name, money and share on a line, a bar under it.
QWidget *reportShareBars(const std::vector<std::pair<QString, double>> &items, double total,
                         const QString &emptyText);
// "1.0%" of amount in total: 0 when the total is not above 0.
double shareOf(double amount, double total);

// A card ranking the rows of a summary list ("sucursales", "personal", "cajas") by sales.
ReportCard *reportRanking(const QString &title, const QString &description,
                          const std::vector<Json> &rows);
// The small line under a ranking row.
QString rankingDetail(const Json &row);

// The change against the previous period.
class ReportDelta final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportDelta)

public:
    explicit ReportDelta(std::optional<double> percent, bool invert = false,
                         QWidget *parent = nullptr);
    QString text() const { return m_text; }
    bool rising() const { return m_rising; }
    bool danger() const { return m_danger; }

    // "+12.3% vs anterior", "−5.0% vs anterior" (U+2212) or "Sin periodo anterior".
    static QString textOf(std::optional<double> percent);
    static bool risingOf(double percent) { return percent >= 0; }
    static bool dangerOf(double percent, bool invert);

private:
    QString m_text;
    bool m_rising = true;
    bool m_danger = false;
};

// Cards one under another, 24 apart, each fading in after the one before.
class ReportColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportColumn)

public:
    explicit ReportColumn(const QList<QWidget *> &children, QWidget *parent = nullptr);
    QList<QWidget *> children() const { return m_children; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<QWidget *> m_children;
    bool m_started = false;
};

// One compact button per period; the selected one is filled and does nothing.
class ReportPeriodButtons final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportPeriodButtons)

public:
    ReportPeriodButtons(const std::vector<std::pair<QString, QString>> &periods,
                        const QString &selected, std::function<void(const QString &)> onSelect,
                        QWidget *parent = nullptr);
    void setSelected(const QString &key);
    QPushButton *button(const QString &key) const;
    QString selected() const { return m_selected; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the buttons in rows that wrap at `width`; answers the height they take.
    int place(int width, bool move) const;

    std::vector<std::pair<QString, QPushButton *>> m_buttons;
    std::function<void(const QString &)> m_onSelect;
    QString m_selected;
};

// Small muted text (descriptions and notes).
QWidget *reportNote(const QString &text);

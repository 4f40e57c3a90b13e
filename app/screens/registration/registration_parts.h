#pragma once

#include <utility>

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class KitLabel;
class QVBoxLayout;

// A 4-high progress bar with fully rounded ends, primary on muted, filled to a fixed value.
class StepProgress final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StepProgress)

public:
    explicit StepProgress(QWidget *parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
};

// One way of signing in as the company's administrator: icon, title and subtitle in a
// tappable box; the chosen one has a strong border and a check at its end.
class _MethodTile final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_MethodTile)

public:
    enum class Mark { google, envelope };

    _MethodTile(Mark mark, const QString &title, const QString &subtitle,
                QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QString title() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mark m_mark;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
};

// The review of what will be sent: "Revisar datos", one row per label and value, and a note.
class _ReviewBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_ReviewBox)

public:
    using Rows = QList<std::pair<QString, QString>>;

    _ReviewBox(const Rows &rows, const QString &note, QWidget *parent = nullptr);

    void setRows(const Rows &rows);
    // The value shown for a label ("-" for an empty one); empty when there is no such row.
    QString valueOf(const QString &label) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows = nullptr;
};

// One line of the review: the label at the left, the value right-aligned, a rule under them.
class _SummaryRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_SummaryRow)

public:
    _SummaryRow(const QString &label, const QString &value, QWidget *parent = nullptr);

    QString label() const;
    QString value() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitLabel *m_label;
    KitLabel *m_value;
};

// Children side by side, wrapping to new lines: `spacing` between items, `lineSpacing`
// between lines.
class WrapRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrapRow)

public:
    WrapRow(int spacing, int lineSpacing, QWidget *parent = nullptr);

    void addItem(QWidget *item);
    // Removes and deletes every item.
    void clear();
    const QList<QWidget *> &items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Places the items for `width`; answers the height used.
    int arrange(int width, bool apply) const;

    int m_spacing;
    int m_lineSpacing;
    QList<QWidget *> m_items;
};

// Pages one at a time, as high as the page shown (a stacked layout is as high as its highest
// page, whatever page it shows).
class FittingStack final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FittingStack)

public:
    explicit FittingStack(QWidget *parent = nullptr);

    void addWidget(QWidget *page);
    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget *page);
    int currentIndex() const { return m_current; }
    QWidget *currentWidget() const;
    int count() const { return static_cast<int>(m_pages.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<QWidget *> m_pages;
    int m_current = -1;
};

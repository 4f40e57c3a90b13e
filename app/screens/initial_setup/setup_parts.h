#pragma once

#include <utility>

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// Segments side by side in a rounded track; exactly one is selected. Choosing one reports it.
class SetupSegments final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupSegments)

public:
    explicit SetupSegments(const QStringList &labels, QWidget *parent = nullptr);

    void setCurrent(int index);
    int current() const { return m_current; }
    QList<QAbstractButton *> segments() const { return m_segments; }

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QAbstractButton *> m_segments;
    int m_current = 0;
};

// A selectable chip with an icon and a label.
class SetupChip final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupChip)

public:
    SetupChip(const QString &glyph, const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
};

// A business type to choose: icon, label and a description of at most three lines; the
// chosen card has a border twice as thick in the primary colour.
class _BusinessTypeCard final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_BusinessTypeCard)

public:
    static constexpr int kMinWidth = 220;
    static constexpr int kMaxWidth = 280;

    _BusinessTypeCard(const QString &key, const QString &glyph, const QString &label,
                      const QString &description, QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    void setChosen(bool chosen);
    bool chosen() const { return m_chosen; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QString m_glyph;
    QString m_label;
    QString m_description;
    bool m_chosen = false;
};

// Cards in as many columns as fit, each between the cards' least and greatest width.
class CardGrid final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardGrid)

public:
    CardGrid(int minWidth, int maxWidth, int gap, QWidget *parent = nullptr);

    void addCard(QWidget *card);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    int m_min;
    int m_max;
    int m_gap;
    QList<QWidget *> m_cards;
};

// "Así quedará tu configuración inicial": one row per label and value.
class _SetupSummary final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_SetupSummary)

public:
    using Rows = QList<std::pair<QString, QString>>;

    explicit _SetupSummary(QWidget *parent = nullptr);

    void setRows(const Rows &rows);
    const Rows &rows() const { return m_rows; }
    QString valueOf(const QString &label) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_list = nullptr;
    Rows m_rows;
};

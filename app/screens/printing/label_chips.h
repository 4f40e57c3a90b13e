#pragma once

#include <functional>

#include <QList>
#include <QPushButton>
#include <QWidget>

// A rounded chip: a choice (one of a set) or a filter (on or off, with a check mark when on).
class LabelChip final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelChip)

public:
    enum class Kind { choice, filter };

    LabelChip(const QString &label, Kind kind, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    Kind m_kind;
};

// Chips in rows that wrap at the available width.
class ChipWrap final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChipWrap)

public:
    explicit ChipWrap(QWidget *parent = nullptr);

    void addChip(LabelChip *chip);
    const QList<LabelChip *> &chips() const { return m_chips; }
    LabelChip *chip(const QString &label) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply);

    QList<LabelChip *> m_chips;
};

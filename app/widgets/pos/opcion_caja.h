#pragma once

#include <functional>

#include <QAbstractButton>

// One row of the branch and register sheet: the title and, when there is a status, a dot
// (success colour for an open turn, neutral otherwise) and the status text; a check mark and a
// tinted background when selected. The whole row takes the tap.
class OpcionCaja final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpcionCaja)

public:
    OpcionCaja(const QString &title, const QString &status, bool open, bool selected,
               std::function<void()> onTap, QWidget *parent = nullptr);

    QString title() const { return text(); }
    const QString &status() const { return m_status; }
    bool isOpen() const { return m_open; }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_status;
    bool m_open;
    bool m_selected;
};

#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include "platform/core/json.h"

class QPushButton;
class QScrollArea;
struct Candidato;

// One row of a pending choice among several name matches: the label on one line and, when it
// has one, the barcode in monospaced figures under it. A click chooses it.
class CountChoiceRow final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountChoiceRow)

public:
    explicit CountChoiceRow(const Candidato &candidato, QWidget *parent = nullptr);

    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

// One of the counter's own captures: product, presentation and time, the signed quantity and
// "Deshacer".
class CountCaptureRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountCaptureRow)

public:
    CountCaptureRow(const Json &capture, bool undoEnabled, std::function<void()> onUndo,
                    QWidget *parent = nullptr);

    QString productText() const { return m_product; }
    QString detailText() const { return m_detail; }
    QString quantityText() const { return m_quantity; }
    QPushButton *undoButton() const { return m_undo; }

private:
    QString m_product;
    QString m_detail;
    QString m_quantity;
    QPushButton *m_undo;
};

// Pulling the content of a scroll area down from its top (a drag of the mouse or a finger)
// asks for a refresh once per pull.
class PullToRefresh final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullToRefresh)

public:
    static constexpr int kThreshold = 80;

    PullToRefresh(QScrollArea *area, std::function<void()> onRefresh);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    bool atTop() const;

    QPointer<QScrollArea> m_area;
    std::function<void()> m_onRefresh;
    std::optional<QPoint> m_pressAt;
};

#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "app/widgets/common/app_icons.h"

// The aiming frame of the scan sheet: a 280×280 rounded square with a faint border, four corner
// marks and the hint under it. Lets every click through.
class ScanAimingFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanAimingFrame)

public:
    static inline const QString kHint = QStringLiteral("Enfoca el código de barras");
    static constexpr int kSide = 280;

    explicit ScanAimingFrame(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _corner(QPainter &painter, QPointF at, int top, int right, int bottom, int left) const;
};

// One of the sheet's round controls: a glyph in a circle and a label under it, drawn
// highlighted while active.
class ScanControlButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanControlButton)

public:
    ScanControlButton(AppIconName glyph, const QString &label, bool isActive,
                      QWidget *parent = nullptr);

    void setGlyph(AppIconName glyph);
    AppIconName glyph() const { return m_glyph; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override { return {88, 86}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIconName m_glyph;
    bool m_active;
};

// One row of the recent codes: the code in the monospaced face between a code icon and an
// arrow, in the colours of the current look.
class RecentCodeRow final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecentCodeRow)

public:
    explicit RecentCodeRow(const QString &code, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {320, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

// The dark layer with a white spinner shown over the sheet while a code is being added.
class ScanProcessingLayer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanProcessingLayer)

public:
    explicit ScanProcessingLayer(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// Wraps the page stack and reveals a new look with a circle that grows from the pressed
// control over a snapshot of the old look.
class ThemeWave final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeWave)

public:
    static constexpr int kDurationMs = 750;

    explicit ThemeWave(QWidget *parent = nullptr);
    ~ThemeWave() override;

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // Applies `change` behind the wave that starts at the centre of `control`. Without a wave
    // ancestor, with animations disabled or while a wave runs, the change is applied at once.
    // Completes when the wave has finished.
    static QCoro::Task<void> cambiar(QWidget *control, std::function<void()> change);

    bool waveRunning() const;
    double currentRadius() const { return m_radius; }
    double finalRadius() const { return m_finalRadius; }
    QPointF origin() const { return m_origin; }

    // The cubic (0.22, 0.61), (0.36, 1.0) easing of the wave.
    static double curve(double t);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Overlay;

    QCoro::Task<void> ondear(QPointF origin, std::function<void()> change);
    void dropSnapshot();

    QPointer<QWidget> m_child;
    Overlay *m_overlay = nullptr;
    QVariantAnimation *m_controller = nullptr;
    QPixmap m_snapshot;
    QPointF m_origin;
    double m_finalRadius = 0;
    double m_radius = 0;
};

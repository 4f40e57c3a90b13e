#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class AppPressScale;
class LastAddedNotifier;
class QVariantAnimation;

// The motion of the added badge over its 650 ms run, `t` going from 0 to 1. Pure functions, the
// same for every badge.
namespace AvisoAgregadoCurves {

constexpr int kDurationMs = 650;
constexpr qint64 kLifetimeMicros = 650000;

double anillo(double t);   // the ring's opacity
double opacidad(double t); // the pill's opacity
double y(double t);        // the pill's vertical offset in pixels, negative upwards
double escala(double t);   // the pill's scale

} // namespace AvisoAgregadoCurves

// The added badge: a success ring around the frame and a "+quantity" pill in its top right
// corner, played once. It lets every pointer event through.
class AvisoAgregado final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvisoAgregado)

public:
    AvisoAgregado(double cantidad, qint64 n, double radius, QWidget *parent = nullptr);

    qint64 n() const { return m_n; }
    QString text() const;
    double progress() const { return m_t; }

signals:
    void ended();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_cantidad;
    qint64 m_n;
    double m_radius;
    double m_t = 0;
    QVariantAnimation *m_c;
};

// The tappable frame of a catalogue card or list row: its content with a hover and press tint,
// announced as a button with its label, shrinking to 0.98 while pressed, and the added badge
// for 650 ms after its product was added to the ticket.
class PosTocable final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosTocable)

public:
    // `notifier`: the ticket's last-added notice; `radius`: the content's corner rounding.
    PosTocable(QWidget *content, LastAddedNotifier *notifier, double radius,
               QWidget *parent = nullptr);

    // What the frame stands for; the badge is judged again at once.
    void setTarget(const QString &label, const QString &productId, std::function<void()> onTap);

    QAbstractButton *button() const { return m_button; }
    QString label() const;
    const QString &productId() const { return m_productId; }
    // The badge being played, or null.
    AvisoAgregado *badge() const { return m_badge; }

    // The age test of the notice: shows, restarts or drops the badge.
    void refreshBadge();

private:
    QAbstractButton *m_button;
    QWidget *m_layer;
    QPointer<LastAddedNotifier> m_notifier;
    double m_radius;
    QString m_productId;
    std::function<void()> m_onTap;
    QPointer<AvisoAgregado> m_badge;
};

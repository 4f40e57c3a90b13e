/*
 * Wraps catalogue content in a button and plays a short badge over it when its product was just
 * added. A tap goes from the button to the callback of the current target. The notifier's change
 * signal and each setTarget lead to refreshBadge, which compares the notice's product and age with
 * the frame. A badge lives on the button's tint layer, runs its own animation and is removed by
 * the frame when it ends. The curves turn the animation's progress into opacity, offset and scale.
 */
#include "app/widgets/pos/pos_tocable.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/providers/cart_provider.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/ui/app_press_scale.h"
#include "platform/core/clock.h"

namespace {

double tocableLerp(const double a, const double b, const double t)
{
    return a + (b - a) * t;
}

// Flutter's ease-out: cubic (0, 0, 0.58, 1).
double tocableEaseOut(const double t)
{
    // Built on the first call and shared afterwards, since the curve has no state that changes
    // between badges.
    static const QEasingCurve curve = [] {
        QEasingCurve e(QEasingCurve::BezierSpline);
        e.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return e;
    }();
    return curve.valueForProgress(qBound(0.0, t, 1.0));
}

// A sequence of tweens of weights 25, 45 and 30.
double tocableSequence(const double t, const double a0, const double a1, const double b1,
                       const double c1)
{
    // Each stretch is rescaled to its own 0 to 1. At t = 0.475 the middle one is at (0.475 - 0.25)
    // / 0.45 = 0.5, halfway from a1 to b1.
    if (t <= 0.25)
        return tocableLerp(a0, a1, t / 0.25);
    if (t <= 0.70)
        return tocableLerp(a1, b1, (t - 0.25) / 0.45);
    // The division can land slightly above 1 at the end, so the cap keeps the result from passing
    // c1.
    return tocableLerp(b1, c1, qMin(1.0, (t - 0.70) / 0.30));
}

// The frame's button: takes the taps and draws the hover and press tint over the content.
class TocableButton final : public QAbstractButton
{
public:
    TocableButton(QWidget *content, double radius) : m_radius(radius)
    {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The tint is a sibling of the content, outside the layout, so resizeEvent has to size it
        // by hand.
        m_tint = new Tint(this);
    }

    QWidget *layer() const { return m_tint; }

protected:
    // QAbstractButton leaves painting to its subclasses. The button draws nothing itself: the
    // content below and the tint above paint their own pixels.
    void paintEvent(QPaintEvent *) override {}
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        m_tint->setGeometry(rect());
        // Siblings paint in stacking order; the tint, and the badge inside it, must stay above the
        // content.
        m_tint->raise();
    }
    bool event(QEvent *event) override
    {
        // The tint is a separate widget, so a change of the button's state must ask for its
        // repaint. Doing so before the base class handles the event is fine: update() only
        // schedules the paint, which then reads the new state.
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_tint->update();
            break;
        default:
            break;
        }
        return QAbstractButton::event(event);
    }

private:
    class Tint final : public QWidget
    {
    public:
        explicit Tint(TocableButton *owner) : QWidget(owner), m_owner(owner)
        {
            // The layer covers the whole button; without this it would swallow the presses and
            // hover meant for the button.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void resizeEvent(QResizeEvent *) override
        {
            // The badge covers the whole frame.
            for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                child->setGeometry(rect());
        }
        void paintEvent(QPaintEvent *) override
        {
            // Pressed wins over hover and focus: it fills the frame without an outline and
            // returns.
            const bool down = m_owner->isDown();
            const bool focused = m_owner->hasFocus();
            if (!down && !m_owner->underMouse() && !focused)
                return;
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const AppColors &k = AppThemeContext::colors(this);
            // The half-pixel inset centres a one-pixel outline on the pixel grid and keeps it
            // inside the widget.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            if (down) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(AppColors::withOpacity(k.accent, 0.55));
                painter.drawRoundedRect(box, m_owner->m_radius, m_owner->m_radius);
                return;
            }
            // Hover and keyboard focus lift the card with its outline; a grey wash over it would
            // read as disabled.
            painter.setPen(QPen(AppColors::withOpacity(k.foreground, focused ? 0.6 : 0.35),
                                focused ? 2.0 : 1.0));
            painter.setBrush(AppColors::withOpacity(k.foreground, 0.03));
            painter.drawRoundedRect(box, m_owner->m_radius, m_owner->m_radius);
        }

    private:
        TocableButton *m_owner;
    };

    double m_radius;
    QWidget *m_tint = nullptr;
};

} // namespace

namespace AvisoAgregadoCurves {

double anillo(const double t)
{
    constexpr double kEnd = 0.7692307692307693; // the first 500 of 650 ms
    if (t >= kEnd)
        return 0.0;
    // Starts at 1 and falls quickly at first, reaching 0 at 500 ms. A negative t counts as 0.
    return 1.0 - tocableEaseOut(qMax(0.0, t) / kEnd);
}

double opacidad(const double t)
{
    // Fades in during the first 162.5 ms, stays full until 455 ms and fades out by 650 ms.
    return tocableSequence(qBound(0.0, t, 1.0), 0.0, 1.0, 1.0, 0.0);
}

double y(const double t)
{
    // The easing is applied before the sequence, so the 25 and 70 percent marks are of eased
    // progress, not of time. The pill rises from 6 px below its place, through 0 and -6, to -14.
    return tocableSequence(AppTransitions::curve(qBound(0.0, t, 1.0)), 6.0, 0.0, -6.0, -14.0);
}

double escala(const double t)
{
    const double p = qBound(0.0, t, 1.0);
    // Grows from 0.85 to full size in the first quarter; at t = 0.125 it is 0.925.
    return p <= 0.25 ? tocableLerp(0.85, 1.0, p / 0.25) : 1.0;
}

} // namespace AvisoAgregadoCurves

// The animation starts in the constructor, so a badge is played once and a new addition needs a
// new badge. It does not delete itself: it emits ended() and leaves removal to its owner.
AvisoAgregado::AvisoAgregado(const double cantidad, const qint64 n, const double radius,
                             QWidget *parent)
    : QWidget(parent), m_cantidad(cantidad), m_n(n), m_radius(radius),
      m_c(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_c->setStartValue(0.0);
    m_c->setEndValue(1.0);
    m_c->setDuration(AvisoAgregadoCurves::kDurationMs);
    connect(m_c, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toDouble();
        update();
    });
    connect(m_c, &QVariantAnimation::finished, this, &AvisoAgregado::ended);
    m_c->start();
}

QString AvisoAgregado::text() const
{
    return QStringLiteral("+") + formatQuantity(m_cantidad);
}

void AvisoAgregado::paintEvent(QPaintEvent *)
{
    namespace curves = AvisoAgregadoCurves;
    const AppColors &colors = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double ring = curves::anillo(m_t);
    if (ring > 0) {
        painter.setOpacity(ring);
        painter.setPen(QPen(colors.success, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, m_radius);
    }

    // With animations disabled the pill neither moves nor scales and borrows the ring's opacity,
    // so it is gone at 500 ms instead of 650.
    const bool still = AppTransitions::animationsDisabled();
    const double opacity = still ? ring : curves::opacidad(m_t);
    if (opacity <= 0)
        return;
    const double offset = still ? 0.0 : curves::y(m_t);
    const double scale = still ? 1.0 : curves::escala(m_t);
    QFont font = AppThemeContext::text(this).labelMedium.font();
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString label = text();
    // The padding is 8 px at each side and 3 px above and below the text.
    const QSizeF pill(metrics.horizontalAdvance(label) + 16, metrics.height() + 6);
    // Anchored 8 px from the right edge: in a frame 200 px wide, a pill of 40 starts at x = 152.
    const QPointF corner(width() - 8 - pill.width(), 8 + offset);
    painter.setOpacity(opacity);
    // The origin moves to the pill's centre so that scaling grows it from the middle; the box is
    // then drawn around (0, 0).
    painter.translate(corner + QPointF(pill.width() / 2, pill.height() / 2));
    painter.scale(scale, scale);
    const QRectF box(-pill.width() / 2, -pill.height() / 2, pill.width(), pill.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.success);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(font);
    painter.setPen(colors.successForeground);
    painter.drawText(box, Qt::AlignCenter, label);
}

PosTocable::PosTocable(QWidget *content, LastAddedNotifier *notifier, const double radius,
                       QWidget *parent)
    : QWidget(parent), m_notifier(notifier), m_radius(radius)
{
    auto *button = new TocableButton(content, radius);
    m_button = button;
    m_layer = button->layer();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppPressScale(button, 0.98, this));
    // The callback is looked up at the moment of the click, so setTarget can replace it without
    // connecting again.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    if (notifier)
        connect(notifier, &LastAddedNotifier::changed, this, &PosTocable::refreshBadge);
}

void PosTocable::setTarget(const QString &label, const QString &productId,
                           std::function<void()> onTap)
{
    // Each change is announced (to assistive technology, to the tooltip): a card bound again
    // with what it shows announces nothing.
    if (m_button->accessibleName() != label)
        m_button->setAccessibleName(label);
    if (!m_button->toolTip().isEmpty())
        m_button->setToolTip(QString());
    // Both the product and the callback must be in place before refreshBadge, which compares the
    // notice with the new product. A recycled card thus drops the badge of the product it showed
    // before.
    m_productId = productId;
    m_onTap = std::move(onTap);
    refreshBadge();
}

QString PosTocable::label() const
{
    return m_button->accessibleName();
}

void PosTocable::refreshBadge()
{
    std::optional<LastAddedNotice> notice;
    if (m_notifier)
        notice = m_notifier->value();
    // An empty product id never matches. The age must be under 650000 microseconds: a notice 649
    // ms old still shows a badge, one of 650 ms does not.
    const bool show = notice && !m_productId.isEmpty() && notice->productId == m_productId &&
                      Clock::nowMicros() - notice->en.microsecondsSinceEpoch() <
                          AvisoAgregadoCurves::kLifetimeMicros;
    if (!show) {
        if (m_badge)
            m_badge->deleteLater();
        m_badge = nullptr;
        return;
    }
    // The same notice is already playing; returning here keeps a rebind in mid-run from restarting
    // it.
    if (m_badge && m_badge->n() == notice->n)
        return;
    if (m_badge)
        m_badge->deleteLater();
    auto *badge = new AvisoAgregado(notice->cantidad, notice->n, m_radius, m_layer);
    // The layer has no layout and sizes its children only when it is resized, so a new badge needs
    // its geometry now.
    badge->setGeometry(m_layer->rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    badge->show();
    // deleteLater leaves a replaced badge alive until the event loop runs, so it may still end.
    // The comparison keeps it from clearing its successor.
    connect(badge, &AvisoAgregado::ended, this, [this, badge] {
        if (m_badge == badge) {
            m_badge = nullptr;
            badge->deleteLater();
        }
    });
    m_badge = badge;
}

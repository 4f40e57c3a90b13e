/*
 * Two buttons that lead from the ticket to charging, one floating and one a band, both kept in
 * step with the cart. Each listens to the cart's change signal, and its follow() passes the new
 * total to a CartTotalMotion and decides whether the button shows. The motion object signals every
 * step, which repaints the button with the amount in between. Visibility joins two conditions, the
 * ticket having items and the screen's permission, so a change of either goes through the same
 * check. The cart is held by a guarded pointer, since it may be destroyed before the buttons.
 */
#include "app/widgets/pos/cart_buttons.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include "app/providers/cart_provider.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/material_icons.h"

namespace {

QEasingCurve cartButtonsCurve()
{
    QEasingCurve e(QEasingCurve::BezierSpline);
    e.addCubicBezierSegment(QPointF(0.16, 1.0), QPointF(0.3, 1.0), QPointF(1.0, 1.0));
    return e;
}

// Only exactly 1 takes the singular; fractions such as 0.5 go with the plural.
QString cartCountText(const double count)
{
    if (count == 1)
        return QStringLiteral("1 artículo");
    return formatQuantity(count) + QStringLiteral(" artículos");
}

// The band's filled button: "Cobrar" and the count at its start, the total at its end.
class CartBandButton final : public QAbstractButton
{
public:
    // The owner is also the parent, so it outlives this button and can be asked for its texts at
    // each paint.
    explicit CartBandButton(CartFloatingButton *owner) : QAbstractButton(owner), m_owner(owner)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Cobrar"));
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override { return QSize(320, 60); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppColors &colors = AppThemeContext::colors(this);
        const AppTextTheme &text = AppThemeContext::text(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? colors.primary.darker(115) : colors.primary);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        const QRectF inner = QRectF(rect()).adjusted(18, 8, -18, -8);
        painter.setPen(colors.primaryForeground);
        painter.setFont(text.titleSmall.withWeight(700).font());
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Cobrar"));
        painter.setFont(text.labelMedium.font());
        QColor muted = colors.primaryForeground;
        muted.setAlphaF(0.8);
        painter.setPen(muted);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, m_owner->countText());
        painter.setPen(colors.primaryForeground);
        painter.setFont(text.titleLarge.tabular().withWeight(700).font());
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, m_owner->totalText());
    }

private:
    CartFloatingButton *m_owner;
};

} // namespace

CartTotalMotion::CartTotalMotion(QObject *parent)
    : QObject(parent), m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(kDurationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(cartButtonsCurve());
    // The animation runs over progress from 0 to 1, not over money: going from 100 to 150, an
    // eased progress of 0.5 shows 125.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = m_from + (m_target - m_from) * value.toDouble();
        emit moved();
    });
    // Lands on the exact target, free of any rounding left by the interpolation.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_shown = m_target;
        emit moved();
    });
}

void CartTotalMotion::setTarget(const double total)
{
    // A cart change that leaves the total alone must not restart a movement under way. The first
    // total always passes, even 0, which equals the initial target.
    if (m_started && total == m_target)
        return;
    m_target = total;
    if (!m_started || AppTransitions::animationsDisabled()) {
        m_started = true;
        m_animation->stop();
        m_shown = total;
        emit moved();
        return;
    }
    // Starts from the amount on show, not the old target: if 160 is showing on the way from 100 to
    // 200 and 300 arrives, the total moves from 160 to 300. This is set before start(), whose
    // first step may already read it; stop() comes first because start() does nothing on a running
    // animation.
    m_from = m_shown;
    m_animation->stop();
    m_animation->start();
}

CartFab::CartFab(CartProvider &cart, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_cart(&cart), m_onTap(std::move(onTap)),
      m_total(new CartTotalMotion(this)), m_appear(new QVariantAnimation(this)),
      m_press(new QVariantAnimation(this))
{
    setToolTip(QStringLiteral("Cobrar"));
    setAccessibleName(QStringLiteral("Cobrar"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    m_appear->setDuration(kAppearMs);
    m_appear->setEasingCurve(cartButtonsCurve());
    // Drives the shrinking too: when the value gets down to 0 the button hides itself.
    connect(m_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_appearance = value.toDouble();
        showIf(m_appearance > 0);
        update();
    });
    m_press->setDuration(100);
    connect(m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pressScale = value.toDouble();
        update();
    });
    // Begins at the current scale, so a release before the press animation ends turns back without
    // a jump.
    const auto pressTo = [this](const double scale) {
        m_press->stop();
        m_press->setStartValue(m_pressScale);
        m_press->setEndValue(scale);
        m_press->start();
    };
    connect(this, &QAbstractButton::pressed, this, [pressTo] { pressTo(0.95); });
    connect(this, &QAbstractButton::released, this, [pressTo] { pressTo(1.0); });
    // m_hasItems drops as soon as the ticket empties, so a tap on the button while it shrinks does
    // nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_hasItems && m_onTap)
            m_onTap();
    });
    connect(m_total, &CartTotalMotion::moved, this, [this] { update(); });
    connect(&cart, &CartProvider::changed, this, &CartFab::follow);
    setEnabled(bool(m_onTap));
    follow();
}

QSize CartFab::sizeHint() const
{
    return QSize(96, 72);
}

QString CartFab::badgeText() const
{
    if (!m_cart || !m_hasItems)
        return {};
    // Rounds up, so 2.5 reads "3" and a lone 0.25 reads "1" rather than "0".
    return QString::number(qint64(std::ceil(m_cart->itemCount())));
}

QString CartFab::totalText() const
{
    return AppFormat::money(m_total->shown());
}

// Runs at every cart change. The total gets its target first, since it may move while the number
// of items stays above zero and the button itself has nothing to animate.
void CartFab::follow()
{
    if (!m_cart)
        return;
    const bool hasItems = m_cart->itemCount() > 0;
    m_total->setTarget(m_cart->total());
    // Settled already: the same state as before and the size fully at its end, so only the badge
    // and total need repainting.
    if (hasItems == m_hasItems && (m_appearance == (hasItems ? 1.0 : 0.0))) {
        update();
        return;
    }
    const bool changed = hasItems != m_hasItems;
    m_hasItems = hasItems;
    const double target = hasItems ? 1.0 : 0.0;
    // A change that arrives mid-animation without altering whether there are items ends the
    // animation at once: a second item added while the button grows brings it to full size.
    if (AppTransitions::animationsDisabled() || !changed) {
        m_appear->stop();
        m_appearance = target;
        showIf(hasItems);
        update();
        return;
    }
    m_appear->stop();
    // Turns round from the current size: a ticket emptied when the button is at 0.4 shrinks from
    // 0.4 to 0.
    m_appear->setStartValue(m_appearance);
    m_appear->setEndValue(target);
    showIf(true);
    m_appear->start();
}

void CartFab::setAllowed(const bool allowed)
{
    if (m_allowed == allowed)
        return;
    m_allowed = allowed;
    // A running animation counts as well, because one that grows from 0 may not have left 0 yet.
    // setVisible() then adds the permission just stored.
    showIf(m_appearance > 0 || m_appear->state() == QAbstractAnimation::Running);
}

void CartFab::showIf(const bool shown)
{
    setVisible(shown);
    // Raised only when really on screen, so that it lies above its sibling widgets.
    if (isVisible())
        raise();
}

// Every show or hide passes here, so a plain show() from elsewhere can't bring up a button that is
// not allowed or has shrunk away.
void CartFab::setVisible(const bool visible)
{
    const bool growing = m_appear->state() == QAbstractAnimation::Running;
    QAbstractButton::setVisible(visible && m_allowed && (m_appearance > 0 || growing));
}

void CartFab::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = m_appearance * m_pressScale;
    if (scale <= 0)
        return;
    // Moves the origin to the centre for the scaling and back again, so the button grows and is
    // pressed in place rather than towards its top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    if (!isEnabled())
        painter.setOpacity(0.6);
    // The 4-pixel inset leaves room for the shadow, which is drawn 2 pixels lower: in a height of
    // 72 the box ends at 68 and the shadow at 70.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // A soft shadow under the raised button.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(box.translated(0, 2), 18, 18);
    painter.setBrush(colors.primary);
    painter.drawRoundedRect(box, 18, 18);
    const QRectF icon(box.center().x() - 12, box.top() + 8, 24, 24);
    MaterialIcons::paint(painter, QStringLiteral("shopping_cart"), icon, colors.primaryForeground);
    painter.setPen(colors.primaryForeground);
    painter.setFont(text.labelMedium.tabular().withWeight(700).font());
    painter.drawText(QRectF(box.left(), icon.bottom() + 2, box.width(), 20), Qt::AlignCenter,
                     totalText());
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    QFont font = text.labelSmall.withWeight(700).font();
    const QFontMetricsF metrics(font);
    const double h = metrics.height() + 2;
    // Never narrower than high: with a height of 16, a digit 7 wide would need 15 and gets 16, a
    // circle; a text 14 wide gets a pill of 22.
    const double w = qMax(h, metrics.horizontalAdvance(badge) + 8);
    const QRectF pill(icon.right() - w / 2 + 2, icon.top() - 4, w, h);
    painter.setBrush(colors.destructive);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(pill, h / 2, h / 2);
    painter.setFont(font);
    painter.setPen(colors.destructiveForeground);
    painter.drawText(pill, Qt::AlignCenter, badge);
}

CartFloatingButton::CartFloatingButton(CartProvider &cart, std::function<void()> onTap,
                                       QWidget *parent)
    : QWidget(parent), m_cart(&cart), m_total(new CartTotalMotion(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 12);
    m_button = new CartBandButton(this);
    // Must come before the connect below, which moves onTap away and leaves nothing to test.
    m_button->setEnabled(bool(onTap));
    layout->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [this, onTap = std::move(onTap)] {
        if (wanted() && onTap)
            onTap();
    });
    connect(m_total, &CartTotalMotion::moved, m_button, [this] { m_button->update(); });
    connect(&cart, &CartProvider::changed, this, &CartFloatingButton::follow);
    follow();
}

bool CartFloatingButton::wanted() const
{
    return m_cart && m_cart->itemCount() > 0;
}

QString CartFloatingButton::countText() const
{
    return m_cart ? cartCountText(m_cart->itemCount()) : QString();
}

QString CartFloatingButton::totalText() const
{
    return AppFormat::money(m_total->shown());
}

void CartFloatingButton::follow()
{
    if (!m_cart)
        return;
    // Followed even while the band is hidden, so its total is current when it comes back.
    m_total->setTarget(m_cart->total());
    // The count can change with the total unchanged, and then the motion object sends no signal to
    // repaint for.
    m_button->update();
    // Collapses to nothing while the ticket is empty.
    const bool shown = wanted() && m_allowed;
    m_button->setVisible(shown);
    // 22 is the layout's margins, 10 above and 12 below: a button of 60 makes a band of 82.
    setFixedHeight(shown ? m_button->sizeHint().height() + 22 : 0);
}

void CartFloatingButton::setAllowed(const bool allowed)
{
    if (m_allowed == allowed)
        return;
    m_allowed = allowed;
    follow();
}

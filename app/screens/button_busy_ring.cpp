/*
 * Draws a button's icon as a still glyph or as a turning arc. setBusy() swaps the icon and starts
 * or stops the timer; a tick only moves the angle in the shared Frame and asks for a repaint, at
 * which the engine reads it. The icon, its clones and the owner hold the same Frame, so a copied
 * icon keeps turning too.
 */
#include "app/screens/button_busy_ring.h"

#include <algorithm>

#include <QIconEngine>
#include <QPainter>
#include <QPushButton>

#include "app/theme/app_theme.h"

namespace {

constexpr int kGlyph = 18;
constexpr int kGap = 6;

// The glyph, or the ring when there is none, in a square at the left of the icon's box: the
// rest of the box is the gap before the text. The ring reads its angle at paint time, so the
// timer only has to repaint the button.
class ButtonIconEngine final : public QIconEngine
{
public:
    ButtonIconEngine(std::shared_ptr<ButtonBusyRing::Frame> frame, std::optional<AppIconName> glyph,
                     QColor AppColors::*color)
        : m_frame(std::move(frame)), m_glyph(glyph), m_color(color)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = AppTheme::current().colors().*m_color;
        const double side = std::min(rect.width(), rect.height());
        // In the 24 by 18 icon box the square is 18 wide at the left, which leaves the 6 of the
        // gap.
        const QRectF square(rect.x(), rect.y() + (rect.height() - side) / 2.0, side, side);
        if (m_glyph) {
            // The ring doesn't pass through here, so it stays in full colour on a button disabled
            // while it works.
            if (mode == QIcon::Disabled)
                color.setAlphaF(color.alphaF() * 0.5);
            AppIcons::paint(*painter, *m_glyph, square, color);
            return;
        }
        const double stroke = std::max(1.5, side * 0.12);
        const QRectF box =
            square.adjusted(stroke / 2 + 1, stroke / 2 + 1, -stroke / 2 - 1, -stroke / 2 - 1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(color, stroke);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise: the minus turns the ring
        // clockwise, and 270 degrees leave a quarter open.
        painter->drawArc(box, -m_frame->angle * 16, 270 * 16);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine *clone() const override { return new ButtonIconEngine(m_frame, m_glyph, m_color); }

private:
    std::shared_ptr<ButtonBusyRing::Frame> m_frame;
    std::optional<AppIconName> m_glyph;
    QColor AppColors::*m_color;
};

} // namespace

ButtonBusyRing::ButtonBusyRing(QPushButton *button, const std::optional<AppIconName> idleIcon,
                               QColor AppColors::*color)
    : QObject(button), m_button(button), m_idleIcon(idleIcon), m_color(color)
{
    // With 8 degrees every 16 ms a full turn takes 45 steps, about 0.72 s.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &ButtonBusyRing::tick);
    button->setIconSize(QSize(kGlyph + kGap, kGlyph));
    applyIcon();
}

ButtonBusyRing::~ButtonBusyRing() = default;

void ButtonBusyRing::setBusy(const bool busy)
{
    // A repeated call must not set the angle back to 0, or the ring would jump.
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_frame->angle = 0;
    applyIcon();
}

void ButtonBusyRing::applyIcon()
{
    if (!m_button)
        return;
    if (m_busy) {
        m_button->setIcon(QIcon(new ButtonIconEngine(m_frame, std::nullopt, m_color)));
        m_timer.start();
    } else {
        m_timer.stop();
        m_button->setIcon(m_idleIcon ? QIcon(new ButtonIconEngine(m_frame, m_idleIcon, m_color))
                                     : QIcon());
    }
}

void ButtonBusyRing::tick()
{
    m_frame->angle = (m_frame->angle + 8) % 360;
    if (m_button && m_button->isVisible())
        m_button->update();
}

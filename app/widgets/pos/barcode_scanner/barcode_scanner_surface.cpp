/*
 * Paints the scan sheet's own widgets: the aiming frame, the round controls, the rows of recent
 * codes and the busy layer. The controls, rows and layer keep a little state (glyph, active,
 * hovered, angle); changing it calls update(), and the next paintEvent redraws the whole widget
 * from it. Positions are plain numbers in the paint code, so a size hint and the offsets drawn
 * inside it must change together.
 */
#include "app/widgets/pos/barcode_scanner/barcode_scanner_surface.h"

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"

namespace {

constexpr int kScanHintGap = 16;
constexpr int kScanCircle = 56;

// Shared by sizeHint and paintEvent, so the height reserved for the hint is measured in the font
// that draws it.
QFont scanHintFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

ScanAimingFrame::ScanAimingFrame(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(sizeHint());
}

QSize ScanAimingFrame::sizeHint() const
{
    // Room for the corner marks' outer offset on every side.
    return {kSide + 8, kSide + 8 + kScanHintGap + QFontMetrics(scanHintFont(this)).height()};
}

// The four ints act as flags: a value other than zero draws that side, while the stroke width
// comes from the painter's pen. The point is the top left of the mark's box, so the caller moves
// it back by 40 from a right or bottom edge.
void ScanAimingFrame::_corner(QPainter &painter, const QPointF at, const int top, const int right,
                              const int bottom, const int left) const
{
    // A 40×40 mark drawn on its outer sides only, 2 units outside the frame.
    const QRectF box(at, QSizeF(40, 40));
    if (top)
        painter.drawLine(box.topLeft() + QPointF(0, -2), box.topRight() + QPointF(0, -2));
    if (bottom)
        painter.drawLine(box.bottomLeft() + QPointF(0, 2), box.bottomRight() + QPointF(0, 2));
    if (left)
        painter.drawLine(box.topLeft() + QPointF(-2, 0), box.bottomLeft() + QPointF(-2, 0));
    if (right)
        painter.drawLine(box.topRight() + QPointF(2, 0), box.bottomRight() + QPointF(2, 0));
}

void ScanAimingFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin of 4 is just what the corner marks need: their lines run 2 outside the square and
    // half of the 4-wide pen covers 2 more, which reaches 0.
    const QRectF square(4, 4, kSide, kSide);
    painter.setPen(QPen(QColor(255, 255, 255, 51), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square, 14, 14);
    // Square caps lengthen each stroke by 2 at both ends, so the two strokes of a mark overlap at
    // the corner.
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap));
    _corner(painter, square.topLeft(), 4, 0, 0, 4);
    _corner(painter, square.topRight() - QPointF(40, 0), 4, 4, 0, 0);
    _corner(painter, square.bottomLeft() - QPointF(0, 40), 0, 0, 4, 4);
    _corner(painter, square.bottomRight() - QPointF(40, 40), 0, 4, 4, 0);
    painter.setFont(scanHintFont(this));
    painter.setPen(Qt::white);
    // The square ends at 284, so the hint starts at 300; sizeHint leaves the font's height plus 4
    // from there.
    painter.drawText(QRectF(0, square.bottom() + kScanHintGap, width(),
                            height() - square.bottom() - kScanHintGap),
                     Qt::AlignHCenter | Qt::AlignTop, kHint);
}

ScanControlButton::ScanControlButton(const AppIconName glyph, const QString &label,
                                     const bool isActive, QWidget *parent)
    : QToolButton(parent), m_glyph(glyph), m_active(isActive)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // A click keeps the keyboard in the code field, where a USB scanner types.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void ScanControlButton::setGlyph(const AppIconName glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

void ScanControlButton::setActive(const bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void ScanControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the fixed 88×86 the circle spans 16 to 72 across and 2 to 58 down; the label starts at 64
    // and has 22 left.
    const QRectF circle((width() - kScanCircle) / 2.0, 2, kScanCircle, kScanCircle);
    const bool pressed = isDown();
    // A press shows only on an inactive control, as a stronger fill. An active one is solid white,
    // which is why its glyph is drawn black.
    QColor fill = m_active ? QColor(255, 255, 255) : QColor(255, 255, 255, pressed ? 64 : 38);
    painter.setPen(m_active ? Qt::NoPen : QPen(QColor(255, 255, 255, 64), 1));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 160), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
    }
    AppIcons::paint(painter, m_glyph, QRectF(circle.center() - QPointF(13, 13), QSizeF(26, 26)),
                    m_active ? Qt::black : Qt::white);
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(m_active ? QFont::DemiBold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, circle.bottom() + 6, width(), height() - circle.bottom() - 6),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

RecentCodeRow::RecentCodeRow(const QString &code, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("recentCodeRow"));
    setText(code);
    setAccessibleName(code);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RecentCodeRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RecentCodeRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RecentCodeRow::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a unit, the 1-wide border stays inside the widget instead of losing its
    // outer half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(m_hovered || isDown() ? colors.muted : colors.card);
    painter.drawRoundedRect(box, 10, 10);
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
    AppIcons::paint(painter, AppIconName::qrCode, QRectF(12, (height() - 20) / 2.0, 20, 20),
                    colors.mutedForeground);
    AppIcons::paint(painter, AppIconName::arrowForward,
                    QRectF(width() - 30, (height() - 18) / 2.0, 18, 18), colors.mutedForeground);
    QFont mono(QStringLiteral("JetBrains Mono"));
    mono.setPixelSize(15);
    painter.setFont(mono);
    painter.setPen(colors.foreground);
    // The code starts 12 after the left icon, which ends at 32, and stops 10 before the arrow,
    // which begins 30 from the right edge.
    painter.drawText(QRectF(44, 0, width() - 44 - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

ScanProcessingLayer::ScanProcessingLayer(QWidget *parent) : QWidget(parent)
{
    // Eight degrees every 16 ms make a full turn in 45 ticks, about 0.72 s; 360 is a multiple of
    // 8, so the wrap from 352 to 0 shows no jump.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void ScanProcessingLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 115));
    const QRectF ring(QRectF(rect()).center() - QPointF(18, 18), QSizeF(36, 36));
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise when positive, so the negated
    // start turns the three-quarter arc clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void ScanProcessingLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Ticks run only between show and hide, so a hidden layer does no work. The angle is kept and
    // the next show goes on from it.
    m_timer.start();
}

void ScanProcessingLayer::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

/*
 * Draws two outlined buttons that share one background painter, so their pressed and hover looks
 * stay alike. Both leave input handling to QAbstractButton and paint from the current theme each
 * time. The badge button keeps its count and side as its own state, while the branch button stores
 * its label as the base class text, from which its size hint and its elided drawing are both
 * worked out.
 */
#include "app/widgets/pos/pos_badge_button.h"

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/common/rounded_box.h"

namespace {

// Pressed wins over hover, since the pointer is normally over a button while it is held down.
void paintPosOutline(QPainter &painter, const QWidget *widget, const bool down, const bool hover)
{
    const AppColors &colors = AppThemeContext::colors(widget);
    paintRoundedBox(painter, widget->rect(),
                    RoundedBox{.fill = down    ? colors.accent
                                       : hover ? AppColors::withOpacity(colors.accent, 0.6)
                                               : colors.background,
                               .border = colors.border,
                               .pen = RoundedBox::Pen::line,
                               .radius = 10});
}

} // namespace

PosBadgeButton::PosBadgeButton(const QString &glyph, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(m_side, m_side);
}

// Any value is stored, negative ones included; paintEvent() draws no badge for zero or less.
void PosBadgeButton::setCount(const int count)
{
    if (m_count == count)
        return;
    m_count = count;
    update();
}

// The stored side feeds sizeHint() and the fixed size drives the real geometry, so both change
// together. The icon stays at 22 pixels, centred.
void PosBadgeButton::setSide(const int side)
{
    m_side = side;
    setFixedSize(side, side);
}

void PosBadgeButton::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPosOutline(painter, this, isDown(), underMouse());
    const double icon = 22;
    MaterialIcons::paint(painter, m_glyph,
                         QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                         isEnabled() ? colors.foreground : colors.mutedForeground);
    if (m_count <= 0)
        return;
    const QString text = QString::number(m_count);
    const QFont font = AppThemeContext::text(this).labelSmall.withWeight(700).font();
    const QFontMetricsF metrics(font);
    const double h = metrics.height() + 2;
    // The width never drops below the height, so a short number gets a circle. With a text height
    // of 14, h is 16: a digit 7 wide needs 15 and gets 16, while two digits 14 wide get 22.
    const double w = qMax(h, metrics.horizontalAdvance(text) + 8);
    const QRectF pill(width() - w - 1, 1, w, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.destructive);
    painter.drawRoundedRect(pill, h / 2, h / 2);
    painter.setFont(font);
    painter.setPen(colors.destructiveForeground);
    painter.drawText(pill, Qt::AlignCenter, text);
}

BranchRegisterButton::BranchRegisterButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(44);
    // Maximum makes the size hint the upper limit: a layout may shrink the button down to
    // minimumSizeHint() but does not stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Shared by sizeHint() and paintEvent(); measuring with another font than the one drawn would cut
// labels that should fit.
QFont BranchRegisterButton::labelFont() const
{
    return AppThemeContext::text(this).labelLarge.withWeight(500).font();
}

void BranchRegisterButton::setLabel(const QString &label)
{
    if (label == text())
        return;
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    updateGeometry();
    update();
}

QSize BranchRegisterButton::sizeHint() const
{
    // A pixel or two of slack: eliding measures a little wider than the advance.
    const int textWidth =
        qMin(kMaxLabelWidth, QFontMetrics(labelFont()).horizontalAdvance(text()) + 2);
    // Left margin, icon, gap, label, gap, arrow and right margin: 74 pixels besides the label, so
    // at most 294. paintEvent() subtracts the same parts and must change with this sum.
    return QSize(12 + 20 + 8 + textWidth + 4 + 20 + 10, 44);
}

void BranchRegisterButton::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPosOutline(painter, this, isDown(), underMouse());
    const double mid = height() / 2.0;
    MaterialIcons::paint(painter, QStringLiteral("storefront"), QRectF(12, mid - 10, 20, 20),
                         colors.foreground);
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(colors.foreground);
    // At the minimum width of 120 this leaves 46 pixels for the label; below 74 it stops at 0
    // instead of going negative.
    const int available = qMax(0, width() - (12 + 20 + 8) - (4 + 20 + 10));
    const QString shown =
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, qMin(available, kMaxLabelWidth));
    painter.drawText(QRectF(40, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    MaterialIcons::paint(painter, QStringLiteral("arrow_drop_down"),
                         QRectF(width() - 30, mid - 10, 20, 20), colors.mutedForeground);
}

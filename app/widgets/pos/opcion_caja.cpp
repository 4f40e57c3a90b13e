/*
 * Draws a selectable row by hand on top of QAbstractButton, which supplies the press, click and
 * focus handling. The constructor fixes the status, open and selected values and nothing changes
 * them later, so another state takes a new widget. sizeHint() and paintEvent() both branch on an
 * empty status: the painted offsets assume the height hinted for that case.
 */
#include "app/widgets/pos/opcion_caja.h"

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/material_icons.h"

OpcionCaja::OpcionCaja(const QString &title, const QString &status, const bool open,
                       const bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_status(status), m_open(open), m_selected(selected)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // An empty callback is accepted: the row then takes clicks and does nothing.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QSize OpcionCaja::sizeHint() const
{
    return QSize(260, m_status.isEmpty() ? 44 : 56);
}

void OpcionCaja::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on pixel rows, which keeps it sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_selected ? QPen(colors.primary, 1) : QPen(colors.border, 1));
    // The order sets the priority: a selected row keeps its tint even while pressed or hovered.
    painter.setBrush(m_selected     ? AppColors::withOpacity(colors.primary, 0.10)
                     : isDown()     ? colors.accent
                     : underMouse() ? AppColors::withOpacity(colors.accent, 0.6)
                                    : colors.card);
    painter.drawRoundedRect(box, 10, 10);
    const double left = 14;
    // The check mark spans width - 34 to width - 14, so 44 leaves a 10-pixel gap before it.
    const double right = m_selected ? 44 : 14;
    const QRectF area(left, 0, width() - left - right, height());
    painter.setPen(colors.foreground);
    painter.setFont(text.bodyMedium.withWeight(m_selected ? 600 : 500).font());
    if (m_status.isEmpty()) {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, this->text());
    } else {
        painter.drawText(QRectF(area.left(), 8, area.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                         this->text());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_open ? colors.success : colors.mutedForeground);
        // The status line runs from y = 30 to 48, so its middle, 39, is the dot's centre. The dot
        // is 8 wide and the text starts at 14, leaving 6 between them.
        painter.drawEllipse(QPointF(area.left() + 4, 39), 4, 4);
        painter.setPen(colors.mutedForeground);
        painter.setFont(text.bodySmall.font());
        painter.drawText(QRectF(area.left() + 14, 30, area.width() - 14, 18),
                         Qt::AlignLeft | Qt::AlignVCenter, m_status);
    }
    if (m_selected)
        MaterialIcons::paint(painter, QStringLiteral("check"),
                             QRectF(width() - 34, height() / 2.0 - 10, 20, 20), colors.primary);
}

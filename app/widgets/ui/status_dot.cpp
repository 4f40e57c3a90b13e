#include "app/widgets/ui/status_dot.h"

#include <QPainter>

StatusDot::StatusDot(const QColor &color, const int size, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    setFixedSize(size, size);
}

void StatusDot::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(rect());
}

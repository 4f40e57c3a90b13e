#include "app/widgets/common/kit_surface.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/widgets/common/hairline.h"

KitSurface::KitSurface(QWidget *parent) : KitSurface(Look{}, parent) {}

KitSurface::KitSurface(const Look &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void KitSurface::setLook(const Look &look)
{
    m_look = look;
    update();
}

void KitSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (m_look.topCornersOnly) {
        const double r = m_look.radius;
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + r);
        path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
        path.lineTo(box.right() - r, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
    } else {
        path.addRoundedRect(box, m_look.radius, m_look.radius);
    }
    QColor border = m_look.border ? k.*m_look.border : QColor(Qt::transparent);
    if (m_look.borderOpacity < 1.0)
        border.setAlphaF(border.alphaF() * m_look.borderOpacity);
    painter.setPen(hairline(border));
    painter.setBrush(m_look.fill ? k.*m_look.fill : QColor(Qt::transparent));
    painter.drawPath(path);
}

/*
 * Draws a rounded box behind its children from a Look made of token pointers. The tokens become
 * colours at each paint, so setLook only has to store the new Look and ask for a repaint.
 */
#include "app/widgets/common/kit_surface.h"

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/rounded_box.h"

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
    const AppColors &k = AppThemeContext::colors(this);
    QColor border = m_look.border ? k.*m_look.border : QColor(Qt::transparent);
    // Multiplies the token's own alpha: 0.5 with a borderOpacity of 0.4 gives 0.2. A null border
    // token stays fully transparent.
    if (m_look.borderOpacity < 1.0)
        border.setAlphaF(border.alphaF() * m_look.borderOpacity);
    paintRoundedBox(painter, rect(),
                    RoundedBox{.fill = m_look.fill ? k.*m_look.fill : QColor(Qt::transparent),
                               .border = border,
                               .pen = RoundedBox::Pen::hairline,
                               .radius = m_look.radius,
                               .topCornersOnly = m_look.topCornersOnly});
}

/*
 * Paints a glyph whose colour is held as a pointer to a palette member, not as a fixed colour, so
 * each repaint reads the current theme.
 */
#include "app/widgets/pos/pos_icons.h"

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/material_icons.h"

PosIconView::PosIconView(const QString &glyph, const int size, QColor AppColors::*color,
                         QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget beneath, such as a button holding the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PosIconView::setGlyph(const QString &glyph)
{
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    update();
}

void PosIconView::setColor(QColor AppColors::*color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void PosIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MaterialIcons::paint(painter, m_glyph, QRectF(rect()), AppThemeContext::colors(this).*m_color);
}

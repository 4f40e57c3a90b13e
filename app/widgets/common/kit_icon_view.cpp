/*
 * Paints a single icon in a fixed square. The colour is held as a pointer to a token, not as a
 * value, and is resolved at each paint; the setters schedule a repaint only for a real change.
 */
#include "app/widgets/common/kit_icon_view.h"

#include <QPainter>

#include "app/theme/app_theme.h"

KitIconView::KitIconView(const AppIconName name, const int size, QColor AppColors::*color,
                         QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    // Clicks and hovers pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KitIconView::setIcon(const AppIconName name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void KitIconView::setColor(QColor AppColors::*color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void KitIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    AppIcons::paint(painter, m_name, QRectF(0, 0, m_size, m_size),
                    AppThemeContext::colors(this).*m_color);
}

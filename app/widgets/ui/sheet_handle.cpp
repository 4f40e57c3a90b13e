/*
 * Draws a small rounded bar centred in a strip of fixed height that stretches sideways; at a width
 * of 360 the bar starts at x = 160.
 */
#include "app/widgets/ui/sheet_handle.h"

#include <QPainter>

#include "app/theme/app_theme.h"

SheetHandle::SheetHandle(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(12 + 4 + 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SheetHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppThemeContext::colors(this).input);
    painter.drawRoundedRect(QRectF((width() - 40) / 2.0, 12, 40, 4), 2, 2);
}

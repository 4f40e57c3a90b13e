#include "app/widgets/common/page_piece.h"

#include <QPainter>

#include "app/theme/app_theme.h"

PagePiece::PagePiece(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PagePiece::paintEvent(QPaintEvent *)
{
    // The look's colours at paint time: a look switched while it is shown paints the new one.
    QPainter painter(this);
    painter.fillRect(rect(), AppThemeContext::colors(this).background);
}

void PagePiece::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Static contents would repaint only the part it gained.
    update();
}

void PagePiece::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Counted as static only by the window it is painted in, which may not exist when it is
    // made: registered again each time it is shown.
    setAttribute(Qt::WA_StaticContents, false);
    setAttribute(Qt::WA_StaticContents, true);
}

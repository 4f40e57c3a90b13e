/*
 * Paints a circle in a colour taken from a theme token or from a fixed value. A token wins while
 * it is set, and it is resolved again at each paint.
 */
#include "app/widgets/ui/status_dot.h"

#include <QPainter>

#include "app/theme/app_theme.h"

StatusDot::StatusDot(const Token token, const int size, QWidget *parent)
    : QWidget(parent), m_token(token)
{
    setFixedSize(size, size);
}

StatusDot::StatusDot(const QColor &color, const int size, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    setFixedSize(size, size);
}

QColor StatusDot::color() const
{
    return m_token ? AppThemeContext::colors(this).*m_token : m_color;
}

void StatusDot::setColor(const QColor &color)
{
    // While a token is set, the stored colour is not the one shown, so an equal value must still
    // go through and drop the token.
    if (!m_token && m_color == color)
        return;
    m_token = nullptr;
    m_color = color;
    update();
}

void StatusDot::setToken(const Token token)
{
    if (m_token == token)
        return;
    m_token = token;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(rect());
}

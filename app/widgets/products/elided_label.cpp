/*
 * Draws one elided line whose font and colour are read from the theme at each use, through
 * pointers to members, so no font is kept that could go stale. Measuring, eliding and painting all
 * take their font from style(), which keeps them in agreement.
 */
#include "app/widgets/products/elided_label.h"

#include <QPainter>

#include "app/theme/app_theme.h"

ElidedLabel::ElidedLabel(const QString &text, const Style style, const Token color,
                         const int weight, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style), m_color(color), m_weight(weight)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColorToken(const Token color)
{
    // A colour cannot change the size, so a repaint is enough here; the text and mono setters also
    // call updateGeometry().
    m_color = color;
    update();
}

void ElidedLabel::setMono(const bool mono)
{
    m_mono = mono;
    updateGeometry();
    update();
}

AppTextStyle ElidedLabel::style() const
{
    AppTextStyle s = AppThemeContext::text(this).*m_style;
    // A weight of 0 or less keeps the weight of the style itself.
    if (m_weight > 0)
        s = s.withWeight(m_weight);
    if (m_mono)
        s = s.mono();
    return s;
}

QString ElidedLabel::shownText() const
{
    return QFontMetrics(style().font()).elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    const AppTextStyle s = style();
    // The 2 extra pixels are slack: text 80 pixels wide asks for 82 and is not cut at that width.
    return QSize(QFontMetrics(s.font()).horizontalAdvance(m_text) + 2, s.lineHeightPx());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Lets a layout squeeze the label far below its text width, which is when the ellipsis
    // appears.
    return QSize(16, style().lineHeightPx());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    const AppTextStyle s = style();
    QPainter painter(this);
    painter.setFont(s.font());
    // Without a colour token the style's own colour is used.
    painter.setPen(m_color ? AppThemeContext::colors(this).*m_color : s.color);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

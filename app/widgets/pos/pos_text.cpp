/*
 * Paints a line of text straight from the theme, looking up style and colour at each use, so no
 * theme value is stored. Setters record state and ask for a repaint; the measured width is cached
 * for layout and painting.
 */
#include "app/widgets/pos/pos_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/theme/app_theme.h"

PosText::PosText(Style style, Token color, const Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_style(style), m_color(color), m_alignment(alignment)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width comes from the layout, not from the text; a caller that wants the text's own width
    // sets another policy.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PosText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The cached width belongs to the old text, and advance() compares fonts only, so it must be
    // dropped here.
    m_advance = -1;
    updateGeometry();
    update();
}

void PosText::setWeight(const int weight)
{
    m_weight = weight;
    update();
}

void PosText::setTabular(const bool tabular)
{
    m_tabular = tabular;
    update();
}

void PosText::setColor(Token color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QFont PosText::font() const
{
    AppTextStyle style = AppThemeContext::text(this).*m_style;
    if (m_weight > 0)
        style = style.withWeight(m_weight);
    if (m_tabular)
        style = style.tabular();
    return style.font();
}

int PosText::advance(const QFont &font) const
{
    // Comparing fonts catches a change of theme, weight or tabular figures without the setters
    // clearing the cache.
    if (m_advance < 0 || font != m_measuredFont) {
        m_measuredFont = font;
        m_advance = QFontMetrics(font).horizontalAdvance(m_text);
    }
    return m_advance;
}

QString PosText::shownText() const
{
    const QFont shown = font();
    if (advance(shown) <= width())
        return m_text;
    return QFontMetrics(shown).elidedText(m_text, Qt::ElideRight, width());
}

QSize PosText::sizeHint() const
{
    const QFont shown = font();
    const QFontMetrics metrics(shown);
    const int line = (AppThemeContext::text(this).*m_style).lineHeightPx();
    // At the hinted width the text passes the fit test in shownText() with a pixel to spare.
    return QSize(advance(shown) + 1, qMax(line, metrics.height()));
}

QSize PosText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void PosText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const AppTextStyle &style = AppThemeContext::text(this).*m_style;
    // A null colour token falls back to the colour of the text style.
    painter.setPen(m_color ? AppThemeContext::colors(this).*m_color : style.color);
    painter.drawText(rect(), int(m_alignment | Qt::AlignVCenter), shownText());
}

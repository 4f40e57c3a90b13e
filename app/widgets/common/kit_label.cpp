#include "app/widgets/common/kit_label.h"

#include <QEvent>

#include "app/theme/app_theme.h"

KitLabel::KitLabel(const QString &text, const Style style, const Token color, QWidget *parent)
    : QLabel(text, parent), m_style(style), m_color(color)
{
    applyLook();
}

void KitLabel::setStyleRole(const Style style, const Token color)
{
    m_style = style;
    m_color = color;
    applyLook();
}

void KitLabel::setWeight(const int weight)
{
    m_weight = weight;
    applyLook();
}

void KitLabel::setTabular(const bool tabular)
{
    m_tabular = tabular;
    applyLook();
}

void KitLabel::setOpacity(const double opacity)
{
    m_opacity = opacity;
    applyLook();
}

void KitLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyLook();
}

void KitLabel::applyLook()
{
    if (m_applying)
        return;
    m_applying = true;
    AppTextStyle style = AppThemeContext::text(this).*m_style;
    if (m_weight > 0)
        style = style.withWeight(m_weight);
    if (m_tabular)
        style = style.tabular();
    QColor color = m_color ? AppThemeContext::colors(this).*m_color : style.color;
    if (m_opacity < 1.0)
        color = AppColors::withOpacity(color, m_opacity);
    setFont(style.font());
    QPalette p = palette();
    if (p.color(QPalette::WindowText) != color || p.color(QPalette::Text) != color) {
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    m_applying = false;
}

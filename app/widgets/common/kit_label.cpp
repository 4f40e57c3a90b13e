#include "app/widgets/common/kit_label.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include "app/theme/app_theme.h"

namespace {

// Lays `layout` out in lines of `width`; answers the height of the text.
qreal layOutAnywhere(QTextLayout &layout, const qreal width, const Qt::Alignment alignment)
{
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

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

void KitLabel::setWrapAnywhere(const bool on)
{
    m_wrapAnywhere = on;
    setWordWrap(on || wordWrap());
    updateGeometry();
    update();
}

int KitLabel::heightForWidth(const int width) const
{
    if (!m_wrapAnywhere)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int inner = std::max(1, width - margins.left() - margins.right());
    QTextLayout layout(text(), font(), const_cast<KitLabel *>(this));
    return int(std::ceil(layOutAnywhere(layout, inner, alignment()))) + margins.top() +
           margins.bottom();
}

QSize KitLabel::sizeHint() const
{
    if (!m_wrapAnywhere)
        return QLabel::sizeHint();
    // As wide as the text, up to some 80 characters, as QLabel's own wrap asks.
    const QMargins margins = contentsMargins();
    const int natural = int(std::ceil(fontMetrics().horizontalAdvance(text())));
    const int width =
        std::min(natural, fontMetrics().averageCharWidth() * 80) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize KitLabel::minimumSizeHint() const
{
    if (!m_wrapAnywhere)
        return QLabel::minimumSizeHint();
    // No word holds the label wider than a few characters: a long one breaks instead.
    const QMargins margins = contentsMargins();
    const int natural = int(std::ceil(fontMetrics().horizontalAdvance(text())));
    const int width =
        std::min(natural, fontMetrics().averageCharWidth() * 4) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void KitLabel::paintEvent(QPaintEvent *event)
{
    if (!m_wrapAnywhere) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect box = contentsRect();
    QTextLayout layout(text(), font(), this);
    const qreal height = layOutAnywhere(layout, std::max(1, box.width()), alignment());
    qreal top = box.top();
    if (alignment() & Qt::AlignVCenter)
        top += (box.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += box.height() - height;
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(box.left(), top));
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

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

// The text's width up to `characters` average ones, and its height there.
QSize anywhereSize(const KitLabel &label, const int characters)
{
    const QMargins margins = label.contentsMargins();
    const QFontMetricsF metrics(label.font(), const_cast<KitLabel *>(&label));
    // Rounded up, and a point over: a width a hair short of the text would wrap its last letter.
    const int natural = int(std::ceil(metrics.horizontalAdvance(label.text()))) + 1;
    const int width = std::min(natural, int(metrics.averageCharWidth() * characters)) +
                      margins.left() + margins.right();
    return {width, label.heightForWidth(width)};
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
    // As wide as the text, up to some 80 characters, as QLabel's own wrap asks.
    return m_wrapAnywhere ? anywhereSize(*this, 80) : QLabel::sizeHint();
}

QSize KitLabel::minimumSizeHint() const
{
    if (!m_wrapAnywhere)
        return QLabel::minimumSizeHint();
    // No word holds the label wider than a few characters: a long one breaks instead. The height
    // follows the width given (heightForWidth); held to that of the narrowest, a long text
    // would stand in a column of blank space.
    const QMargins margins = contentsMargins();
    return {anywhereSize(*this, 4).width(),
            fontMetrics().height() + margins.top() + margins.bottom()};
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
    // A sheet moved between parents restyles every label: setting the same font again would
    // re-lay out each one for nothing.
    const QFont font = style.font();
    if (!testAttribute(Qt::WA_SetFont) || this->font() != font)
        setFont(font);
    QPalette p = palette();
    if (p.color(QPalette::WindowText) != color || p.color(QPalette::Text) != color) {
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    m_applying = false;
}

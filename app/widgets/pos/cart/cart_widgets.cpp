/*
 * The smaller pieces of the ticket: an underlined link, a tappable box, a divider and labels cut
 * to one line. The link and the box paint themselves in the theme's colours and leave press and
 * click handling to QAbstractButton. Only the elision keeps state of its own: a helper object,
 * owned by the label, holds the full text and cuts it afresh when the label's size, font or style
 * changes.
 */
#include "app/widgets/pos/cart/cart_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_surface.h"

namespace {

QFont cartLinkFont(const QWidget *widget)
{
    QFont font = AppThemeContext::text(widget).labelLarge.font();
    font.setWeight(QFont::Medium);
    font.setUnderline(true);
    return font;
}

// Writes the elided text of its label at every resize.
class CartElider final : public QObject
{
public:
    CartElider(QLabel *label, QString text)
        : QObject(label), m_label(label), m_text(std::move(text))
    {
        label->installEventFilter(this);
        apply();
    }

    // Returns false so that the label still handles the event itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label &&
            (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
             event->type() == QEvent::StyleChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        // Cuts from the full text, not the label's current one, so a label that widens gets its
        // words back. At width 0, as before a layout, the whole text goes in.
        const int width = m_label->width();
        const QString shown =
            width > 0 ? m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, width) : m_text;
        if (shown != m_label->text())
            m_label->setText(shown);
    }

    QLabel *m_label;
    QString m_text;
};

} // namespace

void elideOneLine(QLabel *label, const QString &text)
{
    label->setWordWrap(false);
    label->setToolTip(text);
    // With Ignored the layout disregards the text's width: a long text can't widen the row, and a
    // cut one can't keep the label narrow.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new CartElider(label, text);
}

CartLink::CartLink(const QString &text, const std::optional<AppIconName> icon,
                   std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(text);
    setAccessibleName(text);
    setEnabled(bool(action));
    setCursor(action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

QSize CartLink::sizeHint() const
{
    const QFontMetrics metrics(cartLinkFont(this));
    // 14 for the icon and 4 for the gap, the same 18 at which paintEvent starts the text.
    const int iconWidth = m_icon ? 14 + 4 : 0;
    return QSize(iconWidth + metrics.horizontalAdvance(text()) + 2,
                 std::max(24, metrics.height() + 4));
}

void CartLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &k = AppThemeContext::colors(this);
    const QColor color = isEnabled() ? k.foreground : k.mutedForeground;
    int x = 0;
    if (m_icon) {
        AppIcons::paint(painter, *m_icon, QRectF(0, (height() - 14) / 2.0, 14, 14), color);
        x = 18;
    }
    painter.setFont(cartLinkFont(this));
    painter.setPen(color);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

CartTapBox::CartTapBox(QWidget *parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(12, 10, 8, 10);
    m_row->setSpacing(12);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CartTapBox::sizeHint() const
{
    // The row's hint includes its margins of 10 above and below: children 30 high give 50, raised
    // to 56, while children 40 high give 60.
    return QSize(m_row->sizeHint().width(), std::max(56, m_row->sizeHint().height()));
}

void CartTapBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    painter.setPen(QPen(k.border, 1));
    painter.setBrush(isDown() ? k.accent : k.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QWidget *cartDivider(QWidget *parent)
{
    auto *line =
        new KitSurface(KitSurface::Look{&AppColors::border, nullptr, 1.0, 0, false, false}, parent);
    line->setFixedHeight(1);
    return line;
}

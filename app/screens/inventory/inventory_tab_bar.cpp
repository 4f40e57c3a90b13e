/*
 * Draws a row of equal tabs by hand and turns a mouse release into a change of the current tab.
 * Painting and hit testing both take their boxes from tabRect(), so a tab is clicked exactly where
 * it is drawn. A click goes through setCurrent(), as a call from outside does, and only a real
 * change repaints and emits currentChanged().
 */
#include "app/screens/inventory/inventory_tab_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/theme/app_theme.h"

InventoryTabBar::InventoryTabBar(const QStringList &labels, QWidget *parent)
    : QWidget(parent), m_labels(labels)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void InventoryTabBar::setCurrent(const int index)
{
    // The current index returns early, and m_current is set before the signal, so a listener may
    // call setCurrent() with the same index without starting a loop.
    if (index == m_current || index < 0 || index >= m_labels.size())
        return;
    m_current = index;
    update();
    emit currentChanged(index);
}

void InventoryTabBar::setIcons(const QList<AppIconName> &icons)
{
    m_icons = icons;
    update();
}

QRect InventoryTabBar::tabRect(const int index) const
{
    // At least 1, so that a bar without labels does not divide by zero.
    const int count = std::max(1, int(m_labels.size()));
    const int width = this->width() / count;
    // The last tab takes what the integer division leaves over: 320 pixels for 3 tabs give 106,
    // 106 and 108.
    return QRect(index * width, 0, index + 1 == count ? this->width() - index * width : width,
                 height());
}

QSize InventoryTabBar::sizeHint() const
{
    return QSize(320, 46);
}

void InventoryTabBar::paintEvent(QPaintEvent *)
{
    const AppColors &k = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, height() - 1, width(), 1), k.border);
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRect box = tabRect(i);
        const bool on = i == m_current;
        QFont font = AppThemeContext::text(this).labelLarge.font();
        font.setWeight(on ? QFont::DemiBold : QFont::Medium);
        painter.setFont(font);
        const QColor ink = on ? k.foreground : k.mutedForeground;
        painter.setPen(ink);
        const QFontMetrics metrics(font);
        // Icons are matched to labels by place. A tab past the end of the icon list gets neither
        // icon nor gap, so its label is centred alone.
        const int iconSize = i < m_icons.size() ? 18 : 0;
        const int gap = iconSize > 0 ? 8 : 0;
        const QString label =
            metrics.elidedText(m_labels.at(i), Qt::ElideRight, box.width() - 16 - iconSize - gap);
        const int textWidth = metrics.horizontalAdvance(label);
        // Icon, gap and text are centred as one block: 18 + 8 + 54 is 80 wide and starts 40 left
        // of the centre.
        const int left = box.center().x() - (iconSize + gap + textWidth) / 2;
        if (iconSize > 0)
            AppIcons::paint(painter, m_icons.at(i),
                            QRectF(left, box.center().y() - 1 - iconSize / 2.0, iconSize, iconSize),
                            ink);
        painter.setPen(ink);
        painter.drawText(QRect(left + iconSize + gap, box.top(), textWidth + 1, box.height() - 2),
                         Qt::AlignVCenter | Qt::AlignLeft, label);
        if (on)
            painter.fillRect(QRect(box.left() + 12, height() - 3, box.width() - 24, 3), k.primary);
    }
}

void InventoryTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_labels.size(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            setCurrent(i);
            return;
        }
    }
}

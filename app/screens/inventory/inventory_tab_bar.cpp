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
    if (index == m_current || index < 0 || index >= m_labels.size())
        return;
    m_current = index;
    update();
    emit currentChanged(index);
}

QRect InventoryTabBar::tabRect(const int index) const
{
    const int count = std::max(1, int(m_labels.size()));
    const int width = this->width() / count;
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
        painter.setPen(on ? k.foreground : k.mutedForeground);
        painter.drawText(
            box.adjusted(8, 0, -8, -2), Qt::AlignCenter,
            QFontMetrics(font).elidedText(m_labels.at(i), Qt::ElideRight, box.width() - 16));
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

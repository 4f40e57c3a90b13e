/*
 * Lays out one button per destination inside a card, all with the same stretch, and reports a
 * click by index through a callback. The selection is fixed at construction: a click changes
 * neither the painted state nor the index the bar stores, so showing another selection takes a new
 * bar. The buttons paint themselves and read the theme at paint time.
 */
#include "app/widgets/navigation/app_floating_nav_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "app/theme/app_theme.h"

namespace {

class Destination final : public QAbstractButton
{
public:
    Destination(const NavItem &item, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_item(item), m_selected(selected)
    {
        setText(item.label);
        setAccessibleName(item.label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(60);
        setProperty("selected", selected);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        // Pill and icon share one centre: in a button 90 wide the pill starts at 17 and the icon
        // at 34, both centred on 45, and vertically both are centred on 21.
        const QRectF pill(width() / 2.0 - 28, 6, 56, 30);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(k.accent);
            painter.drawRoundedRect(pill, 10, 10);
        }
        AppIcons::paint(painter, m_item.icon, QRect(width() / 2 - 11, 10, 22, 22),
                        m_selected ? k.foreground : k.mutedForeground);
        painter.setFont(AppThemeContext::text(this).labelMedium.font());
        painter.setPen(m_selected ? k.foreground : k.mutedForeground);
        painter.drawText(
            QRect(0, 38, width(), 18), Qt::AlignCenter,
            QFontMetrics(painter.font()).elidedText(m_item.label, Qt::ElideRight, width() - 4));
    }

private:
    NavItem m_item;
    bool m_selected;
};

} // namespace

AppFloatingNavBar::AppFloatingNavBar(const QList<NavItem> &destinations, const int selected,
                                     std::function<void(int)> onSelected, QWidget *parent)
    : KitSurface(Look{&AppColors::card, &AppColors::border, 1.0, 14, false, true}, parent),
      m_selected(selected)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    for (int i = 0; i < destinations.size(); ++i) {
        // An index outside the list, such as -1, leaves every button unselected.
        auto *button = new Destination(destinations.at(i), i == selected, this);
        // Each button keeps its own copy of the callback and of its index.
        connect(button, &QAbstractButton::clicked, this, [onSelected, i] {
            if (onSelected)
                onSelected(i);
        });
        row->addWidget(button, 1);
        m_buttons.append(button);
    }
}

/*
 * Builds a sidebar of module tiles, either full or icon-only, and carries its scroll position from
 * one page to the next. build() does its work once, as soon as a navigator can be found: in the
 * constructor or else when shown. fillItems() fills the list and refills it when the modules
 * change. Each change of the scroll range leads to placeScroll(), which restores the wanted
 * offset, while the user's own scrolling writes it back to the navigator; m_placed keeps these two
 * directions apart.
 */
#include "app/widgets/navigation/app_side_nav.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/app_logo_tile.h"
#include "app/widgets/navigation/app_theme_toggle.h"
#include "app/widgets/navigation/user_avatar_button.h"

namespace {

// Handles clicks through its base class and paints everything itself. Collapsed, it shows the icon
// alone and offers the label as a tooltip.
class NavTile final : public QAbstractButton
{
public:
    NavTile(const NavItem &item, bool selected, bool expanded, QWidget *parent)
        : QAbstractButton(parent), m_item(item), m_selected(selected), m_expanded(expanded)
    {
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        setText(item.label);
        setAccessibleName(item.label);
        setCheckable(false);
        // placeScroll() finds the chosen tile through this property, because it handles the tiles
        // as plain QAbstractButton pointers.
        setProperty("selected", selected);
        if (!expanded)
            setToolTip(item.label);
    }

    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(k.sidebarAccent);
            painter.drawRoundedRect(rect(), 8, 8);
        }
        const QColor ink =
            m_selected ? k.sidebarForeground : AppColors::withOpacity(k.sidebarForeground, 0.8);
        // The icon is centred when collapsed: a tile 64 wide puts it at (64 - 20) / 2 = 22.
        const QRect iconBox =
            m_expanded ? QRect(12, 12, 20, 20) : QRect((width() - 20) / 2, 12, 20, 20);
        AppIcons::paint(painter, m_item.icon, iconBox, ink);
        if (!m_expanded)
            return;
        const AppTextStyle style =
            AppThemeContext::text(this).bodyMedium.withWeight(m_selected ? 500 : 400);
        painter.setFont(style.font());
        painter.setPen(ink);
        // The label starts after 12 + 20 + 12 = 44 and stops 8 before the right edge, so a tile
        // 232 wide leaves 180 for it before the text is elided.
        const QRect textBox(12 + 20 + 12, 0, width() - 44 - 8, height());
        painter.drawText(
            textBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(style.font()).elidedText(m_item.label, Qt::ElideRight, textBox.width()));
    }

private:
    NavItem m_item;
    bool m_selected;
    bool m_expanded;
};

class Divider final : public QWidget
{
public:
    // A height of 9 leaves 4 pixels above and 4 below the 1-pixel line drawn at y = 4.
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(8, 4, width() - 16, 1), AppThemeContext::colors(this).sidebarBorder);
    }
};

} // namespace

AppSideNav::AppSideNav(const QString &currentRoute, const bool expanded,
                       std::function<void(const QString &)> onNavigate, QWidget *parent)
    : QWidget(parent), m_currentRoute(currentRoute), m_expanded(expanded),
      m_onNavigate(std::move(onNavigate))
{
    // This sets both the minimum and the maximum width; showAppNavDrawer() lifts both again after
    // construction.
    setFixedWidth(expanded ? 256 : 80);
    setAccessibleName(QStringLiteral("Navegación"));
    // The layout must exist before build(), which casts layout() without checking it.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    build();
}

void AppSideNav::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The navigator may only be reachable once the nav sits in its window.
    if (!m_built)
        build();
}

void AppSideNav::build()
{
    const AppNavigator *navigator = AppNavigator::of(this);
    // m_built stays false here, so the next showEvent() tries again.
    if (!navigator)
        return;
    m_built = true;
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(0);

    auto *brand = new QWidget(this);
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(m_expanded ? 16 : 0, 16, 16, 16);
    brandRow->setSpacing(8);
    auto *logo = new AppLogoTile(36, brand);
    m_logo = logo;
    if (m_expanded) {
        brandRow->addWidget(logo);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        // The company's name needs a signed-in user and a text that is not empty; otherwise the
        // fixed name is shown.
        const QString company = navigator->signedIn() && !navigator->companyName().isEmpty()
                                    ? navigator->companyName()
                                    : QStringLiteral("Velmora");
        auto *companyLabel =
            new KitLabel(company, &AppTextTheme::titleSmall, &AppColors::sidebarForeground, brand);
        companyLabel->setWeight(600);
        names->addWidget(companyLabel);
        auto *product = new KitLabel(QStringLiteral("Velmora POS"), &AppTextTheme::labelSmall,
                                     &AppColors::sidebarForeground, brand);
        product->setOpacity(0.6);
        names->addWidget(product);
        brandRow->addLayout(names, 1);
    } else {
        brandRow->setContentsMargins(0, 16, 0, 16);
        brandRow->addWidget(logo, 0, Qt::AlignHCenter);
    }
    column->addWidget(brand);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(m_expanded ? 12 : 8, 0, m_expanded ? 12 : 8, 12);
    items->setSpacing(2);
    // fillItems() works on m_items, so this must be set before the call below.
    m_items = items;
    fillItems(navigator->groups());
    // A login into another company, or new business settings, change the modules on offer.
    navigator->followModules(this, [this] {
        // The navigator is looked up at each call instead of being captured; when none is found
        // the list stays as it is.
        if (const AppNavigator *nav = AppNavigator::of(this))
            fillItems(nav->groups());
    });
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_scroll = scroll;
    // Every page builds its own navigation: open it where the last one was left, with the
    // chosen item in view.
    QScrollBar *bar = scroll->verticalScrollBar();
    // The bar has no useful range until the list is laid out, so the offset is restored on range
    // changes and not here.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { placeScroll(); });
    // Only the user's own scrolling moves the offset the next page opens at.
    connect(bar, &QScrollBar::valueChanged, this, [this](const int value) {
        // m_placed is false while placeScroll() moves the bar itself, and changes in a hidden list
        // do not come from the user, so neither is stored.
        if (!m_placed || !m_scroll->isVisible())
            return;
        // Kept here too, so a later range change, such as after a resize, returns to where the
        // user scrolled and not to the offset first loaded.
        m_wantedOffset = value;
        if (AppNavigator *nav = AppNavigator::of(this))
            nav->setSideNavOffset(value);
    });

    // Without a user the navigation ends with the list, and paintEvent() then finds no footer to
    // draw a line above.
    if (!navigator->signedIn())
        return;
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("sideNavFooter"));
    if (m_expanded) {
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(4);
        auto *user = new UserAvatarButton(32, true, footer);
        row->addWidget(user, 1);
        row->addWidget(new AppThemeToggle(footer));
        auto *logout = kitIconButton(AppIconName::logout, 20, QStringLiteral("Cerrar sesión"),
                                     &AppColors::mutedForeground, footer);
        // The collapsed footer has no logout button, so m_logout is set in this branch alone.
        m_logout = logout;
        connect(logout, &QToolButton::clicked, this, [this] { confirmLogout(this); });
        row->addWidget(logout);
    } else {
        auto *stack = new QVBoxLayout(footer);
        stack->setContentsMargins(8, 12, 8, 12);
        stack->addWidget(new AppThemeToggle(footer), 0, Qt::AlignHCenter);
        stack->addWidget(new UserAvatarButton(28, false, footer), 0, Qt::AlignHCenter);
    }
    column->addWidget(footer);
}

void AppSideNav::fillItems(const QList<NavGroup> &groups)
{
    // A flat list of titles, routes and labels that stands for the whole content. The separator
    // character keeps route and label apart: "ab" with "c" differs from "a" with "bc". A change of
    // icon alone does not count as a change.
    QStringList modules;
    for (const NavGroup &group : groups) {
        modules << group.title;
        for (const NavItem &item : group.items)
            modules << item.route + u'\x1f' + item.label;
    }
    // An unchanged list keeps its tiles. The closing stretch makes the count at least 1 after the
    // first fill, even without groups, so 0 means that nothing was built yet.
    if (m_items->count() > 0 && modules == m_modules)
        return;
    m_modules = modules;
    // Cleared before the widgets go, so placeScroll() cannot meet a tile that is being deleted.
    m_tiles.clear();
    while (QLayoutItem *old = m_items->takeAt(0)) {
        if (QWidget *w = old->widget()) {
            // Hidden at once because deleteLater() acts only on return to the event loop. Deleting
            // directly could destroy a tile whose own click handler is still running.
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    QWidget *list = m_items->parentWidget();
    for (const NavGroup &group : groups) {
        if (m_expanded) {
            auto *title = new KitLabel(group.title, &AppTextTheme::labelSmall,
                                       &AppColors::sidebarForeground, list);
            title->setOpacity(0.5);
            title->setContentsMargins(12, 12, 0, 4);
            m_items->addWidget(title);
        } else {
            m_items->addWidget(new Divider(list));
        }
        for (const NavItem &item : group.items) {
            // Routes must match exactly; when none does, no tile is selected and placeScroll()
            // leaves the offset as restored.
            auto *tile = new NavTile(item, item.route == m_currentRoute, m_expanded, list);
            connect(tile, &QAbstractButton::clicked, this, [this, route = item.route] {
                if (m_onNavigate)
                    m_onNavigate(route);
            });
            m_items->addWidget(tile);
            m_tiles.append(tile);
        }
    }
    m_items->addStretch();
}

void AppSideNav::placeScroll()
{
    if (!m_scroll)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The list fits or has not been laid out yet. Returning before the offset is read leaves that
    // for a range that can scroll.
    if (bar->maximum() <= 0)
        return;
    // The offset the last navigation was left at, taken once: the list grows in steps while it
    // is laid out, and a value cut short by an early, smaller range must not be kept.
    if (!m_wantedOffset) {
        const AppNavigator *nav = AppNavigator::of(this);
        m_wantedOffset = nav ? nav->sideNavOffset() : 0;
    }
    m_placed = false;
    // setValue() clamps to the current range: a wanted 300 with a maximum of 120 gives 120 for
    // now, but m_wantedOffset stays 300 and is applied again when the range grows.
    bar->setValue(*m_wantedOffset);
    // The chosen item is brought into view only when none of it shows (it was chosen from
    // elsewhere): an item clicked here never moves the list under the pointer.
    for (QAbstractButton *tile : std::as_const(m_tiles)) {
        if (tile->property("selected").toBool()) {
            // Tile positions can be stale during a range change, so the layout is brought up to
            // date before measuring.
            m_scroll->widget()->layout()->activate();
            // Measured in the viewport's coordinates. In a viewport 400 high, a tile at y = 390
            // still shows 10 pixels and stays put, while one at y = 400 is scrolled in with a
            // margin of 12.
            const QRect inView(tile->mapTo(m_scroll->viewport(), QPoint(0, 0)), tile->size());
            if (!m_scroll->viewport()->rect().intersects(inView))
                m_scroll->ensureWidgetVisible(tile, 0, 12);
            break;
        }
    }
    // Set only after both moves above, so that neither is recorded as the user's scrolling.
    m_placed = true;
}

QScrollArea *AppSideNav::scrollArea() const
{
    return m_scroll;
}

void AppSideNav::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &k = AppThemeContext::colors(this);
    painter.fillRect(rect(), k.sidebar);
    // The footer is found by the object name given in build(), and its current y places the line
    // along its top edge.
    if (QWidget *footer = findChild<QWidget *>(QStringLiteral("sideNavFooter")))
        painter.fillRect(QRect(0, footer->y(), width(), 1), k.sidebarBorder);
}

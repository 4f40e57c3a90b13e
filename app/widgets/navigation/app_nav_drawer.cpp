#include "app/widgets/navigation/app_nav_drawer.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/app_side_nav.h"

namespace {

// Closes the drawer once its page leaves the screen: the profile pushed over it, a logout
// that turns it into the login, a module switch from elsewhere.
class DrawerPageWatch final : public QObject
{
public:
    DrawerPageWatch(QWidget *page, AppOverlay *overlay) : QObject(overlay), m_overlay(overlay)
    {
        page->installEventFilter(this);
        connect(page, &QObject::destroyed, overlay, [overlay] { overlay->finish(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && m_overlay)
            m_overlay->finish();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<AppOverlay> m_overlay;
};

} // namespace

QCoro::Task<void> showAppNavDrawer(QWidget *page)
{
    AppNavigator *navigator = AppNavigator::of(page);
    if (!navigator)
        co_return;
    QPointer<QWidget> guard(page);
    auto *overlay = new AppOverlay(page, AppOverlay::Placement::leftDrawer, 250);
    new DrawerPageWatch(page, overlay);
    auto *side = new AppSideNav(navigator->currentRoute(page), true,
                                [overlay](const QString &route) { overlay->finish(route); });
    side->setMinimumWidth(0);
    side->setMaximumWidth(QWIDGETSIZE_MAX);
    // Inside the overlay the side navigation finds the page's navigator through the overlay.
    overlay->setPanel(side);
    QCoro::Task<QVariant> opened = overlay->open();
    const QVariant chosen = co_await std::move(opened);
    if (guard && chosen.isValid())
        if (AppNavigator *nav = AppNavigator::of(guard))
            nav->go(guard, chosen.toString());
}

#include "app/widgets/navigation/app_nav_drawer.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/app_side_nav.h"

QCoro::Task<void> showAppNavDrawer(QWidget *page)
{
    AppNavigator *navigator = AppNavigator::of(page);
    if (!navigator)
        co_return;
    QPointer<QWidget> guard(page);
    auto *overlay = new AppOverlay(page, AppOverlay::Placement::leftDrawer, 250);
    auto *side = new AppSideNav(navigator->currentRoute(page), true,
                                [overlay](const QString &route) { overlay->finish(route); });
    side->setMinimumWidth(0);
    side->setMaximumWidth(QWIDGETSIZE_MAX);
    overlay->setPanel(side);
    QCoro::Task<QVariant> opened = overlay->open();
    const QVariant chosen = co_await std::move(opened);
    if (guard && chosen.isValid())
        if (AppNavigator *nav = AppNavigator::of(guard))
            nav->go(guard, chosen.toString());
}

/*
 * Ties a widget tree to its navigator through a dynamic property on the root, which lookups find
 * by walking upwards.
 */
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/common/app_overlay.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *kProperty = "velmoraAppNavigator";

} // namespace

QString AppNavigator::groupOf(const QString &route) const
{
    for (const NavGroup &group : groups()) {
        for (const NavItem &item : group.items) {
            if (item.route == route)
                return group.title;
        }
    }
    return {};
}

void AppNavigator::followModules(QObject *, std::function<void()>) const {}

void AppNavigator::install(QWidget *root, AppNavigator *navigator)
{
    // The property holds a bare pointer and owns nothing, so the navigator must outlive every
    // lookup below this root.
    root->setProperty(kProperty, QVariant::fromValue(static_cast<void *>(navigator)));
}

AppNavigator *AppNavigator::of(const QWidget *widget)
{
    // The nearest widget with the property wins, even if the pointer stored there is null.
    for (const QWidget *w = widget; w; w = AppOverlay::scopeParent(w)) {
        const QVariant value = w->property(kProperty);
        if (value.isValid())
            return static_cast<AppNavigator *>(value.value<void *>());
    }
    return nullptr;
}

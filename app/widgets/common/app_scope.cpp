/*
 * Stores a state tree as a dynamic property on a root widget and finds it again by climbing from a
 * widget through AppOverlay::scopeParent.
 */
#include "app/widgets/common/app_scope.h"

#include <QVariant>
#include <QWidget>

#include "app/providers/app_state.h"
#include "app/widgets/common/app_overlay.h"

namespace {

constexpr const char *kProperty = "velmoraAppState";

} // namespace

void AppScope::install(QWidget *root, AppState *state)
{
    root->setProperty(kProperty, QVariant::fromValue(static_cast<QObject *>(state)));
}

AppState *AppScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = AppOverlay::scopeParent(w)) {
        const QVariant value = w->property(kProperty);
        // A root detached with null still holds a valid property, so the climb stops there and
        // returns null.
        if (value.isValid())
            return qobject_cast<AppState *>(value.value<QObject *>());
    }
    return nullptr;
}

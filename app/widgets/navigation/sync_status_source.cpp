/*
 * Attaches a sync source to a widget as a dynamic property and finds it again by walking up from a
 * widget through AppOverlay::scopeParent().
 */
#include "app/widgets/navigation/sync_status_source.h"
#include "app/widgets/common/app_overlay.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *kSyncStatusSourceProperty = "velmoraSyncStatusSource";

} // namespace

void SyncStatusSource::install(QWidget *root, SyncStatusSource *source)
{
    root->setProperty(kSyncStatusSourceProperty, QVariant::fromValue(static_cast<QObject *>(source)));
}

SyncStatusSource *SyncStatusSource::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = AppOverlay::scopeParent(w)) {
        const QVariant value = w->property(kSyncStatusSourceProperty);
        // The nearest widget that carries the property ends the search, even if the pointer stored
        // there is null.
        if (value.isValid())
            return qobject_cast<SyncStatusSource *>(value.value<QObject *>());
    }
    return nullptr;
}

/*
 * Lines up the sync indicator, the bell and the avatar without gaps; all are children of this
 * widget, so Qt deletes them with it and the accessors' pointers stay valid until then.
 */
#include "app/widgets/navigation/global_header_actions.h"

#include <QHBoxLayout>

#include "app/widgets/navigation/notification_bell.h"
#include "app/widgets/navigation/sync_status_indicator.h"
#include "app/widgets/navigation/user_avatar_button.h"

GlobalHeaderActions::GlobalHeaderActions(QWidget *parent)
    : QWidget(parent), m_sync(new SyncStatusIndicator(this)), m_bell(new NotificationBell(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sync);
    row->addWidget(m_bell);
    row->addWidget(new UserAvatarButton(32, false, this));
}

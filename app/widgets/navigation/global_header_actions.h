#pragma once

#include <QWidget>

class NotificationBell;
class SyncStatusIndicator;

// The right end of the page frame's top bar: sync indicator, alert bell and the user's avatar.
class GlobalHeaderActions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlobalHeaderActions)

public:
    explicit GlobalHeaderActions(QWidget *parent = nullptr);

    SyncStatusIndicator *syncIndicator() const { return m_sync; }
    NotificationBell *bell() const { return m_bell; }

private:
    SyncStatusIndicator *m_sync;
    NotificationBell *m_bell;
};

#pragma once

#include <memory>
#include <optional>

#include <QIcon>
#include <QString>

#include "app/services/local_notifications.h"

class QSystemTrayIcon;

// Desktop notifications as the system tray's messages. The tray shows one message at a time,
// so a click belongs to the message shown last and opens its payload.
class TrayNotifications final : public LocalNotifications
{
public:
    // `available` stands for the desktop's answer whether it has a tray (tests pass true).
    explicit TrayNotifications(std::optional<bool> available = std::nullopt);
    ~TrayNotifications() override;

    void initialize(const NotificationIdentity &identity, ClickHandler onClick) override;
    void show(int id, const QString &title, const QString &body,
              const std::optional<QString> &payload, const NotificationChannel &channel) override;

    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    const std::optional<QString> &lastPayload() const { return m_lastPayload; }

private:
    std::optional<bool> m_available;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    ClickHandler m_onClick;
    std::optional<QString> m_lastPayload;
};

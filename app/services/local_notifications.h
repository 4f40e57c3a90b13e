#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

// How the application presents itself to the desktop's notifications.
struct NotificationIdentity
{
    QString appName;
    QString appUserModelId;
    QString toastActivatorGuid;
};

// A notification channel (platforms that group notifications by channel).
struct NotificationChannel
{
    QString id;
    QString name;
    QString description;
};

// The platform's local notifications: the system tray's messages on the desktop, a fake in
// tests. A click hands the clicked notification's payload to the handler given at start.
class LocalNotifications
{
public:
    using ClickHandler = std::function<void(const std::optional<QString> &payload)>;

    virtual ~LocalNotifications() = default;

    // Throws when notifications cannot be shown on this desktop.
    virtual void initialize(const NotificationIdentity &identity, ClickHandler onClick) = 0;
    virtual void createChannels(const QList<NotificationChannel> &channels) { Q_UNUSED(channels) }
    // The payload of the notification whose click launched the application; none when it was
    // not launched that way.
    virtual std::optional<std::optional<QString>> launchPayload() { return std::nullopt; }
    // A notification with the same id replaces the one shown.
    virtual void show(int id, const QString &title, const QString &body,
                      const std::optional<QString> &payload,
                      const NotificationChannel &channel) = 0;
};

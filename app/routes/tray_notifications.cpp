/*
 * Puts notifications on one system tray icon. initialize() has to run first, since it creates the
 * icon that show() needs; a click then hands the payload of the last message to the stored
 * handler.
 */
#include "app/routes/tray_notifications.h"

#include <stdexcept>

#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/widgets/navigation/app_logo_tile.h"

namespace {

constexpr int kTrayMessageMs = 10000;

QIcon trayLogoIcon()
{
    // The tile is never put on screen: grab() renders it into a pixmap, and the icon keeps that.
    AppLogoTile tile(64);
    return QIcon(tile.grab());
}

} // namespace

TrayNotifications::TrayNotifications(const std::optional<bool> available) : m_available(available)
{}

TrayNotifications::~TrayNotifications() = default;

void TrayNotifications::initialize(const NotificationIdentity &identity, ClickHandler onClick)
{
    // A value given to the constructor wins over the desktop's answer.
    if (!m_available.value_or(QSystemTrayIcon::isSystemTrayAvailable()))
        throw std::runtime_error("el escritorio no tiene bandeja del sistema");
    m_onClick = std::move(onClick);
    m_tray = std::make_unique<QSystemTrayIcon>(trayLogoIcon());
    m_tray->setToolTip(identity.appName);
    QObject::connect(m_tray.get(), &QSystemTrayIcon::messageClicked, m_tray.get(), [this] {
        if (m_onClick)
            m_onClick(m_lastPayload);
    });
    m_tray->show();
}

void TrayNotifications::show(const int id, const QString &title, const QString &body,
                             const std::optional<QString> &payload,
                             const NotificationChannel &channel)
{
    Q_UNUSED(id)
    Q_UNUSED(channel)
    if (!m_tray)
        throw std::runtime_error("las notificaciones no están iniciadas");
    // Replaces the earlier payload even when this message has none.
    m_lastPayload = payload;
    m_tray->showMessage(title, body, QSystemTrayIcon::Information, kTrayMessageMs);
}

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/services/local_notifications.h"

class ApiService;
class QTimer;

// One notice the server prepared for the company.
struct AvisoServidor
{
    QString tipo;
    QString titulo;
    QString cuerpo;
    std::optional<QString> ruta;  // a route of the application, or none
    std::optional<QString> clave; // the key of the notice's subject (an order), or none
};

// The way into the application's navigator: the route table, and opening a route by name.
// The start-up fills it once the root exists.
struct NavigatorKey
{
    std::function<bool(const QString &route)> hasRoute;
    // Opens the route over the current page; does nothing while no navigator exists.
    std::function<void(const QString &route)> pushNamed;
};

// Server notices as desktop notifications: while a user is logged in it asks the vendor's
// server for new notices every 60 s and shows each one; a click opens the route the notice
// names (right away when a user is logged in, else after the next login). Process-wide: created
// by the start-up beside the API client and kept for the life of the process.
class PushNotificationService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushNotificationService)

public:
    static inline const QString kAvisosPath = QStringLiteral("/api/notificaciones/avisos/");
    static constexpr int kIntervaloMs = 60000;
    static const NotificationIdentity kIdentidad;

    explicit PushNotificationService(ApiService &api, QObject *parent = nullptr);
    ~PushNotificationService() override;

    // The platform's notifications; without them notices are polled but not shown.
    void setNotificaciones(std::unique_ptr<LocalNotifications> notificaciones);
    NavigatorKey &navigatorKey() { return m_navigatorKey; }

    // Prepares the notifications once per process (later calls do nothing) and remembers a
    // notice whose click launched the application. A failure is logged; the application goes
    // on without notifications.
    void initialize();
    // Starts the notices for the logged-in user: opens a remembered route, starts the poll
    // (once per logged-in period) and polls at once.
    void alIniciarSesion();
    // Stops the poll and forgets the cursor.
    void alCerrarSesion();

    bool initialized() const { return m_initialized; }
    bool sesionIniciada() const { return m_sesionIniciada; }
    std::optional<qint64> cursor() const { return m_cursor; }
    const std::optional<QString> &rutaPendiente() const { return m_rutaPendiente; }

    // One poll. Never fails: a failed poll leaves the cursor as it was and the next tick retries.
    QCoro::Task<void> _preguntar();
    // Shows one notice; a failure is logged.
    void _mostrar(const AvisoServidor &aviso);
    // Opens a clicked notice's route: nothing for none or a route outside the route table.
    void _abrir(const std::optional<QString> &ruta);

    // A non-negative 31-bit id: the order's key for an online order, else the type, so a new
    // notice replaces the shown one of its type while every order keeps its own.
    static int notificationId(const AvisoServidor &aviso);
    // "velmora_" + type, with the name and description of the type's channel.
    static NotificationChannel channelFor(const QString &tipo);
    static QList<NotificationChannel> channels();

signals:
    void avisoRecibido(const AvisoServidor &aviso);

private:
    ApiService &m_api;
    std::unique_ptr<LocalNotifications> m_notificaciones;
    NavigatorKey m_navigatorKey;
    QTimer *m_timer = nullptr;
    bool m_initialized = false;
    bool m_sesionIniciada = false;
    std::optional<qint64> m_cursor;
    std::optional<QString> m_rutaPendiente;
    // Raised by every logout: an answer of an earlier logged-in period sets no cursor.
    int m_periodo = 0;
};

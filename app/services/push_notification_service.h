#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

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

// Polls the vendor's server for new notices every 60 s while a user is logged in.
// Process-wide: created beside the API client and kept for the life of the process.
class PushNotificationService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushNotificationService)

public:
    static inline const QString kAvisosPath = QStringLiteral("/api/notificaciones/avisos/");
    static constexpr int kIntervaloMs = 60000;

    explicit PushNotificationService(ApiService &api, QObject *parent = nullptr);
    ~PushNotificationService() override;

    // Starts the poll (once per logged-in period) and polls at once.
    void alIniciarSesion();
    // Stops the poll and forgets the cursor.
    void alCerrarSesion();

    bool sesionIniciada() const { return m_sesionIniciada; }
    std::optional<qint64> cursor() const { return m_cursor; }

    // One poll. Never fails: a failed poll leaves the cursor as it was and the next tick retries.
    QCoro::Task<void> _preguntar();

signals:
    void avisoRecibido(const AvisoServidor &aviso);

private:
    ApiService &m_api;
    QTimer *m_timer = nullptr;
    bool m_sesionIniciada = false;
    std::optional<qint64> m_cursor;
    // Raised by every logout: an answer of an earlier logged-in period sets no cursor.
    int m_periodo = 0;
};

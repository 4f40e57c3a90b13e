#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

class ApiService;
class ConnectivityService;
class EnterpriseProvider;
class LocalStoreService;
class LoyaltyProvider;
class Preferences;
class PromotionProvider;
class QTimer;
class VentasPorSubir;
struct Sale;

namespace store {
class Database;
}

// What subirVenta answers; it carries nothing.
struct ResultadoSync
{};

// The offline-first synchronisation of the active company's database with the vendor's server.
// One run at a time, shared by every caller; a run reconciles the company settings, pushes the
// local changes collection by collection, then pulls the server's changes since the last
// complete run. Started every 60 s, on reconnection, when the application becomes active again
// and on demand. Created per company epoch by the application root.
class SyncService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncService)

public:
    static inline const QString kCursorKeyPrefix = QStringLiteral("ultima_sincronizacion_v2");
    static inline const QString kSinSesion = QStringLiteral(
        "Entraste sin conexión. Inicia sesión con internet para subir lo pendiente.");
    static inline const QString kInterrumpida =
        QStringLiteral("La sincronización se interrumpió. Los pendientes se conservan.");
    static inline const QString kSinCursor =
        QStringLiteral("El servidor no devolvió el cursor de sincronización.");
    static constexpr int kLimitePorPaso = 500;
    static constexpr int kConflictosListados = 20;
    static constexpr std::chrono::seconds kIntervalo{60};

    // The three state objects may be null; they serve the settings and catalog steps.
    // `localStore` and `preferences` are the process-wide store and preference file.
    SyncService(ApiService &api, ConnectivityService &connectivity, EnterpriseProvider *enterprise,
                LoyaltyProvider *loyalty, PromotionProvider *promotion,
                LocalStoreService &localStore, Preferences &preferences, QObject *parent = nullptr);
    ~SyncService() override;

    // Starts a run or joins the running one; ends when the run has ended and never fails.
    // Does nothing while offline or after dispose().
    QCoro::Task<void> sincronizarTodo();
    // After a sale is stored: nothing while offline, else waits for a run.
    QCoro::Task<ResultadoSync> subirVenta(Sale venta);
    // A new counter of the sales still to upload in the database open now, owned by `parent`.
    VentasPorSubir *ventasPorSubir(QObject *parent) const;

    // Stops the triggers; a run under way stops at its next step and notifies no one.
    void dispose();

    bool sincronizando() const { return m_sincronizando; }
    // Outcome of the last run: nothing when it was complete and no sale is in conflict.
    const std::optional<QString> &mensaje() const { return m_mensaje; }
    bool sinSesionEnLinea() const { return m_sinSesionEnLinea; }
    const std::optional<DateTime> &ultimaSync() const { return m_ultimaSync; }

    // A step's failure as the run's texts write it: an ApiException's message with its HTTP
    // status when it has one; another failure's own text.
    static QString textoDeFallo(const std::exception &e);
    // The log line of a complete run; it names the saved cursor's time when there is one.
    static QString textoCompleta(const std::optional<DateTime> &ultimaSync);

public slots:
    // The application lifecycle: becoming active again starts a run.
    void alCambiarEstadoApp(Qt::ApplicationState estado);

signals:
    void changed();

private:
    friend class SyncServiceProbe; // tests: runs the engine over steps of their own

    struct Paso
    {
        QString nombre;
        bool esPull = false;
        std::function<QCoro::Task<void>()> correr;
    };

    QFuture<void> iniciarCorrida();
    static QCoro::Task<void> correr(QPointer<SyncService> self,
                                    std::shared_ptr<QPromise<void>> promesa);
    QCoro::Task<void> _ejecutarSync();
    // Throws ApiException kInterrumpida when disposed, offline or logged into another company.
    QCoro::Task<void> comprobarContinuidad();
    QCoro::Task<void> _cargarUltimaSync();
    void _guardarUltimaSync();
    QString claveCursor() const;
    void listarConflictos();
    void avisar();

    // For the pull steps: the earliest "sync_timestamp" of the run, or an error text.
    void _registrarCursorServidor(const Json &respuesta);

    // Push protocol.
    QCoro::Task<Json> _postSync(QString path, Json body);
    bool _pushConfirmado(const Json &respuesta);

    // Sales push.
    QCoro::Task<void> _pushVentas();
    static void _marcarVentas(store::Database &db, const std::vector<Sale> &enviadas,
                              const std::vector<std::string> &textos, const Json &respuesta);
    static void _resubirPresentaciones(store::Database &db, const Sale &venta);
    void registrarErrorDePaso(const QString &palabras, const QString &texto);

    ApiService &m_api;
    ConnectivityService &m_connectivity;
    EnterpriseProvider *m_enterprise = nullptr;
    LoyaltyProvider *m_loyalty = nullptr;
    PromotionProvider *m_promotion = nullptr;
    LocalStoreService &m_localStore;
    Preferences &m_preferences;

    std::vector<Paso> m_pasos;
    bool m_sincronizando = false;
    std::optional<QString> m_mensaje;
    bool m_sinSesionEnLinea = false;
    std::optional<DateTime> m_ultimaSync;
    QStringList m_errores;
    std::optional<DateTime> m_cursorServidor;
    std::optional<QString> m_empresa;
    std::optional<QString> m_cursorTexto;
    std::optional<QFuture<void>> m_corrida;

    QTimer *m_timer = nullptr;
    QMetaObject::Connection m_conexionRed;
    QMetaObject::Connection m_conexionCiclo;
    Qt::ApplicationState m_estadoApp = Qt::ApplicationActive;
    bool m_disposed = false;
};

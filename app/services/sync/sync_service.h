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
#include "app/services/api_service.h"
#include "platform/core/json.h"

class ConnectivityService;
class LocalStoreService;
class Preferences;
class QTimer;
class VentasPorSubir;
template <class T> class EnCamino;
struct Sale;
struct StockMovement;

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
    // Inline photos of one products request, in characters, unless it holds a single product.
    static constexpr qsizetype kLimiteFotos = 1800000;

    // `localStore` and `preferences` are the process-wide store and preference file.
    SyncService(ApiService &api, ConnectivityService &connectivity, LocalStoreService &localStore,
                Preferences &preferences, QObject *parent = nullptr);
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

    // Keeps the ticket logo in step with the address in the company settings (null: none).
    using SincronizarLogo = std::function<QCoro::Task<void>(std::optional<QString>)>;
    void setSincronizarLogo(SincronizarLogo sincronizar)
    {
        m_sincronizarLogo = std::move(sincronizar);
    }
    // Where this device's picker keeps product photos; only files under it are uploaded.
    static QString carpetaDeImagenesPorDefecto();
    void setCarpetaDeImagenes(QString carpeta) { m_carpetaImagenes = std::move(carpeta); }
    const QString &carpetaDeImagenes() const { return m_carpetaImagenes; }

    // The picture shrunk to 800 px on its longer side, upright, as PNG when it has alpha and
    // JPEG otherwise; nothing when the bytes are no picture. Pure: runs on a worker thread.
    static std::optional<QByteArray> reducirFoto(const QByteArray &bytes);
    // The return uid of a movement: 32 hex characters of a digest of the device uid and the
    // movement's store id, date, sale, product and quantity.
    static QString _returnUid(const QString &deviceUid, const StockMovement &movement);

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
    // The row of one push or pull step (sync_lotes.h), for the steps' own files.
    struct PasoPush;
    struct PasoPull;

public slots:
    // The application lifecycle: becoming active again starts a run.
    void alCambiarEstadoApp(Qt::ApplicationState estado);

signals:
    void changed();
    // What a run changed, announced as soon as it is stored so the state objects read it again
    // in place (the screens keep their pages, and the sheets open on them).
    // The business settings or catalogs (taxes, categories, units...) changed.
    void negocioCambio();
    // The server's company settings replaced this device's: also loyalty and stock alerts.
    void ajustesCambiaron();
    // The stored promotions changed.
    void promocionesCambiaron();

private:
    friend class SyncServiceProbe; // tests: runs the engine over steps of their own

    struct Paso
    {
        QString nombre;
        bool esPull = false;
        std::function<QCoro::Task<void>()> correr;
    };

    QFuture<void> iniciarCorrida();
    void arrancar(std::shared_ptr<QPromise<void>> promesa);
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

    QCoro::Task<void> _pushLote(PasoPush paso);
    QCoro::Task<void> _pullLote(PasoPull paso, std::optional<QString> cursor);

    // Company settings.
    QCoro::Task<void> _syncAjustesEmpresa();
    QCoro::Task<void> _traerAjustesEmpresa();
    QCoro::Task<void> _enviarAjustesEmpresa();
    void _saveSettingsFromSync(const Json &ajustes);
    Json _gatherLocalSettings() const;

    // Catalogue pushes.
    QCoro::Task<void> _pushSucursales();
    QCoro::Task<void> _pushCajas();
    QCoro::Task<void> _pushCatalogos();
    QCoro::Task<void> _pushProductos();
    QCoro::Task<Json> _conFotoSubible(Json producto, QStringList *ilegibles);

    // Operation pushes.
    QCoro::Task<void> _pushClientes();
    QCoro::Task<void> _pushCortesCaja();
    QCoro::Task<void> _pushCompras();
    QCoro::Task<void> _pushTraspasos();
    QCoro::Task<void> _pushAjustes();
    QCoro::Task<void> _pushMovimientosCaja();
    QCoro::Task<void> _pushPagosCliente();
    QCoro::Task<void> _pushLogAuditoria();
    QCoro::Task<void> _latidoCajas();
    static void _descartarTurnosDuplicados(store::Database &db, Json &respuesta);

    // Sale returns.
    QCoro::Task<void> _pushDevoluciones();
    QCoro::Task<void> _pullDevoluciones(std::optional<QString> cursor);
    void _migrarDevoluciones();
    QString _returnDeviceUid();
    QString empresaTexto() const;

    // Catalogue pulls.
    QCoro::Task<void> _pullSucursales();
    QCoro::Task<void> _pullCajas(std::optional<QString> cursor);
    QCoro::Task<void> _pullCatalogos(std::optional<QString> cursor);
    QCoro::Task<void> _pullProductos(std::optional<QString> cursor);
    void _guardarPromociones(const Json &promociones);

    // Operation pulls.
    QCoro::Task<void> _pullVentas(std::optional<QString> cursor);
    QCoro::Task<void> _pullClientes(std::optional<QString> cursor);
    QCoro::Task<void> _pullCompras(std::optional<QString> cursor);
    QCoro::Task<void> _pullTraspasos(std::optional<QString> cursor);
    QCoro::Task<void> _pullAjustes(std::optional<QString> cursor);
    QCoro::Task<void> _pullMovimientosCaja(std::optional<QString> cursor);
    QCoro::Task<void> _pullCortesCaja(std::optional<QString> cursor);
    QCoro::Task<void> _pullPagosCliente(std::optional<QString> cursor);

    store::Database &baseAbierta() const;
    static ApiService::QueryParams consultaDesde(const std::optional<QString> &cursor);

    // Sales push.
    QCoro::Task<void> _pushVentas();
    static void _marcarVentas(store::Database &db, const std::vector<Sale> &enviadas,
                              const std::vector<std::string> &textos, const Json &respuesta);
    static void _resubirPresentaciones(store::Database &db, const Sale &venta);
    void registrarErrorDePaso(const QString &palabras, const QString &texto);
    // "pull <palabras>: <texto>" in the run's list, and in the log when `conLog`.
    void registrarErrorDePull(const QString &palabras, const QString &texto, bool conLog = true);

    ApiService &m_api;
    ConnectivityService &m_connectivity;
    SincronizarLogo m_sincronizarLogo;
    LocalStoreService &m_localStore;
    Preferences &m_preferences;
    QString m_carpetaImagenes;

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
    // Answers being read on a worker: interrupted at dispose(), so a pull whose exchange never
    // ends (the network gone with the program) leaves no worker waiting for its pieces.
    std::vector<std::weak_ptr<EnCamino<QByteArray>>> m_caminos;
    // Asked while a run is under way: one more run after it, shared by everyone who asked then.
    std::shared_ptr<QPromise<void>> m_siguiente;

    QTimer *m_timer = nullptr;
    QMetaObject::Connection m_conexionRed;
    QMetaObject::Connection m_conexionCiclo;
    Qt::ApplicationState m_estadoApp = Qt::ApplicationActive;
    bool m_disposed = false;
};

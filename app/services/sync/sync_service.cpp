/*
 * Runs the synchronisation as a fixed list of steps, one run at a time. The timer, a regained
 * connection, the return of the application to the foreground and direct callers all enter through
 * iniciarCorrida, which either starts a run or books a single follow-up. _ejecutarSync loads the
 * company and its stored cursor, then awaits each step after comprobarContinuidad has confirmed
 * that nothing changed. Failures gather in m_errores and the earliest server time in
 * m_cursorServidor, and together they decide whether the cursor advances. The service may be
 * destroyed during a wait, so the long coroutines hold a QPointer to it.
 */
#include "app/services/sync/sync_service.h"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QMetaMethod>
#include <QTimer>

#include "app/models/sale_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/en_camino.h"
#include "app/services/sync/ventas_por_subir.h"
#include "app/utils/app_format.h"
#include "app/utils/product_picture_source.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

namespace {

void log(const QString &texto)
{
    qDebug().noquote() << QStringLiteral("[SyncService] ") + texto;
}

} // namespace

SyncService::SyncService(ApiService &api, ConnectivityService &connectivity,
                         LocalStoreService &localStore, Preferences &preferences, QObject *parent)
    : QObject(parent), m_api(api), m_connectivity(connectivity), m_localStore(localStore),
      m_preferences(preferences), m_timer(new QTimer(this))
{
    m_carpetaImagenes = carpetaDeImagenesPorDefecto();

    // The run's 29 steps in their fixed order, each awaited before the next: the settings, the
    // pushes (master data before the records that refer to it), the heartbeat, then the pulls.
    const auto push = [this](const char *nombre, QCoro::Task<void> (SyncService::*paso)()) {
        m_pasos.push_back(
            {QString::fromUtf8(nombre), false, [this, paso] { return (this->*paso)(); }});
    };
    // The lambda reads m_cursorTexto when the step runs, not here, so each run passes the cursor
    // it has just loaded although the list is built only once.
    const auto pull = [this](const char *nombre,
                             QCoro::Task<void> (SyncService::*paso)(std::optional<QString>)) {
        m_pasos.push_back({QString::fromUtf8(nombre), true,
                           [this, paso] { return (this->*paso)(m_cursorTexto); }});
    };
    push("ajustes de empresa", &SyncService::_syncAjustesEmpresa);
    push("push sucursales", &SyncService::_pushSucursales);
    push("push cajas", &SyncService::_pushCajas);
    push("push catálogos", &SyncService::_pushCatalogos);
    push("push productos", &SyncService::_pushProductos);
    push("push clientes", &SyncService::_pushClientes);
    push("push cortes de caja", &SyncService::_pushCortesCaja);
    push("push ventas", &SyncService::_pushVentas);
    push("push devoluciones", &SyncService::_pushDevoluciones);
    push("push compras", &SyncService::_pushCompras);
    push("push traspasos", &SyncService::_pushTraspasos);
    push("push ajustes", &SyncService::_pushAjustes);
    push("push movimientos caja", &SyncService::_pushMovimientosCaja);
    push("push pagos cliente", &SyncService::_pushPagosCliente);
    push("push log auditoría", &SyncService::_pushLogAuditoria);
    push("latido de cajas", &SyncService::_latidoCajas);
    // The branches are always asked for whole.
    m_pasos.push_back(
        {QStringLiteral("pull sucursales"), true, [this] { return _pullSucursales(); }});
    pull("pull cajas", &SyncService::_pullCajas);
    pull("pull catálogos", &SyncService::_pullCatalogos);
    pull("pull productos", &SyncService::_pullProductos);
    pull("pull ventas", &SyncService::_pullVentas);
    pull("pull devoluciones", &SyncService::_pullDevoluciones);
    pull("pull clientes", &SyncService::_pullClientes);
    pull("pull compras", &SyncService::_pullCompras);
    pull("pull traspasos", &SyncService::_pullTraspasos);
    pull("pull ajustes", &SyncService::_pullAjustes);
    pull("pull movimientos caja", &SyncService::_pullMovimientosCaja);
    pull("pull cortes caja", &SyncService::_pullCortesCaja);
    pull("pull pagos cliente", &SyncService::_pullPagosCliente);

    // The signal also fires on loss of connection, hence the check; only being online asks for a
    // run.
    m_conexionRed = connect(&m_connectivity, &ConnectivityService::changed, this, [this] {
        if (m_connectivity.isOnline())
            iniciarCorrida();
    });

    m_timer->setInterval(kIntervalo);
    // A tick during a run is not lost: iniciarCorrida books the follow-up run for it.
    connect(m_timer, &QTimer::timeout, this, [this] { iniciarCorrida(); });
    m_timer->start();

    // The logic layer has no GUI module: the GUI application's lifecycle signal is found
    // through its meta-object; a plain core application (tests, tools) has none.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const QMetaObject *meta = app->metaObject();
        // Both lookups are by signature text, so renaming alCambiarEstadoApp or changing its
        // parameter would silently leave the connection unmade: a lookup that fails gives -1.
        const int signal = meta->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
        const int slot = metaObject()->indexOfSlot("alCambiarEstadoApp(Qt::ApplicationState)");
        if (signal >= 0 && slot >= 0)
            m_conexionCiclo = connect(app, meta->method(signal), this, metaObject()->method(slot));
    }
}

SyncService::~SyncService()
{
    dispose();
}

// Stops every source of new runs and interrupts what is in flight. Further calls do nothing, so an
// explicit call followed by the destructor is fine. A run under way is not cut off at once: it
// ends at its next comprobarContinuidad.
void SyncService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(m_conexionRed);
    disconnect(m_conexionCiclo);
    m_timer->stop();
    // The list is emptied before the loop, so an interruption that touches m_caminos cannot
    // disturb the iteration. Entries are weak pointers, and those already gone are skipped.
    for (const std::weak_ptr<EnCamino<QByteArray>> &abierto : std::exchange(m_caminos, {})) {
        if (const std::shared_ptr<EnCamino<QByteArray>> camino = abierto.lock())
            camino->interrumpir();
    }
}

void SyncService::avisar()
{
    if (!m_disposed)
        emit changed();
}

void SyncService::alCambiarEstadoApp(const Qt::ApplicationState estado)
{
    // Only the change into the active state counts; a repeated active signal does not ask for
    // another run.
    const bool reanudada = estado == Qt::ApplicationActive && m_estadoApp != Qt::ApplicationActive;
    m_estadoApp = estado;
    if (reanudada)
        iniciarCorrida();
}

QCoro::Task<void> SyncService::sincronizarTodo()
{
    const QFuture<void> corrida = iniciarCorrida();
    co_await corrida;
}

// The sale itself is not used: it has to be in the local store already, where _pushVentas selects
// the pending ones. The result is the default value whatever happened, so it does not tell whether
// this sale was accepted.
QCoro::Task<ResultadoSync> SyncService::subirVenta(Sale)
{
    if (!m_connectivity.isOnline())
        co_return ResultadoSync{};
    const QFuture<void> corrida = iniciarCorrida();
    co_await corrida;
    co_return ResultadoSync{};
}

VentasPorSubir *SyncService::ventasPorSubir(QObject *parent) const
{
    store::Database *db = m_localStore.store();
    if (!db)
        throw LocalStoreError(QStringLiteral("La base de datos local no está abierta."));
    return new VentasPorSubir(*db, parent);
}

// Returns a future that finishes when the run serving this request ends. It is already finished
// when the service is disposed, or when it is offline with no run going. It carries no outcome:
// failures are left in m_mensaje and m_errores.
QFuture<void> SyncService::iniciarCorrida()
{
    if (m_disposed)
        return QtFuture::makeReadyFuture();
    // The run under way may have pushed before the caller's writes: whoever asks now waits for
    // a run that starts after it (one for all who ask meanwhile), not for the one already going.
    if (m_corrida) {
        // If three callers ask during one run, the first creates this promise and all three share
        // its future, so a single further run serves them.
        if (!m_siguiente) {
            m_siguiente = std::make_shared<QPromise<void>>();
            m_siguiente->start();
        }
        return m_siguiente->future();
    }
    if (!m_connectivity.isOnline())
        return QtFuture::makeReadyFuture();

    auto promesa = std::make_shared<QPromise<void>>();
    promesa->start();
    arrancar(promesa);
    // arrancar has just set m_corrida, and the run itself cannot have begun or reset it yet.
    return *m_corrida;
}

// Marks the run as current before it starts, so that a request arriving before the event loop gets
// to it is queued behind it instead of starting a second one.
void SyncService::arrancar(std::shared_ptr<QPromise<void>> promesa)
{
    m_sincronizando = true;
    m_corrida = promesa->future();
    // Not inside the caller's call: the run begins from the event loop. Should this service
    // go away first, the promise's destruction still releases every waiting caller.
    QTimer::singleShot(0, this, [this, promesa] { correr(this, promesa); });
}

// Carries one run to its end and passes on to the next. Both parameters are held by value in the
// coroutine, so the promise lives, and can be finished, even if the service is destroyed on the
// way.
QCoro::Task<void> SyncService::correr(QPointer<SyncService> self,
                                      std::shared_ptr<QPromise<void>> promesa)
{
    try {
        QCoro::Task<void> corrida = self->_ejecutarSync();
        co_await corrida;
    } catch (const std::exception &e) {
        // Nothing awaits this coroutine, so an exception that left it would reach no caller; it is
        // logged here and the waiting callers are still released.
        AppLog::noAtrapado(QString::fromUtf8(e.what()));
    } catch (...) {
        AppLog::noAtrapado(QStringLiteral("[SyncService] error desconocido"));
    }
    if (self) {
        // The state is settled before promesa finishes, so whoever was waiting finds either the
        // next run in place or none.
        self->m_corrida.reset();
        std::shared_ptr<QPromise<void>> siguiente = std::move(self->m_siguiente);
        // The connection is checked again because the follow-up was booked without checking it.
        if (siguiente && !self->m_disposed && self->m_connectivity.isOnline()) {
            self->arrancar(std::move(siguiente));
        } else {
            // The follow-up cannot run now, but its callers must not wait forever.
            if (siguiente)
                siguiente->finish();
            // Reached only when no run follows, so m_sincronizando stays true across chained runs.
            self->m_sincronizando = false;
        }
        self->avisar();
    }
    promesa->finish();
}

// The body of one run. Steps that record their failure in m_errores let the run go on, while an
// exception that reaches this level ends it and its text becomes m_mensaje.
QCoro::Task<void> SyncService::_ejecutarSync()
{
    const QPointer<SyncService> self(this);
    m_mensaje.reset();
    m_errores.clear();
    m_cursorServidor.reset();
    avisar();

    try {
        QCoro::Task<std::optional<QString>> lectura = m_api.obtenerAccessToken();
        const std::optional<QString> token = co_await lectura;
        if (!self)
            co_return;
        m_sinSesionEnLinea = !token;
        // Without a token the run ends before any step, leaving the cursor as it was.
        if (!token) {
            m_mensaje = kSinSesion;
            co_return;
        }

        QCoro::Task<void> carga = _cargarUltimaSync();
        co_await carga;
        if (!self)
            co_return;
        // Fixed once for the whole run, so all pulls start from the same point even though the
        // server reports newer times as they go.
        m_cursorTexto =
            m_ultimaSync ? std::optional(m_ultimaSync->toIso8601String()) : std::nullopt;

        std::optional<qsizetype> erroresAntesDePull;
        for (std::size_t i = 0; i < m_pasos.size(); ++i) {
            // Taken once, just before the first pull, to separate push errors from pull errors.
            if (m_pasos[i].esPull && !erroresAntesDePull)
                erroresAntesDePull = m_errores.size();
            // Checked before every step, so a lost connection or a change of company stops the run
            // between steps.
            QCoro::Task<void> control = comprobarContinuidad();
            co_await control;
            if (!self)
                co_return;
            QCoro::Task<void> paso = m_pasos[i].correr();
            co_await paso;
            if (!self)
                co_return;
        }

        // A failed pull may have skipped records older than the others' cursors.
        if (erroresAntesDePull && m_errores.size() <= *erroresAntesDePull && m_cursorServidor)
            _guardarUltimaSync();

        if (!m_errores.isEmpty()) {
            m_mensaje = QStringLiteral("Sincronización incompleta (") +
                        QString::number(m_errores.size()) + QStringLiteral(" error(es)): ") +
                        m_errores.join(QStringLiteral(" | "));
            log(QStringLiteral("Aviso: ") + *m_mensaje);
        } else {
            log(textoCompleta(m_ultimaSync));
        }
        // Called after the message is set, since the conflicts are appended to it.
        listarConflictos();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        m_mensaje = e.mensaje();
        log(QStringLiteral("Error API: ") + textoDeFallo(e));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_mensaje = QString::fromUtf8(e.what());
        log(QStringLiteral("Error: ") + *m_mensaje);
    }
}

// The ApiException case gives, for a message M, "ApiException: M (statusCode: 400)"; other
// exceptions give their own text.
QString SyncService::textoDeFallo(const std::exception &e)
{
    // A failure without an HTTP status (no connection, no answer) says so by leaving it out,
    // never with the word "null".
    if (const auto *api = dynamic_cast<const ApiException *>(&e)) {
        QString texto = QStringLiteral("ApiException: ") + api->mensaje();
        if (api->statusCode())
            texto += QStringLiteral(" (statusCode: %1)").arg(*api->statusCode());
        return texto;
    }
    return QString::fromUtf8(e.what());
}

QString SyncService::textoCompleta(const std::optional<DateTime> &ultimaSync)
{
    if (!ultimaSync)
        return QStringLiteral("Sincronización completa (todavía sin fecha del servidor)");
    return QStringLiteral("Sincronización completa a las ") +
           AppFormat::dateTime(ultimaSync->toLocal());
}

// Throws when the run may no longer continue: disposed, offline, or with a company other than the
// one loaded at its start. Going on after a company change would mix one company's data and cursor
// with another's.
QCoro::Task<void> SyncService::comprobarContinuidad()
{
    const QPointer<SyncService> self(this);
    if (m_disposed || !m_connectivity.isOnline())
        throw ApiException(kInterrumpida, TipoError::solicitud);
    QCoro::Task<std::optional<QString>> lectura = m_api.obtenerCompanyName();
    const std::optional<QString> empresa = co_await lectura;
    // The conditions are tested again because they may have changed while the name was being read.
    // The test of self comes first, as the others read members.
    if (!self || m_disposed || !m_connectivity.isOnline() || empresa != m_empresa)
        throw ApiException(kInterrumpida, TipoError::solicitud);
}

// Each company has its own cursor, so switching between them does not make one skip records on
// account of the other's progress.
QString SyncService::claveCursor() const
{
    return kCursorKeyPrefix + u'_' + m_empresa.value_or(QStringLiteral("null"));
}

QCoro::Task<void> SyncService::_cargarUltimaSync()
{
    QCoro::Task<std::optional<QString>> lectura = m_api.obtenerCompanyName();
    std::optional<QString> empresa = co_await lectura;
    // Must be set before claveCursor is called, as the key is built from it.
    m_empresa = std::move(empresa);
    const std::optional<QString> guardado = m_preferences.getString(claveCursor());
    // A stored text that cannot be parsed counts as no cursor.
    m_ultimaSync = guardado ? DateTime::tryParse(*guardado) : std::nullopt;
}

// Requires m_cursorServidor to have a value, which _ejecutarSync checks before calling.
void SyncService::_guardarUltimaSync()
{
    const DateTime cursor = *m_cursorServidor;
    m_preferences.setString(claveCursor(), cursor.toIso8601String());
    m_ultimaSync = cursor;
}

void SyncService::_registrarCursorServidor(const Json &respuesta)
{
    std::optional<DateTime> cursor;
    if (respuesta.is_object()) {
        const auto it = respuesta.find("sync_timestamp");
        if (it != respuesta.end() && !it->is_null())
            cursor = DateTime::tryParse(json::textForm(*it));
    }
    // A missing or unreadable timestamp is recorded as an error, so when it happens in a pull the
    // cursor is not saved for that run.
    if (!cursor) {
        m_errores.append(kSinCursor);
        return;
    }
    // The earliest time wins: answers stamped 10:00:05 and 10:00:02 leave 10:00:02. Taking the
    // later one could skip records that changed between the two answers.
    if (!m_cursorServidor || cursor->isBefore(*m_cursorServidor))
        m_cursorServidor = cursor;
}

// Appends sales in conflict to the message, at most kConflictosListados. They are not added to
// m_errores, so they neither count as errors of the run nor hold back the cursor.
void SyncService::listarConflictos()
{
    store::Database *db = m_localStore.store();
    if (!db)
        return;
    auto query = sales(*db).query();
    SaleQueryFilter::syncStatusEqualTo(query, QStringLiteral("conflicto"));
    query.limit(kConflictosListados);
    QStringList textos;
    for (const Sale &venta : query.findAll()) {
        const QString error = venta.lastSyncError.value_or(QString());
        textos.append(!error.isEmpty()
                          ? error
                          : QStringLiteral("La venta %1 requiere revisión.").arg(venta.uid));
    }
    if (textos.isEmpty())
        return;
    const QString conflictos = textos.join(QStringLiteral(" | "));
    m_mensaje = m_mensaje ? *m_mensaje + QStringLiteral(" | ") + conflictos : conflictos;
}

QString SyncService::carpetaDeImagenesPorDefecto()
{
    return productImagesFolder();
}

// Gives the open local store or throws, so callers need no null check. The reference should not be
// relied on across a wait without comparing it again, as _pushLote does.
store::Database &SyncService::baseAbierta() const
{
    store::Database *db = m_localStore.store();
    if (!db)
        throw LocalStoreError(QStringLiteral("La base de datos local no está abierta."));
    return *db;
}

// No cursor, or an empty one, gives no parameters at all, so the request sets no starting point.
ApiService::QueryParams SyncService::consultaDesde(const std::optional<QString> &cursor)
{
    if (!cursor || cursor->isEmpty())
        return {};
    return {{QStringLiteral("desde"), *cursor}};
}

// Records a pull failure. Even with conLog off it enters m_errores, and that entry is what keeps
// the cursor from advancing.
void SyncService::registrarErrorDePull(const QString &palabras, const QString &texto,
                                       const bool conLog)
{
    if (conLog)
        log(QStringLiteral("Error pull %1: %2").arg(palabras, texto));
    m_errores.append(QStringLiteral("pull %1: %2").arg(palabras, texto));
}

// The push counterpart, which always logs. Its entry makes the run incomplete but does not stop
// the cursor.
void SyncService::registrarErrorDePaso(const QString &palabras, const QString &texto)
{
    log(QStringLiteral("Error push %1: %2").arg(palabras, texto));
    m_errores.append(QStringLiteral("push %1: %2").arg(palabras, texto));
}

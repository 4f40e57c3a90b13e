/*
 * Polls the server for notices and raises each one as a local notification. Login runs the
 * one-time setup, opens a route kept from an earlier click and starts a timer whose ticks run the
 * poll coroutine; each notice read is signalled first and then shown. Clicks return through a
 * callback that opens the route or keeps it until login. A cursor marks how far the notices were
 * read, and a period number tells a poll in flight that a logout has overtaken it. The
 * notification backend and the navigator's route lookup must be set before setup runs, since it
 * runs once.
 */
#include "app/services/push_notification_service.h"

#include <array>
#include <cmath>

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include "app/services/api_service.h"
#include "platform/core/json.h"
#include "platform/core/shown_text.h"

namespace {

struct NoticeChannelRow
{
    const char16_t *tipo;
    const char16_t *name;
    const char16_t *description;
};

// The last row doubles as the fallback for unknown types, so new rows go before it. The size is
// written out: fewer rows than 18 would leave null pointers at the end, in the fallback's place.
constexpr std::array<NoticeChannelRow, 18> kNoticeChannels{{
    {u"caja", u"Caja", u"Abrir el turno en la mañana y hacer el corte en la noche."},
    {u"resumen", u"Resumen del día", u"Cómo te fue hoy, comparado con la semana pasada."},
    {u"inventario", u"Inventario", u"Productos que se acaban o están por caducar."},
    {u"racha", u"Recordatorios", u"Cuando llevas días sin registrar ventas."},
    {u"pedido", u"Pedidos en línea", u"Cada pedido nuevo de tu tienda en línea."},
    {u"tienda", u"Acceso a la tienda", u"Clientes que piden entrar a tu tienda privada."},
    {u"auditoria", u"Movimientos de riesgo",
     u"Cancelaciones, descuentos y reimpresiones fuera de lo normal."},
    {u"cobranza", u"Créditos de clientes", u"Créditos que vencen hoy."},
    {u"pagos", u"Pagos a proveedores", u"Compras a crédito por vencer."},
    {u"apartados", u"Apartados", u"Apartados que llegan a su fecha límite."},
    {u"cotizaciones", u"Cotizaciones", u"Cotizaciones a punto de vencer."},
    {u"traspasos", u"Traspasos", u"Mercancía en tránsito que nadie ha recibido."},
    {u"compras", u"Órdenes de compra", u"Pedidos a proveedores que no han llegado."},
    {u"rentas", u"Rentas", u"Lo que se entrega hoy y lo que no ha vuelto."},
    {u"asistencia", u"Asistencia", u"Quién no ha llegado a su turno."},
    {u"regreso", u"Tu negocio", u"Cómo va tu negocio cuando llevas días sin entrar."},
    {u"consejos", u"Consejos", u"Funciones de Velmora que te pueden servir."},
    {u"avisos", u"Avisos", u"Avisos de Velmora."},
}};

NotificationChannel noticeChannelOf(const NoticeChannelRow &row)
{
    return NotificationChannel{QStringLiteral("velmora_") + QString::fromUtf16(row.tipo),
                               QString::fromUtf16(row.name), QString::fromUtf16(row.description)};
}

} // namespace

const NotificationIdentity PushNotificationService::kIdentidad{
    QStringLiteral("Velmora"), QStringLiteral("Velmora.PuntoDeVenta"),
    QStringLiteral("6f1d7c1e-3b9a-4e52-9c1f-5a8e2d4b7c30")};

PushNotificationService::PushNotificationService(ApiService &api, QObject *parent)
    : QObject(parent), m_api(api)
{}

PushNotificationService::~PushNotificationService() = default;

// Belongs before initialize(): a backend set later would be asked to show notices without having
// received its identity, click callback or channels.
void PushNotificationService::setNotificaciones(std::unique_ptr<LocalNotifications> notificaciones)
{
    m_notificaciones = std::move(notificaciones);
}

QList<NotificationChannel> PushNotificationService::channels()
{
    QList<NotificationChannel> list;
    for (const NoticeChannelRow &row : kNoticeChannels)
        list.append(noticeChannelOf(row));
    return list;
}

NotificationChannel PushNotificationService::channelFor(const QString &tipo)
{
    for (const NoticeChannelRow &row : kNoticeChannels) {
        if (tipo == QStringView(row.tipo))
            return noticeChannelOf(row);
    }
    // A type this version does not know is still shown, on a channel of its own name.
    const NotificationChannel general = noticeChannelOf(kNoticeChannels.back());
    // A type "nuevo" gives the id "velmora_nuevo" under the name "Avisos". Such a channel is not
    // in channels(), so createChannels() has not seen it.
    return NotificationChannel{QStringLiteral("velmora_") + tipo, general.name,
                               general.description};
}

int PushNotificationService::notificationId(const AvisoServidor &aviso)
{
    const QString key =
        aviso.tipo == QLatin1String("pedido") && aviso.clave ? *aviso.clave : aviso.tipo;
    // The explicit seed keeps Qt's per-process random seed out of the id. The mask clears the top
    // bit so that the int is not negative: 0xFFFFFFFF becomes 0x7FFFFFFF. Different keys can still
    // meet in one id.
    return int(qHash(key, size_t(0)) & 0x7FFFFFFFu);
}

void PushNotificationService::initialize()
{
    if (m_initialized)
        return;
    // Set before the work, so a setup that throws is not tried again at the next login.
    m_initialized = true;
    if (!m_notificaciones)
        return;
    try {
        // The backend keeps the callback; the weak pointer turns a click that arrives after this
        // object is gone into nothing.
        const QPointer<PushNotificationService> self(this);
        m_notificaciones->initialize(kIdentidad, [self](const std::optional<QString> &payload) {
            if (self)
                self->_abrir(payload);
        });
        m_notificaciones->createChannels(channels());
        // The route lookup must already be filled here, because _abrir drops a route it cannot
        // look up instead of remembering it.
        if (const auto launched = m_notificaciones->launchPayload())
            _abrir(*launched);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Notificaciones locales sin iniciar: ") +
                                  QString::fromUtf8(error.what());
        // From here on _mostrar only emits its signal.
        m_notificaciones.reset();
    }
}

void PushNotificationService::alIniciarSesion()
{
    // Runs before the flag is raised, so a launch route found now is first stored and then opened
    // by the block below.
    initialize();
    m_sesionIniciada = true;
    if (m_rutaPendiente) {
        const QString ruta = *m_rutaPendiente;
        m_rutaPendiente.reset();
        _abrir(ruta);
    }
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kIntervaloMs);
        // The task is not kept: a QCoro coroutine runs on without its handle, and _preguntar lets
        // no exception out.
        connect(m_timer, &QTimer::timeout, this, [this] { _preguntar(); });
        m_timer->start();
    }
    _preguntar();
}

void PushNotificationService::alCerrarSesion()
{
    m_sesionIniciada = false;
    delete m_timer;
    m_timer = nullptr;
    // Without a cursor the first poll of the next login sends no "despues".
    m_cursor.reset();
    ++m_periodo;
}

QCoro::Task<void> PushNotificationService::_preguntar()
{
    // Both are taken before the first wait. Afterwards `self` must be tested first, since reading
    // m_periodo needs a living object.
    const QPointer<PushNotificationService> self(this);
    const int periodo = m_periodo;
    try {
        ApiService::QueryParams query;
        if (m_cursor)
            query.append({QStringLiteral("despues"), QString::number(*m_cursor)});
        QCoro::Task<Json> request = m_api.get(kAvisosPath, query);
        const Json answer = co_await request;
        if (!self || periodo != m_periodo)
            co_return;
        if (!answer.is_object())
            throw JsonTypeError("the notices answer is not an object");

        if (const Json *avisos = json::list(answer, {"avisos"})) {
            for (const Json &item : *avisos) {
                if (!item.is_object())
                    throw JsonTypeError("a notice is not an object");
                AvisoServidor aviso;
                aviso.tipo = json::text(item, {"tipo"}).value_or(QString());
                // Only the displayed texts go through shownText; the route and the key stay exact
                // because they are looked up and hashed.
                aviso.titulo = shownText(json::text(item, {"titulo"}).value_or(QString()));
                aviso.cuerpo = shownText(json::text(item, {"cuerpo"}).value_or(QString()));
                aviso.ruta = json::text(item, {"ruta"});
                aviso.clave = json::text(item, {"clave"});
                // A key longer than any names no notice: that one is left out, the rest shown.
                if (aviso.clave && aviso.clave->size() > kIdTextLimit) {
                    qDebug().noquote() << QStringLiteral("No se mostró un aviso: su clave es "
                                                         "demasiado larga.");
                    continue;
                }
                _mostrar(aviso);
                // Receivers of avisoRecibido may log out or destroy the service, so both checks
                // are repeated after every notice.
                if (!self || periodo != m_periodo)
                    co_return;
            }
        }
        // Read only after the whole list: an exception above leaves the old cursor, and the next
        // tick asks for the same notices again.
        if (const Json *ultimo = json::firstPresent(answer, {"ultimo"})) {
            if (!ultimo->is_number())
                throw JsonTypeError("\"ultimo\" is not a number");
            const double whole = std::trunc(ultimo->get<double>());
            // The bound lies below 2^63 (about 9.22e18), which keeps the conversion to qint64
            // defined. A fraction is cut: 41.7 becomes 41.
            if (!std::isfinite(whole) || std::abs(whole) > 9.0e18)
                throw JsonTypeError("\"ultimo\" is out of range");
            // Integers are read directly because a double loses digits above 2^53:
            // 9007199254740993 would come back as 9007199254740992.
            m_cursor = ultimo->is_number_integer() ? ultimo->get<qint64>() : qint64(whole);
        }
    } catch (...) {
        // Silent: the next tick asks again from the same cursor.
    }
}

void PushNotificationService::_mostrar(const AvisoServidor &aviso)
{
    emit avisoRecibido(aviso);
    if (!m_notificaciones)
        return;
    // Caught per notice, so one that cannot be shown neither stops the rest of the list nor holds
    // back the cursor.
    try {
        m_notificaciones->show(notificationId(aviso), aviso.titulo, aviso.cuerpo, aviso.ruta,
                               channelFor(aviso.tipo));
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("No se mostró el aviso: ") +
                                  QString::fromUtf8(error.what());
    }
}

void PushNotificationService::_abrir(const std::optional<QString> &ruta)
{
    if (!ruta || !m_navigatorKey.hasRoute || !m_navigatorKey.hasRoute(*ruta))
        return;
    if (!m_sesionIniciada) {
        // One route is kept; a later click before login replaces it.
        m_rutaPendiente = ruta;
        return;
    }
    // After the current event has been handled, as the next frame would be.
    const QString route = *ruta;
    // With `this` as context the call is dropped if the service is destroyed first.
    QTimer::singleShot(0, this, [this, route] {
        if (m_navigatorKey.pushNamed)
            m_navigatorKey.pushNamed(route);
    });
}

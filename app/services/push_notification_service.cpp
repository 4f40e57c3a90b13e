#include "app/services/push_notification_service.h"

#include <cmath>

#include <QPointer>
#include <QTimer>

#include "app/services/api_service.h"
#include "platform/core/json.h"

PushNotificationService::PushNotificationService(ApiService &api, QObject *parent)
    : QObject(parent), m_api(api)
{}

PushNotificationService::~PushNotificationService() = default;

void PushNotificationService::alIniciarSesion()
{
    m_sesionIniciada = true;
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kIntervaloMs);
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
    m_cursor.reset();
    ++m_periodo;
}

QCoro::Task<void> PushNotificationService::_preguntar()
{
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
                aviso.titulo = json::text(item, {"titulo"}).value_or(QString());
                aviso.cuerpo = json::text(item, {"cuerpo"}).value_or(QString());
                aviso.ruta = json::text(item, {"ruta"});
                aviso.clave = json::text(item, {"clave"});
                emit avisoRecibido(aviso);
                if (!self || periodo != m_periodo)
                    co_return;
            }
        }
        if (const Json *ultimo = json::firstPresent(answer, {"ultimo"})) {
            if (!ultimo->is_number())
                throw JsonTypeError("\"ultimo\" is not a number");
            const double whole = std::trunc(ultimo->get<double>());
            if (!std::isfinite(whole) || std::abs(whole) > 9.0e18)
                throw JsonTypeError("\"ultimo\" is out of range");
            m_cursor = ultimo->is_number_integer() ? ultimo->get<qint64>() : qint64(whole);
        }
    } catch (...) {
        // Silent: the next tick asks again from the same cursor.
    }
}

/*
 * Sends each rental action as a request to the rentals endpoints and checks the answer before
 * handing it on. Calls about one contract build their path from its uid and pass the answer
 * through a shared check that the same uid came back; the list and availability calls insist on
 * their JSON list instead. The contract PDF bypasses the JSON calls and drives the network reply
 * itself, with its own time limit and one token renewal. Coroutine arguments are taken by value,
 * because they are needed after the wait, when a caller's reference could be dead.
 */
#include "app/services/rental_api.h"

#include <memory>

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "app/models/server_only_json.h"
#include "app/services/api_exception.h"
#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "platform/core/fixed_decimal.h"

namespace {

const QString kContratoFallido = QStringLiteral("El servidor no pudo generar el contrato.");

// A successful answer must be the contract asked for: anything else (a page that is not JSON,
// another contract) read as a contract would show, and later save, an empty or foreign one.
Rental rentalAnswer(const Json &answer, const QString &uid)
{
    // A non-object, a missing uid and a uid that is not a string all end in the same error as a
    // foreign uid.
    const Json *answered = answer.is_object() ? json::firstPresent(answer, {"uid"}) : nullptr;
    if (!answered || !answered->is_string() || json::toQString(*answered) != uid)
        throw ApiException(RentalApi::kNoEsElContrato, TipoError::servidor);
    return Rental::fromJson(answer);
}

// Sends the instant, not the local clock reading: 18:00 at UTC-6 goes out as 00:00 of the next
// day.
QString rentalUtcText(const DateTime &value)
{
    return value.toUtc().toIso8601String();
}

// "results" of the list and "productos" of availability must be lists.
const Json &rentalRequiredList(const Json &answer, const char *key)
{
    // The result points into `answer`, so callers keep the answer in a named variable while they
    // loop over the list.
    const Json *found = answer.is_object() ? json::list(answer, {key}) : nullptr;
    if (!found)
        throw JsonTypeError(std::string("\"") + key + "\" is not a list");
    return *found;
}

struct RentalPdfAnswer
{
    int status = 0;
    QByteArray body;
};

// deleteLater, because the coroutine can resume from inside the reply's own finished signal, where
// deleting it directly is not allowed.
struct RentalReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// One GET of the contract, bounded over the whole exchange.
QCoro::Task<RentalPdfAnswer> rentalPdfAttempt(ApiService &api, QUrl address,
                                              std::chrono::milliseconds timeout)
{
    QNetworkRequest request(address);
    // The session's headers (no body, so no Content-Type); a PDF is what is accepted.
    QCoro::Task<ApiService::Headers> readHeaders = api.headers(false, true);
    const ApiService::Headers headers = co_await readHeaders;
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Set after the session's headers, so it replaces an Accept among them.
    request.setRawHeader("Accept", "application/pdf");

    const std::unique_ptr<QNetworkReply, RentalReplyDeleter> reply(
        api.networkAccessManager()->get(request));
    // Tells the timer's abort from other failures. The lambda shares ownership, so the flag lives
    // as long as either side needs it.
    const auto vencido = std::make_shared<bool>(false);
    QNetworkReply *raw = reply.get();
    // A child of the reply, so it is destroyed with it and cannot fire on a dead pointer.
    auto *timer = new QTimer(raw);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, raw, [raw, vencido] {
        *vencido = true;
        raw->abort();
    });
    timer->start(timeout);
    // abort() also finishes the reply, so a timeout resumes here too.
    co_await raw;
    timer->stop();

    // Tested before the transport check, which would otherwise meet the aborted reply first and
    // report it in its own terms.
    if (*vencido)
        throw ApiException(QStringLiteral("El servidor no respondió a tiempo"), TipoError::red);
    ApiService::throwOnTransportFailure(*raw);
    // Without an HTTP status this reads 0, which contractPdf treats as a failure like any status
    // but 200.
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body = raw->readAll();
    ApiService::throwIfCutShort(*raw, body.size());
    co_return RentalPdfAnswer{status, std::move(body)};
}

} // namespace

// The action brings its own trailing slash: uid "ab" with "pdf/" gives "/api/rentas/ab/pdf/", and
// no action gives "/api/rentas/ab/".
QString RentalApi::rentalPath(const QString &uid, const QString &action) const
{
    return kPath + apiPathSegment(uid) + u'/' + action;
}

QCoro::Task<RentalListPage> RentalApi::list(QString sucursalUid, ListOptions options)
{
    ApiService::QueryParams query;
    query.append({QStringLiteral("sucursal"), sucursalUid});
    query.append({QStringLiteral("page"), QString::number(options.page)});
    // Sent whenever it is set, even as an empty text, unlike the search below.
    if (options.filtro)
        query.append({QStringLiteral("filtro"), *options.filtro});
    if (options.search && !options.search->isEmpty())
        query.append({QStringLiteral("search"), *options.search});
    if (options.desde)
        query.append({QStringLiteral("desde"), rentalUtcText(*options.desde)});
    if (options.hasta)
        query.append({QStringLiteral("hasta"), rentalUtcText(*options.hasta)});
    if (options.todos)
        query.append({QStringLiteral("todos"), QStringLiteral("1")});

    QCoro::Task<Json> request = m_api.get(kPath, query);
    const Json answer = co_await request;

    co_return readList(answer);
}

RentalListPage RentalApi::readList(const Json &answer)
{
    RentalListPage page;
    // Goes first because it also proves that the answer is an object, which the reads below build
    // on.
    for (const Json &item : rentalRequiredList(answer, "results"))
        page.results.push_back(Rental::fromJson(item));
    // A count past the integer range is held at its bound, never converted out of range.
    page.count = serveronly::truncatedInteger(answer, "count").value_or(0);
    // Absent counters are passed on as JSON null, so they do not fail the page here.
    const auto conteos = answer.find("conteos");
    page.conteos = RentalCounts::fromJson(conteos == answer.end() ? Json() : *conteos);
    return page;
}

QCoro::Task<Rental> RentalApi::get(QString uid)
{
    QCoro::Task<Json> request = m_api.get(rentalPath(uid));
    co_return rentalAnswer(co_await request, uid);
}

// A PUT to the uid's own path: the caller supplies the uid for a new rental too, and repeating a
// save addresses the same contract.
QCoro::Task<Rental> RentalApi::save(QString uid, Json body)
{
    QCoro::Task<Json> request = m_api.put(rentalPath(uid), std::move(body));
    co_return rentalAnswer(co_await request, uid);
}

QCoro::Task<Rental> RentalApi::deliver(QString uid)
{
    QCoro::Task<Json> request =
        m_api.post(rentalPath(uid, QStringLiteral("entregar/")), Json::object());
    co_return rentalAnswer(co_await request, uid);
}

QCoro::Task<RentalCharge> RentalApi::prepareCharge(QString uid)
{
    QCoro::Task<Json> request =
        m_api.post(rentalPath(uid, QStringLiteral("cobro/")), Json::object());
    const Json answer = co_await request;
    // Here the contract is nested under "renta". It is parsed only to check its uid and then
    // dropped, so a charge for another rental does not reach the caller.
    RentalCharge charge = RentalCharge::fromJson(answer);
    (void)rentalAnswer(answer.at("renta"), uid);
    co_return charge;
}

QCoro::Task<Rental> RentalApi::cancel(QString uid, QString motivo)
{
    Json body = Json::object();
    body["motivo"] = json::fromQString(motivo);
    QCoro::Task<Json> request = m_api.post(rentalPath(uid, QStringLiteral("cancelar/")), body);
    co_return rentalAnswer(co_await request, uid);
}

QCoro::Task<Rental> RentalApi::refundDeposit(QString uid, QString cajaUid)
{
    Json body = Json::object();
    body["caja_uid"] = json::fromQString(cajaUid);
    QCoro::Task<Json> request =
        m_api.post(rentalPath(uid, QStringLiteral("devolver-deposito/")), body);
    co_return rentalAnswer(co_await request, uid);
}

QCoro::Task<Rental> RentalApi::returnRental(QString uid, QList<RentalCargo> cargos,
                                            QList<RentalDevolucion> lineas)
{
    // Created as an array, so that no lines are sent as [] and not as null; the charges below do
    // the same.
    Json lineasJson = Json::array();
    for (const RentalDevolucion &linea : lineas) {
        Json item = Json::object();
        item["uid"] = json::fromQString(linea.uid);
        // Quantities travel as text with three decimals, so 1.5 is sent as "1.500".
        item["cantidad_devuelta"] = json::fromQString(toStringAsFixed(linea.cantidadDevuelta, 3));
        lineasJson.push_back(std::move(item));
    }
    Json cargosJson = Json::array();
    for (const RentalCargo &cargo : cargos) {
        Json item = Json::object();
        item["nombre"] = json::fromQString(cargo.nombre);
        // Amounts travel with two decimals, so 50 is sent as "50.00".
        item["monto"] = json::fromQString(toStringAsFixed(cargo.monto, 2));
        cargosJson.push_back(std::move(item));
    }
    Json body = Json::object();
    body["lineas"] = std::move(lineasJson);
    body["cargos"] = std::move(cargosJson);
    QCoro::Task<Json> request = m_api.post(rentalPath(uid, QStringLiteral("devolver/")), body);
    co_return rentalAnswer(co_await request, uid);
}

QCoro::Task<QByteArray> RentalApi::contractPdf(QString uid)
{
    // The client outlives this wrapper, which its page may take with it while the answer
    // is on its way: nothing of `this` is used after the first wait.
    ApiService &api = m_api;
    const QUrl address(api.baseUrl() + rentalPath(uid, QStringLiteral("pdf/")));
    const auto timeout = api.timeouts().normal;
    QCoro::Task<RentalPdfAnswer> first = rentalPdfAttempt(api, address, timeout);
    RentalPdfAnswer answer = co_await first;
    // If the renewal fails, the 401 stays in `answer` and becomes the error below. After a renewal
    // the second answer decides, even if it is another 401.
    if (answer.status == 401) {
        QCoro::Task<bool> refresh = api.refrescarToken();
        if (co_await refresh) {
            QCoro::Task<RentalPdfAnswer> again = rentalPdfAttempt(api, address, timeout);
            answer = co_await again;
        }
    }
    if (answer.status == 200)
        co_return answer.body;
    // 404 is reported as `solicitud` and 503 as `servidor`. A success status such as 204 also
    // lands here, since only 200 is taken to carry the PDF.
    throw ApiException(kContratoFallido,
                       answer.status < 500 ? TipoError::solicitud : TipoError::servidor,
                       answer.status);
}

QCoro::Task<std::vector<AvailabilityItem>>
RentalApi::availability(QString sucursalUid, DateTime inicio, DateTime fin, QString excluir)
{
    ApiService::QueryParams query;
    query.append({QStringLiteral("sucursal"), sucursalUid});
    query.append({QStringLiteral("inicio"), rentalUtcText(inicio)});
    query.append({QStringLiteral("fin"), rentalUtcText(fin)});
    // Sent even when empty, unlike the optional filters of list().
    query.append({QStringLiteral("excluir"), excluir});
    QCoro::Task<Json> request = m_api.get(kPath + QStringLiteral("disponibilidad/"), query);
    const Json answer = co_await request;
    std::vector<AvailabilityItem> items;
    for (const Json &item : rentalRequiredList(answer, "productos"))
        items.push_back(AvailabilityItem::fromJson(item));
    co_return items;
}

/*
 * Feeds broken, overlong and extremely nested server answers to the code that reads them, and
 * expects a usable result or one of the project's own errors. Two tables drive the parameterised
 * suites: answerReaders() discards what is read and looks at how reading ends, while
 * shownAnswers() returns the texts so their length can be judged. Both reach the API client's
 * decoding through ApiServiceProbe, without a network. The last fixture repeats the idea over HTTP
 * against a local fake server, where polls and requests travel the full path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QTemporaryDir>

#include "app/models/cart_item.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise/enterprise_records.h"
#include "app/providers/pos/snapshot_reading.h"
#include "app/providers/pos/suspended_sale_entry.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/attendance_records.h"
#include "app/services/google_auth_service.h"
#include "app/services/online_order_records.h"
#include "app/services/online_orders_api.h"
#include "app/services/push_notification_service.h"
#include "app/services/sync/push_protocol.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "robustness_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/json_mutator.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;
using robustness::Reader;
using robustness::serverJson;
using robustness::ShownReader;

// The API client's answer decoding, reached without a network.
class ApiServiceProbe
{
public:
    // Fills in an answer by hand and passes it straight to the client's decoding step, so no
    // request is sent to the address below. Failure statuses leave as ApiException, which callers
    // catch when they want the error's body or message.
    static Json decode(const int status, const QByteArray &body)
    {
        // Static so that one client serves every document instead of being rebuilt for each. The
        // order matters: the two stores need the folder's path and the client needs both stores,
        // and destruction runs the other way round.
        static QTemporaryDir dir;
        static Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
        static FileSecureStore secrets(dir.filePath(QStringLiteral("secure.json")));
        static ApiService api(QStringLiteral("http://127.0.0.1:9"), secrets, preferences);
        ApiService::Respuesta answer;
        answer.status = status;
        answer.body = body;
        answer.contentType = "application/json; charset=utf-8";
        return api.procesarRespuesta("GET", QUrl(QStringLiteral("http://127.0.0.1:9/api/x/")),
                                     answer);
    }
};

namespace {

// The three errors differ in shape: V2 gives its reason under "mensaje", V3 under "error", and the
// last has a null uid and no reason. V1 appears only among the results.
const QByteArray kPushAnswer = R"({"creados":1,"actualizados":2,"omitidos":0,
    "errores":[{"uid":"V2","mensaje":"Folio duplicado"},{"uid":"V3","error":"x"},{"uid":null}],
    "resultados":[{"uid":"V1","total":116.5}],"sync_timestamp":"2025-03-01T16:00:00Z"})";

const QByteArray kLoginAnswer = R"({"access":"a.b.c","refresh":"d.e.f",
    "empresa":{"schema":"mi_tienda","nombre":"Mi Tienda"},
    "usuario":{"id":7,"nombre":"Luis","apellido":"Pérez","email":"luis@tienda.mx",
               "es_admin":false,"permisos":["usuarios.pos_vender","usuarios.caja_turno"],
               "rol":"Cajero","avatar":null}})";

// The second notice has null for "ruta" and "clave", so the reader meets absent optional texts
// even before a document is damaged.
const QByteArray kNotices = R"({"avisos":[{"tipo":"pedido","titulo":"Nuevo pedido",
    "cuerpo":"Pedido 15 por $250.00","ruta":"/pedidos","clave":"P15"},
    {"tipo":"info","titulo":"Aviso","cuerpo":"Mantenimiento","ruta":null,"clave":null}],
    "ultimo":42})";

// The statuses a decoded document arrives with, in turn: successes and failures of each kind.
int nextStatus()
{
    static const int kStatuses[] = {200, 201, 204, 400, 401, 404, 409, 500, 502};
    static std::size_t turn = 0;
    // The counter lives on between calls: the first document gets 200, the ninth 502 and the tenth
    // 200 again. A document's status therefore depends on how many were decoded before it.
    return kStatuses[turn++ % std::size(kStatuses)];
}

// Each entry holds a name, the sample documents and a function that reads one text. Values read
// are thrown away, since only the way a read ends counts. The name becomes part of a test name, so
// it may hold only letters, digits and underscores.
std::vector<Reader> answerReaders()
{
    return {
        {"api_answer_decoding",
         {kPushAnswer, kLoginAnswer, "[]", R"({"nombre":["Ya existe"],"detalle":"x"})",
          R"({"error":{"codigo":3,"campos":["a",{"b":[1,2.5,null]}]}})"},
         [](const QByteArray &text) {
             // A failure status ends in ApiException, whose message is the text form of a value
             // of the answer: for those it is the result.
             const int status = nextStatus();
             try {
                 json::dump(ApiServiceProbe::decode(status, text));
             } catch (const ApiException &error) {
                 // Only a failure status with a decoded body counts as read here. A 200 that
                 // throws, or a 404 without a body, is passed on for feed() to judge.
                 if (status < 300 || !error.body())
                     throw;
                 json::dump(*error.body());
             }
         }},
        {"sales_push_answer",
         {kPushAnswer},
         [](const QByteArray &text) {
             const Json answer = ApiServiceProbe::decode(200, text);
             PushProtocol::textoDeRechazos(answer);
             // One uid for each way a record can appear: V1 has a result, V2 and V3 have a reason
             // under different keys. After damage a uid may be gone, and the lookups must cope
             // with that too.
             for (const char *uid : {"V1", "V2", "V3"}) {
                 PushProtocol::_registroAceptado(answer, QString::fromLatin1(uid));
                 PushProtocol::_motivoRechazo(answer, QString::fromLatin1(uid));
             }
             // The same answer as a refused batch, read for the records the server took.
             try {
                 ApiServiceProbe::decode(400, text);
             } catch (const ApiException &error) {
                 PushProtocol::respuestaParcial(error);
             }
         }},
        {"login_answer",
         {kLoginAnswer},
         [](const QByteArray &text) {
             // The schema name given matches the one inside the sample answer, so the undamaged
             // document describes a single consistent login.
             AuthProvider::_serverUser(ApiServiceProbe::decode(200, text),
                                       QStringLiteral("mi_tienda"), QStringLiteral("secreta"),
                                       std::nullopt);
         }},
        {"google_userinfo",
         {R"({"sub":"1234","email":"ana@gmail.com","name":"Ana","picture":"https://x"})"},
         [](const QByteArray &text) {
             // This reader takes the status and the raw bytes itself, so the text is not decoded
             // by the probe first.
             GoogleAuthService::_userFromUserInfo(200, text, QStringLiteral("token"));
         }},
    };
}

// Gathers the eight optional texts of a cart line, with empty text for a missing one, so the list
// has the same length whatever the answer held. Both the online order and the cart snapshot
// readers use it.
QStringList lineTexts(const CartItem &item)
{
    return {item.productId.value_or(QString()),   item.presentationId.value_or(QString()),
            item.productName.value_or(QString()), item.unitSymbol.value_or(QString()),
            item.doctorName.value_or(QString()),  item.prescriptionNumber.value_or(QString()),
            item.promotionId.value_or(QString()), item.sourceProductId.value_or(QString())};
}

// Each entry has a single sample document, and its function returns the texts taken from it so
// that their length can be checked. A text left out of the returned list is not checked, even if
// the sample contains it: the order's total is an example.
std::vector<ShownReader> shownAnswers()
{
    return {
        {"api_error_message", R"({"detail":"Folio duplicado.","nombre":["Ya existe"]})",
         [](const QByteArray &text) {
             QStringList out;
             // The same body is read as a client error and as a server error, because the message
             // may be chosen differently for each. A status that does not throw adds nothing to
             // the list.
             for (const int status : {400, 500}) {
                 try {
                     ApiServiceProbe::decode(status, text);
                 } catch (const ApiException &error) {
                     out << error.mensaje();
                 }
             }
             return out;
         }},
        {"api_field_error_message", R"({"nombre":["Ya existe"],"x":1})",
         [](const QByteArray &text) {
             // No "detail" key here, unlike the entry above, so the message has to be found from
             // the field errors. Both returns name QStringList because a lambda without a declared
             // return type needs them to agree.
             try {
                 ApiServiceProbe::decode(400, text);
             } catch (const ApiException &error) {
                 return QStringList{error.mensaje()};
             }
             return QStringList();
         }},
        {"sales_push_rejections", kPushAnswer,
         [](const QByteArray &text) {
             const Json answer = ApiServiceProbe::decode(200, text);
             // The summary of all rejections is checked next to the single reasons, since a long
             // reason could be cut in one and not in the other.
             QStringList out = {PushProtocol::textoDeRechazos(answer).value_or(QString())};
             for (const char *uid : {"V2", "V3"})
                 out << PushProtocol::_motivoRechazo(answer, QString::fromLatin1(uid))
                            .value_or(QString());
             return out;
         }},
        {"login_answer", kLoginAnswer,
         [](const QByteArray &text) {
             const User user = AuthProvider::_serverUser(ApiServiceProbe::decode(200, text),
                                                         QStringLiteral("mi_tienda"),
                                                         QStringLiteral("secreta"), std::nullopt);
             return QStringList{user.uid, user.name, user.email, user.roleName.value_or(QString())};
         }},
        {"google_userinfo", R"({"sub":"1234","email":"ana@gmail.com","name":"Ana"})",
         [](const QByteArray &text) {
             const auto user =
                 GoogleAuthService::_userFromUserInfo(200, text, QStringLiteral("token"));
             // An empty optional has no texts to return, so it is turned into an exception before
             // the fields are dereferenced.
             if (!user)
                 throw JsonTypeError("no user");
             return QStringList{user->id, user->email, user->name};
         }},
        {"online_order",
         R"({"uid":"PED1","folio":15,"estado":"pagado","cliente_nombre":"Ana","total":"250.00",
             "entrega":"domicilio","pago":"tarjeta","creado_en":"2025-06-10T10:00:00Z"})",
         [](const QByteArray &text) {
             const PedidoPorCobrar order = PedidoPorCobrar::fromJson(serverJson(text));
             return QStringList{order.uid, order.estado, order.clienteNombre, order.entrega,
                                order.pago};
         }},
        {"online_order_line",
         R"({"productId":"P1","id":"PR1","name":"Café","price":25.5,"image":"https://x",
             "taxIncluded":true,"taxRate":16,"quantity":2,"factorConversion":1,
             "unitSymbol":"pz"})",
         [](const QByteArray &text) {
             return lineTexts(OnlineOrdersApi::cartItemDeServidor(serverJson(text)));
         }},
        {"attendance",
         R"({"empleado":{"uid":"E1","nombre":"Ana","puesto":"Caja"},"estado":"dentro",
              "opciones":["salida_comida","salida"],"mensaje":"Buen día, Ana",
              "checada":{"tipo":"entrada","fecha_hora":"2025-06-01T09:00:00Z"}})",
         [](const QByteArray &text) {
             const Json answer = serverJson(text);
             // Both types read the same document, one for the employee and the options and the
             // other for the recorded entry, so a damaged answer passes through two readers.
             const Identificacion found = Identificacion::fromJson(answer);
             const ChecadaRegistrada done = ChecadaRegistrada::fromJson(answer);
             return QStringList{found.empleado.uid, found.empleado.nombre,
                                found.empleado.puesto.value_or(QString()), done.tipo, done.mensaje}
                    << found.opciones;
         }},
        {"held_ticket",
         R"({"uid":"suspend-1","label":"Mesa 4","fecha":"2025-06-10T10:00:00Z",
             "discount_type":"percent","discount_value":0,
             "items":[{"id":"P1","name":"Café","price":25.5,"quantity":2}]})",
         [](const QByteArray &text) {
             return QStringList{SuspendedSaleEntry::fromApiMap(serverJson(text)).label};
         }},
        {"cart_snapshot_line",
         R"({"id":"P1","presentacion_uid":"PR1","name":"Café","price":25.5,"quantity":2,
             "unitSymbol":"pz","doctorId":"D1","doctorName":"Dra. Ruiz",
             "prescriptionNumber":"R-1","promotionId":"PRO1","sourceProductId":"P2",
             "lotAllocations":[{"warehouseId":"A1","lotCode":"L1","quantity":2}]})",
         [](const QByteArray &text) {
             const CartItem item = snapshotread::line(serverJson(text));
             QStringList out = lineTexts(item);
             // The lots are nested a level below the line, and their texts are appended so that
             // the length check reaches them as well.
             for (const CartItemLotAllocation &lot : item.lotAllocations)
                 out << lot.warehouseId.value_or(QString()) << lot.lotCode.value_or(QString());
             return out;
         }},
        {"payment_methods_and_units",
         R"({"key":"vales","name":"Vales","iconKey":"payments","symbol":"pz"})",
         [](const QByteArray &text) {
             const Json map = serverJson(text);
             // One map serves both readers: the sample carries the keys of a payment method and of
             // a unit, and "name" is read by each.
             const EnterprisePaymentMethod method = EnterprisePaymentMethod::fromMap(map);
             const EnterpriseUnit unit = EnterpriseUnit::fromMap(map);
             return QStringList{method.name, unit.name, unit.symbol};
         }},
    };
}

// Empty because the Reader parameter carries everything. It is a separate class from
// LongTextAnswers since a parameterised fixture is bound to one parameter type.
class AnswerReaders : public ::testing::TestWithParam<Reader>
{};

class LongTextAnswers : public ::testing::TestWithParam<ShownReader>
{};

// Each text and number of an answer, in turn, 200,000 characters long: what reaches the screens
// (a snack, the user's name, an order's row, a kiosk's greeting) was cut or refused when read.
TEST_P(LongTextAnswers, AreCutOrRefusedWhereTheAnswerIsRead)
{
    robustness::expectCutOrRefused(GetParam());
}

// The parameter's own name replaces the numeric suffix, so names must be unique within a table.
// Both tables have a "login_answer", which is fine because they belong to different suites.
INSTANTIATE_TEST_SUITE_P(Robustness, LongTextAnswers, ::testing::ValuesIn(shownAnswers()),
                         [](const auto &info) { return info.param.name; });

TEST_P(AnswerReaders, GiveAResultOrTheProjectsErrorForBrokenAnswers)
{
    const robustness::Outcome outcome = robustness::feed(GetParam());
    // Each fault is reported as its own non-fatal failure, so one run lists them all.
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    // Guards against a run that proves little because nearly every document was refused: more than
    // one in twenty has to be read. For 400 documents the limit is 20, so at least 21 must
    // succeed.
    EXPECT_GT(outcome.read, GetParam().documents / 20);
}

INSTANTIATE_TEST_SUITE_P(Robustness, AnswerReaders, ::testing::ValuesIn(answerReaders()),
                         [](const auto &info) { return info.param.name; });

// Answers over real HTTP from the fake server: the whole way from the socket to the reader.
class AnswerReadersOverHttp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server started listening while the members were being initialised, so its result can
        // only be asserted here. Without it each later request would fail for an unrelated reason.
        ASSERT_TRUE(listening);
        server.setAuthRequired(false);
        api.setTimeouts({10s, 10s});
        // The handler reads m_notices when a request arrives, not when the route is set, so one
        // route serves every document and pollNotices() only swaps the text.
        server.route("GET", PushNotificationService::kAvisosPath,
                     [this](const FakeRequest &) { return FakeResponse::raw(200, m_notices); });
    }

    // One poll of the notices, answered with `text`.
    void pollNotices(const QByteArray &text)
    {
        // Must be set before the poll starts, or the server would answer with the previous
        // document.
        m_notices = text;
        runTask(notices._preguntar());
    }

    // Members are built in the order written and destroyed in reverse: the notices service goes
    // before the client it uses, and the client before its stores and the server.
    FakeVendorServer server;
    // Before the client, which takes the server's address.
    const bool listening = server.listen();
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json"))};
    FileSecureStore secrets{dir.filePath(QStringLiteral("secure.json"))};
    ApiService api{server.baseUrl(), secrets, preferences};
    PushNotificationService notices{api};

private:
    QByteArray m_notices;
};

// The notices poll, for fewer documents since each is a round trip.
TEST_F(AnswerReadersOverHttp, NoticesPollSurvivesBrokenAnswers)
{
    int received = 0;
    // Counts notices, not polls: the undamaged sample would add two.
    QObject::connect(&notices, &PushNotificationService::avisoRecibido, &notices,
                     [&received] { ++received; });
    // The last value sets the number of documents, 400.
    const Reader reader{
        "notices_http", {kNotices}, [this](const QByteArray &text) { pollNotices(text); }, 400};
    const robustness::Outcome outcome = robustness::feed(reader);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    // A poll may swallow a broken answer without any error, so a quiet run alone shows nothing. At
    // least one notice has to get through to prove that the documents reached the reader.
    EXPECT_GT(received, 0);
}

// A notice's title and body as the poll hands them to the desktop, each 200,000 characters long
// in turn: cut where the answer is read.
TEST_F(AnswerReadersOverHttp, LongNoticeTextsAreCut)
{
    QStringList shown;
    QObject::connect(
        &notices, &PushNotificationService::avisoRecibido, &notices,
        [&shown](const AvisoServidor &aviso) { shown << aviso.titulo << aviso.cuerpo; });
    robustness::expectCutOrRefused({"notices_http_long", kNotices, [&](const QByteArray &text) {
                                        // Emptied for each document, otherwise texts from earlier
                                        // polls would be judged again as part of this one.
                                        shown.clear();
                                        pollNotices(text);
                                        return shown;
                                    }});
}

// The answers of the report: a whole answer nested a few hundred thousand levels deep, and a
// record of a list answer with such a field, are answers that are not JSON.
TEST_F(AnswerReadersOverHttp, DeeplyNestedAnswersAreNotJson)
{
    const QByteArray deepArray = JsonMutator::nested(300000, "1", false);
    // The deep value sits in one field of an otherwise ordinary record, and the closing text ends
    // the record, the list and the outer object. The depth limit thus has to hold inside a
    // document that starts out normally.
    const QByteArray inRecord = R"({"results":[{"uid":"C1","limite_credito":)" +
                                JsonMutator::nested(300000, "1", true) + "}]}";
    for (const QByteArray &body : {deepArray, inRecord}) {
        // Queued once for each request, so the body is queued again below with status 400.
        server.enqueue("GET", QStringLiteral("/api/clientes/"), FakeResponse::raw(200, body));
        const Json answer = runTask(api.get(QStringLiteral("/api/clientes/")));
        // With a success status the body is not lost: it comes back as the only entry of an
        // object, under "detalle", and the equal size shows that none of it was cut. The default
        // empty string makes a missing key fail on size instead of throwing.
        EXPECT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer.value("detalle", std::string()).size(), std::size_t(body.size()));

        server.enqueue("GET", QStringLiteral("/api/clientes/"), FakeResponse::raw(400, body));
        try {
            runTask(api.get(QStringLiteral("/api/clientes/")));
            // Reached only if the 400 did not throw, which would otherwise let the test pass
            // without checking a message.
            ADD_FAILURE() << "a failed request answered";
        } catch (const ApiException &error) {
            // The message is the general one with the status number, so none of the huge body ends
            // up in text meant for the user.
            EXPECT_EQ(error.mensaje(), QStringLiteral("Error del servidor (400)"));
        }
    }
}

} // namespace

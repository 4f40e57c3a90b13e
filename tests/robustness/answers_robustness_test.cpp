#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QTemporaryDir>

#include "app/providers/auth_provider.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/google_auth_service.h"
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

// The API client's answer decoding, reached without a network.
class ApiServiceProbe
{
public:
    static Json decode(const int status, const QByteArray &body)
    {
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

const QByteArray kPushAnswer = R"({"creados":1,"actualizados":2,"omitidos":0,
    "errores":[{"uid":"V2","mensaje":"Folio duplicado"},{"uid":"V3","error":"x"},{"uid":null}],
    "resultados":[{"uid":"V1","total":116.5}],"sync_timestamp":"2025-03-01T16:00:00Z"})";

const QByteArray kLoginAnswer = R"({"access":"a.b.c","refresh":"d.e.f",
    "empresa":{"schema":"mi_tienda","nombre":"Mi Tienda"},
    "usuario":{"id":7,"nombre":"Luis","apellido":"Pérez","email":"luis@tienda.mx",
               "es_admin":false,"permisos":["usuarios.pos_vender","usuarios.caja_turno"],
               "rol":"Cajero","avatar":null}})";

const QByteArray kNotices = R"({"avisos":[{"tipo":"pedido","titulo":"Nuevo pedido",
    "cuerpo":"Pedido 15 por $250.00","ruta":"/pedidos","clave":"P15"},
    {"tipo":"info","titulo":"Aviso","cuerpo":"Mantenimiento","ruta":null,"clave":null}],
    "ultimo":42})";

// The statuses a decoded document arrives with, in turn: successes and failures of each kind.
int nextStatus()
{
    static const int kStatuses[] = {200, 201, 204, 400, 401, 404, 409, 500, 502};
    static std::size_t turn = 0;
    return kStatuses[turn++ % std::size(kStatuses)];
}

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
             AuthProvider::_serverUser(ApiServiceProbe::decode(200, text),
                                       QStringLiteral("mi_tienda"), QStringLiteral("secreta"),
                                       std::nullopt);
         }},
        {"google_userinfo",
         {R"({"sub":"1234","email":"ana@gmail.com","name":"Ana","picture":"https://x"})"},
         [](const QByteArray &text) {
             GoogleAuthService::_userFromUserInfo(200, text, QStringLiteral("token"));
         }},
    };
}

class AnswerReaders : public ::testing::TestWithParam<Reader>
{};

TEST_P(AnswerReaders, GiveAResultOrTheProjectsErrorForBrokenAnswers)
{
    const robustness::Outcome outcome = robustness::feed(GetParam());
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    EXPECT_GT(outcome.read, GetParam().documents / 20);
}

INSTANTIATE_TEST_SUITE_P(Robustness, AnswerReaders, ::testing::ValuesIn(answerReaders()),
                         [](const auto &info) { return info.param.name; });

// The notices poll over real HTTP from the fake server: the whole way from the socket to the
// notice, for fewer documents since each is a round trip.
TEST(AnswerReadersOverHttp, NoticesPollSurvivesBrokenAnswers)
{
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    FileSecureStore secrets(dir.filePath(QStringLiteral("secure.json")));
    ApiService api(server.baseUrl(), secrets, preferences);
    api.setTimeouts({5s, 5s});
    PushNotificationService notices(api);
    int received = 0;
    QObject::connect(&notices, &PushNotificationService::avisoRecibido, &notices,
                     [&received] { ++received; });

    QByteArray answer;
    server.route("GET", PushNotificationService::kAvisosPath,
                 [&answer](const FakeRequest &) { return FakeResponse::raw(200, answer); });
    const Reader reader{"notices_http",
                        {kNotices},
                        [&](const QByteArray &text) {
                            answer = text;
                            runTask(notices._preguntar());
                        },
                        400};
    const robustness::Outcome outcome = robustness::feed(reader);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
    EXPECT_GT(received, 0);
}

// The answers of the report, over HTTP: a whole answer nested a few hundred thousand levels
// deep, and a record of a list answer with such a field, are answers that are not JSON.
TEST(AnswerReadersOverHttp, DeeplyNestedAnswersAreNotJson)
{
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    FileSecureStore secrets(dir.filePath(QStringLiteral("secure.json")));
    ApiService api(server.baseUrl(), secrets, preferences);
    api.setTimeouts({10s, 10s});

    const QByteArray deepArray = JsonMutator::nested(300000, "1", false);
    const QByteArray inRecord = R"({"results":[{"uid":"C1","limite_credito":)" +
                                JsonMutator::nested(300000, "1", true) + "}]}";
    for (const QByteArray &body : {deepArray, inRecord}) {
        server.enqueue("GET", QStringLiteral("/api/clientes/"), FakeResponse::raw(200, body));
        const Json answer = runTask(api.get(QStringLiteral("/api/clientes/")));
        EXPECT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer.value("detalle", std::string()).size(), std::size_t(body.size()));

        server.enqueue("GET", QStringLiteral("/api/clientes/"), FakeResponse::raw(400, body));
        try {
            runTask(api.get(QStringLiteral("/api/clientes/")));
            ADD_FAILURE() << "a failed request answered";
        } catch (const ApiException &error) {
            EXPECT_EQ(error.mensaje(), QStringLiteral("Error del servidor (400)"));
        }
    }
}

} // namespace

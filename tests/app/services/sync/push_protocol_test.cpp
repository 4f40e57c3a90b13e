/*
 * Checks how a push answer is read: when a failed request still counts as an answer, what text its
 * refusals give, and which records they hold back. Most tests feed JSON literals straight to the
 * static functions of PushProtocol. The last one sends requests through the sync service to the
 * fake server, so the same rules are also seen from the caller's side. An answer that passes as
 * partial goes on to the confirmation step, while other failures surface as ApiException.
 */
#include <gtest/gtest.h>

#include "app/services/api_exception.h"
#include "app/services/sync/push_protocol.h"
#include "sync_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Malformed text makes Json::parse throw, so a typo in a literal fails the test instead of passing
// as an empty value.
Json parse(const char *text)
{
    return Json::parse(text);
}

ApiException failed(const int status, const Json &body)
{
    return ApiException(u"Error"_s, TipoError::solicitud, status, body);
}

TEST(PushProtocol, PartialAnswerNeedsA400WithRefusalsAndValidCounts)
{
    struct Case
    {
        int status;
        const char *body;
        bool partial;
    };
    // The second row shows that a refusal may be plain text and that 0 is a valid count. In the
    // fourth, a null "omitidos" spoils the answer although "creados" is good.
    const Case cases[] = {
        {400, R"({"errores":[{"uid":"a","mensaje":"x"}],"creados":3})", true},
        {400, R"({"errores":["raro"],"omitidas":0,"actualizados":2})", true},
        {400, R"({"errores":[{"uid":"a"}]})", false}, // no count key
        {400, R"({"errores":[{"uid":"a"}],"creados":3,"omitidos":null})", false},
        {400, R"({"errores":[{"uid":"a"}],"creados":-1})", false},
        {400, R"({"errores":[{"uid":"a"}],"creados":2.5})", false},
        {400, R"({"errores":[{"uid":"a"}],"creados":"3"})", false},
        {400, R"({"errores":[],"creados":3})", false},          // nothing refused
        {400, R"({"errores":{"uid":"a"},"creados":3})", false}, // not a list
        {409, R"({"errores":[{"uid":"a"}],"creados":3})", false},
        {500, R"({"errores":[{"uid":"a"}],"creados":3})", false},
    };
    for (const Case &c : cases) {
        const std::optional<Json> answer =
            PushProtocol::respuestaParcial(failed(c.status, parse(c.body)));
        EXPECT_EQ(answer.has_value(), c.partial) << c.status << " " << c.body;
        if (answer) {
            EXPECT_EQ(*answer, parse(c.body));
        }
    }
    // An exception built without a body gives no answer, even with status 400.
    EXPECT_FALSE(PushProtocol::respuestaParcial(ApiException(u"x"_s, TipoError::solicitud, 400)));
}

TEST(PushProtocol, RefusalTextJoinsDistinctReasonsOrShowsTheList)
{
    EXPECT_EQ(PushProtocol::textoDeRechazos(parse(R"({"errores":[]})")), std::nullopt);
    // "Sin stock" comes twice but is shown once. The null "mensaje" of uid 3 lets its "error" be
    // used.
    EXPECT_EQ(PushProtocol::textoDeRechazos(parse(
                  R"({"errores":[{"uid":1,"mensaje":"Sin stock"},{"uid":2,"mensaje":"Sin stock"},
                                 {"uid":3,"mensaje":null,"error":"Caja cerrada"}]})")),
              u"Sin stock | Caja cerrada"_s);
    // An empty "mensaje" does not fall back to "error"; uid 8's reason is the only one.
    EXPECT_EQ(PushProtocol::textoDeRechazos(
                  parse(R"({"errores":[{"uid":7,"mensaje":""},{"uid":8,"error":"Duplicada"}]})")),
              u"Duplicada"_s);
    // With no reason to show, the text falls back to the list itself, written with unquoted keys.
    EXPECT_EQ(PushProtocol::textoDeRechazos(parse(R"({"errores":[{"uid":"v1","codigo":"x"}]})")),
              u"El servidor rechazó registros: [{uid: v1, codigo: x}]"_s);

    // A missing, null or non-list "errores" is an invalid answer, unlike the empty list above,
    // which just means no refusals.
    for (const char *bad : {R"({})", R"({"errores":null})", R"({"errores":"no"})", R"([])"}) {
        try {
            PushProtocol::textoDeRechazos(parse(bad));
            ADD_FAILURE() << bad;
        } catch (const ApiException &e) {
            EXPECT_EQ(e.mensaje(), u"Respuesta de sincronización inválida: falta errores."_s);
            EXPECT_EQ(e.tipo(), TipoError::solicitud);
        }
    }
}

TEST(PushProtocol, RefusalWithUidBlocksOnlyThatRecordAnyOtherBlocksAll)
{
    // The uid may arrive as a number or as text: 7 and "8" both match the textual uid of the
    // record.
    const Json byUid = parse(R"({"errores":[{"uid":7,"mensaje":""},{"uid":"8","error":"x"}]})");
    EXPECT_FALSE(PushProtocol::_registroAceptado(byUid, u"7"_s));
    EXPECT_FALSE(PushProtocol::_registroAceptado(byUid, u"8"_s));
    EXPECT_TRUE(PushProtocol::_registroAceptado(byUid, u"9"_s));

    // A refusal that cannot be tied to a record might concern any of them, so uid 9 is held back
    // although it is not named.
    for (const char *blocking :
         {R"({"errores":[{"mensaje":"Lote inválido"}]})",
          R"({"errores":[{"uid":null,"mensaje":"x"}]})", R"({"errores":["texto suelto"]})"}) {
        const Json answer = parse(blocking);
        EXPECT_FALSE(PushProtocol::_registroAceptado(answer, u"9"_s)) << blocking;
        // Blocked, yet no reason names the record.
        EXPECT_EQ(PushProtocol::_motivoRechazo(answer, u"9"_s), std::nullopt) << blocking;
    }
}

TEST(PushProtocol, ReasonLookupTakesTheFirstEntryOfTheUid)
{
    // The plain text entry is skipped. Uid 5 has no reason and gets the general sentence, while
    // uid 6 keeps the first of its two.
    const Json answer = parse(R"({"errores":["x",{"uid":5},{"uid":6,"mensaje":"Primero"},
                                             {"uid":6,"mensaje":"Segundo"}]})");
    EXPECT_EQ(PushProtocol::_motivoRechazo(answer, u"5"_s),
              u"El servidor rechazó este registro."_s);
    EXPECT_EQ(PushProtocol::_motivoRechazo(answer, u"6"_s), u"Primero"_s);
    EXPECT_EQ(PushProtocol::_motivoRechazo(answer, u"7"_s), std::nullopt);
    EXPECT_EQ(PushProtocol::_mensajeDeError(parse(R"({"mensaje":3})")), std::nullopt);
    EXPECT_EQ(PushProtocol::_mensajeDeError(parse(R"("texto")")), std::nullopt);
}

class PushRequest : public synctest::SyncTest
{};

// Over real HTTP: a 400 that still counts what it took is answered to the step; one without
// counts fails like the API client.
TEST_F(PushRequest, PartialAnswerOverHttpReachesTheStepOtherFailuresDoNot)
{
    login();
    const QString path = u"/api/clientes/sync/push/"_s;
    const Json partial =
        parse(R"({"errores":[{"uid":"c2","mensaje":"RFC inválido"}],"creados":1})");
    // The two answers are used in the order they are queued, one for each postSync below.
    server.enqueue("POST", path, FakeResponse::json(400, partial));
    server.enqueue("POST", path, FakeResponse::json(400, parse(R"({"errores":[{"uid":"c2"}]})")));

    const Json answer = runTask(SyncServiceProbe::postSync(sync(), path, {{"clientes", 1}}));
    EXPECT_EQ(answer, partial);
    // The push counts as confirmed despite the refusal, whose reason is added to the errors of the
    // service.
    EXPECT_TRUE(SyncServiceProbe::pushConfirmado(sync(), answer));
    EXPECT_EQ(SyncServiceProbe::errores(sync()), QStringList{u"RFC inválido"_s});

    try {
        runTask(SyncServiceProbe::postSync(sync(), path, {{"clientes", 1}}));
        ADD_FAILURE() << "a 400 without counts must fail";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.statusCode(), 400);
        // The body offers no message, so the text is made from the status code.
        EXPECT_EQ(e.mensaje(), u"Error del servidor (400)"_s);
    }
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].json(), (Json{{"clientes", 1}}));
}

} // namespace

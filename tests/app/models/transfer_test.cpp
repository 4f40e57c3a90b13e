/*
 * Checks a transfer between two warehouses through its state rules, its server JSON and its stored
 * record. The helpers build a minimal JSON document, a single line and a full two-line transfer,
 * which the tests then vary through copyWith or extra keys. A transfer's state comes from two
 * fields, status and workflowState, while the JSON has one "estado" word for both, so several
 * tests follow what survives a trip through it. The store tests run on a shared fixture that
 * supplies the database, the collection and the round-trip helpers.
 */
#include <gtest/gtest.h>

#include "app/models/transfer_schema.h"
#include "operation_records_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// Starts from the two keys every case needs and merges extra over them, so a key in extra replaces
// the one here. Pass "{}" for the bare minimum; extra has to be a JSON object.
Json transferJson(const char *extra)
{
    Json json = parse(R"({"uid":"T1","fecha":"2025-03-01T16:00:00Z"})");
    json.update(parse(extra));
    return json;
}

// A received value of nullopt means the line was not counted, while 0.0 means it was counted and
// nothing came. The state rules and the JSON writer treat the two differently.
TransferItem line(double quantity, std::optional<double> received,
                  std::optional<QString> incidencia = std::nullopt)
{
    return TransferItem{
        .quantity = quantity, .receivedQuantity = received, .incidencia = std::move(incidencia)};
}

// The two lines are opposites on purpose: the first has a lot and an expiry but no count, the
// second has a count of 0.0 and no lot. The status and syncStatus fields are left at their
// defaults, active and "pendiente". The dates are local times, so their UTC form depends on the
// zone in force.
Transfer transfer()
{
    return Transfer{
        .uid = u"1740844800000"_s,
        .fromWarehouseId = u"W1"_s,
        .toWarehouseId = u"W2"_s,
        .date = DateTime::local(2025, 3, 1, 10),
        .items = {{.productId = u"PR1"_s,
                   .productName = u"Gasas"_s,
                   .quantity = 5,
                   .lotCode = u"L1"_s,
                   .expirationDate = DateTime::local(2026, 6, 30)},
                  {.productId = u"PR2"_s,
                   .quantity = 2,
                   .receivedQuantity = 0.0,
                   .incidencia = u"faltante"_s,
                   .nota = u"no llegó"_s}},
        .workflowState = u"en_transito"_s,
        .sentBy = u"Ana"_s,
        .sentAt = DateTime::local(2025, 3, 1, 10, 30),
        .sentNote = u"urgente"_s,
    };
}

} // namespace

TEST(TransferReceipt, EstadoRecibido)
{
    // A difference outranks a shortage: with one line uncounted and another at 4 of 3, the result
    // is "con_diferencias". A line is short when it is uncounted or received below its quantity,
    // with no tolerance, so 4.999999 of 5 is partial. A line sent with quantity 0 counts as a
    // difference even when 0 arrived. No lines at all reads as "recibido".
    const struct
    {
        // The incidencia words "sobrante", "error_envio" and "no_solicitado" force a difference
        // even when the counts match. The match is case-sensitive, so "Sobrante" has no effect.
        // "faltante" and "danado" leave the decision to the counts: 5 of 5 is still complete and 4
        // of 5 is partial.
        std::vector<TransferItem> lines;
        const char *state;
    } cases[] = {
        {{}, "recibido"},
        {{line(5, 5.0), line(3, 3.0)}, "recibido"},
        {{line(5, 5.0), line(3, 2.0)}, "recibido_parcial"},
        {{line(5, 5.0), line(3, 4.0)}, "con_diferencias"},
        {{line(5, std::nullopt)}, "recibido_parcial"},
        {{line(5, std::nullopt), line(3, 4.0)}, "con_diferencias"},
        {{line(0, 0.0)}, "con_diferencias"},
        {{line(5, 5.0, u"sobrante"_s)}, "con_diferencias"},
        {{line(5, 5.0, u"error_envio"_s)}, "con_diferencias"},
        {{line(5, 5.0, u"no_solicitado"_s)}, "con_diferencias"},
        {{line(5, 5.0, u"Sobrante"_s)}, "recibido"},
        {{line(5, 5.0, u"faltante"_s)}, "recibido"},
        {{line(5, 4.0, u"danado"_s), line(2, 2.0)}, "recibido_parcial"},
        {{line(5, 4.999999)}, "recibido_parcial"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(transferEstadoRecibido(c.lines), QString::fromUtf8(c.state)) << c.state;
}

TEST(TransferReceipt, EffectiveStateAndIsReceived)
{
    // A cancelled status hides the workflow word and makes isReceived false, whereas returned lets
    // the word show through. Without a workflow word an active transfer reports "activo". An
    // unknown word such as "Recibido" is passed on unchanged but does not count as received.
    const struct
    {
        TransactionStatus status;
        std::optional<QString> workflow;
        const char *state;
        bool received;
    } cases[] = {
        {TransactionStatus::active, std::nullopt, "activo", false},
        {TransactionStatus::active, u"en_transito"_s, "en_transito", false},
        {TransactionStatus::active, u"recibido"_s, "recibido", true},
        {TransactionStatus::active, u"recibido_parcial"_s, "recibido_parcial", true},
        {TransactionStatus::active, u"con_diferencias"_s, "con_diferencias", true},
        {TransactionStatus::active, u"Recibido"_s, "Recibido", false},
        {TransactionStatus::cancelled, u"recibido"_s, "cancelado", false},
        {TransactionStatus::returned, u"recibido"_s, "recibido", true},
    };
    for (const auto &c : cases) {
        const Transfer t{.status = c.status, .workflowState = c.workflow};
        EXPECT_EQ(t.effectiveState(), QString::fromUtf8(c.state)) << c.state;
        EXPECT_EQ(t.isReceived(), c.received) << c.state;
    }
}

TEST(TransferJson, WriterText)
{
    // Must come before transfer() builds its local times. With Mexico City at UTC-6, 10:00 on 1
    // March becomes 16:00Z in the expected text.
    opstest::useMexicoCityTime();
    // The first line has no "cantidad_recibida" key because it was never counted, while a missing
    // lot or expiry is written as null. The note given on sending goes out as "observaciones", and
    // the sending time is not written. An expiry is a plain date without a time.
    EXPECT_EQ(json::dump(transfer().toJson()),
              uR"({"uid":"1740844800000","almacen_origen_uid":"W1","almacen_destino_uid":"W2",)"
              uR"("fecha":"2025-03-01T16:00:00.000Z","estado":"en_transito",)"
              uR"("motivo_cancelacion":"","enviado_por":"Ana","recibido_por":"",)"
              uR"("nota_recepcion":"","observaciones":"urgente","detalles":[)"
              uR"({"producto_uid":"PR1","nombre_producto":"Gasas","cantidad":5.0,)"
              uR"("codigo_lote":"L1","fecha_caducidad":"2026-06-30","incidencia":"","nota":""},)"
              uR"({"producto_uid":"PR2","nombre_producto":"","cantidad":2.0,"codigo_lote":null,)"
              uR"("fecha_caducidad":null,"cantidad_recibida":0.0,"incidencia":"faltante",)"
              uR"("nota":"no llegó"}]})"_s);
}

TEST(TransferJson, StateWordRoundTrip)
{
    // The copy still holds "en_transito" in memory, but the single "estado" word can only say
    // "cancelado". Reading it back therefore restores the status and loses the workflow step.
    Transfer cancelled = transfer().copyWith(
        {.status = TransactionStatus::cancelled, .motivoCancelacion = u"error"_s});
    EXPECT_EQ(cancelled.toJson()["estado"], "cancelado");
    const Transfer cancelledBack = Transfer::fromJson(cancelled.toJson());
    EXPECT_EQ(cancelledBack.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelledBack.workflowState, std::nullopt);
    EXPECT_EQ(cancelledBack.motivoCancelacion, u"error"_s);

    // This round trip is not an identity: an empty workflowState is written as "activo" and comes
    // back as that word. The effective state is the same before and after.
    Transfer atOnce = transfer();
    atOnce.workflowState.reset();
    EXPECT_EQ(atOnce.toJson()["estado"], "activo");
    const Transfer atOnceBack = Transfer::fromJson(atOnce.toJson());
    EXPECT_EQ(atOnceBack.workflowState, u"activo"_s);
    EXPECT_EQ(atOnceBack.effectiveState(), u"activo"_s);
    EXPECT_EQ(atOnceBack.status, TransactionStatus::active);

    // With no "estado" key the workflow stays empty, unlike the "activo" case above. A record read
    // from the server starts as "sincronizado".
    const Transfer noEstado = Transfer::fromJson(transferJson("{}"));
    EXPECT_EQ(noEstado.status, TransactionStatus::active);
    EXPECT_EQ(noEstado.workflowState, std::nullopt);
    EXPECT_EQ(noEstado.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(noEstado.id, store::kAutoIncrement);
    EXPECT_THROW(Transfer::fromJson(transferJson(R"({"estado":2})")), JsonTypeError);
}

TEST(TransferJson, LinesAndTimes)
{
    // "detalles" wins over "items", so two lines are read and the quantity 9 is ignored. A
    // quantity may be numeric text, and a missing one reads as 0. The unreadable "ayer" leaves
    // receivedAt empty instead of failing the whole record.
    const Transfer t = Transfer::fromJson(transferJson(R"({
        "enviado_en":"2025-03-01T10:00:00Z","recibido_en":"ayer","enviado_por":"Ana",
        "detalles":[{"cantidad":"5","cantidad_recibida":0},{"cantidad_recibida":null}],
        "items":[{"cantidad":9}]})"));
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].quantity, 5);
    EXPECT_EQ(t.items[0].receivedQuantity, 0.0);
    EXPECT_EQ(t.items[1].quantity, 0);
    EXPECT_EQ(t.items[1].receivedQuantity, std::nullopt);
    EXPECT_EQ(t.sentAt, DateTime::utc(2025, 3, 1, 10));
    EXPECT_TRUE(t.sentAt->isUtc()); // keeps the zone of its text
    EXPECT_EQ(t.receivedAt, std::nullopt);
    EXPECT_EQ(t.sentBy, u"Ana"_s);

    // "items" serves as the fallback when "detalles" is absent.
    EXPECT_EQ(Transfer::fromJson(transferJson(R"({"items":[{"cantidad":9}]})")).items.size(), 1u);
    EXPECT_TRUE(Transfer::fromJson(transferJson("{}")).items.empty());

    // Each entry has a value of the wrong JSON kind: an object where a list belongs, or a number
    // where text belongs. These raise a different error from text that has the right kind but
    // cannot be parsed.
    const char *typeErrors[] = {
        R"({"detalles":{"cantidad":1}})",
        R"({"observaciones":5})",
        R"({"detalles":[{"incidencia":1}]})",
    };
    for (const char *extra : typeErrors)
        EXPECT_THROW(Transfer::fromJson(transferJson(extra)), JsonTypeError) << extra;
    EXPECT_THROW(Transfer::fromJson(transferJson(R"({"detalles":[{"cantidad":"cinco"}]})")),
                 NumberFormatError);
    // A bad expiry or transfer date fails the read, in contrast to the receipt time, which just
    // becomes empty.
    EXPECT_THROW(Transfer::fromJson(transferJson(R"({"detalles":[{"fecha_caducidad":"x"}]})")),
                 std::invalid_argument);
    EXPECT_THROW(Transfer::fromJson(parse(R"({"uid":"T1","fecha":"marzo"})")),
                 std::invalid_argument);
}

TEST(TransferCopy, ReceiptAndCancellation)
{
    const Transfer t = transfer();
    EXPECT_EQ(t.copyWith({}), t);
    EXPECT_EQ(t.status, TransactionStatus::active);
    EXPECT_EQ(t.syncStatus, u"pendiente"_s);

    // The workflow word is computed from the same lines that are stored: 5 of 5 and 1 of 2 give
    // "recibido_parcial". Passing another list to either place would let the state disagree with
    // the counts.
    const std::vector<TransferItem> counted = {line(5, 5.0), line(2, 1.0, u"faltante"_s)};
    const Transfer received = t.copyWith({.items = counted,
                                          .workflowState = transferEstadoRecibido(counted),
                                          .receivedBy = u"Luis"_s,
                                          .receivedAt = DateTime::local(2025, 3, 2, 9),
                                          .receiptNote = u"incompleto"_s,
                                          .syncStatus = u"pendiente"_s});
    EXPECT_EQ(received.items, counted);
    EXPECT_EQ(received.workflowState, u"recibido_parcial"_s);
    EXPECT_TRUE(received.isReceived());
    EXPECT_EQ(received.receivedBy, u"Luis"_s);
    EXPECT_EQ(received.sentBy, u"Ana"_s);
    EXPECT_EQ(received.toJson()["recibido_por"], "Luis");
    // The receipt time is kept locally and is not part of the JSON, though the receiver's name is.
    EXPECT_FALSE(received.toJson().contains("recibido_en"));
}

TEST(TransferSchema, Ids)
{
    const store::CollectionSchema &s = store::StoreAdapter<Transfer>::schema();
    EXPECT_EQ(s.name, u"Transfer"_s);
    EXPECT_EQ(s.id, 2299428791821287909);
    // Property ids are positions in the schema, so adding or reordering properties moves these
    // numbers.
    EXPECT_EQ(s.propertyId(u"items"), 2);
    EXPECT_EQ(s.propertyId(u"status"), 11);
    EXPECT_EQ(s.propertyId(u"workflowState"), 15);
    // The uid index has the same id here as in the other collections tested. Index ids are signed
    // and may be negative, as the one for toWarehouseId shows.
    EXPECT_EQ(s.index(u"uid")->id, 8193695471701937315);
    EXPECT_EQ(s.index(u"fromWarehouseId")->id, 7967782273591618799);
    EXPECT_EQ(s.index(u"toWarehouseId")->id, -8337318696057386039);
    EXPECT_EQ(transferItemSchema().id, 5007005258441021373);
    EXPECT_EQ(transferItemSchema().propertyId(u"receivedQuantity"), 7);
}

using TransferStore = opstest::StoreTest<Transfer>;

TEST_F(TransferStore, RoundTrip)
{
    // The last argument puts a 1 in the finest time unit given, so the equality below would fail
    // if the store cut times to a coarser step.
    Transfer t = transfer().copyWith({.receivedBy = u"Luis"_s,
                                      .receivedAt = DateTime::local(2025, 3, 2, 9, 0, 0, 0, 1),
                                      .receiptNote = u"ok"_s});
    t.lastSyncError = u"x"_s;
    const Transfer back = roundTrip(t);
    EXPECT_EQ(back, t);
    // Not counted and counted as zero must stay distinct in the store, because a reader that
    // merged them would change what the JSON writer emits.
    EXPECT_EQ(back.items[0].receivedQuantity, std::nullopt);
    EXPECT_EQ(back.items[1].receivedQuantity, 0.0);
    EXPECT_EQ(back.workflowState, u"en_transito"_s);

    // syncStatus is emptied explicitly, since a new transfer defaults to "pendiente" and would
    // hide whether null survives.
    Transfer bare{.uid = u"T2"_s, .syncStatus = std::nullopt};
    const Transfer bareBack = roundTrip(bare);
    EXPECT_EQ(bareBack.workflowState, std::nullopt);
    EXPECT_EQ(bareBack.syncStatus, std::nullopt);
    EXPECT_EQ(bareBack.sentAt, std::nullopt);
}

TEST_F(TransferStore, ExpiryFromTheServerSurvivesTheStore)
{
    // Midnight UTC on 1 March is 18:00 on 28 February at UTC-6. Taking the date after a shift to
    // local time would give "2025-02-28" there, so the calendar day of the server text has to be
    // kept.
    Transfer t = Transfer::fromJson(
        transferJson(R"({"detalles":[{"cantidad":1,"fecha_caducidad":"2025-03-01T00:00:00Z"}]})"));
    const Transfer back = roundTrip(t);
    EXPECT_EQ(back.items.at(0).toJson()["fecha_caducidad"], "2025-03-01");
}

TEST_F(TransferStore, MissingValuesAndQueries)
{
    // Nothing here goes through the Transfer writer. Status byte 9 matches no known state and
    // reads as active. A null list element becomes a default line instead of being skipped, so the
    // list keeps its length of two.
    const qint64 id = putRaw([](store::Row &row) {
        row.setText(u"uid", u"raw"_s);
        row.setByteEnum(u"status", 9);
        row.setObjectList(u"items", parse(R"([null,{"quantity":null,"receivedQuantity":null}])"));
    });
    const Transfer raw = collection().get(id).value();
    EXPECT_EQ(raw.status, TransactionStatus::active);
    EXPECT_EQ(raw.items, (std::vector<TransferItem>{TransferItem{}, TransferItem{}}));
    EXPECT_EQ(raw.syncStatus, std::nullopt);

    std::vector<Transfer> more = {transfer(), {.uid = u"s"_s, .syncStatus = u"sincronizado"_s}};
    // putAll writes the new keys back into the vector, and the lookup by uid below compares
    // against more[1].id.
    collection().putAll(more);
    auto push = collection().query();
    // The two matches are the sample transfer, still "pendiente", and the raw row with a null
    // status. The record "s" is already "sincronizado" and stays out.
    TransferQueryFilter::syncStatusEqualTo(push).or_();
    TransferQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.count(), 2);
    auto byUid = collection().query();
    EXPECT_EQ(TransferQueryFilter::uidEqualTo(byUid, u"s"_s).findFirst()->id, more[1].id);
    EXPECT_EQ(transfers(*m_db).count(), 3);
}

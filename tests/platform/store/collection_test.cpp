/*
 * Checks the typed collections of the local store against a real database: values written and read
 * back, replacement and conflicts on indexes, transactions, change signals and whole reads split
 * into parts. Most tests write Gadget records through the typed collection, which fills in their
 * ids, and then read them again by id, index or query. A few go through the untyped rows beneath,
 * to store values the typed side would not write or to use a collection with a different index
 * rule. Others look outside the API, at the size of the write-ahead log or at whether two texts
 * share memory.
 */
#include <functional>
#include <future>
#include <tuple>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFileInfo>

#include "platform/store/local_store_error.h"
#include "tests/platform/store/store_helpers.h"

namespace store_test {
namespace {

class CollectionTest : public StoreTest
{
};

// Each value is picked to expose a lossy conversion: text outside ASCII, fractions with no exact
// binary form, a date with microseconds, a null text inside a list, and optional fields both set
// and unset.
Gadget fullGadget()
{
    Gadget g;
    g.uid = QStringLiteral("g-1");
    g.name = QStringLiteral("Tornillo ñandú 😀");  // beyond the BMP, too
    g.price = 12.345678901234;
    g.discount = 0.1;
    // This is 2^53 + 1; a trip through a double would bring back 9007199254740992.
    g.quantity = 9007199254740993LL;  // not representable as a double
    g.active = false;
    g.createdAt = DateTime::utc(2024, 3, 10, 8, 30, 0, 123, 456);  // around the DST change
    g.status = Status::Returned;
    g.kind = QStringLiteral("purchase");
    g.tags = {QStringLiteral("a"), QString(), QStringLiteral("ü")};
    g.parts = {Part{QStringLiteral("L1"), 2.5, DateTime::utc(2025, 1, 1)},
               Part{QStringLiteral("L2"), 0, std::nullopt}};
    g.spec = Spec{QStringLiteral("rojo"), std::nullopt};
    return g;
}

TEST_F(CollectionTest, RoundTripsEveryKindOfValue)
{
    Gadget written = fullGadget();
    // The put also stores the new id in the object it is given, which is why `written` is not
    // const.
    const qint64 id = gadgets().put(written);
    EXPECT_EQ(written.id, id);
    EXPECT_GT(id, 0);

    const std::optional<Gadget> read = gadgets().get(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, id);
    EXPECT_EQ(read->uid, written.uid);
    EXPECT_EQ(read->name, written.name);
    EXPECT_EQ(read->price, written.price);
    EXPECT_EQ(read->discount, written.discount);
    EXPECT_EQ(read->quantity, written.quantity);
    EXPECT_EQ(read->active, false);
    ASSERT_TRUE(read->createdAt);
    // Compares instants, because the value written is in UTC and the one read back is in local
    // time.
    EXPECT_EQ(read->createdAt->microsecondsSinceEpoch(), written.createdAt->microsecondsSinceEpoch());
    EXPECT_FALSE(read->createdAt->isUtc());  // read back as local time
    EXPECT_EQ(read->status, Status::Returned);
    EXPECT_EQ(read->kind, QStringLiteral("purchase"));
    // Qt treats a null and an empty QString as equal, so this comparison accepts either for the
    // second tag.
    EXPECT_EQ(read->tags, written.tags);
    ASSERT_EQ(read->parts.size(), 2u);
    EXPECT_EQ(read->parts[0].code, QStringLiteral("L1"));
    EXPECT_EQ(read->parts[0].quantity, 2.5);
    EXPECT_EQ(read->parts[0].expires->microsecondsSinceEpoch(),
              written.parts[0].expires->microsecondsSinceEpoch());
    EXPECT_EQ(read->parts[1].expires, std::nullopt);
    ASSERT_TRUE(read->spec);
    EXPECT_EQ(read->spec->color, QStringLiteral("rojo"));
    EXPECT_EQ(read->spec->weight, std::nullopt);
}

TEST_F(CollectionTest, NullValuesReadBackAsNullOrTheDefaults)
{
    Gadget written = gadget(QStringLiteral("g-null"));
    written.discount = std::nan("");  // a NaN is stored as null
    gadgets().put(written);
    const Gadget read = *gadgets().get(written.id);
    EXPECT_EQ(read.name, std::nullopt);
    EXPECT_EQ(read.discount, std::nullopt);
    EXPECT_EQ(read.active, std::nullopt);
    EXPECT_EQ(read.createdAt, std::nullopt);
    EXPECT_EQ(read.spec, std::nullopt);
    EXPECT_TRUE(read.parts.empty());
    EXPECT_TRUE(read.tags.isEmpty());

    // Built from an empty literal, this text is empty but not null, unlike QString().
    Gadget empty = gadget(QStringLiteral("g-empty"), QString(QLatin1String("")));
    gadgets().put(empty);
    const std::optional<QString> emptyName = gadgets().get(empty.id)->name;
    ASSERT_TRUE(emptyName);  // an empty text is not null
    EXPECT_TRUE(emptyName->isEmpty());

    // Raw values the adapter never writes: an enum byte out of range, an unknown enum name,
    // a null element in the embedded list.
    store::CollectionStore raw = gadgets().raw();
    store::Row row(gadgetSchema());
    row.setText(u"uid", QStringLiteral("g-raw"));
    row.setAt(gadgetSchema().propertyId(u"status"), qint64(9));
    row.setAt(gadgetSchema().propertyId(u"kind"), QStringLiteral("rental"));
    row.setObjectList(u"parts", Json::array({nullptr, {{"code", "X"}}}));
    const qint64 id = raw.put(store::kAutoIncrement, row);
    const Gadget rawRead = *gadgets().get(id);
    // A stored value that matches no known status or kind reads as a default, so one odd record
    // does not make the read fail.
    EXPECT_EQ(rawRead.status, Status::Active);
    EXPECT_EQ(rawRead.kind, QStringLiteral("sale"));
    ASSERT_EQ(rawRead.parts.size(), 2u);
    // The null element becomes a default Part and is not dropped, so the elements after it keep
    // their positions.
    EXPECT_EQ(rawRead.parts[0], Part{});
    EXPECT_EQ(rawRead.parts[1].code, QStringLiteral("X"));
}

TEST_F(CollectionTest, SameUidWithTheMarkerLeavesOnlyTheSecondUnderANewId)
{
    Gadget first = gadget(QStringLiteral("same"), QStringLiteral("primero"));
    Gadget second = gadget(QStringLiteral("same"), QStringLiteral("segundo"));
    gadgets().put(first);
    // The second object has no id yet, so it is a new record. Its uid is already held, and the
    // stored record gives way instead of the write failing.
    gadgets().put(second);
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(gadgets().count(), 1);
    EXPECT_FALSE(gadgets().get(first.id));
    EXPECT_EQ(gadgets().get(second.id)->name, QStringLiteral("segundo"));
    EXPECT_EQ(gadgets().getByIndex(u"uid", QStringLiteral("same"))->id, second.id);
}

TEST_F(CollectionTest, AWriteUnderAnIdReplacesWhatIsStoredThere)
{
    Gadget a = gadget(QStringLiteral("a"));
    Gadget b = gadget(QStringLiteral("b"));
    gadgets().put(a);
    gadgets().put(b);
    // Takes a's id and b's uid: both stored records give way.
    Gadget c = gadget(QStringLiteral("b"), QStringLiteral("c"));
    // Two records were stored and both conflict with c, one by id and the other by uid. The count
    // therefore drops from 2 to 1.
    c.id = a.id;
    EXPECT_EQ(gadgets().put(c), a.id);
    EXPECT_EQ(gadgets().count(), 1);
    EXPECT_EQ(gadgets().get(a.id)->name, QStringLiteral("c"));

    Gadget explicitId = gadget(QStringLiteral("d"));
    explicitId.id = 1000;
    EXPECT_EQ(gadgets().put(explicitId), 1000);
    Gadget next = gadget(QStringLiteral("e"));
    // Automatic ids continue from the highest one stored: after an explicit 1000 comes 1001, and
    // the gap below stays unused.
    EXPECT_EQ(gadgets().put(next), 1001);
}

// A rewrite of a stored record logs the pages of what it changes: the table's, and an index's
// only when its column changed. Each page logged is synced at the commit (a sale rewrites its
// products' stock, never their uid).
TEST_F(CollectionTest, ARewriteLogsOnlyThePagesOfTheColumnsItChanges)
{
    // 300 records spread the table and its indexes over several pages, so a rewrite that touched
    // more than it needed would show in the count.
    std::vector<Gadget> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(gadget(QStringLiteral("g-%1").arg(i), QStringLiteral("nombre %1").arg(i)));
    gadgets().putAll(many);
    QList<qint64> announced;
    QObject::connect(m_db.get(), &store::Database::recordsChanged, m_db.get(),
                     [&](const store::CollectionChange &change) {
                         announced += QList<qint64>(change.ids.begin(), change.ids.end());
                     });
    const QString log = dbPath() + QStringLiteral("-wal");
    // Pages logged by one write, the log emptied before it.
    const auto pagesLogged = [&](const std::function<void()> &write) {
        // A truncating checkpoint copies the log into the database and cuts the log file to zero
        // bytes, so whatever it holds afterwards belongs to the write under test.
        sqlite3_exec(m_db->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        EXPECT_EQ(QFileInfo(log).size(), 0);
        write();
        const qint64 size = QFileInfo(log).size();
        // SQLite's log has a 32-byte header, then a 24-byte frame header and the page for each
        // page logged. With 4096-byte pages, one page gives 4152 bytes and two give 8272.
        return size == 0 ? 0 : (size - 32) / (24 + 4096);
    };

    Gadget sold = many[150];
    sold.price = 42.5;
    // The price changes no index used here, so one table page is enough.
    EXPECT_EQ(pagesLogged([&] { gadgets().put(sold); }), 1);
    sold.name = QStringLiteral("nombre 150 bis");
    // One table page and one page of the name index. The old and new names sort next to each
    // other, so removing one entry and adding the other can stay on the same index page.
    EXPECT_EQ(pagesLogged([&] { gadgets().put(sold); }), 2);
    // The same record again: nothing to log, and still announced.
    announced.clear();
    EXPECT_EQ(pagesLogged([&] { gadgets().put(sold); }), 0);
    // Exactly one id: listeners hear of the write once even though no page changed.
    EXPECT_EQ(announced, QList<qint64>{sold.id});

    // What was written in place reads back, through the indexes too.
    const std::optional<Gadget> read = gadgets().get(sold.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->price, 42.5);
    EXPECT_EQ(read->name, QStringLiteral("nombre 150 bis"));
    EXPECT_EQ(gadgets().getByIndex(u"name", QStringLiteral("nombre 150 bis"))->id, sold.id);
    // The entry under the old name has to be gone, or the index would still lead to a record that
    // no longer has it.
    EXPECT_FALSE(gadgets().getByIndex(u"name", QStringLiteral("nombre 150")));
    EXPECT_EQ(gadgets().count(), 300);
}

TEST_F(CollectionTest, AUniqueIndexWithoutReplaceFailsOnConflict)
{
    store::CollectionStore tickets = m_db->collection(QStringLiteral("Ticket"));
    // Builds raw rows because this collection's rule is the point: "code" is unique but, unlike
    // "uid", a conflict on it is an error.
    const auto ticket = [&](const QString &uid, const QString &code) {
        store::Row row(ticketSchema());
        row.setText(u"uid", uid);
        row.setText(u"code", code);
        return row;
    };
    const qint64 first = tickets.put(store::kAutoIncrement, ticket(QStringLiteral("t1"), QStringLiteral("A")));
    // The uid differs and the code is taken, so the write throws and the stored ticket stays.
    EXPECT_THROW(tickets.put(store::kAutoIncrement, ticket(QStringLiteral("t2"), QStringLiteral("A"))),
                 LocalStoreError);
    EXPECT_EQ(tickets.count(), 1);
    // Rewriting the holder of the value is no conflict, nor is a replacement through "uid".
    EXPECT_EQ(tickets.put(first, ticket(QStringLiteral("t1"), QStringLiteral("A"))), first);
    const qint64 second =
        tickets.put(store::kAutoIncrement, ticket(QStringLiteral("t1"), QStringLiteral("B")));
    EXPECT_EQ(tickets.count(), 1);
    EXPECT_EQ(tickets.get(second)->text(u"code"), QStringLiteral("B"));
}

TEST_F(CollectionTest, PutAllIsOneTransactionAndAttachesIds)
{
    // Counts signals for the collection as a whole: three records in one transaction must give one
    // signal, not three.
    int fired = 0;
    QObject::connect(m_db.get(), &store::Database::collectionChanged, m_db.get(),
                     [&](const QString &) { ++fired; });
    std::vector<Gadget> all = {gadget(QStringLiteral("p1")), gadget(QStringLiteral("p2")),
                               gadget(QStringLiteral("p3"))};
    gadgets().putAll(all);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(gadgets().count(), 3);
    // Looks each record up by the id that putAll left in the caller's own vector.
    for (const Gadget &g : all)
        EXPECT_EQ(gadgets().get(g.id)->uid, g.uid);

    // A failure in the middle leaves none of them.
    std::vector<Gadget> bad = {gadget(QStringLiteral("p4")), gadget(QStringLiteral("p5"))};
    store::Row row(ticketSchema());
    // The putAll inside joins the surrounding transaction. When the raw put throws, p4 and p5 are
    // undone with it, and the exception still reaches the caller.
    EXPECT_THROW(m_db->writeTxn([&] {
        gadgets().putAll(bad);
        gadgets().raw().put(store::kAutoIncrement, row);  // a row of another collection
    }),
                 LocalStoreError);
    EXPECT_EQ(gadgets().count(), 3);
}

TEST_F(CollectionTest, RemoveClearAndDeleteByIndexAnswerWhatTheyDeleted)
{
    for (const char *uid : {"r1", "r2", "r3", "r4"}) {
        Gadget g = gadget(QString::fromLatin1(uid));
        gadgets().put(g);
    }
    const Gadget r1 = *gadgets().getByIndex(u"uid", QStringLiteral("r1"));
    EXPECT_TRUE(gadgets().remove(r1.id));
    // The record is already gone, so the second removal answers false without an error.
    EXPECT_FALSE(gadgets().remove(r1.id));
    // No record has the uid "zz", so the answer is 2: records deleted, not values asked for.
    EXPECT_EQ(gadgets().deleteAllByIndex(
                  u"uid", {QStringLiteral("r2"), QStringLiteral("r3"), QStringLiteral("zz")}),
              2);
    EXPECT_EQ(gadgets().count(), 1);
    EXPECT_EQ(gadgets().clear(), 1);
    EXPECT_EQ(gadgets().count(), 0);
    // An unknown index name is an error; answering 0 would look like a search that found nothing.
    EXPECT_THROW(gadgets().deleteAllByIndex(u"nope", {QStringLiteral("x")}), LocalStoreError);
}

TEST_F(CollectionTest, ReopeningKeepsTheData)
{
    Gadget written = fullGadget();
    gadgets().put(written);
    // The old database is closed before the new one opens. Assigning directly would open the file
    // a second time while the first was still in use.
    m_db.reset();
    m_db = openDb();
    const std::optional<Gadget> read = gadgets().get(written.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->uid, written.uid);
    EXPECT_EQ(read->parts.size(), 2u);
    // Ids continue after the stored ones.
    Gadget next = gadget(QStringLiteral("next"));
    gadgets().put(next);
    EXPECT_GT(next.id, written.id);
}

// What a whole read answers, reduced to what tells records apart.
std::vector<std::tuple<qint64, QString, std::optional<QString>, double>>
summary(const std::vector<Gadget> &read)
{
    // Keeps the rows in the order read, so comparing two summaries also catches parts joined in
    // the wrong order.
    std::vector<std::tuple<qint64, QString, std::optional<QString>, double>> out;
    for (const Gadget &g : read)
        out.emplace_back(g.id, g.uid, g.name, g.price);
    return out;
}

TEST_F(CollectionTest, AWholeReadInPartsAnswersWhatOneQueryAnswers)
{
    // Every fifth record has no name and the others cycle through n0, n1 and n2, so nulls and
    // repeated texts fall all along the read.
    std::vector<Gadget> written;
    for (int i = 0; i < 500; ++i)
        written.push_back(gadget(QStringLiteral("g-%1").arg(i),
                                 i % 5 == 0 ? std::nullopt
                                            : std::optional<QString>(QStringLiteral("n%1").arg(i % 3)),
                                 i * 1.5));
    gadgets().putAll(written);
    // Takes the number of rows expected and a label for failure messages. One plain query gives
    // the reference, and each way of splitting the read has to match it.
    const auto readsAsOneQuery = [&](size_t rows, const char *ids) {
        const auto expected = summary(gadgets().query().findAll());
        ASSERT_EQ(expected.size(), rows) << ids;
        // 300 parts of 500 ids: the last stretches start past the last id.
        for (const int parts : {0, 1, 2, 3, 7, 300, 1000}) {
            EXPECT_EQ(summary(gadgets().getAllInParts(parts)), expected)
                << ids << ", " << parts << " parts";
            // Planned here, read on another thread without this connection.
            const auto plan = gadgets().planWholeRead(parts);
            // The launch policy forces a separate thread. The task holds `plan` by reference,
            // which is sound because get() waits for it before the plan goes out of scope.
            auto elsewhere = std::async(std::launch::async, [&plan] {
                return store::Collection<Gadget>::readElsewhere(plan);
            });
            EXPECT_EQ(summary(elsewhere.get()), expected)
                << ids << ", " << parts << " parts elsewhere";
        }
    };
    readsAsOneQuery(500, "every id");
    // Removes the lowest ids, so the first stretch can no longer be assumed to start at 1: 500 -
    // 20 = 480.
    for (int i = 0; i < 20; ++i)
        gadgets().remove(written[size_t(i)].id);
    readsAsOneQuery(480, "every id from the 21st");
    // Gaps in the ids, so that stretches of equal width hold different numbers of rows.
    for (int i = 21; i < 500; i += 7)
        gadgets().remove(written[size_t(i)].id);
    for (int i = 0; i < 40; ++i)
        gadgets().remove(written[size_t(200 + i)].id);
    // The step of 7 from 21 removes 69 records. Of the 40 from 200 to 239, six were already among
    // them (203, 210, 217, 224, 231, 238), so 34 more go and 377 remain.
    readsAsOneQuery(480 - 69 - 34, "ids with gaps");

    gadgets().clear();
    EXPECT_TRUE(gadgets().getAllInParts(4).empty());
}

TEST_F(CollectionTest, AWholeReadInPartsInsideAWriteSeesWhatTheWriteHolds)
{
    std::vector<Gadget> written;
    for (int i = 0; i < 50; ++i)
        written.push_back(gadget(QStringLiteral("g-%1").arg(i)));
    gadgets().putAll(written);
    m_db->writeTxn([&] {
        Gadget added = gadget(QStringLiteral("nuevo"));
        gadgets().put(added);
        gadgets().remove(written[10].id);
        const std::vector<Gadget> read = gadgets().getAllInParts(4);
        // 50 stored, one added and one removed inside the still open transaction.
        ASSERT_EQ(read.size(), 50u);
        // The new record has the highest id, so it comes last when the parts are joined in id
        // order.
        EXPECT_EQ(read.back().uid, QStringLiteral("nuevo"));
        // Another connection would not see the write.
        const auto plan = gadgets().planWholeRead(4);
        // The plan itself carries the mark that it may be read on this connection only, and
        // readElsewhere refuses it with an exception instead of returning stale rows.
        EXPECT_TRUE(plan.onlyHere);
        EXPECT_THROW(store::Collection<Gadget>::readElsewhere(plan), LocalStoreError);
    });
}

TEST_F(CollectionTest, TextsRepeatedDownALongReadAreSharedAndReadAsStored)
{
    // The names cycle through four texts: rows 100 and 104 both hold "unidad 0 ñ", and row 101
    // holds "unidad 1 ñ".
    std::vector<Gadget> written;
    for (int i = 0; i < 300; ++i)
        written.push_back(gadget(QStringLiteral("g-%1").arg(i),
                                 QStringLiteral("unidad %1 ñ").arg(i % 4)));
    gadgets().putAll(written);
    for (const std::vector<Gadget> &read :
         {gadgets().query().findAll(), gadgets().getAllInParts(1)}) {
        ASSERT_EQ(read.size(), 300u);
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].uid, written[i].uid);
            EXPECT_EQ(read[i].name, written[i].name);
        }
        // Far down the read, equal names are one text; distinct uids stay distinct.
        EXPECT_EQ(read[100].name->constData(), read[104].name->constData());
        EXPECT_NE(read[100].name->constData(), read[101].name->constData());
        EXPECT_NE(read[100].uid, read[104].uid);
    }

    // Too many distinct names to look up, but a name equal to the row before's is still shared.
    gadgets().clear();
    written.clear();
    // Names come in runs of three, 100 distinct in all. Rows 201 and 202 both hold "lote 67",
    // while row 200 ends the run of "lote 66".
    for (int i = 0; i < 300; ++i)
        written.push_back(gadget(QStringLiteral("h-%1").arg(i), QStringLiteral("lote %1").arg(i / 3)));
    gadgets().putAll(written);
    const std::vector<Gadget> read = gadgets().getAllInParts(1);
    ASSERT_EQ(read.size(), 300u);
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].name, written[i].name);
    EXPECT_EQ(read[201].name->constData(), read[202].name->constData());
    EXPECT_NE(read[200].name->constData(), read[201].name->constData());
}

} // namespace
} // namespace store_test

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/store/checkpoint_pause.h"
#include "platform/store/local_store_error.h"
#include "tests/support/log_sync_watch.h"
#include "tests/platform/store/store_helpers.h"

namespace store_test {
namespace {

class DatabaseTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        QObject::connect(m_db.get(), &store::Database::collectionChanged, m_db.get(),
                         [this](const QString &collection) {
                             // Watchers run after the commit, with the data visible.
                             EXPECT_FALSE(m_db->inWriteTxn());
                             m_signals.append(collection + QLatin1Char(':') +
                                              QString::number(m_db->collection(collection).count()));
                         });
    }

    QByteArray fileBytes() const
    {
        QFile file(dbPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void putTicket(const QString &uid)
    {
        store::Row row(ticketSchema());
        row.setText(u"uid", uid);
        row.setText(u"code", uid);
        m_db->collection(QStringLiteral("Ticket")).put(store::kAutoIncrement, row);
    }

    QString queryText(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db->handle(), sql, -1, &statement, nullptr);
        QString out;
        if (sqlite3_step(statement) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return out;
    }

    // One commit of `rows` records of about two pages each.
    void putLarge(const int rows, const QString &prefix)
    {
        const QString name(6000, QLatin1Char('n'));
        m_db->writeTxn([&] {
            for (int i = 0; i < rows; ++i) {
                Gadget g = gadget(prefix + QString::number(i), name);
                gadgets().put(g);
            }
        });
    }

    // What the log's copies brought into the database file.
    qint64 copied() const { return QFileInfo(dbPath()).size(); }

    static bool waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 120000 && !done(); ++i)
            QThread::msleep(1);
        return done();
    }

    QStringList m_signals;
};

TEST_F(DatabaseTest, UsesWalWithFullSync)
{
    EXPECT_EQ(queryText("PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(queryText("PRAGMA synchronous"), QStringLiteral("2"));
    EXPECT_EQ(m_db->path(), dbPath());
}

// Every commit reaches the disk before it returns, but a bulk write's, which wait for the disk
// only when it syncs them; on another connection they read as any commit.
TEST_F(DatabaseTest, CommitsReachTheDiskAtOnceOrWhenABulkWriteSyncsThem)
{
    const LogSyncWatch watch;
    const std::unique_ptr<store::Database> bulk = openDb();
    auto stored = bulk->collection<Gadget>();
    Gadget first = gadget(QStringLiteral("a"));
    stored.put(first);
    EXPECT_FALSE(watch.unsyncedLog());

    bulk->setCommitsWaitForDisk(false);
    for (const QString &uid : {QStringLiteral("b"), QStringLiteral("c")}) {
        Gadget more = gadget(uid);
        stored.put(more);
    }
    EXPECT_TRUE(watch.unsyncedLog());
    EXPECT_EQ(gadgets().count(), 3);
    bulk->syncCommits();
    EXPECT_FALSE(watch.unsyncedLog());

    bulk->setCommitsWaitForDisk(true);
    Gadget last = gadget(QStringLiteral("d"));
    stored.put(last);
    EXPECT_FALSE(watch.unsyncedLog());
    EXPECT_THROW(bulk->writeTxn([&] { bulk->setCommitsWaitForDisk(false); }), LocalStoreError);
}

TEST_F(DatabaseTest, WatchersFireOncePerChangedCollectionAfterCommit)
{
    m_db->writeTxn([&] {
        Gadget a = gadget(QStringLiteral("a"));
        Gadget b = gadget(QStringLiteral("b"));
        gadgets().put(a);
        putTicket(QStringLiteral("t"));
        gadgets().put(b);
        EXPECT_TRUE(m_signals.isEmpty());
    });
    EXPECT_EQ(m_signals, QStringList({QStringLiteral("Gadget:2"), QStringLiteral("Ticket:1")}));

    m_signals.clear();
    Gadget c = gadget(QStringLiteral("c"));
    gadgets().put(c);  // its own transaction
    EXPECT_EQ(m_signals, QStringList({QStringLiteral("Gadget:3")}));

    m_signals.clear();
    m_db->writeTxn([&] { EXPECT_EQ(gadgets().count(), 3); });
    EXPECT_FALSE(gadgets().remove(999));
    EXPECT_EQ(gadgets().query().isNull(u"uid").deleteAll(), 0);
    EXPECT_TRUE(m_signals.isEmpty());  // nothing changed
}

TEST_F(DatabaseTest, ACommitNamesTheRecordsItTouched)
{
    std::vector<store::CollectionChange> changes;
    QObject::connect(m_db.get(), &store::Database::recordsChanged, m_db.get(),
                     [&](const store::CollectionChange &change) { changes.push_back(change); });
    const auto announced = [&](const QString &collection) {
        for (const store::CollectionChange &change : changes) {
            if (change.collection == collection)
                return change;
        }
        return store::CollectionChange{};
    };

    Gadget a = gadget(QStringLiteral("a"));
    Gadget b = gadget(QStringLiteral("b"));
    m_db->writeTxn([&] {
        gadgets().put(a);
        gadgets().put(b);
        gadgets().put(a); // written twice, named once
        putTicket(QStringLiteral("t"));
    });
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(announced(QStringLiteral("Gadget")).ids, (std::vector<qint64>{a.id, b.id}));
    EXPECT_FALSE(announced(QStringLiteral("Gadget")).whole);
    EXPECT_EQ(announced(QStringLiteral("Ticket")).ids.size(), 1u);

    // A new record under a stored uid replaces that record: both ids are named.
    changes.clear();
    Gadget again = gadget(QStringLiteral("a"));
    gadgets().put(again);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(again.id, a.id);
    EXPECT_EQ(changes[0].ids, (std::vector<qint64>{std::min(a.id, again.id),
                                                   std::max(a.id, again.id)}));
    EXPECT_FALSE(gadgets().get(a.id).has_value());

    changes.clear();
    EXPECT_TRUE(gadgets().remove(b.id));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].ids, (std::vector<qint64>{b.id}));

    // A query's delete names the rows it removed; a clear names none: readers take the
    // collection as a whole.
    changes.clear();
    Gadget c = gadget(QStringLiteral("c"));
    Gadget d = gadget(QStringLiteral("d"));
    m_db->writeTxn([&] {
        gadgets().put(c);
        gadgets().put(d);
        EXPECT_EQ(gadgets().query().equalTo(u"uid", QStringLiteral("a")).deleteAll(), 1);
    });
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].whole);
    EXPECT_EQ(changes[0].ids, (std::vector<qint64>{again.id, c.id, d.id}));

    changes.clear();
    m_db->collection(QStringLiteral("Gadget")).clear();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].whole);
    EXPECT_TRUE(changes[0].ids.empty());

    // Nothing after a rollback.
    changes.clear();
    EXPECT_THROW(m_db->writeTxn([&] {
        Gadget e = gadget(QStringLiteral("e"));
        gadgets().put(e);
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_TRUE(changes.empty());
}

TEST_F(DatabaseTest, AnExceptionRollsEverythingBackAndFiresNoWatcher)
{
    EXPECT_THROW(m_db->writeTxn([&] {
        Gadget a = gadget(QStringLiteral("a"));
        gadgets().put(a);
        m_db->writeTxn([&] { putTicket(QStringLiteral("t")); });  // nested: joins the outer one
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_EQ(gadgets().count(), 0);
    EXPECT_EQ(m_db->collection(QStringLiteral("Ticket")).count(), 0);
    EXPECT_TRUE(m_signals.isEmpty());
    EXPECT_FALSE(m_db->inWriteTxn());

    // The result of the body is handed back after the commit.
    const qint64 id = m_db->writeTxn([&] {
        Gadget b = gadget(QStringLiteral("b"));
        return gadgets().put(b);
    });
    EXPECT_EQ(gadgets().get(id)->uid, QStringLiteral("b"));
}

TEST_F(DatabaseTest, AFailedNestedBodyDoomsTheOuterTransaction)
{
    EXPECT_THROW(m_db->writeTxn([&] {
        Gadget a = gadget(QStringLiteral("a"));
        gadgets().put(a);
        try {
            m_db->writeTxn([&] {
                putTicket(QStringLiteral("t"));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error &) {
            // Swallowed here, but the outer transaction can no longer commit or write.
        }
        Gadget b = gadget(QStringLiteral("b"));
        EXPECT_THROW(gadgets().put(b), LocalStoreError);
    }),
                 LocalStoreError);
    EXPECT_EQ(gadgets().count(), 0);
    EXPECT_EQ(m_db->collection(QStringLiteral("Ticket")).count(), 0);
    EXPECT_TRUE(m_signals.isEmpty());

    Gadget c = gadget(QStringLiteral("c"));
    gadgets().put(c);  // the next transaction is a fresh one
    EXPECT_EQ(gadgets().count(), 1);
}

TEST_F(DatabaseTest, AColumnThatAnOlderFileLacksIsAddedAndReadsNull)
{
    m_db.reset();
    QFile::remove(dbPath());
    m_db = openDb({&oldGadgetSchema()});
    store::Row row(oldGadgetSchema());
    row.setText(u"uid", QStringLiteral("old"));
    row.setReal(u"price", 3.5);
    const qint64 id = m_db->collection(QStringLiteral("Gadget")).put(store::kAutoIncrement, row);
    m_db.reset();

    m_db = openDb();
    const Gadget read = *gadgets().get(id);
    EXPECT_EQ(read.uid, QStringLiteral("old"));
    EXPECT_EQ(read.price, 3.5);
    EXPECT_EQ(read.spec, std::nullopt);
    EXPECT_EQ(m_db->collection(QStringLiteral("Ticket")).count(), 0);  // a new collection

    Gadget withSpec = read;
    withSpec.spec = Spec{QStringLiteral("azul"), 1.5};
    gadgets().put(withSpec);
    EXPECT_EQ(gadgets().get(id)->spec, withSpec.spec);
    EXPECT_EQ(queryText("SELECT type FROM _store_properties WHERE schema = 'Gadget' AND name = 'spec'"),
              QStringLiteral("object"));
}

TEST_F(DatabaseTest, CommittedDataSurvivesACrashBeforeTheCheckpoint)
{
    Gadget a = gadget(QStringLiteral("a"));
    gadgets().put(a);
    ASSERT_TRUE(QFile::exists(dbPath() + QStringLiteral("-wal")));
    // The files as a crash leaves them: the write-ahead log not yet merged, with or without
    // its index file.
    for (const bool withShm : {true, false}) {
        QTemporaryDir crashed;
        const QString copy = crashed.filePath(QStringLiteral("empresa.sqlite"));
        ASSERT_TRUE(QFile::copy(dbPath(), copy));
        ASSERT_TRUE(QFile::copy(dbPath() + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        if (withShm) {
            ASSERT_TRUE(QFile::copy(dbPath() + QStringLiteral("-shm"), copy + QStringLiteral("-shm")));
        }
        const auto reopened = store::Database::open(crashed.path(), QStringLiteral("empresa"),
                                                    {&gadgetSchema(), &ticketSchema()});
        EXPECT_EQ(reopened->collection<Gadget>().get(a.id)->uid, QStringLiteral("a")) << withShm;
    }
}

// A log that outgrew its size is copied into the file on a thread of its own, once commits
// pause: a commit synced while a copy is written waits behind it, so sales that follow each other
// never meet one. A log grown far past its size is copied at once all the same.
TEST_F(DatabaseTest, AFullLogIsCopiedOnceCommitsPauseOrWhenItGrowsFarTooLarge)
{
    const qint64 quiet = store::Database::setCheckpointQuietMs(3'600'000);

    const qint64 empty = copied();
    putLarge(800, QStringLiteral("a"));
    for (int i = 0; i < 300; ++i) {
        Gadget small = gadget(QStringLiteral("s") + QString::number(i));
        gadgets().put(small);
    }
    EXPECT_EQ(copied(), empty);

    store::Database::setCheckpointQuietMs(0);
    Gadget pause = gadget(QStringLiteral("pause"));
    gadgets().put(pause);
    ASSERT_TRUE(waitFor([&] { return copied() > empty + 800 * 6000; }));

    store::Database::setCheckpointQuietMs(3'600'000);
    const qint64 before = copied();
    putLarge(4500, QStringLiteral("b"));
    ASSERT_TRUE(waitFor([&] { return copied() > before + 4000 * 6000; }));
    store::Database::setCheckpointQuietMs(quiet);
}

// A sale under way holds the log's copy back: a copy it meets stops before a page reaches the
// file (the file would then be synced, and the sale's commit with it), and starts over once the
// sale is done; none starts while it lasts.
TEST_F(DatabaseTest, ACopyOfTheLogStopsForASaleAndStartsOverAfterIt)
{
    // Shared with the copying thread, which may still call the hook once this test has ended.
    struct Seen
    {
        std::atomic<int> starts{0};
        std::atomic<int> returns{0};
        std::atomic<bool> released{false};
        std::atomic<bool> startedDuringSale{false};
        std::optional<store::CheckpointPause> sale;
    };
    const auto seen = std::make_shared<Seen>();
    const qint64 quiet = store::Database::setCheckpointQuietMs(0);
    store::CheckpointPause::setCopyHookForTesting([seen](const bool returned) {
        if (returned) {
            ++seen->returns;
        } else if (seen->starts++ == 0) {
            seen->sale.emplace(); // "Cobrar" just as the copy starts
        } else if (!seen->released) {
            seen->startedDuringSale = true;
        }
    });
    const std::shared_ptr<void> unhook(nullptr, [quiet](void *) {
        store::CheckpointPause::setCopyHookForTesting(nullptr);
        store::Database::setCheckpointQuietMs(quiet);
    });

    const qint64 empty = copied();
    putLarge(800, QStringLiteral("a"));
    ASSERT_TRUE(waitFor([&] { return seen->returns >= 1; }));
    EXPECT_EQ(copied(), empty);

    seen->released = true;
    seen->sale.reset();
    ASSERT_TRUE(waitFor([&] { return copied() > empty + 800 * 6000; }));
    ASSERT_TRUE(waitFor([&] { return seen->returns == seen->starts; }));
    EXPECT_FALSE(seen->startedDuringSale);
    EXPECT_GE(seen->starts, 2);
}

TEST_F(DatabaseTest, AFileThatIsNotADatabaseIsRefusedAndLeftAlone)
{
    m_db.reset();
    const QByteArray garbage = QByteArray("PK\x03\x04 esto no es una base de datos ") +
                               QByteArray(4096, 'x');
    {
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    EXPECT_THROW(openDb(), LocalStoreError);
    EXPECT_EQ(fileBytes(), garbage);

    // A SQLite header over garbage pages.
    const QByteArray fake = QByteArray("SQLite format 3\0", 16) + QByteArray(8192, '\x7f');
    {
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(fake);
    }
    EXPECT_THROW(openDb(), LocalStoreError);
    EXPECT_EQ(fileBytes(), fake);
}

TEST_F(DatabaseTest, ADatabaseOfAnotherApplicationIsRefusedAndLeftAlone)
{
    m_db.reset();
    QFile::remove(dbPath());
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &other), SQLITE_OK);
    sqlite3_exec(other, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('hola')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(other);
    const QByteArray before = fileBytes();
    EXPECT_THROW(openDb(), LocalStoreError);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(DatabaseTest, AMismatchingSchemaIdIsRefusedAndTheFileIsUnchanged)
{
    Gadget a = gadget(QStringLiteral("a"));
    gadgets().put(a);
    m_db.reset();
    const QByteArray before = fileBytes();
    ASSERT_FALSE(before.isEmpty());

    store::CollectionSchema other = gadgetSchema();
    other.id = 42;
    try {
        openDb({&other});
        FAIL() << "opened";
    } catch (const LocalStoreError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("Gadget"))) << error.what();
    }
    EXPECT_EQ(fileBytes(), before);

    m_db = openDb();  // the right schemas still open it
    EXPECT_EQ(gadgets().count(), 1);
}

TEST_F(DatabaseTest, NamesAndCollectionsAreChecked)
{
    EXPECT_THROW(store::Database::open(m_dir.path(), QStringLiteral("../fuera"), {&gadgetSchema()}),
                 LocalStoreError);
    m_db.reset();
    m_db = openDb({&gadgetSchema()});
    EXPECT_THROW(m_db->collection(QStringLiteral("Ticket")), LocalStoreError);

    const store::CollectionSchema clash(QStringLiteral("Clash"),
                                        {{QStringLiteral("name")}, {QStringLiteral("Name")}});
    EXPECT_THROW(store::Database::open(m_dir.path(), QStringLiteral("otra"), {&clash}),
                 LocalStoreError);
    const store::CollectionSchema injected(QStringLiteral("Bad\"; DROP TABLE x; --"),
                                           {{QStringLiteral("uid")}});
    EXPECT_THROW(store::Database::open(m_dir.path(), QStringLiteral("otra"), {&injected}),
                 LocalStoreError);
}

int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// A company database holds password hashes, customers and sales: its files are the user's
// alone, whatever the umask, also those an earlier version made readable to everyone.
TEST_F(DatabaseTest, FilesAreTheOwnersOnlyAndOlderOnesAreNarrowedOnOpening)
{
    const mode_t previous = ::umask(022);
    const QString folder = m_dir.filePath(QStringLiteral("datos/empresas"));
    const QString path = folder + QStringLiteral("/otra.sqlite");
    const QStringList files = {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    auto db = store::Database::open(folder, QStringLiteral("otra"), {&ticketSchema()});
    store::Row row(ticketSchema());
    row.setText(u"uid", QStringLiteral("t1"));
    row.setText(u"code", QStringLiteral("t1"));
    db->collection(QStringLiteral("Ticket")).put(store::kAutoIncrement, row);
    EXPECT_EQ(modeOf(m_dir.filePath(QStringLiteral("datos"))), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    for (const QString &file : files)
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();

    // As an earlier version left them, with the write-ahead log still there.
    for (const QString &file : files)
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    auto reopened = store::Database::open(folder, QStringLiteral("otra"), {&ticketSchema()});
    EXPECT_EQ(reopened->collection(QStringLiteral("Ticket")).count(), 1);
    for (const QString &file : files)
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    ::umask(previous);
}

} // namespace
} // namespace store_test

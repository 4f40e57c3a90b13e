#include "platform/store/database.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "platform/core/background_threads.h"
#include "platform/files/private_files.h"
#include "platform/store/checkpoint_pause.h"
#include "platform/store/database_internals.h"
#include "platform/store/schema_catalog.h"
#include "platform/store/sqlite_support.h"

namespace store {

namespace {

// The database name becomes a file name: it may not leave the folder.
void checkFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        throw LocalStoreError(QStringLiteral("Invalid database name \"%1\"").arg(name));
}

// The log is copied into the database file (a checkpoint) once it holds this many pages: as
// SQLite does by itself, but on a thread of its own instead of inside the commit that filled it,
// and once the file has had no commit for a moment. A checkpoint writes and syncs thousands of
// pages, and a commit synced meanwhile waits behind them (the file system syncs them together):
// while sales follow each other, none of their commits meets one. A log grown this far is copied
// at once all the same. A sale under way (a CheckpointPause) holds every copy back and stops one
// already started, which starts over afterwards.
constexpr int kCheckpointPages = 1000;
constexpr int kCheckpointMostPages = 8000;
std::atomic<qint64> checkpointQuietMs{1500};

// The thread that copies the logs, made at the first full one and kept for the process's life.
class Checkpointer
{
public:
    static Checkpointer &instance()
    {
        // Never destroyed: the thread may still wait on it while the process ends.
        static Checkpointer *const one = new Checkpointer;
        return *one;
    }

    // After a commit to `path` that left `pages` pages in its log.
    void committed(const std::string &path, const int pages)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_files.find(path);
        if (found == m_files.end() && pages < kCheckpointPages)
            return;
        File &file = m_files[path];
        file.lastCommit = Clock::now();
        file.urgent = file.urgent || pages >= kCheckpointMostPages;
        if (!m_running) {
            m_running = true;
            std::thread(&Checkpointer::run, this).detach();
        }
        m_wake.notify_one();
    }

    void pause()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_paused;
        // Stops the copy between two pages, before the file is synced; the engine checks this
        // flag from any thread.
        if (m_copying)
            sqlite3_interrupt(m_copying);
    }

    void resume()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_paused == 0)
            m_wake.notify_one();
    }

    void setCopyHook(std::function<void(bool)> hook)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_copyHook = std::move(hook);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct File
    {
        Clock::time_point lastCommit;
        bool urgent = false;
    };

    void run()
    {
        background_threads::lowerPriority();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_files.empty() && m_paused == 0; });
            const Clock::duration quiet = std::chrono::milliseconds(checkpointQuietMs.load());
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            auto due = m_files.end();
            for (auto it = m_files.begin(); it != m_files.end() && due == m_files.end(); ++it) {
                if (it->second.urgent || now - it->second.lastCommit >= quiet)
                    due = it;
                else
                    next = std::min(next, it->second.lastCommit + quiet);
            }
            if (due == m_files.end()) {
                // Woken early by a commit, or by the wait's end: looked at again either way.
                m_wake.wait_until(lock, next);
                continue;
            }
            // A commit from now on asks again.
            const std::string path = due->first;
            m_files.erase(due);
            lock.unlock();
            const bool stopped = checkpoint(path);
            lock.lock();
            if (stopped) {
                // Asked again as if just committed, and urgent only if a commit since made it so:
                // a copy started again between two sales in a row would only be stopped again.
                File &again = m_files[path];
                again.lastCommit = std::max(again.lastCommit, Clock::now());
            }
        }
    }

    // Answers whether a pause stopped the copy.
    bool checkpoint(const std::string &path)
    {
        sqlite3 *db = nullptr;
        bool stopped = false;
        // Never created here: a file removed meanwhile is left alone.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            // A new connection knows its file is in WAL mode only once it has read it: before,
            // the checkpoint does nothing.
            sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            std::function<void(bool)> hook;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                stopped = m_paused > 0;
                if (!stopped)
                    m_copying = db;
                hook = m_copyHook;
            }
            if (!stopped) {
                if (hook)
                    hook(false);
                // Copies what no reader still needs; never waits for readers or blocks writers.
                const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                         nullptr, nullptr);
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_copying = nullptr;
                }
                stopped = rc == SQLITE_INTERRUPT;
                if (hook)
                    hook(true);
            }
        }
        sqlite3_close(db);
        return stopped;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, File> m_files;
    bool m_running = false;
    int m_paused = 0;
    sqlite3 *m_copying = nullptr; // the connection copying now; closed only once cleared
    std::function<void(bool)> m_copyHook;
};

int onCommit(void *, sqlite3 *db, const char *schema, const int pages)
{
    const char *file = sqlite3_db_filename(db, schema);
    if (file && *file)
        Checkpointer::instance().committed(file, pages);
    return SQLITE_OK;
}

} // namespace

CheckpointPause::CheckpointPause()
{
    Checkpointer::instance().pause();
}

CheckpointPause::~CheckpointPause()
{
    Checkpointer::instance().resume();
}

void CheckpointPause::setCopyHookForTesting(std::function<void(bool)> hook)
{
    Checkpointer::instance().setCopyHook(std::move(hook));
}

Database::Database() : m_internals(std::make_unique<Internals>()) {}

qint64 Database::setCheckpointQuietMs(const qint64 ms)
{
    return checkpointQuietMs.exchange(ms);
}

Database::~Database()
{
    if (m_db && m_writeDepth > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (const auto &copies : std::as_const(m_internals->statements)) {
        for (sqlite3_stmt *statement : copies)
            sqlite3_finalize(statement);
    }
    m_internals->statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
}

std::unique_ptr<Database> Database::open(const QString &folder, const QString &name,
                                         const std::vector<const CollectionSchema *> &schemas)
{
    // The engine's memory counters are never read, and keeping them takes a lock shared by
    // every connection of the process on each allocation: the readers of a whole read in parts
    // would wait on each other. Only possible before the engine's first use, so before the
    // file's check opens it.
    static const int noMemoryCounters = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(noMemoryCounters);
    checkFileName(name);
    catalog::checkSchemas(schemas);
    if (!private_files::makeFolder(folder))
        throw LocalStoreError(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QString path = QDir(folder).filePath(name + QStringLiteral(".sqlite"));
    // The company's data is the user's alone. Files an earlier version left readable to others
    // are narrowed before anything opens them; SQLite gives the -wal and -shm files it creates
    // the mode of the database file.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        private_files::narrow(path + QLatin1String(suffix));
    // Everything is checked on a read-only connection first, so a file that is not ours, or
    // whose schemas differ, is never written to.
    if (QFileInfo::exists(path))
        catalog::checkFile(path, schemas);
    else if (!private_files::createFile(path))
        throw LocalStoreError(QStringLiteral("Cannot create the database %1").arg(path));

    std::unique_ptr<Database> db(new Database);
    db->m_name = name;
    db->m_path = path;
    db->m_schemas = schemas;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db->m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = db->m_db ? QString::fromUtf8(sqlite3_errmsg(db->m_db))
                                        : QString::fromUtf8(sqlite3_errstr(rc));
        throw LocalStoreError(QStringLiteral("Cannot open the database %1: %2").arg(path, reason));
    }
    sqlite3_extended_result_codes(db->m_db, 1);
    sqlite3_busy_timeout(db->m_db, 5000);
    sql::exec(db->m_db, "PRAGMA journal_mode = WAL");
    // In place of the checkpoint inside the commit that fills the log.
    sqlite3_wal_hook(db->m_db, &onCommit, nullptr);
    // A sale acknowledged on screen has to survive a power cut: every commit reaches the disk.
    sql::exec(db->m_db, "PRAGMA synchronous = FULL");
    db->writeTxn([&] { catalog::apply(db->m_db, schemas); });

    for (const CollectionSchema *schema : schemas) {
        auto table = std::make_unique<Table>();
        table->schema = schema;
        table->name = sql::quoted(schema->name);
        table->columns = "\"id\"";
        QByteArray placeholders = "?";
        for (const PropertyDef &property : schema->properties) {
            table->columns += ", " + sql::quoted(property.name);
            placeholders += ", ?";
        }
        // REPLACE resolves both a stored record under the same id and the unique indexes
        // declared with replace; the others are checked before the write.
        table->insertSql = "INSERT OR REPLACE INTO " + table->name + " (" + table->columns +
                           ") VALUES (" + placeholders + ')';
        for (const IndexDef &index : schema->indexes) {
            if (index.unique)
                (index.replace ? table->replacing : table->strictUnique).push_back(&index);
        }
        db->m_internals->byPointer.insert(schema, table.get());
        db->m_internals->tables.push_back(std::move(table));
    }
    return db;
}

Database::Table &Database::table(const CollectionSchema *schema)
{
    if (Table *table = m_internals->byPointer.value(schema))
        return *table;
    // The same collection under another schema object: same name, same properties.
    for (const auto &table : m_internals->tables) {
        if (table->schema->name == schema->name &&
            table->schema->properties.size() == schema->properties.size()) {
            m_internals->byPointer.insert(schema, table.get());
            return *table;
        }
    }
    throw LocalStoreError(
        QStringLiteral("Collection %1 is not open in %2").arg(schema->name, m_name));
}

sqlite3_stmt *Database::cachedStatement(const QByteArray &sql)
{
    std::vector<sqlite3_stmt *> &copies = m_internals->statements[sql];
    for (sqlite3_stmt *statement : copies) {
        // A copy is busy while its rows are still being read: the same query asked from a row
        // visitor gets another one.
        if (!sqlite3_stmt_busy(statement))
            return statement;
    }
    copies.push_back(sql::prepare(m_db, sql));
    return copies.back();
}

CollectionStore Database::collection(const QString &name)
{
    for (const CollectionSchema *schema : m_schemas) {
        if (schema->name == name)
            return CollectionStore(this, schema);
    }
    throw LocalStoreError(QStringLiteral("Collection %1 is not open in %2").arg(name, m_name));
}

namespace {

CollectionChange &changeOf(std::vector<CollectionChange> &changes, const QString &collection)
{
    for (CollectionChange &change : changes) {
        if (change.collection == collection)
            return change;
    }
    changes.push_back(CollectionChange{collection, {}, false});
    return changes.back();
}

} // namespace

void Database::markChanged(const QString &collection, const qint64 id)
{
    CollectionChange &change = changeOf(m_changed, collection);
    if (!change.whole)
        change.ids.push_back(id);
}

void Database::markChanged(const QString &collection)
{
    CollectionChange &change = changeOf(m_changed, collection);
    change.whole = true;
    change.ids = {};
}

void Database::setCommitsWaitForDisk(const bool wait)
{
    if (m_writeDepth > 0)
        throw LocalStoreError(QStringLiteral("Commits cannot change inside a write transaction"));
    sql::exec(m_db, wait ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
}

void Database::syncCommits()
{
    // The commits are in the log: syncing it keeps them, as a commit that waits would have.
    sqlite3_file *log = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK)
        sql::fail(m_db, QStringLiteral("Cannot reach the log of %1").arg(m_path));
    if (!log || !log->pMethods)
        return; // no log open: nothing committed since it was last synced and emptied
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK)
        throw LocalStoreError(QStringLiteral("Cannot sync the log of %1: %2")
                                  .arg(m_path, QString::fromUtf8(sqlite3_errstr(rc))));
}

void Database::beginWrite()
{
    if (m_writeDepth > 0) {
        if (m_aborted)
            throw LocalStoreError(QStringLiteral("The write transaction was rolled back"));
        ++m_writeDepth;
        return;
    }
    sql::exec(m_db, "BEGIN IMMEDIATE");
    m_writeDepth = 1;
    m_aborted = false;
    m_changed.clear();
}

void Database::commitWrite()
{
    if (m_writeDepth > 1) {
        --m_writeDepth;
        return;
    }
    if (m_writeDepth == 0)
        return;
    if (m_aborted)
        throw LocalStoreError(QStringLiteral("The write transaction was rolled back"));
    sql::exec(m_db, "COMMIT");
    m_writeDepth = 0;
    std::vector<CollectionChange> changed = std::exchange(m_changed, {});
    for (CollectionChange &change : changed) {
        std::sort(change.ids.begin(), change.ids.end());
        change.ids.erase(std::unique(change.ids.begin(), change.ids.end()), change.ids.end());
        Q_EMIT collectionChanged(change.collection);
        Q_EMIT recordsChanged(change);
    }
}

void gatherChange(std::vector<CollectionChange> &gathered, const CollectionChange &change)
{
    CollectionChange &into = changeOf(gathered, change.collection);
    if (into.whole)
        return;
    if (change.whole) {
        into.whole = true;
        into.ids = {};
        return;
    }
    // Commits in a row mostly add ids above all earlier ones: then nothing needs merging.
    const bool allAfter =
        into.ids.empty() || change.ids.empty() || change.ids.front() > into.ids.back();
    const auto middle = into.ids.insert(into.ids.end(), change.ids.begin(), change.ids.end());
    if (allAfter)
        return;
    std::inplace_merge(into.ids.begin(), middle, into.ids.end());
    into.ids.erase(std::unique(into.ids.begin(), into.ids.end()), into.ids.end());
}

void Database::announce(const std::vector<CollectionChange> &changes)
{
    for (const CollectionChange &change : changes) {
        Q_EMIT collectionChanged(change.collection);
        Q_EMIT recordsChanged(change);
    }
}

void Database::rollbackWrite()
{
    if (m_writeDepth == 0)
        return;
    if (m_writeDepth > 1) {
        // The outer body may catch the error, but what it wrote must not be committed.
        --m_writeDepth;
        m_aborted = true;
        return;
    }
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_writeDepth = 0;
    m_aborted = false;
    m_changed.clear();
}

} // namespace store

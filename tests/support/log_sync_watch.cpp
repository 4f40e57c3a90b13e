/*
 * Puts a layer between the database engine and the real file layer and keeps the set of logs with
 * unsynced writes. Opening a file tags it with its path if it is a log; a successful write adds
 * the path and a successful sync takes it out. The state is global because the engine's callbacks
 * are plain functions, so only one watch may live at a time.
 */
#include "tests/support/log_sync_watch.h"

#include <mutex>
#include <set>
#include <string>

#include "tests/support/sqlite_file_layer.h"

namespace {

sqlite3_vfs *g_real = nullptr;
std::mutex g_mutex;
// The logs written since their last sync, by path: a sync through any connection syncs the file.
std::set<std::string> g_unsynced;
int g_syncs = 0;

// The engine hands over raw memory as a sqlite3_file, so pass must stay first; logPath is built in
// xOpen and destroyed in xClose.
struct WatchedFile
{
    sqlite_file_layer::PassFile pass;
    std::string logPath; // empty: not a log
};

const sqlite3_io_methods &methods();

int xClose(sqlite3_file *file)
{
    auto *watched = reinterpret_cast<WatchedFile *>(file);
    const int rc = sqlite_file_layer::real(file)->pMethods->xClose(sqlite_file_layer::real(file));
    watched->logPath.~basic_string();
    return rc;
}
int xWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = sqlite_file_layer::real(f);
    const int rc = real->pMethods->xWrite(real, data, amount, offset);
    const std::string &log = reinterpret_cast<WatchedFile *>(f)->logPath;
    if (rc == SQLITE_OK && !log.empty()) {
        const std::lock_guard lock(g_mutex);
        g_unsynced.insert(log);
    }
    return rc;
}
int xSync(sqlite3_file *f, int flags)
{
    sqlite3_file *real = sqlite_file_layer::real(f);
    const int rc = real->pMethods->xSync(real, flags);
    const std::string &log = reinterpret_cast<WatchedFile *>(f)->logPath;
    const std::lock_guard lock(g_mutex);
    if (rc == SQLITE_OK)
        ++g_syncs;
    // One sync settles the earlier writes to that path; syncing a database file only raises the
    // count.
    if (rc == SQLITE_OK && !log.empty())
        g_unsynced.erase(log);
    return rc;
}

const sqlite3_io_methods &methods()
{
    static const sqlite3_io_methods watched = [] {
        sqlite3_io_methods m = sqlite_file_layer::passThrough();
        m.xClose = &xClose;
        m.xWrite = &xWrite;
        m.xSync = &xSync;
        return m;
    }();
    return watched;
}

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    const int rc = sqlite_file_layer::open(g_real, name, file, sizeof(WatchedFile), flags, outFlags,
                                           &methods());
    // The engine calls xClose only when pMethods is set, so the path is built just in that case,
    // one construction to one destruction.
    if (file->pMethods)
        new (&reinterpret_cast<WatchedFile *>(file)->logPath)
            std::string((flags & SQLITE_OPEN_WAL) && name ? name : "");
    return rc;
}

} // namespace

LogSyncWatch::LogSyncWatch()
{
    g_real = sqlite3_vfs_find(nullptr);
    m_vfs = *g_real;
    m_vfs.pNext = nullptr;
    m_vfs.zName = "log-sync-watch";
    // The engine allocates this much per file: the watch's part, then the real file behind it.
    m_vfs.szOsFile = int(sizeof(WatchedFile)) + g_real->szOsFile;
    m_vfs.xOpen = &xOpen;
    sqlite3_vfs_register(&m_vfs, 1);
}

LogSyncWatch::~LogSyncWatch()
{
    // Connections opened through the watch must be closed by now, since they keep using m_vfs.
    sqlite3_vfs_unregister(&m_vfs);
    if (g_real)
        sqlite3_vfs_register(g_real, 1);
    const std::lock_guard lock(g_mutex);
    g_unsynced.clear();
    g_syncs = 0;
}

bool LogSyncWatch::unsyncedLog() const
{
    const std::lock_guard lock(g_mutex);
    return !g_unsynced.empty();
}

int LogSyncWatch::syncs() const
{
    const std::lock_guard lock(g_mutex);
    return g_syncs;
}

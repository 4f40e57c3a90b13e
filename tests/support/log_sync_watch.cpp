#include "tests/support/log_sync_watch.h"

#include <mutex>
#include <set>
#include <string>

namespace {

sqlite3_vfs *g_real = nullptr;
std::mutex g_mutex;
// The logs written since their last sync, by path: a sync through any connection syncs the file.
std::set<std::string> g_unsynced;
int g_syncs = 0;

struct WatchedFile
{
    sqlite3_file base;
    sqlite3_file *real;  // right after this struct, in the room the engine gave
    std::string logPath; // empty: not a log
};

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<WatchedFile *>(file)->real;
}

int xClose(sqlite3_file *file)
{
    auto *watched = reinterpret_cast<WatchedFile *>(file);
    const int rc = watched->real->pMethods->xClose(watched->real);
    watched->logPath.~basic_string();
    return rc;
}
int xRead(sqlite3_file *f, void *out, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), out, amount, offset);
}
int xWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    const int rc = real(f)->pMethods->xWrite(real(f), data, amount, offset);
    const std::string &log = reinterpret_cast<WatchedFile *>(f)->logPath;
    if (rc == SQLITE_OK && !log.empty()) {
        const std::lock_guard lock(g_mutex);
        g_unsynced.insert(log);
    }
    return rc;
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    const std::string &log = reinterpret_cast<WatchedFile *>(f)->logPath;
    const std::lock_guard lock(g_mutex);
    if (rc == SQLITE_OK)
        ++g_syncs;
    if (rc == SQLITE_OK && !log.empty())
        g_unsynced.erase(log);
    return rc;
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *watched = reinterpret_cast<WatchedFile *>(file);
    watched->base.pMethods = nullptr;
    watched->real = reinterpret_cast<sqlite3_file *>(watched + 1);
    const int rc = g_real->xOpen(g_real, name, watched->real, flags, outFlags);
    if (rc != SQLITE_OK || !watched->real->pMethods)
        return rc;
    new (&watched->logPath) std::string((flags & SQLITE_OPEN_WAL) && name ? name : "");
    watched->base.pMethods = &kMethods;
    return rc;
}

} // namespace

LogSyncWatch::LogSyncWatch()
{
    g_real = sqlite3_vfs_find(nullptr);
    m_vfs = *g_real;
    m_vfs.pNext = nullptr;
    m_vfs.zName = "log-sync-watch";
    m_vfs.szOsFile = int(sizeof(WatchedFile)) + g_real->szOsFile;
    m_vfs.xOpen = &xOpen;
    sqlite3_vfs_register(&m_vfs, 1);
}

LogSyncWatch::~LogSyncWatch()
{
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

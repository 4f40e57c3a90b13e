#pragma once

#include <sqlite3.h>

// While it lives, every database file opened in the process goes through it (it is the engine's
// default file layer, over the real one), and it tells whether a log (-wal) file holds something
// written and not yet synced to the disk: what a power cut could take away. Files opened before
// it are not watched.
class LogSyncWatch final
{
public:
    LogSyncWatch();
    ~LogSyncWatch();
    LogSyncWatch(const LogSyncWatch &) = delete;
    LogSyncWatch &operator=(const LogSyncWatch &) = delete;

    bool unsyncedLog() const;
    // How many times a file (a log or a database) was synced to the disk through it.
    int syncs() const;

private:
    sqlite3_vfs m_vfs{};
};

#pragma once

// A file layer over the engine's real one that passes every call through, for a watch to
// override what it looks at (writes, syncs) and register as the default layer. A watch's file
// begins with `PassFile`; the engine gives it room for the real file right after the watch's
// own. Header only: the benchmarks use it too.

#include <cstddef>

#include <sqlite3.h>

namespace sqlite_file_layer {

struct PassFile
{
    sqlite3_file base;
    sqlite3_file *real; // in the room the engine gave, after the watch's file
};

inline sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<PassFile *>(f)->real;
}

// Opens the real file into the room after `file` (a watch's file of `size` bytes); `file`
// passes through `methods` once opened.
inline int open(sqlite3_vfs *realLayer, sqlite3_filename name, sqlite3_file *file,
                const std::size_t size, const int flags, int *outFlags,
                const sqlite3_io_methods *methods)
{
    auto *pass = reinterpret_cast<PassFile *>(file);
    pass->base.pMethods = nullptr;
    pass->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + size);
    const int rc = realLayer->xOpen(realLayer, name, pass->real, flags, outFlags);
    if (rc == SQLITE_OK && pass->real->pMethods)
        pass->base.pMethods = methods;
    return rc;
}

inline sqlite3_io_methods passThrough()
{
    sqlite3_io_methods m{};
    m.iVersion = 3;
    m.xClose = [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); };
    m.xRead = [](sqlite3_file *f, void *out, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), out, amount, offset);
    };
    m.xWrite = [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    };
    m.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
    };
    m.xSync = [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
    m.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
        return real(f)->pMethods->xFileSize(real(f), size);
    };
    m.xLock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); };
    m.xUnlock = [](sqlite3_file *f, int level) {
        return real(f)->pMethods->xUnlock(real(f), level);
    };
    m.xCheckReservedLock = [](sqlite3_file *f, int *out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    };
    m.xFileControl = [](sqlite3_file *f, int op, void *arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    };
    m.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file *f) {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    };
    m.xShmMap = [](sqlite3_file *f, int region, int size, int extend, void volatile **out) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    };
    m.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    };
    m.xShmBarrier = [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); };
    m.xShmUnmap = [](sqlite3_file *f, int deleteFlag) {
        return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
    };
    m.xFetch = [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
        return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    };
    m.xUnfetch = [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
        return real(f)->pMethods->xUnfetch(real(f), offset, page);
    };
    return m;
}

} // namespace sqlite_file_layer

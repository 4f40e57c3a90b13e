#pragma once

#include <functional>

struct sqlite3;

namespace store {

class Database;

// While it lives, the connection's statements fail (a LocalStoreError) once `stop` answers true:
// a long read on a worker ends as soon as nobody waits for its answer. `stop` is asked every few
// thousand steps of the engine, on the reading thread.
class ReadStop final
{
public:
    ReadStop(Database &db, std::function<bool()> stop);
    ~ReadStop();
    ReadStop(const ReadStop &) = delete;
    ReadStop &operator=(const ReadStop &) = delete;

    // Whether `stop` answered true, so a failure since is the stop's.
    bool stopped() const { return m_stopped; }

private:
    static int asked(void *self);

    sqlite3 *m_db;
    std::function<bool()> m_stop;
    bool m_stopped = false;
};

} // namespace store

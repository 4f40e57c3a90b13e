#include "platform/store/read_stop.h"

#include <utility>

#include <sqlite3.h>

#include "platform/store/database.h"

namespace store {

ReadStop::ReadStop(Database &db, std::function<bool()> stop)
    : m_db(db.handle()), m_stop(std::move(stop))
{
    // A few thousand steps take a fraction of a millisecond: asking is cheap, and so is the wait.
    sqlite3_progress_handler(m_db, 4000, &ReadStop::asked, this);
}

ReadStop::~ReadStop()
{
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int ReadStop::asked(void *self)
{
    auto *stop = static_cast<ReadStop *>(self);
    if (!stop->m_stopped && stop->m_stop && stop->m_stop())
        stop->m_stopped = true;
    return stop->m_stopped ? 1 : 0;
}

} // namespace store

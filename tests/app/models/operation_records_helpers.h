#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

#include <QTemporaryDir>
#include <QtGlobal>

#include "platform/core/json.h"
#include "platform/store/database.h"
#include "platform/store/row.h"

// Fixtures shared by the tests of the operation records (cash, stock documents, ledger).
namespace opstest {

// West of UTC, where a date taken as an instant falls on the day before.
inline void useMexicoCityTime()
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
}

inline Json parse(const char *text)
{
    return Json::parse(text);
}

// A fresh database holding the one collection of T.
template <class T> class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useMexicoCityTime();
        ASSERT_TRUE(m_dir.isValid());
        m_db = store::Database::open(m_dir.path(), QStringLiteral("empresa"),
                                     {&store::StoreAdapter<T>::schema()});
    }

    store::Collection<T> collection() { return m_db->template collection<T>(); }

    // Stores the record (which takes the assigned id) and reads it back.
    T roundTrip(T &record)
    {
        const qint64 id = collection().put(record);
        return collection().get(id).value();
    }

    // A hand-made row, as an older writer would have left it.
    qint64 putRaw(const std::function<void(store::Row &)> &fill)
    {
        store::Row row(store::StoreAdapter<T>::schema());
        fill(row);
        return collection().raw().put(store::kAutoIncrement, row);
    }

    store::Row rawRow(const qint64 id) { return collection().raw().get(id).value(); }

    QTemporaryDir m_dir;
    std::unique_ptr<store::Database> m_db;
};

} // namespace opstest

#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

#include <sqlite3.h>

#include "platform/store/database.h"

// Every insert and update of the table fails from here on, as a full disk would, until
// allowWrites.
inline void refuseWrites(store::Database &db, const char *table)
{
    for (const char *when : {"INSERT", "UPDATE"}) {
        const QByteArray sql = QByteArray("CREATE TRIGGER falla_") + when + "_" + table +
                               " BEFORE " + when + " ON " + table +
                               " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;";
        ASSERT_EQ(sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
}

inline void allowWrites(store::Database &db, const char *table)
{
    for (const char *when : {"INSERT", "UPDATE"}) {
        const QByteArray sql = QByteArray("DROP TRIGGER falla_") + when + "_" + table + ";";
        ASSERT_EQ(sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
}

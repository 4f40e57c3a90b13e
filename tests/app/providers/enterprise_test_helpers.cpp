/*
 * Makes a collection unreachable for a test by renaming its table on the fixture's own connection,
 * and brings it back by the reverse rename; the rows stay in the table throughout.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "tests/app/providers/enterprise_test_helpers.h"

void EnterpriseFixture::hideTable(const char *collection, const bool hidden)
{
    const QByteArray from = hidden ? QByteArray(collection) : QByteArray(collection) + "_hidden";
    const QByteArray to = hidden ? QByteArray(collection) + "_hidden" : QByteArray(collection);
    const QByteArray sql = "ALTER TABLE \"" + from + "\" RENAME TO \"" + to + "\"";
    char *error = nullptr;
    const int rc = sqlite3_exec(db().handle(), sql.constData(), nullptr, nullptr, &error);
    ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

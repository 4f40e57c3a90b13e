#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/repositories/local_store_service.h"
#include "platform/store/database.h"

namespace local_store_test {

// A company database with the 22 collections, in a fresh temporary folder.
struct CompanyDb
{
    QTemporaryDir dir;
    std::unique_ptr<store::Database> db =
        store::Database::open(dir.path(), QStringLiteral("test"), LocalStoreService::_schemas());
};

// The uids of records in the order read.
template <class T> QStringList uidsOf(const std::vector<T> &records)
{
    QStringList uids;
    for (const T &record : records)
        uids.append(record.uid);
    return uids;
}

} // namespace local_store_test

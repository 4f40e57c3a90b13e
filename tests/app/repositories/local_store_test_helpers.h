#pragma once

#include <memory>

#include <QString>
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

} // namespace local_store_test

#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/repositories/local_store_service.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

// Tests of the catalogue state: a company database and preference file in a temporary folder,
// Mexico City time and the clock fixed at 2025-06-10 12:00 local.
namespace catalogtest {

DateTime fixedNow();

// A product with one balance per (warehouse, quantity).
Product product(const QString &uid, const QString &name,
                const std::vector<std::pair<QString, double>> &balances = {});
ProductLot lot(const QString &warehouse, const std::optional<QString> &code, double quantity,
               const std::optional<DateTime> &expiry);
ProductPresentation presentation(const QString &uid, const QString &productUid,
                                 const std::optional<QString> &barcode = std::nullopt,
                                 bool isDefault = false);

class CatalogFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    store::Database &db() { return *localStore->store(); }
    // Stores products and presentations as given.
    void put(const std::vector<Product> &products,
             const std::vector<ProductPresentation> &presentations = {});
    // Takes a collection's table away (every read or write of it fails) or gives it back.
    void hideTable(const QString &collection, bool hidden);

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStoreService> localStore;
};

} // namespace catalogtest

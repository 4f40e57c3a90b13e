#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QSize>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/stock_movement.h"
#include "app/models/user.h"
#include "platform/core/date_time.h"
#include "tests/app/routes/shell_test_helpers.h"

class AppState;
class MyApp;
class QWidget;

// Screens of the catalogue on the shell's state tree: Mexico City time, the clock fixed at
// 2025-06-10 12:00 local, a logged user, and records written straight into the store.
namespace catalogscreens {

DateTime fixedNow();
DateTime inDays(int days);

Product product(const QString &uid, const QString &name,
                const std::vector<std::pair<QString, double>> &balances = {},
                const QString &category = {});
ProductLot lot(const QString &warehouse, const QString &code, double quantity, int days);
ProductPresentation presentation(const QString &uid, const QString &productUid,
                                 const std::optional<QString> &barcode = std::nullopt,
                                 std::optional<double> price = std::nullopt,
                                 bool isDefault = false);

class CatalogScreenTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void putProducts(const std::vector<Product> &products,
                     const std::vector<ProductPresentation> &presentations = {});
    void putWarehouse(const QString &uid, const QString &name, const QString &branchId = {});
    void putMovement(const StockMovement &movement);

    // A root with a user of that role logged in, 1280 by 720 (or `size`), shown.
    MyApp &start(UserRole role = UserRole::admin, const QStringList &permissions = {},
                 QSize size = QSize(1280, 720));
    // Opens the route and answers the guarded page's content (null when it is not a page).
    QWidget *open(const QString &route);
    AppState &state();

    ShellFixture fixture;
    std::unique_ptr<MyApp> root;
};

// The content of the route's page cast to T; fails the test when it is not one.
template <class T> T *screenOf(QWidget *content)
{
    auto *screen = qobject_cast<T *>(content);
    EXPECT_NE(screen, nullptr);
    return screen;
}

} // namespace catalogscreens

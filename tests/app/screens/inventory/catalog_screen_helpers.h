#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSize>
#include <QStringList>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/stock_movement.h"
#include "app/models/user.h"
#include "platform/core/json.h"
#include "platform/core/date_time.h"
#include "tests/app/routes/shell_test_helpers.h"

class AppState;
class ApiService;
class MyApp;
class QPushButton;
class QWidget;
struct AppServices;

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

// The server's AI product draft, as the AI client asks for it: POST "/api/ia/producto/" with
// the name, answering the "producto" object.
QCoro::Task<Json> generarProductoForTests(ApiService &api, QString nombre);

// Every snack shown in the window of `context` from now on, in order; each leaves at once so
// that the next one shows.
class SnackLog final
{
public:
    explicit SnackLog(QWidget *context);
    const QStringList &messages() const { return *m_messages; }
    // Waits for a message to have been shown; false after `limit`.
    bool waitFor(const QString &message) const;

private:
    std::shared_ptr<QStringList> m_messages = std::make_shared<QStringList>();
};

// The topmost open overlay's button with that text (null when none).
QPushButton *overlayButton(QWidget *root, const QString &text);
// Whether an overlay is open in the window of `root`.
bool overlayOpen(QWidget *root);

class CatalogScreenTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void putProducts(const std::vector<Product> &products,
                     const std::vector<ProductPresentation> &presentations = {});
    void putWarehouse(const QString &uid, const QString &name, const QString &branchId = {});
    void putMovement(const StockMovement &movement);
    void putCategory(const QString &uid, const QString &name);
    void putTax(const QString &uid, const QString &name);
    void putSupplier(const QString &uid, const QString &name);
    // The business's units: (key, name, symbol) each.
    void setUnits(const QList<std::tuple<QString, QString, QString>> &units);
    // Takes a collection's table away (every read or write of it fails) or gives it back.
    void hideTable(const QString &collection, bool hidden);

    // A root with a user of that role logged in, 1280 by 720 (or `size`), shown.
    MyApp &start(UserRole role = UserRole::admin, const QStringList &permissions = {},
                 QSize size = QSize(1280, 720));
    // Opens the route and answers the guarded page's content (null when it is not a page).
    QWidget *open(const QString &route);
    AppState &state();

    ShellFixture fixture;
    std::unique_ptr<MyApp> root;
    // Applied to the services the root is started with.
    std::function<void(AppServices &)> adjustServices;
};

// The content of the route's page cast to T; fails the test when it is not one.
template <class T> T *screenOf(QWidget *content)
{
    auto *screen = qobject_cast<T *>(content);
    EXPECT_NE(screen, nullptr);
    return screen;
}

} // namespace catalogscreens

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/widgets/ia/ia_pickers.h"
#include "tests/app/barcode_detector/views/scanner_fakes.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"

class PurchaseScannerWizard;
class PurchasesScreen;
class PurchaseRowEditor;
class QPushButton;

namespace purchasetest {

// The pickers of the capture step: the camera sheet over the stand-in camera, and the picture
// and file answered by the test.
class TestPickers final : public DeviceIaPickers
{
public:
    explicit TestPickers(std::shared_ptr<FakeCameraState> camera);

    QCoro::Task<std::optional<QString>> pickPicture(QWidget *context) override;
    QCoro::Task<std::optional<QString>> pickFile(QWidget *context) override;

    std::optional<QString> picture;
    std::optional<QString> file;
    std::optional<QString> failure; // the file picker fails with it
};

// A small shop on the shell's state tree, online against the fake server: a branch with two
// warehouses (the second its default), another branch's warehouse, a supplier, and products
// (one tracking lots and expiry dates).
class PurchaseScreenTest : public catalogscreens::CatalogScreenTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A root with an administrator logged in (or a user with `permissions`).
    MyApp &startShop(const QStringList &permissions = {}, QSize size = QSize(1280, 800));
    PurchasesScreen *openPurchases();
    // A wizard opened from the purchases screen.
    PurchaseScannerWizard *openWizard(bool manual);
    void setSetting(const QString &key, bool value);
    void setSetting(const QString &key, const QString &value);

    // The wizard's row editor shown now.
    PurchaseRowEditor *shownEditor(PurchaseScannerWizard &wizard);
    // Picks a product in the chooser sheet that is open.
    void chooseInSheet(const QString &productUid);
    // An order in the server's store, as the demo server keeps them.
    Json seedOrder(const QString &uid, const QString &folio, const QString &estado,
                   const QString &warehouse = QStringLiteral("alm-2"));

    FakeVendorServer server;
    std::shared_ptr<FakeCameraState> camera = std::make_shared<FakeCameraState>();
    std::unique_ptr<TestPickers> pickers;
};

} // namespace purchasetest

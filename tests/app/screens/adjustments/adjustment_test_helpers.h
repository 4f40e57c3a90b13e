#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/widgets/ia/ia_pickers.h"
#include "tests/app/barcode_detector/views/scanner_fakes.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"

class AdjustmentFormPage;
class AdjustmentProductChooser;
class AppSelect;
class ProductMapperList;
class QWidget;
class QLineEdit;
class AdjustmentScannerWizard;
class AdjustmentsScreen;

namespace adjustmenttest {

// Chooses the entry with that label, as a user does.
void choose(AppSelect *select, const QString &label);
// The product chooser's list in the sheet open over `window`, once it is up; null when none
// comes.
ProductMapperList *shownChooser(QWidget *window);
// Opens the product chooser, types `search` and takes the product named `name`, as a user
// does; false when the chooser does not list it.
bool pick(AdjustmentProductChooser *chooser, const QString &search, const QString &name);
// Replaces the text by typing.
void type(QLineEdit *edit, const QString &text);

// The capture step's pickers: the file the test answers (or a failure).
class TestPickers final : public DeviceIaPickers
{
public:
    explicit TestPickers(std::shared_ptr<FakeCameraState> camera);
    QCoro::Task<std::optional<QString>> pickPicture(QWidget *context) override;
    QCoro::Task<std::optional<QString>> pickFile(QWidget *context) override;

    std::optional<QString> file;
    std::optional<QString> failure;
};

// A small shop online against the fake server: a branch with two warehouses (the second its
// default), and products, milk tracking lots and expiry dates, one a service.
class AdjustmentScreenTest : public catalogscreens::CatalogScreenTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    MyApp &startShop(const QStringList &permissions = {}, QSize size = QSize(1280, 800));
    AdjustmentsScreen *openAdjustments();
    AdjustmentFormPage *openForm();
    AdjustmentScannerWizard *openReader();
    // A text file holding `text`, in the test's folder.
    QString writeFile(const QString &name, const QByteArray &text);
    double stockOf(const QString &product, const QString &warehouse = QStringLiteral("alm-2"));

    FakeVendorServer server;
    std::shared_ptr<FakeCameraState> camera = std::make_shared<FakeCameraState>();
    std::unique_ptr<TestPickers> pickers;
};

} // namespace adjustmenttest

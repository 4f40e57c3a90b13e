/*
 * Sets up a shop on a local store and a fake server, and drives the adjustment screens through
 * their widgets. SetUp builds on the base fixture, starts the server, signs the api in and
 * installs the test's pickers before it stores branch, warehouses and products; a test then starts
 * the app and opens the list, form or scanner. The free functions act on widgets as a user would
 * and wait on the event loop wherever a sheet opens or closes later.
 */
#include "adjustment_test_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QFile>
#include <QStandardPaths>

#include "app/models/branch.h"
#include "app/models/branch_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/screens/adjustments/adjustment_scanner_wizard.h"
#include "app/screens/adjustments/adjustments_screen.h"
#include "app/services/api_service.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/app_select.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_adjustments.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace adjustmenttest {

void choose(AppSelect *select, const QString &label)
{
    QComboBox *combo = select->comboBox();
    const int index = combo->findText(label);
    // This ends the helper alone, not the calling test, which goes on with the old choice and a
    // recorded failure.
    ASSERT_GE(index, 0) << label.toStdString();
    combo->setCurrentIndex(index);
    // Setting the index from code does not emit activated, which Qt keeps for choices by the user,
    // so it is emitted by hand for the listeners.
    emit combo->activated(index);
}

ProductMapperList *shownChooser(QWidget *window)
{
    ProductMapperList *list = nullptr;
    // The sheet may come up after some turns of the event loop. The search starts afresh on each
    // try and looks in the last open overlay, so an older sheet below is not mistaken for it.
    waitUntil([&] {
        const QList<AppOverlay *> open = AppOverlay::openIn(window);
        list = open.isEmpty() ? nullptr : open.last()->findChild<ProductMapperList *>();
        return list != nullptr;
    });
    return list;
}

bool pick(AdjustmentProductChooser *chooser, const QString &search, const QString &name)
{
    if (!chooser)
        return false;
    chooser->button()->click();
    ProductMapperList *list = shownChooser(chooser->window());
    if (!list)
        return false;
    // Choosing a line closes the sheet and destroys the list; the guarded pointer turns null then,
    // where a plain one would dangle.
    QPointer<ProductMapperList> shown(list);
    QTest::keyClicks(list->searchEdit(), search);
    int line = -1;
    // The lines are read again on each try, because the search may change them after the typing.
    // The index is valid for the lines as they stood when the name was found, so it is used at
    // once.
    if (!waitUntil([&] {
            for (std::size_t i = 0; shown && i < shown->lines().size(); ++i) {
                if (shown->lines()[i].name == name)
                    line = int(i);
            }
            return line >= 0;
        }))
        return false;
    shown->choose(line);
    // Success is reported once the list is gone, so the caller's next step does not meet a closing
    // sheet.
    return waitUntil([&] { return !shown; });
}

void type(QLineEdit *edit, const QString &text)
{
    // With the old text selected, the first key replaces it. Real key events also make the edit
    // emit textEdited, which setText would not.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}


// Each camera the factory makes shares the state the test holds, so the test can steer cameras
// created later by the screen.
TestPickers::TestPickers(std::shared_ptr<FakeCameraState> state)
    : DeviceIaPickers([state] { return std::make_unique<FakeCamera>(state); })
{}

QCoro::Task<std::optional<QString>> TestPickers::pickPicture(QWidget *)
{
    // Answers at once without a dialog; an unset file stands for a user who picked nothing.
    co_return file;
}

QCoro::Task<std::optional<QString>> TestPickers::pickFile(QWidget *)
{
    if (failure)
        throw IaPickError(*failure);
    co_return file;
}

void AdjustmentScreenTest::SetUp()
{
    // The base fixture comes first because its stores are used below, and the server must listen
    // before its address is given to the api.
    CatalogScreenTest::SetUp();
    ASSERT_TRUE(server.listen());
    DemoAdjustments::install(server);
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    const auto [access, refresh] = server.issueTokens();
    runTask(fixture.api->guardarTokens(access, u"mi-tienda"_s, refresh));
    pickers = std::make_unique<TestPickers>(camera);
    // A plain pointer is registered while the fixture keeps ownership, so TearDown has to
    // unregister it before the pickers are destroyed.
    IaPickers::setForTesting(pickers.get());

    Branch here;
    here.uid = u"suc-1"_s;
    here.name = u"Matriz"_s;
    here.defaultWarehouseId = u"alm-2"_s;
    branchs(*fixture.localStore->store()).put(here);
    putWarehouse(u"alm-1"_s, u"Bodega"_s, u"suc-1"_s);
    putWarehouse(u"alm-2"_s, u"Piso de venta"_s, u"suc-1"_s);
    // This warehouse belongs to another branch, which lets a test tell the warehouses of suc-1
    // from the rest.
    putWarehouse(u"alm-9"_s, u"Almacén Norte"_s, u"suc-2"_s);

    Product milk = product(u"p-leche"_s, u"Leche entera 1 L"_s, {{u"alm-2"_s, 4}}, u"Lácteos"_s);
    milk.trackLots = true;
    milk.trackExpiry = true;
    milk.lots = {lot(u"alm-2"_s, u"L1"_s, 4, 40)};
    Product delivery = product(u"p-envio"_s, u"Envío a domicilio"_s);
    delivery.kind.edit().productType = u"servicio"_s;
    putProducts({milk, product(u"p-arroz"_s, u"Arroz blanco 1 kg"_s, {{u"alm-2"_s, 10}}),
                 product(u"p-frijol"_s, u"Frijol negro 1 kg"_s, {{u"alm-2"_s, 3}}), delivery},
                {presentation(u"pr-arroz"_s, u"p-arroz"_s, u"7501000000017"_s, 28, true),
                 presentation(u"pr-frijol"_s, u"p-frijol"_s, u"7501000000024"_s, 34, true)});
    // The server's catalogue, by which its reading names products.
    server.seedRecord(u"productos"_s, {{"uid", "p-leche"}, {"nombre", "Leche entera 1 L"}});
    // The beans and the delivery are stored locally but not seeded on the server.
    server.seedRecord(u"productos"_s, {{"uid", "p-arroz"}, {"nombre", "Arroz blanco 1 kg"}});
}

void AdjustmentScreenTest::TearDown()
{
    IaPickers::setForTesting(nullptr);
    CatalogScreenTest::TearDown();
}

MyApp &AdjustmentScreenTest::startShop(const QStringList &permissions, const QSize size)
{
    // An empty list means an admin; naming permissions switches to a cashier who holds just those.
    return start(permissions.isEmpty() ? UserRole::admin : UserRole::cashier, permissions, size);
}

AdjustmentsScreen *AdjustmentScreenTest::openAdjustments()
{
    return screenOf<AdjustmentsScreen>(open(u"/adjustments"_s));
}

AdjustmentFormPage *AdjustmentScreenTest::openForm()
{
    AdjustmentsScreen *screen = openAdjustments();
    if (!screen)
        return nullptr;
    // Opens the form through the screen's own method, then lets pending events run so that the
    // page is ready when the test gets it.
    AdjustmentFormPage *form = screen->_openForm();
    settleEvents();
    return form;
}

AdjustmentScannerWizard *AdjustmentScreenTest::openReader()
{
    AdjustmentsScreen *screen = openAdjustments();
    if (!screen)
        return nullptr;
    AdjustmentScannerWizard *reader = screen->_openScanner();
    settleEvents();
    return reader;
}

QString AdjustmentScreenTest::writeFile(const QString &name, const QByteArray &text)
{
    const QString folder = fixture.dir.path();
    const QString path = QDir(folder).filePath(name);
    // The file is closed and flushed when this object goes out of scope, so the returned path can
    // be read right away.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

double AdjustmentScreenTest::stockOf(const QString &uid, const QString &warehouse)
{
    const Product *p = state().products().productByUid(uid);
    // An unknown product gives -1, which keeps it apart from a product with no stock.
    return p ? p->getStockForWarehouse(warehouse) : -1;
}

} // namespace adjustmenttest

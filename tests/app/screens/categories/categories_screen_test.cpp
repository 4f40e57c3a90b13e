/*
 * Drives the categories screen through creating, renaming, searching and deleting. Creating and
 * renaming are checked in the local state and in the stored products, while deleting goes to a
 * fake server whose answer each test picks with a flag. The fixture puts three categories in the
 * store and points the API at that server before the app starts, so products also have to be
 * stored before start(). Dialogs are reached through the topmost overlay, and results are awaited
 * as snack messages.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/route_guard.h"
#include "app/screens/categories/categories_screen.h"
#include "app/services/api_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/first_page_hold.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace std::chrono_literals;

namespace {

class CategoriesScreenTest : public CatalogScreenTest
{
protected:
    void SetUp() override
    {
        CatalogScreenTest::SetUp();
        // The server has to be listening before its base URL is handed to the API service that
        // replaces the fixture's own.
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                   *fixture.preferences);
        server.route("POST", u"/api/categorias/borrar/"_s, [this](const FakeRequest &request) {
            // The body is recorded before the refusal is decided, so refused requests count too.
            // The flag is read at each request, which lets one test go from refusal to success.
            deleted.append(QString::fromStdString(request.json().dump()));
            if (refuse)
                return FakeResponse::json(400, {{"detail", "La categoría tiene productos."}});
            return FakeResponse::json(200, {{"ok", true}});
        });
        putCategory(u"cat-beb"_s, u"Bebidas"_s);
        putCategory(u"cat-lac"_s, u"Lácteos"_s);
        putCategory(u"cat-lim"_s, u"Limpieza"_s);
    }

    CategoriesScreen *openCategories()
    {
        start();
        // The cast gives null when the route shows some other page, hence the ASSERT_NE in the
        // tests.
        return qobject_cast<CategoriesScreen *>(open(u"/categories"_s));
    }
    QStringList names()
    {
        QStringList out;
        for (const Category &c : state().enterprise().categories())
            out.append(c.name);
        return out;
    }
    // Types into the open sheet's name field and presses "Guardar".
    void saveSheet(const QString &text)
    {
        auto *edit = AppOverlay::openIn(root.get()).last()->findChild<QLineEdit *>();
        // A failed ASSERT leaves only this helper; the calling test goes on to its next line.
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        // A successful save destroys the sheet while this method is still waiting. QPointer turns
        // null then, where a plain pointer would dangle when busy() is called.
        const QPointer<EntitySheetBody> sheet =
            AppOverlay::openIn(root.get()).last()->findChild<EntitySheetBody *>();
        overlayButton(root.get(), u"Guardar"_s)->click();
        // Until the save answered: the sheet closed, or it stays with its message.
        ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->busy(); }));
    }
    QString sheetError()
    {
        auto *field = AppOverlay::openIn(root.get()).last()->findChild<AppField *>();
        // The placeholder makes a missing field fail with a text of its own, distinct from a field
        // without error.
        return field ? field->error() : u"<none>"_s;
    }

    FakeVendorServer server;
    QStringList deleted;
    bool refuse = false;
};

} // namespace

TEST_F(CategoriesScreenTest, CreateAndRename)
{
    Product soda = product(u"p1"_s, u"Refresco"_s, {}, u"Bebidas"_s);
    // The product starts as synchronized, so that the later "pendiente" can only come from the
    // rename.
    soda.syncStatus = u"sincronizado"_s;
    putProducts({soda, product(u"p2"_s, u"Jabón"_s, {}, u"Limpieza"_s)});
    CategoriesScreen *screen = openCategories();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(root.get());

    screen->_openForm();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Guardar"_s) != nullptr; }));
    saveSheet(u"   "_s);
    EXPECT_EQ(sheetError(), u"El nombre de la categoría es obligatorio."_s);
    // Names are compared without outer blanks and without regard to case, so " bebidas " collides
    // with "Bebidas".
    saveSheet(u" bebidas "_s);
    EXPECT_EQ(sheetError(), u"Ya existe una categoría con ese nombre."_s);
    EXPECT_TRUE(overlayOpen(root.get()));
    saveSheet(u" Abarrotes "_s);
    EXPECT_TRUE(snacks.waitFor(u"Categoría creada correctamente"_s));
    // The new name is stored trimmed and comes last; the list is not sorted again by name.
    EXPECT_EQ(names(), (QStringList{"Bebidas", "Lácteos", "Limpieza", "Abarrotes"}));

    // Renaming to the same name in other letters is allowed and renames the products.
    screen->_openForm(state().enterprise().categories()[0]);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Guardar"_s) != nullptr; }));
    saveSheet(u"BEBIDAS"_s);
    EXPECT_TRUE(snacks.waitFor(u"Categoría actualizada correctamente"_s));
    EXPECT_EQ(names().first(), u"BEBIDAS"_s);
    LocalProductRepository repository(*fixture.localStore->store());
    // A product holds its category by name, not by uid, so a rename has to rewrite each product
    // that uses it and mark it for upload. The soap in "Limpieza" must stay as it was.
    EXPECT_EQ(repository.getProductByUid(u"p1"_s)->category, u"BEBIDAS"_s);
    EXPECT_EQ(repository.getProductByUid(u"p1"_s)->syncStatus, u"pendiente"_s);
    EXPECT_EQ(repository.getProductByUid(u"p2"_s)->category, u"Limpieza"_s);

    screen->setSearchText(u"LI"_s);
    ASSERT_EQ(screen->visible().size(), 1);
    EXPECT_EQ(screen->visible()[0].name, u"Limpieza"_s);
    // The search ignores accents as well as case: "lacteos" finds "Lácteos".
    screen->setSearchText(u"lacteos"_s);
    ASSERT_EQ(screen->visible().size(), 1);
    EXPECT_EQ(screen->visible()[0].name, u"Lácteos"_s);
}

// A rename made while the catalogue's first read still holds only its first product renames
// the other two as well, once they are read.
TEST_F(CategoriesScreenTest, ARenameReachesProductsBeyondTheFirstRead)
{
    // The hold must exist before the app starts reading. It limits the first read to one product
    // and keeps the rest back until release().
    FirstPageHold hold(1);
    putProducts({product(u"p1"_s, u"Refresco"_s, {}, u"Bebidas"_s),
                 product(u"p2"_s, u"Agua"_s, {}, u"Bebidas"_s),
                 product(u"p3"_s, u"Jugo"_s, {}, u"Bebidas"_s)});
    start();
    AppNav::go(root->pageStack()->currentPage(), u"/categories"_s);
    const QPointer<RouteGuard> guard = qobject_cast<RouteGuard *>(root->pageStack()->currentPage());
    ASSERT_TRUE(guard);
    ASSERT_TRUE(waitUntil([&] {
        // This pins down the moment under test: the guard has let the page through, the categories
        // are loaded, and the products in memory are still the first page alone.
        return guard->shown() == u"page"_s && !state().enterprise().isLoading() &&
               state().products().holdsFirstPageOnly() && !state().products().products().empty();
    }));
    auto *screen = qobject_cast<CategoriesScreen *>(guard->content());
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(root.get());
    screen->_openForm(state().enterprise().categories()[0]);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Guardar"_s) != nullptr; }));
    // The sheet is filled in by hand because saveSheet would wait for the save to end, and the
    // hold is released only after the click.
    AppOverlay::openIn(root.get()).last()->findChild<QLineEdit *>()->setText(u"Refrescos"_s);
    overlayButton(root.get(), u"Guardar"_s)->click();
    hold.release();
    EXPECT_TRUE(snacks.waitFor(u"Categoría actualizada correctamente"_s));
    LocalProductRepository repository(*fixture.localStore->store());
    // The store is checked for all three, since "p2" and "p3" were not in memory when the rename
    // began.
    for (const QString &uid : {u"p1"_s, u"p2"_s, u"p3"_s})
        EXPECT_EQ(repository.getProductByUid(uid)->category, u"Refrescos"_s) << uid.toStdString();
}

// Deleting asks the server first: a refusal keeps the categories and the selection.
TEST_F(CategoriesScreenTest, DeleteThroughTheServer)
{
    CategoriesScreen *screen = openCategories();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(root.get());
    DataListCanvas *canvas = screen->list()->canvas();
    // Rows 0 and 2 are "Bebidas" and "Limpieza", leaving one unselected between them, so a mix-up
    // of rows and keys would show in the uids sent.
    for (const int row : {0, 2}) {
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->checkRect(row).center());
        QCoreApplication::processEvents();
    }
    QPushButton *remove = nullptr;
    for (QPushButton *b : screen->list()->bulkBar()->findChildren<QPushButton *>()) {
        if (b->text() == u"Eliminar"_s && !b->isHidden())
            remove = b;
    }
    ASSERT_NE(remove, nullptr);

    refuse = true;
    remove->click();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Eliminar"_s) != nullptr; }));
    // The first "Eliminar" only opens a confirmation; this second one, found in the overlay, sends
    // the request.
    overlayButton(root.get(), u"Eliminar"_s)->click();
    EXPECT_TRUE(snacks.waitFor(u"La categoría tiene productos."_s));
    EXPECT_EQ(names(), (QStringList{"Bebidas", "Lácteos", "Limpieza"}));
    EXPECT_EQ(screen->list()->selection().selectedKeys(), (QStringList{"cat-beb", "cat-lim"}));
    ASSERT_EQ(deleted.size(), 1);
    // Both uids travel in a single request, so the server accepts or refuses the selection as a
    // whole.
    EXPECT_EQ(deleted[0], uR"({"uids":["cat-beb","cat-lim"]})"_s);

    refuse = false;
    // The same button works again with no new clicks on the rows, because the refusal left the
    // selection in place.
    remove->click();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Eliminar"_s) != nullptr; }));
    overlayButton(root.get(), u"Eliminar"_s)->click();
    EXPECT_TRUE(snacks.waitFor(u"Categorías seleccionadas eliminadas correctamente"_s));
    EXPECT_EQ(names(), QStringList{"Lácteos"});
    // The selection is awaited, as it may be cleared after the message appears. Keys of deleted
    // rows must not linger in it.
    EXPECT_TRUE(waitUntil([&] { return screen->list()->selection().selectedKeys().isEmpty(); }));

    // One from its row menu uses the singular texts.
    const Category dairy = state().enterprise().categories()[0];
    screen->runRowAction(dairy, u"delete"_s);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Eliminar"_s) != nullptr; }));
    overlayButton(root.get(), u"Eliminar"_s)->click();
    EXPECT_TRUE(snacks.waitFor(u"Categoría eliminada correctamente"_s));
    EXPECT_TRUE(names().isEmpty());
}

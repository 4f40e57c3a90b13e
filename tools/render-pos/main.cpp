/*
 * Fills local stores with demo shops and drives the sale screen through its sheets and dialogs,
 * saving a PNG at each stop. Three companies follow one another, each on its own temporary folder:
 * a grocery, a clothing shop and one without branches. The first two are seeded through a short
 * first run of the application, and openShop then starts it again over the stored data. The steps
 * within a shop share its cart, registers and theme, so a picture depends on what the steps before
 * it left behind, and reordering them changes the pictures.
 */
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/pos/pos_screen.h"
#include "app/widgets/pos/product_picture.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tools/render-support/render_support.h"

// Usage: render-pos <output folder>
namespace {

void settle(const int ms = 200)
{
    render::settle(ms);
}

bool save(QWidget *root, const QSize &size, const QString &path)
{
    return render::saveAt(root, size, path, 200);
}

// A picture for a product: a soft colour with the product's initials, as a shop's photo stands in.
void writePicture(const QString &path, const QColor &color, const QString &initials)
{
    QImage image(480, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Light at the upper left, dark towards the lower right. The corner (480, 480) lies about 439
    // from the centre (180, 160), just past the radius of 420, so it has the full dark colour.
    QRadialGradient gradient(QPointF(180, 160), 420);
    gradient.setColorAt(0, color.lighter(150));
    gradient.setColorAt(1, color.darker(120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 230));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(150);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, initials);
    // Ends the drawing before the image is saved.
    painter.end();
    image.save(path);
}

// One row of the grocery's catalogue. seedShop reads the name and category as UTF-8 and the other
// texts as Latin-1, so accents belong in the first two alone.
struct DemoProduct
{
    const char *name;
    const char *category;
    double price;
    double stock;
    const char *barcode;
    const char *picture; // "" none, "emoji" an emoji, else a colour for a picture file
};

// The order counts: seedShop numbers the rows from 1 to make the uids, and main asks for some by
// uid. prod-1 is the cola, prod-9 the milk and prod-13 the crisps, so a row inserted higher up
// would change the ticket in the pictures.
const DemoProduct kGrocery[] = {
    {"Coca-Cola 600 ml", "Bebidas", 18, 48, "7501055300075", "#c0392b"},
    {"Agua natural 1 L", "Bebidas", 12, 60, "7501055310012", "#2e86c1"},
    {"Jugo de naranja 1 L", "Bebidas", 32, 14, "7501055320011", "#e67e22"},
    {"Café soluble 200 g", "Abarrotes", 98, 9, "7501059240018", "#6e2c00"},
    {"Arroz 1 kg", "Abarrotes", 29.5, 35, "7501052410014", "emoji"},
    {"Frijol negro 900 g", "Abarrotes", 38, 22, "7501052420013", "#283747"},
    {"Aceite vegetal 1 L", "Abarrotes", 45, 18, "7501052430012", "#d4ac0d"},
    {"Azúcar estándar 2 kg", "Abarrotes", 52, 16, "7501052440011", ""},
    {"Leche entera 1 L", "Lácteos", 27, 40, "7501055900015", "#5dade2"},
    {"Yogur de fresa 1 kg", "Lácteos", 41, 12, "7501055910014", "#ec7063"},
    {"Queso panela 400 g", "Lácteos", 68, 7, "7501055920013", "emoji"},
    {"Mantequilla 90 g", "Lácteos", 24, 20, "7501055930012", "#f4d03f"},
    {"Papas fritas 45 g", "Botanas", 19, 55, "7501011110019", "#f39c12"},
    {"Cacahuates japoneses", "Botanas", 16, 30, "7501011120018", "#a04000"},
    {"Galletas de avena", "Botanas", 26, 25, "7501011130017", ""},
    {"Pan de caja grande", "Panadería", 46, 10, "7501030410016", "#ca6f1e"},
    {"Conchas (pieza)", "Panadería", 9, 36, "2000000000017", "emoji"},
    {"Detergente 1 kg", "Limpieza", 39, 15, "7501025410015", "#1abc9c"},
    {"Cloro 1 L", "Limpieza", 21, 19, "7501025420014", "#85c1e9"},
    {"Jabón de tocador", "Limpieza", 14, 44, "7501025430013", "#f5b7b1"},
    {"Papel higiénico 4 rollos", "Limpieza", 34, 27, "7501025440012", ""},
    {"Huevo blanco 12 pzas", "Abarrotes", 42, 24, "7501052450010", "#fad7a0"},
    {"Tortillas 1 kg", "Panadería", 22, 50, "2000000000024", "#f0b27a"},
    {"Atún en agua 140 g", "Abarrotes", 23, 33, "7501052460019", "#5d6d7e"},
};

struct DemoGarment
{
    const char *talla;
    const char *color;
    double stock;
};

// Eight of the nine pairs of size and colour: G in Azul has no row at all, while CH in Azul and G
// in Negro exist with a stock of 0. The matrix thus meets both a missing variant and sold-out
// ones. main builds the uids playera-1 to playera-8 from this count.
const DemoGarment kShirts[] = {
    {"CH", "Blanco", 4}, {"CH", "Negro", 2}, {"CH", "Azul", 0},  {"M", "Blanco", 6},
    {"M", "Negro", 5},   {"M", "Azul", 3},   {"G", "Blanco", 1}, {"G", "Negro", 0},
};

// Writes two branches, four registers, two turns and one of the two catalogues in a single
// transaction, then selects the branch suc-centro. The uids are fixed because main names branches,
// registers and products by them. The images folder must already exist, as the picture files are
// saved straight into it.
void seedShop(store::Database &db, Preferences &prefs, const QString &images, bool clothing)
{
    Branch branch;
    branch.uid = QStringLiteral("suc-centro");
    branch.name = QStringLiteral("Sucursal Centro");
    branch.address = QStringLiteral("Av. Juárez 120, Centro");
    branch.priceAdjustPct = 0;
    Branch norte = branch;
    norte.uid = QStringLiteral("suc-norte");
    norte.name = QStringLiteral("Sucursal Norte");
    // The registers cover different cases: caja-1 has a turn opened by render-admin, caja-2 has
    // none, caja-3 has one opened by somebody else, and caja-n1 belongs to the other branch.
    CashRegister caja1;
    caja1.uid = QStringLiteral("caja-1");
    caja1.name = QStringLiteral("Caja 1");
    caja1.branchId = branch.uid;
    caja1.currentCutId = QStringLiteral("corte-1");
    CashRegister caja2 = caja1;
    caja2.uid = QStringLiteral("caja-2");
    caja2.name = QStringLiteral("Caja 2");
    // The copy brought caja-1's turn along, so it is cleared here; caja-n1 is copied from this one
    // and has no turn either.
    caja2.currentCutId.reset();
    CashRegister caja3 = caja1;
    caja3.uid = QStringLiteral("caja-3");
    caja3.name = QStringLiteral("Caja mostrador");
    caja3.currentCutId = QStringLiteral("corte-otro");
    CashRegister norte1 = caja2;
    norte1.uid = QStringLiteral("caja-n1");
    norte1.name = QStringLiteral("Caja Norte");
    norte1.branchId = norte.uid;
    // The uid has to equal caja-1's currentCutId, and registerId points back; the second cut pairs
    // with caja-3 in the same way.
    CashCut cut;
    cut.uid = QStringLiteral("corte-1");
    cut.registerId = caja1.uid;
    cut.branchId = branch.uid;
    cut.openedAt = DateTime::now();
    cut.openedByUserId = QStringLiteral("render-admin");
    CashCut other = cut;
    other.uid = QStringLiteral("corte-otro");
    other.registerId = caja3.uid;
    other.openedByUserId = QStringLiteral("otro-cajero");

    db.writeTxn([&] {
        db.collection<Branch>().put(branch);
        db.collection<Branch>().put(norte);
        for (CashRegister r : {caja1, caja2, caja3, norte1})
            db.collection<CashRegister>().put(r);
        db.collection<CashCut>().put(cut);
        db.collection<CashCut>().put(other);
        // Numbers the products from 1, and in the clothing shop goes on counting from the shirts
        // into the other garments.
        int n = 0;
        if (!clothing) {
            for (const DemoProduct &demo : kGrocery) {
                ++n;
                Product p;
                p.uid = QStringLiteral("prod-%1").arg(n);
                p.name = QString::fromUtf8(demo.name);
                p.category = QString::fromUtf8(demo.category);
                p.stockBalances = {WarehouseStock{QStringLiteral("alm-1"), demo.stock}};
                // Three cases: the word "emoji" stores the character itself as the image, a colour
                // stores the path of a file drawn for it, and an empty text leaves the image
                // unset.
                const QString picture = QString::fromLatin1(demo.picture);
                if (picture == QStringLiteral("emoji")) {
                    p.image = QStringLiteral("🛒");
                } else if (!picture.isEmpty()) {
                    const QString file = images + QStringLiteral("/%1.png").arg(p.uid);
                    const QStringList words = p.name.split(QLatin1Char(' '));
                    // The initials are the first characters of the first two words: "Agua natural
                    // 1 L" gives AN and "Coca-Cola 600 ml" gives C6. value() returns an empty
                    // string for a missing word, so a name of one word would give one letter.
                    writePicture(file, QColor(picture),
                                 words.value(0).left(1) + words.value(1).left(1).toUpper());
                    p.image = file;
                }
                db.collection<Product>().put(p);
                // The price and barcode sit on this presentation, not on the product, so each
                // product needs its own default one.
                ProductPresentation r;
                r.uid = p.uid + QStringLiteral("-pz");
                r.productUid = p.uid;
                r.barcode = QString::fromLatin1(demo.barcode);
                r.precio = demo.price;
                r.esPredeterminada = true;
                db.collection<ProductPresentation>().put(r);
            }
            // "Frutas y verduras" has no product in the table, so the shop also has an empty
            // category. The other names must match the table's spelling, since products refer to
            // their category by name.
            for (const char *name : {"Abarrotes", "Bebidas", "Lácteos", "Botanas", "Panadería",
                                     "Limpieza", "Frutas y verduras"}) {
                Category c;
                c.uid = Category::uidForName(QString::fromUtf8(name));
                c.name = QString::fromUtf8(name);
                db.collection<Category>().put(c);
            }
            // Leaves the lambda, not seedShop: the transaction ends here for the grocery and the
            // branch preference below is still written.
            return;
        }
        for (const DemoGarment &g : kShirts) {
            ++n;
            Product p;
            p.uid = QStringLiteral("playera-%1").arg(n);
            p.name = QStringLiteral("Playera básica %1 %2")
                         .arg(QString::fromLatin1(g.talla), QString::fromLatin1(g.color));
            p.category = QStringLiteral("Playeras");
            // The eight shirts share this model uid and differ in the variant text, which for the
            // first row is {"Talla":"CH","Color":"Blanco"}.
            p.detail.edit().modeloUid = QStringLiteral("modelo-playera");
            p.detail.edit().modeloNombre = QStringLiteral("Playera básica");
            p.detail.edit().varianteJson =
                QStringLiteral("{\"Talla\":\"%1\",\"Color\":\"%2\"}")
                    .arg(QString::fromLatin1(g.talla), QString::fromLatin1(g.color));
            p.stockBalances = {WarehouseStock{QStringLiteral("alm-1"), g.stock}};
            // All the shirts point at one file, which is drawn once after the transaction.
            p.image = images + QStringLiteral("/playera.png");
            db.collection<Product>().put(p);
            ProductPresentation r;
            r.uid = p.uid + QStringLiteral("-pz");
            r.productUid = p.uid;
            r.precio = QString::fromLatin1(g.talla) == QStringLiteral("G") ? 219 : 199;
            r.esPredeterminada = true;
            db.collection<ProductPresentation>().put(r);
        }
        for (const char *name : {"Pantalón mezclilla", "Sudadera", "Gorra"}) {
            // The count continues after the eight shirts, so these become ropa-9, ropa-10 and
            // ropa-11. They carry no model and no picture.
            ++n;
            Product p;
            p.uid = QStringLiteral("ropa-%1").arg(n);
            p.name = QString::fromUtf8(name);
            p.category = QStringLiteral("Básicos");
            p.stockBalances = {WarehouseStock{QStringLiteral("alm-1"), 8}};
            db.collection<Product>().put(p);
            ProductPresentation r;
            r.uid = p.uid + QStringLiteral("-pz");
            r.productUid = p.uid;
            r.precio = 349;
            r.esPredeterminada = true;
            db.collection<ProductPresentation>().put(r);
        }
    });
    if (clothing)
        writePicture(images + QStringLiteral("/playera.png"), QColor("#34495e"),
                     QStringLiteral("PB"));
    prefs.setString(BranchProvider::kSelectedBranchKey, QStringLiteral("suc-centro"));
}

PosScreen *posOf(QWidget *root)
{
    return root->findChild<PosScreen *>();
}

// Starts the application for its services, sets the business type, logs the administrator in and
// then builds a second shell over the same services, so that the shell in the pictures begins with
// all of this in place. It returns with the route /pos requested, or null if the first start gave
// no MyApp. The folder should be seeded beforehand, as nothing is added to the catalogue here.
std::unique_ptr<MyApp> openShop(const StartupOptions &options, const QString &businessType)
{
    std::unique_ptr<QWidget> first(startApplication(options));
    auto *shell = qobject_cast<MyApp *>(first.get());
    if (!shell)
        return {};
    AppServices services = shell->state()->services();
    services.preferences->setString(QStringLiteral("enterprise_business_type"), businessType);
    services.preferences->setBool(QStringLiteral("enterprise_initial_setup_completed"), true);
    render::logInAdmin(services);
    // Taken out of the unique_ptr and deleted later by the event loop, so the first shell is not
    // torn down before the second has been built.
    first.release()->deleteLater();
    auto root = std::make_unique<MyApp>(services);
    root->show();
    root->resize(1280, 720);
    settle();
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/pos"));
    settle(600);
    return root;
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QDir().mkpath(images);
    // Set once for the whole run: the clothing shop's picture goes into this same folder.
    setProductImagesFolder(images);
    const StartupOptions options = render::offlineOptions(dir);

    bool ok = true;
    {
        // The block destroys this first application before openShop starts another on the same
        // folder.
        std::unique_ptr<QWidget> boot(startApplication(options));
        auto *shell = qobject_cast<MyApp *>(boot.get());
        if (!shell) {
            std::fprintf(stderr, "the application did not start\n");
            return 1;
        }
        AppServices services = shell->state()->services();
        seedShop(*services.localStore->store(), *services.preferences, images, false);
    }
    std::unique_ptr<MyApp> root = openShop(options, QStringLiteral("abarrotes"));
    PosScreen *pos = root ? posOf(root.get()) : nullptr;
    if (!pos) {
        std::fprintf(stderr, "the sale screen did not show\n");
        return 1;
    }
    AppState &state = *root->state();
    state.theme().setTheme(ThemeMode::light);

    // No register yet: the blocked message, then the branch and register sheet.
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-blocked-register.png"));
    // caja-2 was seeded without a turn, so the screen is now blocked for that reason instead of
    // for want of a register.
    state.cart().setSelectedRegister(QStringLiteral("caja-2"));
    settle();
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-blocked-turn.png"));
    // A QCoro task starts running at once and comes back at its first suspension, so main carries
    // on with the sheet open. The task is not awaited; the sheet is closed further down by
    // closeOverlays. The other sheets and dialogs follow the same pattern.
    QCoro::Task<void> sheet = pos->_showBranchRegisterSheet();
    ok &=
        save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-branch-register-sheet.png"));
    // The sheet is still open while the window shrinks, so this shows it adapting to the new size.
    ok &= save(root.get(), QSize(390, 780),
               out + QStringLiteral("/pos-branch-register-sheet-compact.png"));
    render::closeOverlays(root.get(), 500);

    // Selling: a few products in the ticket, one added just now.
    state.cart().setSelectedRegister(QStringLiteral("caja-1"));
    settle();
    // The cola is added first and again last, so the ticket has a repeated product that is also
    // the latest one. At the table's prices the four units come to 18 + 27 + 19 + 18 = 82.
    for (const char *uid : {"prod-1", "prod-9", "prod-13", "prod-1"}) {
        QCoro::Task<void> adding = pos->_addProductToCart(QString::fromLatin1(uid));
        // Lets one addition run before the next one starts.
        settle(50);
    }
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-wide-grid.png"));
    ok &= save(root.get(), QSize(900, 720), out + QStringLiteral("/pos-medium-grid.png"));
    ok &= save(root.get(), QSize(390, 780), out + QStringLiteral("/pos-compact-grid.png"));
    // These letters occur in several names, among them "Leche entera 1 L", "Café soluble 200 g"
    // and "Galletas de avena".
    pos->searchField()->setText(QStringLiteral("le"));
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-wide-search.png"));
    pos->searchField()->clear();
    pos->_toggleVisualizationMode();
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-wide-list.png"));
    ok &= save(root.get(), QSize(390, 780), out + QStringLiteral("/pos-compact-list.png"));
    // Back to the grid, which the dark pictures below count on.
    pos->_toggleVisualizationMode();
    // The last picture was compact, so the wide size is restored before the next sheet opens.
    root->resize(1280, 720);
    settle();
    QCoro::Task<void> quick = pos->_showQuickAccessSheet();
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-quick-actions.png"));
    render::closeOverlays(root.get(), 500);
    {
        // Both held tickets are made from snapshots of the cart. The figures beside them are given
        // by hand: 3 is the number of different products in the ticket, and the second one has 1
        // with a total of 18, the price of one cola.
        QCoro::Task<void> holding = state.suspendedSales().suspendSale(
            QStringLiteral("suc-centro"), 3, QStringLiteral("Mesa 4"), QStringLiteral("caja-1"),
            state.cart().toSnapshot(), state.cart().total());
        settle(100);
        QCoro::Task<void> holding2 = state.suspendedSales().suspendSale(
            QStringLiteral("suc-centro"), 1, QStringLiteral("Señora del abrigo"),
            QStringLiteral("caja-1"), state.cart().toSnapshot(), 18);
        settle(100);
    }
    QCoro::Task<void> held = pos->_showSuspendedSalesSheet();
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-held-tickets.png"));
    render::closeOverlays(root.get(), 500);
    // The register is dereferenced unchecked, so caja-1 must still be the selected one here.
    QCoro::Task<void> cashMenu = pos->_showCashActionsForRegister(*pos->ticketRegister());
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-cash-actions.png"));
    render::closeOverlays(root.get(), 500);
    QCoro::Task<void> movement =
        pos->_showMovementDialog(*pos->ticketRegister(), CashMovementType::expense);
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-cash-movement.png"));
    render::closeOverlays(root.get(), 500);

    // The dark look, switched while the screen is open.
    state.theme().setTheme(ThemeMode::dark);
    settle(600);
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-wide-grid-dark.png"));
    ok &= save(root.get(), QSize(390, 780), out + QStringLiteral("/pos-compact-grid-dark.png"));
    // Chosen again because it has no turn, which is what the dialog for opening one needs.
    state.cart().setSelectedRegister(QStringLiteral("caja-2"));
    root->resize(1280, 720);
    settle();
    QCoro::Task<void> openTurn =
        pos->_showOpenCutDialog(*state.cash().registerByUid(QStringLiteral("caja-2")));
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-open-turn-dark.png"));
    render::closeOverlays(root.get(), 500);
    // The dialog was closed without opening a turn, so the blocked message is there again.
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-blocked-turn-dark.png"));
    state.theme().setTheme(ThemeMode::light);
    settle(600);
    // From here on pos and the reference state point at destroyed objects: pos is set anew below,
    // and later code goes through root->state() instead.
    root.reset();

    // A clothing shop: one card per model and its matrix.
    QTemporaryDir clothingDir;
    // Keeps the other options and changes the three paths, so nothing of the grocery's store or
    // preferences carries over.
    StartupOptions clothing = options;
    clothing.preferencesPath = clothingDir.filePath(QStringLiteral("preferences.json"));
    clothing.databaseFolder = clothingDir.path();
    clothing.secureStoreFolder = clothingDir.path();
    {
        std::unique_ptr<QWidget> boot(startApplication(clothing));
        auto *shell = qobject_cast<MyApp *>(boot.get());
        AppServices services = shell->state()->services();
        seedShop(*services.localStore->store(), *services.preferences, images, true);
    }
    // root is already null, so the earlier shell does not overlap with this start.
    root = openShop(clothing, QStringLiteral("ropa"));
    pos = root ? posOf(root.get()) : nullptr;
    if (!pos)
        return 1;
    root->state()->theme().setTheme(ThemeMode::light);
    root->state()->cart().setSelectedRegister(QStringLiteral("caja-1"));
    settle();
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-variants-grid.png"));
    QStringList shirts;
    // The upper bound is the number of rows in kShirts and has to change with it.
    for (int i = 1; i <= 8; ++i)
        shirts.append(QStringLiteral("playera-%1").arg(i));
    QCoro::Task<void> matrix = pos->_showVariantMatrixSheet(shirts);
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-variant-matrix.png"));
    render::closeOverlays(root.get(), 500);
    root->state()->theme().setTheme(ThemeMode::dark);
    // Look and size are changed before the matrix opens, so it is built for the narrow window from
    // the start.
    root->resize(390, 780);
    settle(600);
    QCoro::Task<void> matrixCompact = pos->_showVariantMatrixSheet(shirts);
    ok &= save(root.get(), QSize(390, 780),
               out + QStringLiteral("/pos-variant-matrix-compact-dark.png"));
    render::closeOverlays(root.get(), 500);
    root->state()->theme().setTheme(ThemeMode::light);

    // A company without branches yet.
    root.reset();
    // This folder is never passed to seedShop, so the store holds no branch, register or product
    // when the shop opens.
    QTemporaryDir emptyDir;
    StartupOptions empty = options;
    empty.preferencesPath = emptyDir.filePath(QStringLiteral("preferences.json"));
    empty.databaseFolder = emptyDir.path();
    empty.secureStoreFolder = emptyDir.path();
    root = openShop(empty, QStringLiteral("abarrotes"));
    if (root) {
        root->state()->theme().setTheme(ThemeMode::light);
        ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/pos-blocked-branch.png"));
        ok &= save(root.get(), QSize(390, 780),
                   out + QStringLiteral("/pos-blocked-branch-compact.png"));
    }
    return ok ? 0 : 1;
}

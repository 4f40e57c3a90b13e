/*
 * Fills a device folder with a made-up grocery whose records are computed from index numbers, so
 * names, prices, stock and sale lines repeat for equal sizes, while dates hang on the clock.
 * generate checks the sizes, enters the company and runs the writers in order. Nothing is read
 * back between them: a sale refers to a product, presentation or customer by rebuilding its uid
 * with the same helper functions. Stock is worked out backwards, from what is left at the end to
 * what there was before the first sale. Bulk records go in batches, with the log settled after
 * each.
 */
#include "tools/gen-company/company_generator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/company_preference_keys.h"
#include "app/models/customer_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/branch_provider.h"
#include "app/providers/permission_action.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

namespace {

// The store copies its log back into the file while commits pause; the generator never pauses,
// so its log would keep every batch (tens of GB at a million products). Copied back after each
// batch, the next one writes the log from its start again.
void settleLog(store::Database &db)
{
    // RESTART copies the log back and waits for its readers, so the next writer can begin at the
    // start of the log; a passive checkpoint would not wait. The result is dropped: frames that
    // could not be copied stay in the log, and the call after a later batch tries again.
    sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
}

// The 30 words, 10 brands and 7 sizes give 2,100 different names before they repeat. Adding,
// removing or reordering an entry renames the products of every later run.
const char *const kWords[] = {"Agua",  "Leche",    "Refresco",   "Galletas", "Pan",      "Queso",
                              "Jabón", "Arroz",    "Frijol",     "Aceite",   "Azúcar",   "Café",
                              "Atún",  "Cereal",   "Yogur",      "Jugo",     "Cloro",    "Papel",
                              "Salsa", "Chiles",   "Harina",     "Sopa",     "Mayonesa", "Crema",
                              "Huevo", "Tortilla", "Detergente", "Shampoo",  "Pasta",    "Avena"};
constexpr int kWordCount = int(std::size(kWords));
const char *const kBrands[] = {"La Costeña", "Del Valle", "San Marcos", "El Sol", "Doña Rosa",
                               "Los Altos",  "Norteño",   "Bahía",      "Real",   "Sierra"};
constexpr int kBrandCount = int(std::size(kBrands));
const char *const kSizes[] = {"1 L", "500 ml", "1 kg", "250 g", "pieza", "600 ml", "2 kg"};
constexpr int kSizeCount = int(std::size(kSizes));
// Products take these by number modulo 10. As 10 divides the 30 words, a word stays in one
// category: products 0, 30 and 60 are all Agua in Abarrotes.
const char *const kCategories[] = {"Abarrotes", "Bebidas",   "Lácteos", "Panadería", "Limpieza",
                                   "Higiene",   "Enlatados", "Botanas", "Granos",    "Desayuno"};
constexpr int kCategoryCount = int(std::size(kCategories));

const char *const kGivenNames[] = {"María", "José",   "Guadalupe", "Juan",  "Ana",   "Luis",
                                   "Rosa",  "Carlos", "Patricia",  "Jorge", "Elena", "Miguel"};
const char *const kFamilyNames[] = {"Hernández", "García",    "Martínez", "López",   "González",
                                    "Pérez",     "Rodríguez", "Sánchez",  "Ramírez", "Cruz"};

// The store's dates are handled in microseconds. Two years come to 730 × 86,400,000,000, far
// beyond 32 bits, so the factors are qint64.
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;
constexpr qint64 kMicrosPerHour = 3'600'000'000LL;
constexpr int kHistoryDays = 730;

// A cheap, stable mix of two numbers: the same company comes out of every run.
quint64 mix(quint64 a, quint64 b)
{
    // The multiplication binds before the ^, and unsigned overflow simply wraps. The second
    // argument keeps the draws for one index apart: 1 is used for prices, 2 for stock, 3 for sales
    // and 5 for customers. Touching a constant changes the whole company.
    quint64 x = a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    return x;
}

// Products, their presentations, sale lines and stock movements all get the product key here, so
// the references match without a look-up.
QString productUid(int product)
{
    return QStringLiteral("prod-%1").arg(product);
}

QString presentationUid(int product, int presentation)
{
    return QStringLiteral("prod-%1-pr%2").arg(product).arg(presentation);
}

// The word changes fastest, then the brand, then the size. Product 1000 takes word 1000 % 30 = 10,
// brand 33 % 10 = 3 and size 3 % 7 = 3: "Azúcar El Sol 250 g #1000". The number at the end keeps
// names distinct once the combinations repeat.
QString productName(int product)
{
    return QStringLiteral("%1 %2 %3 #%4")
        .arg(QString::fromUtf8(kWords[product % kWordCount]),
             QString::fromUtf8(kBrands[(product / kWordCount) % kBrandCount]),
             QString::fromUtf8(kSizes[(product / (kWordCount * kBrandCount)) % kSizeCount]))
        .arg(product);
}

// The number of base units in a presentation: a piece, then packs of 6, 12, 24, …
double factorOf(int presentation)
{
    // Nine entries, for indexes 0 to 8; generate refuses more than 9 presentations, which keeps
    // this look-up inside the table.
    static const double factors[] = {1, 6, 12, 24, 36, 48, 60, 72, 96};
    return factors[presentation];
}

QString presentationName(int presentation)
{
    if (presentation == 0)
        return QStringLiteral("Pieza");
    // The default number format drops the decimals of a whole double, so presentation 1 reads
    // "Paquete 6".
    return QStringLiteral("Paquete %1").arg(factorOf(presentation));
}

double round2(double value)
{
    // Rounds to cents, halves away from zero.
    return std::round(value * 100) / 100;
}

QString customerUid(int customer)
{
    return QStringLiteral("cli-%1").arg(customer);
}

// The stock each product holds once every generated sale has been made.
double finalStockOf(int product)
{
    // A whole number from 0 to 239, drawn without regard to the sales; writeSales makes the
    // history end on it.
    return double(mix(quint64(product), 2) % 240);
}

// One generated sale: its lines are drawn from its number, so the stock can be worked out
// before the sales are written.
struct SaleLine
{
    int product = 0;
    int presentation = 0;
    double quantity = 0;
};

// Must stay a pure function of its arguments: writeSales calls it once to work out the opening
// stock and again to write the sale, and the ledger only closes if both calls agree. It divides by
// the product and presentation counts, so neither may be 0. The same product can turn up in two
// lines of one sale.
std::vector<SaleLine> linesOfSale(int sale, const CompanySize &size)
{
    const quint64 h = mix(quint64(sale), 3);
    const int count = 1 + int(h % 4);
    std::vector<SaleLine> lines;
    lines.reserve(size_t(count));
    for (int l = 0; l < count; ++l) {
        // Different bits of one number choose the three values: the whole of it the product, the
        // upper half the presentation, and the bits from the eighth up a quantity of 1 to 3.
        const quint64 pick = mix(h, quint64(l));
        lines.push_back({int(pick % quint64(size.products)),
                         int((pick >> 32) % quint64(size.presentations)),
                         double(1 + (pick >> 8) % 3)});
    }
    return lines;
}

// Uses the same hash as the sale's lines and picks about one sale in 41. Both passes of writeSales
// rely on its answer being the same.
bool isCancelled(int sale)
{
    return mix(quint64(sale), 3) % 41 == 7;
}

// Packs sell a little under their pieces.
double priceOf(int product, int presentation)
{
    // A piece costs 8.50 to 208.00 in steps of 0.50. With a piece at 10.00, the pack of 6 costs 10
    // × 6 × 0.95 = 57.00. The stored presentation and the sale line both call this, so their
    // prices agree.
    const double piece = 8.5 + double(mix(quint64(product), 1) % 400) / 2;
    return round2(piece * factorOf(presentation) * (presentation == 0 ? 1.0 : 0.95));
}

} // namespace

QString DeviceFolder::dataHome() const
{
    return QDir(root).filePath(QStringLiteral("data"));
}

QString DeviceFolder::configHome() const
{
    return QDir(root).filePath(QStringLiteral("config"));
}

QString DeviceFolder::documents() const
{
    return QDir(root).filePath(QStringLiteral("Documentos"));
}

void DeviceFolder::prepare() const
{
    for (const QString &folder : {dataHome(), configHome(), documents()}) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot make " + folder.toStdString());
    }
    // On Linux the documents folder is looked up in this file inside the configuration folder,
    // which is why the folders are made first. The path goes in as it stands, so root should be
    // absolute. The file is flushed and closed when dirs goes out of scope.
    QFile dirs(QDir(configHome()).filePath(QStringLiteral("user-dirs.dirs")));
    if (!dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + dirs.fileName().toStdString());
    dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents()).toUtf8());
}

// These affect a process only once they are set in its environment, and that must happen before it
// looks up its folders.
std::vector<std::pair<QString, QString>> DeviceFolder::environment() const
{
    return {{QStringLiteral("XDG_DATA_HOME"), dataHome()},
            {QStringLiteral("XDG_CONFIG_HOME"), configHome()}};
}

// Both references are kept, not owned, and must outlive the generator.
CompanyGenerator::CompanyGenerator(Preferences &preferences, LocalStoreService &localStore)
    : m_preferences(preferences), m_localStore(localStore)
{}

// Expects a number of at most 12 digits that is not negative; shorter ones are padded with zeros
// on the left. Digits weigh 1 and 3 in turn: 750000000000 gives 7 + 5 × 3 = 22, and 10 - 2 = 8
// completes it as 7500000000008. The outer % 10 turns a 10 into 0 when the sum is already a
// multiple of ten.
QString CompanyGenerator::ean13(qint64 twelveDigits)
{
    const QString digits = QStringLiteral("%1").arg(twelveDigits, 12, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits[i].digitValue() * (i % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

void CompanyGenerator::generate(const CompanySize &size,
                                const std::function<void(const QString &)> &progress)
{
    // Checked before anything is written, because the helpers divide by products and presentations
    // and index a table of nine factors.
    if (size.products < 1 || size.presentations < 1 || size.presentations > 9 || size.sales < 0)
        throw std::invalid_argument("products >= 1, presentations 1..9, sales >= 0");
    if (size.customers < 0)
        throw std::invalid_argument("customers >= 0");
    // As a login does: the company gets its own database before anything is written.
    CompanyStorage(m_preferences, m_localStore).cambiarA(kCompany);
    // The cut must exist before the sales that name it, and the session comes last, once the data
    // it opens on is in place. The steps commit separately, so an exception leaves the earlier
    // ones written.
    writeCompany();
    writeProducts(size, progress);
    writeCustomers(size, progress);
    writeSales(size, progress);
    writeSession(size.password);
}

void CompanyGenerator::writeCompany()
{
    store::Database &db = *m_localStore.store();
    const QString synced = QStringLiteral("sincronizado");
    // These records point at one another (branch and warehouse, register and cut), so they are
    // written in a single transaction.
    db.writeTxn([&] {
        Branch branch;
        branch.uid = kBranchUid;
        branch.name = QStringLiteral("Centro");
        branch.address = QStringLiteral("Av. Juárez 120, Centro");
        branch.defaultWarehouseId = kWarehouseUid;
        branch.syncStatus = synced;
        db.collection<Branch>().put(branch);
        Warehouse warehouse;
        warehouse.uid = kWarehouseUid;
        warehouse.name = QStringLiteral("Almacén Centro");
        warehouse.branchId = kBranchUid;
        warehouse.syncStatus = synced;
        db.collection<Warehouse>().put(warehouse);
        // The turn the cashier opened this morning.
        CashCut cut;
        cut.uid = QStringLiteral("corte-1");
        cut.registerId = kRegisterUid;
        cut.branchId = kBranchUid;
        // Two hours back, the same distance as turnStart in writeSales. That clock is read later,
        // so the turn opens before its first sale.
        cut.openedAt = DateTime::now().addMicroseconds(-2 * 3'600'000'000LL);
        cut.openingAmount = 500;
        cut.openedByUserId = kCashierUid;
        cut.syncStatus = synced;
        db.collection<CashCut>().put(cut);
        CashRegister cashRegister;
        cashRegister.uid = kRegisterUid;
        cashRegister.name = QStringLiteral("Caja 1");
        cashRegister.branchId = kBranchUid;
        // The link runs both ways: the cut names its register, and the register names the cut as
        // its current one.
        cashRegister.currentCutId = cut.uid;
        cashRegister.syncStatus = synced;
        db.collection<CashRegister>().put(cashRegister);
        for (const char *name : kCategories) {
            Category category;
            category.name = QString::fromUtf8(name);
            // The uid is derived from the name; writeProducts derives it again the same way, which
            // is what ties a product to its category.
            category.uid = Category::uidForName(category.name);
            category.syncStatus = synced;
            db.collection<Category>().put(category);
        }
    });
}

void CompanyGenerator::writeProducts(const CompanySize &size,
                                     const std::function<void(const QString &)> &progress)
{
    store::Database &db = *m_localStore.store();
    const QString synced = QStringLiteral("sincronizado");
    // The batch counts products, not records: with 3 presentations a full one puts 8,000. For
    // 4,500 products the ranges are 0–1999, 2000–3999 and 4000–4499.
    for (int first = 0; first < size.products; first += kBatch) {
        const int last = std::min(size.products, first + kBatch);
        db.writeTxn([&] {
            for (int i = first; i < last; ++i) {
                Product product;
                product.uid = productUid(i);
                product.name = productName(i);
                product.category = QString::fromUtf8(kCategories[i % kCategoryCount]);
                product.categoryId = Category::uidForName(product.category);
                // Already the stock after the whole history; writeSales does not touch the product
                // again, and its last movement for a product ends on this same figure.
                product.stockBalances = {WarehouseStock{kWarehouseUid, finalStockOf(i)}};
                product.lowStockThreshold = 5;
                product.syncStatus = synced;
                db.collection<Product>().put(product);
                for (int k = 0; k < size.presentations; ++k) {
                    ProductPresentation presentation;
                    presentation.uid = presentationUid(i, k);
                    presentation.productUid = product.uid;
                    presentation.nombre = presentationName(k);
                    presentation.factorConversion = factorOf(k);
                    // The last of the 12 digits is the presentation (0 to 8) and those before it
                    // the product, so no two codes collide. Product 12, presentation 2 gives
                    // 750000000122, and with its check digit 7500000001227.
                    presentation.barcode = ean13(750'000'000'000LL + qint64(i) * 10 + k);
                    presentation.precio = priceOf(i, k);
                    // The cost is 70 % of the price. precio is optional, and reading it is valid
                    // because the line above has just set it.
                    presentation.costo = round2(*presentation.precio * 0.7);
                    presentation.esPredeterminada = k == 0;
                    presentation.syncStatus = synced;
                    db.collection<ProductPresentation>().put(presentation);
                }
            }
        });
        // Has to follow the transaction: SQLite refuses to checkpoint a connection while it has a
        // write transaction open.
        settleLog(db);
        // The callback is empty by default, and calling an empty std::function throws.
        if (progress)
            progress(QStringLiteral("productos %1/%2").arg(last).arg(size.products));
    }
}

void CompanyGenerator::writeCustomers(const CompanySize &size,
                                      const std::function<void(const QString &)> &progress)
{
    store::Database &db = *m_localStore.store();
    const DateTime now = DateTime::now();
    for (int first = 0; first < size.customers; first += kBatch) {
        const int last = std::min(size.customers, first + kBatch);
        db.writeTxn([&] {
            for (int i = first; i < last; ++i) {
                // The fields below are cut from this one number, by shifts or by different
                // divisors, so a customer looks the same in every run apart from the date.
                const quint64 h = mix(quint64(i), 5);
                Customer customer;
                customer.uid = customerUid(i);
                customer.name =
                    QStringLiteral("%1 %2 %3 #%4")
                        .arg(QString::fromUtf8(kGivenNames[h % std::size(kGivenNames)]),
                             QString::fromUtf8(kFamilyNames[(h >> 8) % std::size(kFamilyNames)]),
                             QString::fromUtf8(kFamilyNames[(h >> 16) % std::size(kFamilyNames)]))
                        .arg(i);
                // Eight digits padded with zeros after the 55, ten in all: 1234567 becomes
                // 5501234567.
                customer.phone =
                    QStringLiteral("55%1").arg(qint64(h % 100'000'000), 8, 10, QLatin1Char('0'));
                if (h % 3 == 0)
                    customer.email = QStringLiteral("cliente%1@correo.mx").arg(i);
                customer.loyaltyPoints = qint64(h % 500);
                // Equal to the current points, as if none had been spent.
                customer.totalPointsEarned = customer.loyaltyPoints;
                customer.creditLimit = h % 5 == 0 ? 2000 : 0;
                // Drawn from the hash, 0 to 364 days back; it is not worked out from the sales
                // written later.
                customer.lastPurchase = now.addDays(-int(h % 365));
                customer.syncStatus = QStringLiteral("sincronizado");
                db.collection<Customer>().put(customer);
            }
        });
        settleLog(db);
        if (progress)
            progress(QStringLiteral("clientes %1/%2").arg(last).arg(size.customers));
    }
}

void CompanyGenerator::writeSales(const CompanySize &size,
                                  const std::function<void(const QString &)> &progress)
{
    store::Database &db = *m_localStore.store();
    const qint64 now = DateTime::now().microsecondsSinceEpoch();
    const qint64 span = kHistoryDays * kMicrosPerDay;
    // Sale uids count up by one from the millisecond two years ago. Even the largest int adds
    // under 25 days, so they stay below the present millisecond.
    const qint64 firstUid = now / 1000 - span / 1000;
    // The newest sales are still waiting for the next synchronisation.
    const int pendingFrom = size.sales - std::max(1, size.sales / 100);
    // The newest hundredth was sold in this morning's turn, over its last two hours.
    const int turnFrom = size.sales - std::max(1, size.sales / 100);
    // Both limits above take a hundredth of the sales but at least one: 1,000 sales give 990, and
    // 50 give 49.
    const qint64 turnStart = now - 2 * kMicrosPerHour;

    // The stock before the first sale: what is left plus what the active sales took.
    std::vector<double> balance(size_t(size.products));
    // Starts from the end and adds back what was sold. A product left with 40 after one sale of
    // two packs of 6 begins at 52, and the second pass brings it down to 40 again. Quantities and
    // factors are whole numbers, so the doubles stay exact.
    for (int p = 0; p < size.products; ++p)
        balance[size_t(p)] = finalStockOf(p);
    for (int i = 0; i < size.sales; ++i) {
        // A cancelled sale gives back what it took, so it must not raise the opening stock.
        if (isCancelled(i))
            continue;
        for (const SaleLine &line : linesOfSale(i, size))
            balance[size_t(line.product)] += line.quantity * factorOf(line.presentation);
    }

    const QString warehouse = kWarehouseUid;
    // Sales have to be written in ascending number: balance carries the running stock from one to
    // the next, across batches too.
    for (int first = 0; first < size.sales; first += kBatch) {
        const int last = std::min(size.sales, first + kBatch);
        db.writeTxn([&] {
            for (int i = first; i < last; ++i) {
                const quint64 h = mix(quint64(i), 3);
                // The half puts a sale in the middle of its slot. With 1,000 sales, number 990
                // falls 0.5 / 10 of two hours, or 6 minutes, into the turn, and number 999 at 114
                // minutes. Older sales spread over the two years in the same way and end days
                // before the turn, so dates rise with the number.
                const qint64 at =
                    i >= turnFrom
                        ? turnStart + qint64((double(i - turnFrom) + 0.5) /
                                             (size.sales - turnFrom) * double(2 * kMicrosPerHour))
                        : now - span + qint64((double(i) + 0.5) / size.sales * double(span));
                Sale sale;
                sale.uid = QString::number(firstUid + i);
                sale.date = DateTime::fromMicrosecondsSinceEpoch(at);
                // Numbered from 1 and padded to six digits, like SUC1-CAJA1-000001; longer numbers
                // are not cut.
                sale.folio = QStringLiteral("SUC1-CAJA1-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
                const std::vector<SaleLine> lines = linesOfSale(i, size);
                for (const SaleLine &drawn : lines) {
                    const int product = drawn.product;
                    const int presentation = drawn.presentation;
                    CartItem line;
                    line.productId = productUid(product);
                    line.presentationId = presentationUid(product, presentation);
                    line.productName = presentation == 0
                                           ? productName(product)
                                           : productName(product) + QStringLiteral(" (") +
                                                 presentationName(presentation) + QLatin1Char(')');
                    line.productPrice = priceOf(product, presentation);
                    line.quantity = drawn.quantity;
                    line.factorConversion = factorOf(presentation);
                    line.unitSymbol = QStringLiteral("pz");
                    sale.items.push_back(line);
                    // The price is for the whole presentation and the quantity counts
                    // presentations, so the factor stays out: two packs at 57.00 make 114.00.
                    sale.subtotal += *line.productPrice * line.quantity;

                    // The ledger line the sale wrote, and the one its cancellation wrote back.
                    const double base = drawn.quantity * factorOf(presentation);
                    // A reference, so that a later line with the same product, even in this sale,
                    // goes on from the new balance.
                    double &stock = balance[size_t(product)];
                    stock -= base;
                    StockMovement sold({.productId = productUid(product),
                                        .warehouseId = warehouse,
                                        .type = MovementType::sale,
                                        .quantity = -base,
                                        .balanceAfter = stock,
                                        .referenceId = sale.uid,
                                        .reason = QStringLiteral("Venta: ") + sale.folio,
                                        .date = sale.date,
                                        .returnUid = std::nullopt,
                                        .returnSynced = true});
                    db.collection<StockMovement>().put(sold);
                    if (isCancelled(i)) {
                        // The stock returns before the next line is handled, so each pair of
                        // movements cancels out by itself. The return is dated 60,000,000
                        // microseconds, one minute, after the sale.
                        stock += base;
                        StockMovement back(
                            {.productId = productUid(product),
                             .warehouseId = warehouse,
                             .type = MovementType::adjustment,
                             .quantity = base,
                             .balanceAfter = stock,
                             .referenceId = sale.uid,
                             .reason = QStringLiteral("Cancelación de Venta: ") + sale.uid,
                             .date = sale.date.addMicroseconds(60'000'000),
                             .returnUid = std::nullopt,
                             .returnSynced = true});
                        db.collection<StockMovement>().put(back);
                    }
                }
                // Rounded after the sum, which removes the small binary errors the additions
                // leave.
                sale.subtotal = round2(sale.subtotal);
                sale.total = sale.subtotal;
                // The shift leaves 24 bits, so the int cannot be negative. Of the ten values, 0–5
                // are cash, 6–8 card and 9 transfer.
                const int method = int(h >> 40) % 10;
                sale.paymentMethod = method < 6   ? PaymentMethod::cash
                                     : method < 9 ? PaymentMethod::card
                                                  : PaymentMethod::transfer;
                // Repeats the limits used for paymentMethod; the two must change together.
                sale.paymentLabel = method < 6   ? QStringLiteral("Efectivo")
                                    : method < 9 ? QStringLiteral("Tarjeta")
                                                 : QStringLiteral("Transferencia");
                // Cash is rounded up to the next multiple of 50: 132.50 is paid with 150 and
                // leaves 17.50 in change. Other methods pay the exact total, so their change is 0.
                sale.amountReceived = sale.paymentMethod == PaymentMethod::cash
                                          ? std::ceil(sale.total / 50) * 50
                                          : sale.total;
                sale.change = round2(sale.amountReceived - sale.total);
                // The first test also guards the modulo, which would divide by zero without
                // customers. The index stays below the count, so the customer named was written by
                // writeCustomers.
                if (size.customers > 0 && (h >> 20) % 4 == 0)
                    sale.customerId = customerUid(int((h >> 24) % quint64(size.customers)));
                sale.branchId = kBranchUid;
                sale.registerId = kRegisterUid;
                sale.serialNumber = i + 1;
                // The uid must be the one writeCompany gave the open cut. Older sales get no cut
                // here.
                if (i >= turnFrom)
                    sale.corteUid = QStringLiteral("corte-1");
                // A cancelled sale keeps its lines and totals; the status and the reason mark it.
                if (isCancelled(i)) {
                    sale.status = TransactionStatus::cancelled;
                    sale.motivoCancelacion = QStringLiteral("Error de captura");
                }
                sale.syncStatus =
                    i >= pendingFrom ? QStringLiteral("pendiente") : QStringLiteral("sincronizado");
                db.collection<Sale>().put(sale);
            }
        });
        settleLog(db);
        if (progress)
            progress(QStringLiteral("ventas %1/%2").arg(last).arg(size.sales));
    }
}

void CompanyGenerator::writeSession(const QString &password)
{
    store::Database &db = *m_localStore.store();
    LocalAuthRepository users(db, m_preferences);
    User owner;
    // Saved but not logged in: the session goes to the cashier below.
    owner.uid = QStringLiteral("usr-dueno");
    owner.name = QStringLiteral("Rosa Generosa");
    owner.email = QStringLiteral("rosa@generosa.mx");
    owner.password = password;
    owner.role = UserRole::admin;
    owner.companyName = kCompany;
    users.saveUser(owner);
    // A cashier, whose home is the sale screen.
    User cashier;
    // The same uid that opened the cut in writeCompany, so the open turn belongs to the user who
    // is logged in.
    cashier.uid = kCashierUid;
    cashier.name = QStringLiteral("Carla Cajera");
    cashier.email = kCashierEmail;
    cashier.password = password;
    cashier.role = UserRole::cashier;
    cashier.companyName = kCompany;
    cashier.roleName = QStringLiteral("Cajero");
    for (const PermissionAction action :
         {PermissionAction::sell, PermissionAction::viewCustomers, PermissionAction::viewProducts,
          PermissionAction::openCashCut, PermissionAction::registerPayments})
        cashier.permissions.append(QStringLiteral("usuarios.") + permissionCode(action));
    users.saveUser(cashier);
    // Set once the user has been saved, since it names the user by uid alone.
    users.setLoggedUser(cashier.uid);

    // Selects the one branch that writeCompany stored.
    m_preferences.setString(BranchProvider::kSelectedBranchKey, kBranchUid);
    m_preferences.setString(companykeys::kBusinessType, QStringLiteral("abarrotes"));
    m_preferences.setBool(companykeys::kInitialSetup, true);
}

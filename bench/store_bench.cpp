/*
 * Times two stores holding the same generated records: one reached through store::Database and an
 * adapter, the other through plain prepared statements. The put benchmarks open a fresh database
 * per iteration and time only the transaction. The find and read benchmarks share one pair of
 * databases that is filled on first use, before their timed loops start. A console reporter
 * collects the real time per iteration under a short benchmark name, and main divides the figures
 * pair by pair. Those short names tie the registrations to the table in main.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include "bench/bench_busy.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// The collection layer against hand-written SQLite on the same rows: 100,000 records of 20
// properties (texts, reals, integers, a boolean, a date-time and an embedded list) written in
// one transaction, found by uid, and read back. The ratios layer/raw are printed at the end.
namespace {

// The "100k" in the benchmark names does not follow this value. uidAt also relies on it sharing no
// factor with 7919.
constexpr int kRecords = 100'000;

// Built by position in lotsFromJson and items(). Swapping the two doubles here would still compile
// and would silently exchange quantity and cost.
struct Lot
{
    QString code;
    double quantity = 0;
    double cost = 0;
};

struct Item
{
    // kAutoIncrement marks a record that has no row yet; storing the record replaces it with the
    // row's id.
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    QString barcode;
    QString sku;
    QString category;
    QString unitSymbol;
    QString brand;
    // The two optional texts keep null apart from the empty string through both stores; the other
    // texts come back as plain strings.
    std::optional<QString> description;
    std::optional<QString> syncStatus;
    double price = 0;
    double cost = 0;
    double tax = 0;
    double stock = 0;
    double minStock = 0;
    double discount = 0;
    qint64 quantity = 0;
    qint64 serial = 0;
    bool active = true;
    DateTime updatedAt;
    std::vector<Lot> lots;
};

// A static, because itemSchema passes its address on and the object must outlive that use. The
// name "BenchLot" has to match the one given for the "lots" property there.
const store::EmbeddedSchema &lotSchema()
{
    static const store::EmbeddedSchema schema(QStringLiteral("BenchLot"),
                                              {{QStringLiteral("code"), store::PropertyType::Text},
                                               {QStringLiteral("cost"), store::PropertyType::Real},
                                               {QStringLiteral("quantity"), store::PropertyType::Real}});
    return schema;
}

// The property names must agree with those StoreAdapter<Item> writes and reads. The id is no
// property: it travels beside the row, through getId, attach and the first argument of
// deserialize.
const store::CollectionSchema &itemSchema()
{
    using store::PropertyType;
    static const store::CollectionSchema schema(
        QStringLiteral("BenchItem"),
        {{QStringLiteral("uid"), PropertyType::Text},
         {QStringLiteral("name"), PropertyType::Text},
         {QStringLiteral("barcode"), PropertyType::Text},
         {QStringLiteral("sku"), PropertyType::Text},
         {QStringLiteral("category"), PropertyType::Text},
         {QStringLiteral("unitSymbol"), PropertyType::Text},
         {QStringLiteral("brand"), PropertyType::Text},
         {QStringLiteral("description"), PropertyType::Text},
         {QStringLiteral("syncStatus"), PropertyType::Text},
         {QStringLiteral("price"), PropertyType::Real},
         {QStringLiteral("cost"), PropertyType::Real},
         {QStringLiteral("tax"), PropertyType::Real},
         {QStringLiteral("stock"), PropertyType::Real},
         {QStringLiteral("minStock"), PropertyType::Real},
         {QStringLiteral("discount"), PropertyType::Real},
         {QStringLiteral("quantity"), PropertyType::Long},
         {QStringLiteral("serial"), PropertyType::Long},
         {QStringLiteral("active"), PropertyType::Bool},
         {QStringLiteral("updatedAt"), PropertyType::DateTime},
         {QStringLiteral("lots"), PropertyType::ObjectList, QStringLiteral("BenchLot")}},
        {store::uidIndex()}, {&lotSchema()});
    return schema;
}

// Shared by both stores, so the cost of building the embedded list is the same on either side of
// the ratio. A record without lots gives an empty array, not null.
Json lotsToJson(const std::vector<Lot> &lots)
{
    Json array = Json::array();
    for (const Lot &lot : lots)
        array.push_back(Json{{"code", lot.code.toStdString()},
                             {"cost", lot.cost},
                             {"quantity", lot.quantity}});
    return array;
}

// The reverse of lotsToJson, also used by both stores. A missing key becomes an empty code or a
// zero instead of dropping the lot, so the list keeps its length and order.
std::vector<Lot> lotsFromJson(const Json &array)
{
    std::vector<Lot> lots;
    lots.reserve(array.size());
    for (const Json &element : array)
        lots.push_back(Lot{store::embedded::text(element, "code").value_or(QString()),
                           store::embedded::real(element, "quantity").value_or(0),
                           store::embedded::real(element, "cost").value_or(0)});
    return lots;
}

} // namespace

// Stands between two unnamed namespaces because a specialization of a store template must be
// declared in a namespace that encloses store, which an unnamed one does not. It must also come
// before the first use of collection<Item>().
template <>
struct store::StoreAdapter<Item>
{
    static const CollectionSchema &schema() { return itemSchema(); }
    // Leaves the id out, as it is not part of the row. A property added to Item has to be added
    // here, in deserialize, in itemSchema and in Raw's column list, or the two stores no longer
    // carry the same data.
    static void serialize(const Item &r, Row &row)
    {
        row.setBool(u"active", r.active);
        row.setText(u"barcode", r.barcode);
        row.setText(u"brand", r.brand);
        row.setText(u"category", r.category);
        row.setReal(u"cost", r.cost);
        row.setText(u"description", r.description);
        row.setReal(u"discount", r.discount);
        row.setObjectList(u"lots", lotsToJson(r.lots));
        row.setReal(u"minStock", r.minStock);
        row.setText(u"name", r.name);
        row.setReal(u"price", r.price);
        row.setInt(u"quantity", r.quantity);
        row.setInt(u"serial", r.serial);
        row.setText(u"sku", r.sku);
        row.setReal(u"stock", r.stock);
        row.setText(u"syncStatus", r.syncStatus);
        row.setReal(u"tax", r.tax);
        row.setText(u"uid", r.uid);
        row.setText(u"unitSymbol", r.unitSymbol);
        row.setDateTime(u"updatedAt", r.updatedAt);
    }
    // An absent value falls back to the field's default, so active becomes true and numbers zero.
    // Only description and syncStatus pass the absence on.
    static Item deserialize(qint64 id, const Row &row)
    {
        Item r;
        r.id = id;
        r.active = row.boolean(u"active").value_or(true);
        r.barcode = row.text(u"barcode").value_or(QString());
        r.brand = row.text(u"brand").value_or(QString());
        r.category = row.text(u"category").value_or(QString());
        r.cost = row.real(u"cost").value_or(0);
        r.description = row.text(u"description");
        r.discount = row.real(u"discount").value_or(0);
        r.lots = lotsFromJson(row.objectList(u"lots"));
        r.minStock = row.real(u"minStock").value_or(0);
        r.name = row.text(u"name").value_or(QString());
        r.price = row.real(u"price").value_or(0);
        r.quantity = row.integer(u"quantity").value_or(0);
        r.serial = row.integer(u"serial").value_or(0);
        r.sku = row.text(u"sku").value_or(QString());
        r.stock = row.real(u"stock").value_or(0);
        r.syncStatus = row.text(u"syncStatus");
        r.tax = row.real(u"tax").value_or(0);
        r.uid = row.text(u"uid").value_or(QString());
        r.unitSymbol = row.text(u"unitSymbol").value_or(QString());
        r.updatedAt = row.dateTime(u"updatedAt").value_or(DateTime());
        return r;
    }
    static qint64 getId(const Item &r) { return r.id; }
    static void attach(Item &r, qint64 id) { r.id = id; }
};

namespace {

// Built on the first call and then shared. Callers that store records copy the list first, since
// putting a record writes its id into it. Record 7, for example, gets uid 1714550400100007, brand
// "Marca 7", price 17.5, no description (7 % 3 is 1), active false, and lots L7-0 and L7-1 with
// quantities 10 and 11.
const std::vector<Item> &items()
{
    static const std::vector<Item> all = [] {
        std::vector<Item> out;
        out.reserve(kRecords);
        const DateTime base = DateTime::utc(2024, 5, 1, 9);
        for (int i = 0; i < kRecords; ++i) {
            Item r;
            // Adding 100000 keeps the suffix at six digits, 100000 to 199999, so the uids are
            // distinct, equally long and sort in record order.
            r.uid = QStringLiteral("1714550400%1").arg(100000 + i);
            r.name = QStringLiteral("Producto de prueba número %1").arg(i);
            r.barcode = QStringLiteral("750%1").arg(1000000000 + i);
            r.sku = QStringLiteral("SKU-%1").arg(i);
            r.category = QStringLiteral("Abarrotes");
            r.unitSymbol = QStringLiteral("pz");
            r.brand = QStringLiteral("Marca %1").arg(i % 50);
            if (i % 3 == 0)
                r.description = QStringLiteral("Descripción larga del producto %1").arg(i);
            r.syncStatus = QStringLiteral("sincronizado");
            r.price = 10.5 + i % 90;
            r.cost = 5.25 + i % 40;
            r.tax = 0.16;
            r.stock = i % 500;
            r.minStock = 5;
            r.discount = 0;
            r.quantity = i % 1000;
            r.serial = i;
            r.active = i % 7 != 0;
            // Records lie one millisecond apart: the last, 99,999, is 99.999 seconds after the
            // base.
            r.updatedAt = base.addMicroseconds(qint64(i) * 1000);
            for (int k = 0; k < 2; ++k)
                r.lots.push_back(Lot{QStringLiteral("L%1-%2").arg(i).arg(k), 10.0 + k, 4.5});
            out.push_back(std::move(r));
        }
        return out;
    }();
    return all;
}

// Lists only the top-level collection; the lot schema is reached through itemSchema.
std::vector<const store::CollectionSchema *> schemas()
{
    return {&itemSchema()};
}

// ---- raw SQLite, written the way a careful hand-written store would -------------------------

struct Raw
{
    // Raw owns the connection and the three statements and frees them in its destructor, so it is
    // held by unique_ptr or passed by reference, not copied. The statements are compiled once and
    // reused, which keeps SQL parsing out of the timed work.
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *byUid = nullptr;
    sqlite3_stmt *all = nullptr;

    explicit Raw(const QString &path)
    {
        // NOMUTEX leaves out SQLite's own locking of the connection, so one Raw must not be used
        // by two threads at once.
        sqlite3_open_v2(path.toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // With WAL and FULL, the log is synced at each commit. That is why the callers wrap their
        // puts in one transaction: 100,000 separate commits would mostly measure the disk.
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = FULL");
        // The table must exist before the statements below are prepared, because SQLite resolves
        // table and column names while compiling them.
        exec("CREATE TABLE IF NOT EXISTS item (id INTEGER PRIMARY KEY, active INTEGER,"
             " barcode TEXT, brand TEXT, category TEXT, cost REAL, description TEXT,"
             " discount REAL, lots TEXT, minStock REAL, name TEXT, price REAL, quantity INTEGER,"
             " serial INTEGER, sku TEXT, stock REAL, syncStatus TEXT, tax REAL, uid TEXT,"
             " unitSymbol TEXT, updatedAt INTEGER)");
        exec("CREATE UNIQUE INDEX IF NOT EXISTS item_uid ON item (uid)");
        // One list serves all three statements, and its order fixes the numbers in put and read.
        // Parameters count from 1 and result columns from 0, so uid is bound as 19 and read as 18.
        const char *columns = "id, active, barcode, brand, category, cost, description, discount,"
                              " lots, minStock, name, price, quantity, serial, sku, stock,"
                              " syncStatus, tax, uid, unitSymbol, updatedAt";
        // Has 21 placeholders: the id and 20 properties. OR REPLACE makes a record whose id or uid
        // is already present take the place of the old row instead of failing.
        prepare(&insert, std::string("INSERT OR REPLACE INTO item (") + columns +
                             ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                             " ?, ?)");
        prepare(&byUid, std::string("SELECT ") + columns + " FROM item WHERE uid = ? LIMIT 1");
        // Ordering by the integer primary key follows the table's own order, so no sorting step is
        // added to the read.
        prepare(&all, std::string("SELECT ") + columns + " FROM item ORDER BY id");
    }
    ~Raw()
    {
        // Statements go before the connection, as sqlite3_close_v2 would otherwise postpone the
        // real close until the last one is finalized. Finalizing a null statement does nothing, so
        // one that failed to prepare needs no check.
        sqlite3_finalize(insert);
        sqlite3_finalize(byUid);
        sqlite3_finalize(all);
        sqlite3_close_v2(db);
    }
    void exec(const char *sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    void prepare(sqlite3_stmt **statement, const std::string &sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    }

    // Binds one record, runs the insert and writes the row's id back into the record. It opens no
    // transaction; the caller has to do that.
    void put(Item &r)
    {
        // One slot for each of the nine text columns. SQLITE_STATIC tells SQLite not to copy the
        // bytes, so the buffers must stay alive and unchanged until the step is done; two columns
        // sharing a slot would overwrite each other.
        QByteArray texts[9];
        const auto text = [&](int column, int slot, const std::optional<QString> &value) {
            if (!value) {
                sqlite3_bind_null(insert, column);
                return;
            }
            texts[slot] = value->toUtf8();
            sqlite3_bind_text(insert, column, texts[slot].constData(), int(texts[slot].size()),
                              SQLITE_STATIC);
        };
        // A null bound to the INTEGER PRIMARY KEY makes SQLite choose the id.
        r.id == store::kAutoIncrement ? sqlite3_bind_null(insert, 1)
                                      : sqlite3_bind_int64(insert, 1, r.id);
        sqlite3_bind_int64(insert, 2, r.active ? 1 : 0);
        text(3, 0, r.barcode);
        text(4, 1, r.brand);
        text(5, 2, r.category);
        sqlite3_bind_double(insert, 6, r.cost);
        text(7, 3, r.description);
        sqlite3_bind_double(insert, 8, r.discount);
        // Held in a named local for the same reason as the text slots: the binding points into it
        // until the step has run.
        const std::string lots = lotsToJson(r.lots).dump();
        sqlite3_bind_text(insert, 9, lots.data(), int(lots.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 10, r.minStock);
        text(11, 4, r.name);
        sqlite3_bind_double(insert, 12, r.price);
        sqlite3_bind_int64(insert, 13, r.quantity);
        sqlite3_bind_int64(insert, 14, r.serial);
        text(15, 5, r.sku);
        sqlite3_bind_double(insert, 16, r.stock);
        text(17, 6, r.syncStatus);
        sqlite3_bind_double(insert, 18, r.tax);
        text(19, 7, r.uid);
        text(20, 8, r.unitSymbol);
        sqlite3_bind_int64(insert, 21, r.updatedAt.microsecondsSinceEpoch());
        sqlite3_step(insert);
        // A statement must be reset before it can be bound again. Clearing the bindings drops the
        // pointers into texts and lots before those go out of scope.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        // Gives the chosen id for a new record, or the bound one if the record already had an id.
        r.id = sqlite3_last_insert_rowid(db);
    }

    // Passes the length explicitly, so the text is not cut at an embedded zero byte. A null column
    // would turn into a null QString here, hence optionalText for columns where null matters.
    static QString text(sqlite3_stmt *s, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                                 sqlite3_column_bytes(s, column));
    }
    static std::optional<QString> optionalText(sqlite3_stmt *s, int column)
    {
        // The type is asked before the text is fetched, because it is undefined once SQLite has
        // converted the value.
        if (sqlite3_column_type(s, column) == SQLITE_NULL)
            return std::nullopt;
        return text(s, column);
    }

    // Copies the current row into an Item. It must run before the statement is stepped or reset,
    // since the text pointers are valid only until then.
    static Item read(sqlite3_stmt *s)
    {
        Item r;
        r.id = sqlite3_column_int64(s, 0);
        r.active = sqlite3_column_int64(s, 1) != 0;
        r.barcode = text(s, 2);
        r.brand = text(s, 3);
        r.category = text(s, 4);
        r.cost = sqlite3_column_double(s, 5);
        r.description = optionalText(s, 6);
        r.discount = sqlite3_column_double(s, 7);
        const auto *lots = reinterpret_cast<const char *>(sqlite3_column_text(s, 8));
        // Parses straight from SQLite's buffer, without a string in between.
        r.lots = lotsFromJson(Json::parse(lots, lots + sqlite3_column_bytes(s, 8)));
        r.minStock = sqlite3_column_double(s, 9);
        r.name = text(s, 10);
        r.price = sqlite3_column_double(s, 11);
        r.quantity = sqlite3_column_int64(s, 12);
        r.serial = sqlite3_column_int64(s, 13);
        r.sku = text(s, 14);
        r.stock = sqlite3_column_double(s, 15);
        r.syncStatus = optionalText(s, 16);
        r.tax = sqlite3_column_double(s, 17);
        r.uid = text(s, 18);
        r.unitSymbol = text(s, 19);
        r.updatedAt = DateTime::fromMicrosecondsSinceEpoch(sqlite3_column_int64(s, 20), false);
        return r;
    }

    // Answers nullopt when no row has the uid.
    std::optional<Item> find(const QString &uid)
    {
        // The UTF-8 key is bound without a copy, so it has to live until the bindings are cleared
        // below.
        const QByteArray key = uid.toUtf8();
        sqlite3_bind_text(byUid, 1, key.constData(), int(key.size()), SQLITE_STATIC);
        std::optional<Item> found;
        if (sqlite3_step(byUid) == SQLITE_ROW)
            found = read(byUid);
        // Comes after read, because resetting ends the row. Without it, the next call could not
        // bind a new key.
        sqlite3_reset(byUid);
        sqlite3_clear_bindings(byUid);
        return found;
    }

    std::vector<Item> readAll()
    {
        std::vector<Item> out;
        while (sqlite3_step(all) == SQLITE_ROW)
            out.push_back(read(all));
        // Puts the statement back at the first row, so the next call reads the whole table again.
        sqlite3_reset(all);
        return out;
    }
};

// ---- the benchmarks ---------------------------------------------------------------------------

void putLayer(benchmark::State &state)
{
    QTemporaryDir dir;
    std::vector<Item> batch;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy per iteration, because the previous one now carries ids; this way each
        // round inserts new records.
        batch = items();
        // A name of its own per round gives each iteration an empty database.
        const QString name = QStringLiteral("layer%1").arg(round++);
        auto db = store::Database::open(dir.path(), name, schemas());
        state.ResumeTiming();
        auto collection = db->collection<Item>();
        db->writeTxn([&] {
            for (Item &r : batch)
                collection.put(r);
        });
        state.PauseTiming();
        // Checked with the clock stopped. SkipWithError does not leave the loop body, so the
        // cleanup below still runs.
        if (collection.count() != kRecords)
            state.SkipWithError("wrong count");
        // Closes the database before its file is removed.
        db.reset();
        QFile::remove(dir.filePath(name + QStringLiteral(".sqlite")));
        state.ResumeTiming();
    }
}

void putRaw(benchmark::State &state)
{
    QTemporaryDir dir;
    std::vector<Item> batch;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        batch = items();
        const QString path = dir.filePath(QStringLiteral("raw%1.sqlite").arg(round++));
        auto raw = std::make_unique<Raw>(path);
        state.ResumeTiming();
        // Takes the write lock at once and groups all the puts, matching the single writeTxn of
        // putLayer. The commit is inside the timed part, as it is there.
        raw->exec("BEGIN IMMEDIATE");
        for (Item &r : batch)
            raw->put(r);
        raw->exec("COMMIT");
        state.PauseTiming();
        // Destroys the Raw, which closes the connection, so that the file is removed only
        // afterwards.
        raw.reset();
        QFile::remove(path);
        state.ResumeTiming();
    }
}

// One filled database of each kind, shared by the read benchmarks.
struct Filled
{
    // Declared first and so destroyed last: both databases are closed before the directory is
    // deleted.
    QTemporaryDir dir;
    std::unique_ptr<store::Database> db;
    std::unique_ptr<Raw> raw;

    Filled()
    {
        std::vector<Item> batch = items();
        db = store::Database::open(dir.path(), QStringLiteral("bench"), schemas());
        db->collection<Item>().putAll(batch);
        // Copied again so that the raw store also starts from records without ids.
        batch = items();
        raw = std::make_unique<Raw>(dir.filePath(QStringLiteral("raw.sqlite")));
        raw->exec("BEGIN IMMEDIATE");
        for (Item &r : batch)
            raw->put(r);
        raw->exec("COMMIT");
    }
};

// The find and read benchmarks call this before their loops, so neither filling the databases nor
// generating the records is timed.
Filled &filled()
{
    static Filled instance;
    return instance;
}

// Spreads the lookups over the table instead of walking neighbouring rows. 7919 shares no factor
// with 100,000, so 100,000 successive values of i reach each record once: 1 gives record 7919 and
// 13 gives 102,947 % 100,000 = 2947.
QString uidAt(size_t i)
{
    return items()[(i * 7919) % kRecords].uid;
}

// Looks up through the index call, with a query object left to findLayerQuery. The three find
// benchmarks start at i = 0 and so ask for the same uids in the same order.
void findLayer(benchmark::State &state)
{
    auto collection = filled().db->collection<Item>();
    size_t i = 0;
    for (auto _ : state) {
        auto found = collection.getByIndex(u"uid", uidAt(i++));
        // Keeps the compiler from dropping the lookup because its result is unused.
        benchmark::DoNotOptimize(found);
    }
}

// The same lookup through the query builder; main sets it against findRaw too, so the two layer
// ratios show what building the query adds.
void findLayerQuery(benchmark::State &state)
{
    auto collection = filled().db->collection<Item>();
    size_t i = 0;
    for (auto _ : state) {
        auto found = collection.query().equalTo(u"uid", uidAt(i++)).findFirst();
        benchmark::DoNotOptimize(found);
    }
}

void findRaw(benchmark::State &state)
{
    Raw &raw = *filled().raw;
    size_t i = 0;
    for (auto _ : state) {
        auto found = raw.find(uidAt(i++));
        benchmark::DoNotOptimize(found);
    }
}

void readAllLayer(benchmark::State &state)
{
    auto collection = filled().db->collection<Item>();
    for (auto _ : state) {
        auto all = collection.query().findAll();
        // A short read would look fast, so a wrong size turns the run into an error, which the
        // reporter leaves out of the ratios.
        if (all.size() != size_t(kRecords))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(all);
    }
}

void readAllRaw(benchmark::State &state)
{
    Raw &raw = *filled().raw;
    for (auto _ : state) {
        auto all = raw.readAll();
        if (all.size() != size_t(kRecords))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(all);
    }
}

// Both benchmarks of a pair need the same unit, as the reporter stores times in it and main
// divides them unconverted. The iteration count is fixed because each iteration writes the full
// set and also has untimed setup.
BENCHMARK(putLayer)->Name("put100k/layer")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(putRaw)->Name("put100k/raw")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(findLayer)->Name("findByUid/layer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(findLayerQuery)->Name("findByUidQuery/layer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(findRaw)->Name("findByUid/raw")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(readAllLayer)->Name("readAll100k/layer")->Unit(benchmark::kMillisecond)->MinTime(4)->UseRealTime();
BENCHMARK(readAllRaw)->Name("readAll100k/raw")->Unit(benchmark::kMillisecond)->MinTime(4)->UseRealTime();

// Prints as usual and keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Keeps plain runs only: aggregates such as a mean would overwrite the figure under the same
    // short name. With repetitions, the last run counts.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[shortName(run.benchmark_name())] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time per iteration in the benchmark's own unit, keyed by the short name.
    std::map<std::string, double> times;

private:
    // "put100k/layer/iterations:5/real_time" -> "put100k/layer"
    static std::string shortName(const std::string &name)
    {
        // Cuts at the second slash, dropping the suffixes the library adds for iterations, minimum
        // time and real time. In the example the slashes are at 7 and 13, so 13 characters remain.
        // A name with fewer than two slashes is kept whole.
        const size_t first = name.find('/');
        const size_t second = first == std::string::npos ? first : name.find('/', first + 1);
        return name.substr(0, second);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchbusy::runQuietThenBusy([] {
        // Local to the callback, so each call of it starts with no times and a ratio cannot mix
        // two calls.
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\nlayer/raw, %s (target: at most 1.5)\n", benchbusy::machine());
        // The names must equal the first two parts of those registered above. The raw lookup
        // serves twice, as the baseline for both ways of finding by uid.
        const std::pair<const char *, const char *> pairs[] = {
            {"put100k/layer", "put100k/raw"},
            {"findByUid/layer", "findByUid/raw"},
            {"findByUidQuery/layer", "findByUid/raw"},
            {"readAll100k/layer", "readAll100k/raw"},
        };
        for (const auto &[layer, raw] : pairs) {
            const auto l = reporter.times.find(layer);
            const auto r = reporter.times.find(raw);
            // A benchmark that was filtered out or failed has no entry, and its pair is then left
            // out. Otherwise 300 ms against 200 ms prints 1.50. The ratios do not affect the exit
            // code.
            if (l != reporter.times.end() && r != reporter.times.end())
                std::printf("  %-22s %6.2f\n", layer, l->second / r->second);
        }
    });
    benchmark::Shutdown();
    return 0;
}

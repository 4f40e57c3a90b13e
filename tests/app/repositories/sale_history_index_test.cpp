/*
 * Checks an in-memory index of sales that answers the history list: which sales a filter keeps, in
 * what order, and what they add up to. An index is made from a vector with of(), from the store
 * with read(), or from an earlier index with patched(), which returns a new one. filter() yields a
 * View of positions that have meaning just in the index that gave them, so the helpers turn them
 * into uids. The larger tests compare with a reference: an index built anew, or a plain filter
 * written out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/models/sale.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/sale_repo/sale_history_index.h"
#include "app/utils/normalizar.h"
#include "local_store_test_helpers.h"

using namespace Qt::StringLiterals;

namespace {

// Ids rise with each call through the static counter, which the tests share; they decide the order
// of sales with equal dates. An empty name gives a line without productName, so a missing name
// gets indexed too.
Sale sale(const QString &uid, const QString &folio, const DateTime &date, const double total,
          const QStringList &lines = {u"Arroz"_s})
{
    static qint64 nextId = 1;
    Sale s;
    s.id = nextId++;
    s.uid = uid;
    s.folio = folio;
    s.date = date;
    s.total = total;
    s.branchId = u"suc-1"_s;
    s.registerId = u"caja-1"_s;
    for (const QString &name : lines) {
        CartItem line;
        line.productId = u"p-"_s + name;
        if (!name.isEmpty())
            line.productName = name;
        line.quantity = 1;
        s.items.push_back(line);
    }
    return s;
}

QStringList uidsOf(const SaleHistoryIndex &index, const SaleHistoryIndex::View &view)
{
    QStringList uids;
    for (const quint32 position : view.positions)
        uids << index.uid(position);
    return uids;
}

QStringList listed(const std::shared_ptr<const SaleHistoryIndex> &index,
                   const SaleHistoryFilter &filter)
{
    return uidsOf(*index, index->filter(filter));
}

qint64 at(const int day, const int hour, const int minute = 0, const int second = 0)
{
    return DateTime::local(2025, 3, day, hour, minute, second).microsecondsSinceEpoch();
}

DateTime when(const int day, const int hour, const int minute = 0, const int second = 0)
{
    return DateTime::fromMicrosecondsSinceEpoch(at(day, hour, minute, second));
}

} // namespace

TEST(SaleHistoryIndex, FiltersAndSortsAsTheHistoryShows)
{
    std::vector<Sale> sales;
    sales.push_back(sale(u"a"_s, u"S-AB-1"_s, when(3, 0), 100));
    sales.push_back(sale(u"b"_s, u"S-2"_s, when(5, 23, 59, 59), 50, {u"Jabón Zote"_s}));
    sales.push_back(sale(u"c"_s, u"S-3"_s, when(6, 0), 75));
    sales.push_back(sale(u"d"_s, QString(), when(2, 23, 59, 59), 20, {QString()}));
    sales[1].customerId = u"cli-luz"_s;
    sales[2].customerId = u"cli-gone"_s;
    sales[2].paymentMethod = PaymentMethod::card;
    sales[2].creditDetails = CreditDetails{};
    sales[3].registerId = u"caja-2"_s;
    sales[3].branchId = u"suc-2"_s;
    sales[3].status = TransactionStatus::cancelled;
    const auto index = SaleHistoryIndex::of(sales, true);
    // The customer's name is given in normalised form, lower case and without accents. The search
    // text is normalised before matching, so AB finds abarrotes luz.
    auto names = std::make_shared<QHash<QString, QString>>();
    names->insert(u"cli-luz"_s, u"abarrotes luz"_s);

    struct Case
    {
        const char *name;
        std::function<void(SaleHistoryFilter &)> set;
        QStringList uids;
        double total;
    };
    // 225 is 100 + 50 + 75. The 20 of the cancelled d is left out of the sum but still places it
    // in the orders by total.
    const std::vector<Case> cases{
        // The cancelled sale is listed but brings in nothing.
        {"newest first, every sale, cancelled included",
         [](auto &) {},
         {u"c"_s, u"b"_s, u"a"_s, u"d"_s},
         225},
        {"oldest first",
         [](auto &f) { f.sort = SalesSortOption::dateAsc; },
         {u"d"_s, u"a"_s, u"b"_s, u"c"_s},
         225},
        {"largest first",
         [](auto &f) { f.sort = SalesSortOption::totalDesc; },
         {u"a"_s, u"c"_s, u"b"_s, u"d"_s},
         225},
        {"smallest first",
         [](auto &f) { f.sort = SalesSortOption::totalAsc; },
         {u"d"_s, u"b"_s, u"c"_s, u"a"_s},
         225},
        // 3 to 5 March, whole days: 00:00:00 of the 3rd in, 23:59:59 of the 5th in.
        {"days 3 to 5",
         [](auto &f) {
             // Both ends are included: b falls on the last second and stays, while c, one second
             // later at midnight of the 6th, is out and opens the next case.
             f.period = {{at(3, 0), at(5, 23, 59, 59)}};
         },
         {u"b"_s, u"a"_s},
         150},
        {"a day ends at 23:59:59",
         [](auto &f) {
             f.period = {{at(6, 0), at(6, 23, 59, 59)}};
         },
         {u"c"_s},
         75},
        {"search: folio, customer name, line name",
         [&names](auto &f) {
             // a matches by its folio S-AB-1 and b by its customer's name; 100 + 50 = 150.
             f.search = u"AB"_s;
             f.customerNames = names;
         },
         {u"b"_s, u"a"_s},
         150},
        {"search: uid", [](auto &f) { f.search = u"d"_s; }, {u"d"_s}, 0},
        {"search: a customer no longer listed is not matched by name",
         [&names](auto &f) {
             // The text occurs in the customer id cli-gone, which is not searched; the name comes
             // from the table, and that has none for this id.
             f.search = u"gone"_s;
             f.customerNames = names;
         },
         {},
         0},
        {"search: accents as typed", [](auto &f) { f.search = u"JABÓN"_s; }, {u"b"_s}, 50},
        {"search: without accents", [](auto &f) { f.search = u"jabon zote"_s; }, {u"b"_s}, 50},
        {"card", [](auto &f) { f.payment = PaymentMethod::card; }, {u"c"_s}, 75},
        {"credit only", [](auto &f) { f.creditOnly = true; }, {u"c"_s}, 75},
        {"branch", [](auto &f) { f.branch = u"suc-2"_s; }, {u"d"_s}, 0},
        {"register", [](auto &f) { f.cashRegister = u"caja-1"_s; }, {u"c"_s, u"b"_s, u"a"_s}, 225},
        {"a register no sale has", [](auto &f) { f.cashRegister = u"caja-9"_s; }, {}, 0},
        {"with return",
         [](auto &f) {
             f.withReturn = std::make_shared<QSet<QString>>(QSet<QString>{u"a"_s, u"zz"_s});
         },
         {u"a"_s},
         100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a default filter and changes just what it names, so the defaults
        // are under test as well.
        SaleHistoryFilter filter;
        c.set(filter);
        const SaleHistoryIndex::View view = index->filter(filter);
        EXPECT_EQ(uidsOf(*index, view), c.uids);
        EXPECT_DOUBLE_EQ(view.total, c.total);
    }
    EXPECT_EQ(index->folio(*index->positionOf(u"a"_s)), u"S-AB-1"_s);
    EXPECT_FALSE(index->positionOf(u"zz"_s));
}

// A ticket of `lines` (name, quantity, price); its total is what they add up to.
Sale ticket(const QString &uid, const std::vector<std::tuple<QString, double, double>> &lines)
{
    // Starts with no lines and a total of 0, so that the loop alone makes both. Product ids are p-
    // plus the name, the key under which the tests give returns.
    Sale s = sale(uid, uid.toUpper(), when(10, 12), 0, {});
    for (const auto &[name, quantity, price] : lines) {
        CartItem line;
        line.productId = u"p-"_s + name;
        line.productName = name;
        line.quantity = quantity;
        line.productPrice = price;
        s.items.push_back(line);
        s.total += quantity * price;
    }
    return s;
}

// The history counts as the reports do: what each listed sale brought in with its returns taken
// off, cancelled sales listed but not counted; a row says how much came back.
TEST(SaleHistoryIndex, CountsSalesNetOfReturnsAndCancellations)
{
    // 95 = 2 rice at 32.50 and a soda at 30; 42 = 2 tuna at 21; 57 cancelled; 10 untouched.
    std::vector<Sale> sales{ticket(u"p"_s, {{u"Arroz"_s, 2, 32.5}, {u"Refresco"_s, 1, 30}}),
                            ticket(u"w"_s, {{u"Atún"_s, 2, 21}}),
                            ticket(u"c"_s, {{u"Refresco"_s, 3, 19}}),
                            ticket(u"x"_s, {{u"Agua"_s, 1, 10}})};
    sales[2].status = TransactionStatus::cancelled;
    // A gift of the promotion comes free: the ticket counts 3 units, not 4.
    CartItem gift = sales[0].items[1];
    // The copy keeps the soda's product id and quantity of 1, but at price 0 it leaves the total
    // at 95, and the flag keeps it out of the units.
    gift.isPromoGift = true;
    gift.productPrice = 0;
    sales[0].items.push_back(gift);
    SaleReturnsBySale returns;
    returns[u"p"_s].add(u"p-Arroz"_s, 1); // 95 x 65/95 x 1/2 = 32.50 back
    returns[u"w"_s].add(u"p-Atún"_s, 2);  // all of it: 42 back
    auto index = SaleHistoryIndex::of(sales, true, returns);

    // index is captured by reference, so rowOf follows the reassignments below to the patched
    // index. The row is returned as a copy and does not depend on the index it came from.
    const auto rowOf = [&index](const char *uid) {
        return index->row(*index->positionOf(QString::fromLatin1(uid)));
    };
    struct Expected
    {
        const char *uid;
        SaleReturnState state;
        double returned;
        float units;
    };
    // units count what was sold, returns included: p keeps 3 with one rice back, and w keeps 2
    // with everything back. The cancelled c has its 3 units as well.
    for (const Expected &e :
         {Expected{"p", SaleReturnState::partial, 32.5, 3},
          Expected{"w", SaleReturnState::whole, 42, 2}, Expected{"c", SaleReturnState::none, 0, 3},
          Expected{"x", SaleReturnState::none, 0, 1}}) {
        EXPECT_EQ(SaleReturnState(rowOf(e.uid).returns), e.state) << e.uid;
        EXPECT_DOUBLE_EQ(rowOf(e.uid).returned, e.returned) << e.uid;
        EXPECT_EQ(rowOf(e.uid).units, e.units) << e.uid;
    }
    // 95 - 32.50 + 42 - 42 + 10 = 72.50 from three sales; the cancelled one is listed.
    SaleHistoryIndex::View view = index->filter({});
    EXPECT_EQ(view.positions.size(), 4u);
    // w is one of the three although its net is 0; a whole return lowers the total, not the count.
    EXPECT_EQ(view.counted, 3);
    EXPECT_DOUBLE_EQ(view.total, 72.5);

    // The partly returned sale cancelled: its row keeps its return, and it counts no more.
    Sale cancelled = sales[0];
    cancelled.status = TransactionStatus::cancelled;
    // No returns are passed for p, and that leaves the ones it had. What still counts is w at 42 -
    // 42 = 0 and x at 10.
    index = index->patched({cancelled}, {});
    EXPECT_EQ(SaleReturnState(rowOf("p").returns), SaleReturnState::partial);
    view = index->filter({});
    EXPECT_EQ(view.counted, 2);
    EXPECT_DOUBLE_EQ(view.total, 10);
    // The whole return cancelled: the tuna counts again, also where the sale moved.
    Sale moved = sales[1];
    moved.total = 42.0;
    moved.date = when(11, 9);
    // An empty entry in the third argument clears the returns of w, unlike leaving the uid out. 42
    // + 10 = 52, p being cancelled.
    index = index->patched({moved}, {}, {{u"w"_s, {}}});
    EXPECT_EQ(SaleReturnState(rowOf("w").returns), SaleReturnState::none);
    EXPECT_DOUBLE_EQ(index->filter({}).total, 52);
}

// The rows read from the store carry the returns its movements hold; the sales a written
// movement may change are found by its id, and every sale with returns when one is gone.
TEST(SaleHistoryIndex, ReadsReturnsFromTheLedgerAndFindsTheSalesTheyChange)
{
    local_store_test::CompanyDb company;
    std::vector<Sale> stored{ticket(u"r1"_s, {{u"Arroz"_s, 2, 30}}),
                             ticket(u"r2"_s, {{u"Leche"_s, 1, 25}}),
                             ticket(u"r3"_s, {{u"Agua"_s, 1, 10}})};
    // kAutoIncrement makes the store assign the ids, replacing those from the counter in sale();
    // later checks read them from the rows.
    for (Sale &s : stored)
        s.id = store::kAutoIncrement;
    sales(*company.db).putAll(stored);
    const auto movement = [](const QString &sale, const QString &product, const double quantity,
                             const QString &reason) {
        return StockMovement(StockMovement::Args{.productId = product,
                                                 .warehouseId = u"alm-1"_s,
                                                 .type = MovementType::adjustment,
                                                 .quantity = quantity,
                                                 .referenceId = sale,
                                                 .reason = reason,
                                                 .date = when(10, 13)});
    };
    const QString returned = StockMovement::kSaleReturnReasonPrefix + u" R1"_s;
    auto movements = stockMovements(*company.db);
    // What marks a return is the reason prefix; referenceId says which sale it belongs to. One of
    // two units at 30 is back, so 30 of the 60 is returned.
    StockMovement giveBack = movement(u"r1"_s, u"p-Arroz"_s, 1, returned);
    // The sale's own movement and a count's are no returns.
    StockMovement ownSale = movement(u"r2"_s, u"p-Leche"_s, -1, u"Venta: R2"_s);
    StockMovement count = movement(QString(), u"p-Agua"_s, 3, u"Conteo"_s);
    const qint64 back = movements.put(giveBack);
    const qint64 sold = movements.put(ownSale);
    const qint64 counted = movements.put(count);

    const auto index = SaleHistoryIndex::read(*company.db);
    ASSERT_TRUE(index);
    const SaleHistoryIndex::Row &r1 = index->row(*index->positionOf(u"r1"_s));
    EXPECT_EQ(SaleReturnState(r1.returns), SaleReturnState::partial);
    EXPECT_DOUBLE_EQ(r1.returned, 30);
    EXPECT_DOUBLE_EQ(index->filter({}).total, 60 - 30 + 25 + 10);

    const auto idOf = [&index](const char *uid) {
        return index->row(*index->positionOf(QString::fromLatin1(uid))).id;
    };
    // ownSale names r2 in referenceId, yet r2 is not reported, since that movement is no return.
    EXPECT_EQ(index->salesOfMovements(*company.db, {back, sold, counted}),
              std::vector<qint64>{idOf("r1")});
    EXPECT_TRUE(index->salesOfMovements(*company.db, {sold, counted}).empty());
    // Once removed, the movement cannot be looked up by its id, so the answer falls back on the
    // sales that have returns in the index, here r1. The index was read before the removal and
    // still holds that return.
    movements.remove(back);
    EXPECT_EQ(index->salesOfMovements(*company.db, {back}), std::vector<qint64>{idOf("r1")});
    // returnsOf() reads the store again and gives r1 an entry even though no return is left. The
    // empty entry matters: it is what patched() takes as the order to clear the old return.
    const SaleReturnsBySale now = SaleHistoryIndex::returnsOf(*company.db, {u"r1"_s});
    ASSERT_TRUE(now.contains(u"r1"_s));
    EXPECT_TRUE(now.value(u"r1"_s).isEmpty());
}

// Two indexes list the same sales, row for row, in every order and search.
void expectSameHistory(const std::shared_ptr<const SaleHistoryIndex> &index,
                       const std::shared_ptr<const SaleHistoryIndex> &again)
{
    ASSERT_EQ(index->size(), again->size());
    // No search, one that finds line names (Item 1 and Item 10 to 19), and one that finds the C-
    // folios made by the patches.
    for (const QString &search : {QString(), u"item 1"_s, u"c-"_s}) {
        for (const SalesSortOption sort : {SalesSortOption::dateDesc, SalesSortOption::dateAsc,
                                           SalesSortOption::totalDesc, SalesSortOption::totalAsc}) {
            SCOPED_TRACE(search.toStdString() + " " + std::to_string(int(sort)));
            SaleHistoryFilter filter;
            filter.sort = sort;
            filter.search = search;
            const SaleHistoryIndex::View a = index->filter(filter);
            const SaleHistoryIndex::View b = again->filter(filter);
            EXPECT_DOUBLE_EQ(a.total, b.total);
            // Ties of equal totals may come in either order: compare the totals in order, then
            // the sets.
            std::vector<double> totalsA;
            std::vector<double> totalsB;
            for (const quint32 p : a.positions)
                totalsA.push_back(index->row(p).total);
            for (const quint32 p : b.positions)
                totalsB.push_back(again->row(p).total);
            EXPECT_EQ(totalsA, totalsB);
            QStringList uidsA = uidsOf(*index, a);
            QStringList uidsB = uidsOf(*again, b);
            uidsA.sort();
            uidsB.sort();
            EXPECT_EQ(uidsA, uidsB);
        }
    }
    // The same sale may sit at different positions in the two indexes, so rows are paired by uid.
    // Walking the rebuilt index, together with the equal sizes checked above, shows that no sale
    // is missing or left over.
    for (const quint32 p : again->byDate()) {
        const QString uid = again->uid(p);
        const std::optional<quint32> mine = index->positionOf(uid);
        ASSERT_TRUE(mine) << qPrintable(uid);
        EXPECT_EQ(index->folio(*mine), again->folio(p));
        EXPECT_EQ(index->row(*mine).status, again->row(p).status) << qPrintable(uid);
        EXPECT_EQ(index->row(*mine).total, again->row(p).total) << qPrintable(uid);
    }
}

// A change to the history reaches only its rows: the result equals reading it all again, and an
// index made earlier still lists what it listed.
TEST(SaleHistoryIndex, PatchedEqualsReadAgain)
{
    // A fixed seed makes the draws repeat from run to run of the same build. stored is the model:
    // each change goes both to it and to patched(), and the index must agree with it at the end.
    std::mt19937 random(36);
    std::vector<Sale> stored;
    for (int i = 0; i < 600; ++i)
        stored.push_back(sale(u"s%1"_s.arg(i), u"F-%1"_s.arg(i),
                              when(1 + int(random() % 28), int(random() % 24)),
                              double(random() % 500), {u"Item %1"_s.arg(random() % 50)}));
    auto index = SaleHistoryIndex::of(stored, true);
    std::shared_ptr<const SaleHistoryIndex> earlier;
    std::vector<Sale> storedEarlier;
    for (int round = 0; round < 40; ++round) {
        std::vector<Sale> put;
        QStringList removed;
        for (int k = 0; k < 5; ++k) {
            const std::size_t at = random() % stored.size();
            const unsigned kind = random() % 3;
            if (kind == 0) {
                const QString uid = stored[at].uid;
                removed << uid;
                // A sale changed earlier in this round and now removed must leave put, or
                // patched() would be told both to store it and to drop it.
                std::erase_if(put, [&uid](const Sale &s) { return s.uid == uid; });
                stored.erase(stored.begin() + std::ptrdiff_t(at));
            } else {
                Sale changed = stored[at];
                changed.status = TransactionStatus::cancelled;
                if (kind == 1)
                    changed.total = double(random() % 500); // moves in the orders by total
                else
                    changed.folio = u"C-"_s + changed.folio; // same place, a longer text
                // stored changes at once, so a sale drawn twice in a round starts from its latest
                // state. put then holds both versions, and the later one has to win.
                stored[at] = changed;
                put.push_back(changed);
            }
        }
        // The fresh sales share one date and one total, which brings ties into the orders by date
        // and by total.
        Sale fresh = sale(u"n%1"_s.arg(round), u"N-%1"_s.arg(round), when(15, 12), 99);
        stored.push_back(fresh);
        put.push_back(fresh);
        index = index->patched(put, removed);
        // Nineteen more rounds follow this copy. If patched() altered shared rows in place, the
        // earlier index would no longer match storedEarlier.
        if (round == 20) {
            earlier = index;
            storedEarlier = stored;
        }
    }
    expectSameHistory(index, SaleHistoryIndex::of(stored, true));
    expectSameHistory(earlier, SaleHistoryIndex::of(storedEarlier, true));
}

TEST(SaleHistoryIndex, ReadsEveryStoredSaleFromTheStoreUnlessToldToStop)
{
    local_store_test::CompanyDb company;
    std::vector<Sale> many;
    for (int i = 0; i < 300; ++i) {
        Sale s = sale(u"r%1"_s.arg(i), u"R-%1"_s.arg(i), when(1 + i % 28, 9), 10.0 * (i + 1));
        s.id = store::kAutoIncrement;
        many.push_back(s);
    }
    sales(*company.db).putAll(many);
    const auto index = SaleHistoryIndex::read(*company.db);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->complete());
    EXPECT_EQ(index->size(), 300);
    // Days repeat every 28 sales, so 28 March belongs to i = 27, 55 and so on up to 279. At equal
    // dates the higher id comes first, hence r279.
    EXPECT_EQ(listed(index, {}).first(), u"r279"_s);
    // The flag is already set when read() starts, which then gives no index at all rather than a
    // partial one.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(SaleHistoryIndex::read(*company.db, &stop));
}

// Typing on narrows the rows of the answer before: each answer, whether narrowed or filtered
// anew, equals a plain filter over the same sales.
TEST(SaleHistoryIndex, NarrowedAnswersEqualAPlainFilter)
{
    std::mt19937 random(11);
    const QStringList words{u"Jabón"_s, u"Jamón"_s, u"Leche"_s, u"Arroz"_s, u"Café"_s};
    std::vector<Sale> stored;
    auto names = std::make_shared<QHash<QString, QString>>();
    names->insert(u"cli-1"_s, u"abarrotes luz"_s);
    names->insert(u"cli-2"_s, u"jacinta cruz"_s);
    // Enough sales for the filter to split them across cores and join the parts.
    for (int i = 0; i < 36000; ++i) {
        Sale s = sale(
            u"u%1"_s.arg(i), u"SUC1-J%1"_s.arg(i, 4, 10, QLatin1Char('0')),
            when(1 + int(random() % 28), int(random() % 24)), double(random() % 90),
            {words[int(random() % 5)] + u" %1"_s.arg(random() % 30), words[int(random() % 5)]});
        if (random() % 3 == 0)
            s.customerId = random() % 2 ? u"cli-1"_s : u"cli-2"_s;
        s.paymentMethod = PaymentMethod(random() % 3);
        stored.push_back(s);
    }
    const auto index = SaleHistoryIndex::of(stored, true);

    // The reference: every test spelled out over the whole sales, then the list's order.
    const auto plain = [&](const SaleHistoryFilter &f) {
        // The search is normalised like the folios, uids and line names it is sought in; the
        // customer table is used as it is, its names being in that form already.
        const QString query = normalizar(f.search);
        std::vector<const Sale *> kept;
        for (const Sale &s : stored) {
            if (f.payment && s.paymentMethod != *f.payment)
                continue;
            bool found = query.isEmpty() || normalizar(s.folio).contains(query) ||
                         normalizar(s.uid).contains(query) ||
                         names->value(s.customerId.value_or(QString())).contains(query);
            for (const CartItem &line : s.items)
                found = found || normalizar(*line.productName).contains(query);
            if (found)
                kept.push_back(&s);
        }
        // Newest first, and the higher id first at equal times. Ids are unique, so this order has
        // no ties left.
        std::stable_sort(kept.begin(), kept.end(), [](const Sale *a, const Sale *b) {
            const qint64 x = a->date.microsecondsSinceEpoch();
            const qint64 y = b->date.microsecondsSinceEpoch();
            return x != y ? x > y : a->id > b->id;
        });
        // A stable sort by total keeps the newest first among equal totals. The ascending orders
        // are exact reversals, so in totalAsc equal totals come oldest first.
        if (f.sort == SalesSortOption::totalDesc || f.sort == SalesSortOption::totalAsc)
            std::stable_sort(kept.begin(), kept.end(),
                             [](const Sale *a, const Sale *b) { return a->total > b->total; });
        if (f.sort == SalesSortOption::dateAsc || f.sort == SalesSortOption::totalAsc)
            std::reverse(kept.begin(), kept.end());
        std::pair<QStringList, double> out{{}, 0};
        for (const Sale *s : kept) {
            out.first << s->uid;
            out.second += s->total;
        }
        return out;
    };

    struct Step
    {
        QString search;
        std::optional<PaymentMethod> payment;
        SalesSortOption sort = SalesSortOption::dateDesc;
        bool narrows; // from the step before
    };
    // In these steps a search narrows when it extends the one before, with payment and sort
    // unchanged. JABÓN 1 extends jab once normalised; jabón after it is shorter; adding card
    // changes the payment, so the whole index is filtered again. At the end j00 finds the 100
    // folios J0000 to J0099, and j001 keeps the ten from J0010 to J0019.
    const std::vector<Step> steps{
        {u"j"_s, {}, SalesSortOption::dateDesc, false},
        {u"ja"_s, {}, SalesSortOption::dateDesc, true},
        {u"jab"_s, {}, SalesSortOption::dateDesc, true},
        {u"JABÓN 1"_s, {}, SalesSortOption::dateDesc, true},
        {u"jabón"_s, {}, SalesSortOption::dateDesc, false}, // deleted back
        {u"jabón"_s, PaymentMethod::card, SalesSortOption::dateDesc, false},
        {u"c"_s, {}, SalesSortOption::totalAsc, false},
        {u"cr"_s, {}, SalesSortOption::totalAsc, true}, // a customer's name
        {u"cruz"_s, {}, SalesSortOption::totalAsc, true},
        {u"cruz"_s, {}, SalesSortOption::dateAsc, false},
        {u"j00"_s, {}, SalesSortOption::dateAsc, false},
        {u"j001"_s, {}, SalesSortOption::dateAsc, true},
    };
    SaleHistoryFilter before;
    SaleHistoryIndex::View answer;
    for (const Step &step : steps) {
        SCOPED_TRACE(qPrintable(step.search));
        SaleHistoryFilter filter;
        filter.search = step.search;
        filter.customerNames = names;
        filter.payment = step.payment;
        filter.sort = step.sort;
        const bool narrows = SaleHistoryIndex::narrows(before, filter);
        EXPECT_EQ(narrows, step.narrows);
        // The positions of the last answer are read during the call and replaced after it has
        // returned, so the pointer into answer stays valid for as long as it is used. A null
        // pointer means filtering the whole index.
        answer = index->filter(filter, narrows ? &answer.positions : nullptr);
        const auto [uids, total] = plain(filter);
        // Keeps two empty lists from passing as an agreement.
        EXPECT_FALSE(uids.isEmpty());
        EXPECT_EQ(uidsOf(*index, answer), uids);
        EXPECT_NEAR(answer.total, total, 1e-6);
        before = filter;
    }
    // Another table of customer names may name other customers: nothing is narrowed from it.
    SaleHistoryFilter renamed = before;
    // A copy with equal contents: the tables are told apart by pointer, not by what they hold.
    renamed.customerNames = std::make_shared<QHash<QString, QString>>(*names);
    EXPECT_FALSE(SaleHistoryIndex::narrows(before, renamed));
}

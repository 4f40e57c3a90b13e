#include <cmath>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>

#include "app/models/cart_item_schema.h"
#include "app/models/sale_schema.h"
#include "app/repositories/cash_repository.h"
#include "app/repositories/turn_lines.h"
#include "platform/core/json.h"
#include "platform/store/local_store_error.h"
#include "local_store_test_helpers.h"

using namespace Qt::StringLiterals;
using local_store_test::uidsOf;

namespace {

class CashRepositoryTest : public testing::Test
{
protected:
    local_store_test::CompanyDb company;
    LocalCashRepository repo{*company.db};
};

} // namespace

TEST_F(CashRepositoryTest, RegistersComeByNameAsPlainText)
{
    for (const QString &name : {u"Caja 2"_s, u"Caja 10"_s, u"Barra"_s, u"caja 1"_s}) {
        CashRegister reg;
        reg.uid = u"r-"_s + name;
        reg.name = name;
        repo.saveRegister(reg);
    }
    QStringList names;
    for (const CashRegister &reg : repo.getRegisters())
        names.append(reg.name);
    EXPECT_EQ(names, (QStringList{u"Barra"_s, u"Caja 10"_s, u"Caja 2"_s, u"caja 1"_s}));
}

TEST_F(CashRepositoryTest, CutsAndMovementsComeNewestFirst)
{
    const DateTime base = DateTime::utc(2024, 5, 1, 9);
    const int hours[] = {2, 0, 5};
    for (int i = 0; i < 3; ++i) {
        CashCut cut;
        cut.uid = u"cut-"_s + QString::number(i);
        cut.openedAt = base.addMicroseconds(qint64(hours[i]) * 3600000000);
        repo.saveCut(cut);
        CashMovement movement;
        movement.uid = u"mov-"_s + QString::number(i);
        movement.createdAt = cut.openedAt;
        repo.saveMovement(movement);
    }
    EXPECT_EQ(uidsOf(repo.getCuts()), (QStringList{u"cut-2"_s, u"cut-0"_s, u"cut-1"_s}));
    EXPECT_EQ(uidsOf(repo.getMovements()), (QStringList{u"mov-2"_s, u"mov-0"_s, u"mov-1"_s}));
}

TEST_F(CashRepositoryTest, SavingTheSameUidReplacesTheRecordAsGiven)
{
    CashCut cut;
    cut.uid = u"cut-1"_s;
    repo.saveCut(cut);
    cut.status = CashCutStatus::closed;
    cut.closingAmount = 1500.5;
    repo.saveCut(cut); // still the marker id: the uid index replaces
    const auto cuts = repo.getCuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].status, CashCutStatus::closed);
    EXPECT_EQ(cuts[0].closingAmount, 1500.5);
    EXPECT_EQ(cuts[0].syncStatus, std::nullopt);
}

namespace {

DateTime at(const int day, const int hour, const int minute = 0)
{
    return DateTime::local(2024, 5, day, hour, minute);
}

CashCut turn(const QString &uid, const QString &registerUid, const DateTime &opened,
             const std::optional<DateTime> &closed)
{
    CashCut cut;
    cut.uid = uid;
    cut.registerId = registerUid;
    cut.branchId = u"b1"_s;
    cut.openedAt = opened;
    cut.closedAt = closed;
    cut.status = closed ? CashCutStatus::closed : CashCutStatus::open;
    return cut;
}

class TurnWindowTest : public CashRepositoryTest
{
protected:
    Sale sale(const QString &uid, const DateTime &date, const double total,
              const QString &registerUid = u"r1"_s, const QString &branch = u"b1"_s,
              const TransactionStatus status = TransactionStatus::active,
              const std::optional<QString> &turnUid = std::nullopt)
    {
        Sale s;
        s.uid = uid;
        s.date = date;
        s.total = total;
        s.registerId = registerUid;
        s.branchId = branch;
        s.status = status;
        s.corteUid = turnUid;
        put(s);
        return s;
    }
    void put(Sale s)
    {
        company.db->writeTxn([&] { company.db->collection<Sale>().put(s); });
    }
};

} // namespace

// The sales of a turn: those stored with its uid, wherever their date; those stored without a
// turn on its register and branch from its opening up to its close. A sale cancelled while the
// turn was open is listed but does not count; one cancelled after the close still does, and a
// rental's deposit is not sold.
TEST_F(TurnWindowTest, ATurnHoldsItsOwnSalesAndCountsThoseItSold)
{
    LocalCashRepository::ensureIndexes(*company.db);
    const CashCut first = turn(u"t1"_s, u"r1"_s, at(1, 9), at(1, 18));
    const CashCut second = turn(u"t2"_s, u"r1"_s, at(2, 9), at(2, 18));
    const CashCut open = turn(u"t3"_s, u"r1"_s, at(3, 9), std::nullopt);
    const CashCut other = turn(u"t9"_s, u"r2"_s, at(2, 8), at(2, 20));
    for (const CashCut &c : {first, second, open, other})
        repo.saveCut(c);
    const auto cancelledAt = [&](const QString &uid, const DateTime &date, const double total,
                                 const QString &turnUid, const DateTime &when) {
        Sale s = sale(uid, date, total, u"r1"_s, u"b1"_s, TransactionStatus::cancelled, turnUid);
        s.canceladaEn = when;
        put(s);
    };
    sale(u"antes"_s, at(1, 8, 59), 1);   // before the first turn opened
    sale(u"apertura"_s, at(1, 9), 10);   // at its opening: counted
    sale(u"cierre"_s, at(1, 18), 20);    // at its close: counted
    sale(u"sin-turno"_s, at(1, 22), 40); // between turns, no turn: in none
    // Of the first turn, cancelled the next day while the second was open: it closed sold.
    cancelledAt(u"cancelada-luego"_s, at(1, 12), 5, u"t1"_s, at(2, 10));
    // Of the second, cancelled in it: listed, not counted.
    cancelledAt(u"cancelada"_s, at(2, 10), 80, u"t2"_s, at(2, 11));
    // Cancelled before the time was kept: not counted.
    sale(u"cancelada-antigua"_s, at(2, 10, 30), 3, u"r1"_s, u"b1"_s, TransactionStatus::cancelled,
         u"t2"_s);
    // Made by the second turn, dated on the device a minute before it opened.
    sale(u"con-turno"_s, at(2, 8, 59), 7, u"r1"_s, u"b1"_s, TransactionStatus::active, u"t2"_s);
    sale(u"otra-caja"_s, at(2, 11), 160, u"r2"_s);
    sale(u"otra-sucursal"_s, at(2, 12), 320, u"r1"_s, u"b2"_s);
    sale(u"en-curso"_s, at(3, 12), 640, u"r1"_s, u"b1"_s, TransactionStatus::active, u"t3"_s);
    sale(u"despues"_s, at(3, 20), 1280); // after "now" for the open turn
    // A rental charged in the open turn: 960 of rent and a deposit of 500.
    Sale rental =
        sale(u"renta"_s, at(3, 12, 30), 1460, u"r1"_s, u"b1"_s, TransactionStatus::active, u"t3"_s);
    rental.rentaUid = u"renta-1"_s;
    CartItem rent;
    rent.productId = u"mesa"_s;
    rent.productPrice = 240;
    rent.quantity = 4;
    CartItem deposit;
    deposit.productId = u"deposito"_s;
    deposit.productPrice = 500;
    deposit.isDeposit = true;
    rental.items = {rent, deposit};
    put(rental);

    const DateTime now = at(3, 13);
    struct Case
    {
        CashCut cut;
        QStringList uids; // every sale listed, newest first
        qint64 counted;
        double total;
        double deposits;
    };
    const Case cases[] = {
        {first, {u"cierre"_s, u"cancelada-luego"_s, u"apertura"_s}, 3, 35, 0},
        {second, {u"cancelada-antigua"_s, u"cancelada"_s, u"con-turno"_s}, 1, 7, 0},
        {open, {u"renta"_s, u"en-curso"_s}, 2, 1600, 500},
        {other, {u"otra-caja"_s}, 1, 160, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cut.uid.toStdString());
        const TurnWindow window = repo.turnWindow(c.cut, now);
        EXPECT_EQ(uidsOf(repo.salesOf(window)), c.uids);
        const TurnSalesTotals totals = repo.salesTotalsOf(window);
        EXPECT_EQ(totals.count, c.counted);
        EXPECT_DOUBLE_EQ(totals.total, c.total);
        const TurnSales read = LocalCashRepository::turnSales(*company.db, window, true);
        QStringList listed;
        for (const TurnTicket &ticket : read.tickets)
            listed << ticket.uid;
        EXPECT_EQ(listed, c.uids);
        EXPECT_EQ(read.counted, c.counted);
        EXPECT_DOUBLE_EQ(read.totalSold, c.total);
        EXPECT_DOUBLE_EQ(read.deposits, c.deposits);
    }
    const TurnSales ofSecond =
        LocalCashRepository::turnSales(*company.db, repo.turnWindow(second, now), true);
    EXPECT_TRUE(ofSecond.tickets[1].cancelled);
    EXPECT_FALSE(ofSecond.tickets[1].cancelledLater);
    const TurnSales ofFirst =
        LocalCashRepository::turnSales(*company.db, repo.turnWindow(first, now), true);
    EXPECT_TRUE(ofFirst.tickets[1].cancelledLater);
    EXPECT_FALSE(ofFirst.tickets[1].cancelled);
    // The rental's lines: the four tables count as articles, the deposit does not.
    const TurnSales ofOpen =
        LocalCashRepository::turnSales(*company.db, repo.turnWindow(open, now), true);
    EXPECT_EQ(ofOpen.items, 4);
}

TEST_F(TurnWindowTest, TurnsComeAPageAtATimeNewestFirstPerBranch)
{
    for (int i = 0; i < 5; ++i) {
        CashCut c = turn(u"t"_s + QString::number(i), u"r1"_s, at(1 + i, 9), at(1 + i, 18));
        c.branchId = i % 2 ? u"b2"_s : u"b1"_s;
        repo.saveCut(c);
    }
    EXPECT_EQ(uidsOf(repo.cutsPage(std::nullopt, 0, 2)), (QStringList{u"t4"_s, u"t3"_s}));
    EXPECT_EQ(uidsOf(repo.cutsPage(std::nullopt, 2, 2)), (QStringList{u"t2"_s, u"t1"_s}));
    EXPECT_EQ(uidsOf(repo.cutsPage(u"b1"_s, 0, 10)), (QStringList{u"t4"_s, u"t2"_s, u"t0"_s}));
    EXPECT_EQ(repo.cutCount(u"b2"_s), 2);
    EXPECT_EQ(repo.cutCount(std::nullopt), 5);
}

// The turn's detail reads only the columns and line fields it shows and taxes; every ticket,
// total and line field it keeps is what the whole sales read and decoded give.
TEST_F(TurnWindowTest, TheCompactTicketsReadAsTheWholeSales)
{
    LocalCashRepository::ensureIndexes(*company.db);
    store::Database &db = *company.db;
    const auto line = [](const std::optional<QString> &product, const std::optional<double> price,
                         const double quantity, const std::optional<double> taxAmount) {
        CartItem item;
        item.productId = product;
        item.productName = u"Artículo"_s;
        item.productPrice = price;
        item.quantity = quantity;
        item.taxAmount = taxAmount;
        return item;
    };
    const auto put = [&](Sale s) {
        s.registerId = u"r1"_s;
        s.branchId = u"b1"_s;
        db.writeTxn([&] { sales(db).put(s); });
    };

    Sale mixed;
    mixed.uid = u"mixta"_s;
    mixed.folio = u"F-1"_s;
    mixed.date = at(1, 10);
    mixed.items = {line(u"p-iva"_s, 23.2, 1.5, std::nullopt), line(u"p-libre"_s, 7.35, 3, 0),
                   line(u"p-iva"_s, 0.1, 3, std::nullopt), line(std::nullopt, 12.5, 1, 2)};
    mixed.items[1].isDeposit = true;
    mixed.subtotal = 80.39;
    mixed.total = 75.5;
    mixed.splitPayments = std::vector<PaymentRecord>{
        {u"efectivo"_s, 50}, {u"tarjeta_debito"_s, 20}, {u"efectivo"_s, 5.5}, {u""_s, 1}};
    mixed.rentaUid = u"renta-1"_s;
    put(mixed);
    Sale cancelledIn;
    cancelledIn.uid = u"cancelada-en-turno"_s;
    cancelledIn.folio = u"F-2"_s;
    cancelledIn.date = at(1, 10, 30);
    cancelledIn.items = {line(u"p-libre"_s, 40, 2, 0)};
    cancelledIn.subtotal = 80;
    cancelledIn.total = 80;
    cancelledIn.status = TransactionStatus::cancelled;
    cancelledIn.canceladaEn = at(1, 10, 45); // while the turn was open: listed, not added
    put(cancelledIn);
    Sale credit;
    credit.uid = u"credito"_s; // no folio: the uid stands for it
    credit.date = at(1, 11);
    credit.items = {line(u"p-borrado"_s, 58, 1, 8)};
    credit.subtotal = 50;
    credit.tax = 8;
    credit.total = 58;
    credit.paymentMethod = PaymentMethod::card;
    credit.creditDetails = CreditDetails{};
    credit.creditDetails->downPayment = 10;
    credit.creditDetails->interestRate = 10;
    put(credit);
    Sale cancelled;
    cancelled.uid = u"cancelada"_s;
    cancelled.folio = u"F-3"_s;
    cancelled.date = at(1, 12);
    cancelled.items = {line(u"p-iva"_s, 11.6, 0.375, 1.6)};
    cancelled.subtotal = 10;
    cancelled.tax = 1.6;
    cancelled.total = 10.35;
    cancelled.status = TransactionStatus::cancelled;
    cancelled.canceladaEn = at(1, 20); // after the turn's close
    cancelled.paymentMethod = PaymentMethod::transfer;
    cancelled.splitPayments = std::vector<PaymentRecord>{};
    put(cancelled);
    Sale returned;
    returned.uid = u"devuelta"_s;
    returned.folio = u"F-4"_s;
    returned.date = at(1, 12); // the same instant: the one stored first comes first
    returned.items = {};
    returned.total = 0;
    returned.status = TransactionStatus::returned;
    put(returned);
    Sale odd;
    odd.uid = u"antigua"_s;
    odd.date = at(1, 13);
    odd.total = 9;
    put(odd); // no subtotal nor tax stored
    // Written by another client: a line and a part that are no objects, a product named by a
    // number, a price and a quantity written as texts.
    const char *raw =
        R"(UPDATE "Sale" SET "items" = '[null, {"productId": 7, "productPrice": "5", "quantity": "2"},)"
        R"( {"productId": "p-iva", "productPrice": 1e1, "quantity": 2}]',)"
        R"( "splitPayments" = '["efectivo", null, {"methodKey": "vales"}]' WHERE "uid" = 'antigua')";
    ASSERT_EQ(sqlite3_exec(db.handle(), raw, nullptr, nullptr, nullptr), SQLITE_OK);
    // Written by hand: spaces between the values, escapes, members the turn does not read that
    // hold the names it reads, and a lot allocation naming another product and quantity.
    Sale spaced;
    spaced.uid = u"escrita"_s;
    spaced.date = at(1, 14);
    spaced.subtotal = 30;
    spaced.total = 30;
    put(spaced);
    const char *written =
        R"(UPDATE "Sale" SET "items" = '[ { "productName" : "Caf\u00e9 \"quantity\": 9",)"
        R"( "productId" : "p-\u00f1", "lotAllocations" : [ { "productId" : "otro",)"
        R"( "quantity" : 40, "lot" : {"taxAmount": 1} } ], "quantity" : 2.5E0 ,)"
        R"( "productPrice" : 12, "taxAmount" : -0, "isDeposit" : false } ,)"
        R"( {"quantity": 18446744073709551615, "productPrice": 0.1, "productId": ""} ] ')"
        R"( WHERE "uid" = 'escrita')";
    ASSERT_EQ(sqlite3_exec(db.handle(), written, nullptr, nullptr, nullptr), SQLITE_OK);
    sale(u"otra-caja"_s, at(1, 12), 500, u"r2"_s);

    const TurnWindow window =
        repo.turnWindow(turn(u"t1"_s, u"r1"_s, at(1, 9), at(1, 18)), at(2, 9));
    const std::vector<Sale> whole = repo.salesOf(window);
    ASSERT_EQ(whole.size(), 7u);
    ASSERT_EQ(whole[0].items.size(), 2u);
    EXPECT_EQ(whole[0].items[0].productId, u"p-ñ"_s);
    EXPECT_EQ(whole[0].items[0].quantity, 2.5);
    for (const bool pricesIncludeTax : {true, false}) {
        SCOPED_TRACE(pricesIncludeTax);
        TurnSales expected;
        for (const Sale &s : whole)
            expected.add(s, pricesIncludeTax, window.closedAt);
        const TurnSales read = LocalCashRepository::turnSales(db, window, pricesIncludeTax);
        EXPECT_EQ(read.counted, expected.counted);
        EXPECT_EQ(read.totalSold, expected.totalSold);
        EXPECT_EQ(read.deposits, expected.deposits);
        EXPECT_EQ(read.discounts, expected.discounts);
        EXPECT_EQ(read.items, expected.items);
        ASSERT_EQ(read.tickets.size(), expected.tickets.size());
        for (size_t i = 0; i < read.tickets.size(); ++i) {
            const TurnTicket &got = read.tickets[i];
            const TurnTicket &want = expected.tickets[i];
            SCOPED_TRACE(want.uid.toStdString());
            EXPECT_EQ(got.uid, want.uid);
            EXPECT_EQ(got.folio, want.folio);
            EXPECT_EQ(got.date, want.date);
            EXPECT_EQ(got.total, want.total);
            EXPECT_EQ(got.discount, want.discount);
            EXPECT_EQ(got.method, want.method);
            EXPECT_EQ(got.credit, want.credit);
            EXPECT_EQ(got.methodKeys, want.methodKeys);
            EXPECT_EQ(got.cancelled, want.cancelled);
            EXPECT_EQ(got.cancelledLater, want.cancelledLater);
            EXPECT_EQ(got.deposit, want.deposit);
            EXPECT_EQ(got.share, want.share);
            EXPECT_EQ(std::isnan(got.storedTax), std::isnan(want.storedTax));
            if (!std::isnan(want.storedTax)) {
                EXPECT_EQ(got.storedTax, want.storedTax);
            }
            ASSERT_EQ(got.lines.size(), want.lines.size());
            for (size_t j = 0; j < got.lines.size(); ++j) {
                EXPECT_EQ(got.lines[j].productId, want.lines[j].productId) << j;
                EXPECT_EQ(got.lines[j].productPrice, want.lines[j].productPrice) << j;
                EXPECT_EQ(got.lines[j].quantity, want.lines[j].quantity) << j;
                EXPECT_EQ(got.lines[j].taxAmount, want.lines[j].taxAmount) << j;
                EXPECT_EQ(got.lines[j].isDeposit, want.lines[j].isDeposit) << j;
            }
        }

        // Each ticket's printed tax computed as it is read is the one computed afterwards.
        const PrintedTaxOf taxOf = [](const std::vector<CartItem> &lines, const double stored,
                                      const double share) {
            double sum = (std::isnan(stored) ? 0.25 : stored) * share;
            for (const CartItem &item : lines)
                sum += item.quantity * item.taxAmount.value_or(0.5);
            return sum;
        };
        TurnSales later = LocalCashRepository::turnSales(db, window, pricesIncludeTax);
        later.applyPrintedTax(taxOf);
        const TurnSales atOnce =
            LocalCashRepository::turnSales(db, window, pricesIncludeTax, &taxOf);
        EXPECT_EQ(atOnce.taxes, later.taxes);
        EXPECT_EQ(atOnce.totalSold, later.totalSold);
        EXPECT_EQ(atOnce.items, later.items);
        ASSERT_EQ(atOnce.tickets.size(), later.tickets.size());
        for (size_t i = 0; i < atOnce.tickets.size(); ++i) {
            EXPECT_EQ(atOnce.tickets[i].printedTax, later.tickets[i].printedTax) << i;
            EXPECT_TRUE(atOnce.tickets[i].lines.empty()) << i;
        }
    }
    // The turn list's own sums over the same window say the same.
    TurnSales expected;
    for (const Sale &s : whole)
        expected.add(s, true, window.closedAt);
    EXPECT_EQ(expected.counted, 6);
    const TurnSalesTotals listed = repo.salesTotalsOf(window);
    EXPECT_EQ(listed.count, expected.counted);
    EXPECT_DOUBLE_EQ(listed.total, expected.totalSold);
}

// The lines' fields the turn reads are the ones the store's whole read of the same text gives,
// however the text is written; a text that is not JSON fails as the whole read does.
TEST(TurnLinesTest, ReadTheFieldsTheWholeReadGives)
{
    const char *texts[] = {
        R"([])",
        R"([null, 5, "x", [], {}])",
        R"([{"productId":"a","productPrice":1.5,"quantity":2,"taxAmount":0.24,"isDeposit":true}])",
        R"([{"quantity":2,"quantity":3,"productId":"a","productId":null}])",
        R"([{"productPrice":-0,"quantity":1e300,"taxAmount":123456789012345678901234}])",
        R"([{"quantity":9223372036854775807,"productPrice":-9223372036854775808}])",
        R"([{"productId":"\"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","quantity":"2","taxAmount":true}])",
        R"([{"x":{"productId":"no","quantity":[{"quantity":5}]},"quantity":0.1}])",
        "[\n{ \"quantity\" :\r 7 , \"isDeposit\" : false } ]\n",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const std::vector<CartItem> want =
            cartItemListDeserialize(json::parse(QByteArrayView(text), json::limits::storedValue));
        const std::vector<CartItem> got = turnLinesOf(QByteArrayView(text));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].productId, want[i].productId) << i;
            EXPECT_EQ(got[i].productPrice, want[i].productPrice) << i;
            EXPECT_EQ(std::signbit(got[i].productPrice.value_or(0)),
                      std::signbit(want[i].productPrice.value_or(0)))
                << i;
            EXPECT_EQ(got[i].quantity, want[i].quantity) << i;
            EXPECT_EQ(got[i].taxAmount, want[i].taxAmount) << i;
            EXPECT_EQ(got[i].isDeposit, want[i].isDeposit) << i;
        }
    }
    // A deposit marked with a 1 by another client is one, as the turn list's sums take it.
    EXPECT_TRUE(turnLinesOf(QByteArrayView(R"([{"isDeposit":1}])")).front().isDeposit);
    // Not a list: no lines.
    EXPECT_TRUE(turnLinesOf(QByteArrayView(R"({"productId":"a"})")).empty());
    for (const char *broken : {R"([{"quantity":}])", R"([1,])", R"([{}] x)", R"([{"a":1)",
                               R"([{"productId":"\x"}])", R"([01])"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(turnLinesOf(QByteArrayView(broken)), LocalStoreError);
    }
}

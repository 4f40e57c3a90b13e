/*
 * Kills a selling child process again and again on one shop folder and checks after each kill that
 * the database still adds up. The shop is seeded once, and its starting stock and customers are
 * kept in memory as the base of every check. Each round starts the child, follows its output to a
 * chosen point, kills it and waits for its end; only then is the database opened here. The set of
 * acknowledged uids grows over all rounds, and each check replays every stored sale from the
 * start, so damage from an earlier round keeps showing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <sqlite3.h>

#include <QProcess>
#include <QTemporaryDir>

#include "app/models/customer_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/user.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"

namespace {

using namespace Qt::StringLiterals;

// The planned rounds. The loop may go on to four times as many, 144, while no kill has landed
// inside a sale.
constexpr int kDurabilityRounds = 36;
constexpr double kDurabilityStock = 1'000'000;

// Customers and stock as seeded, by uid, before the first sale. The checks work on copies or only
// read it, so it stays the fixed base for all rounds.
struct DurabilityStart
{
    std::map<QString, Customer> customers;
    std::map<QString, double> stock;
};

// The shop with budgets no run can exhaust, so that every attempt reaches the store.
DurabilityStart durabilitySeed(const QString &folder)
{
    // Both are locals, gone when the function returns and so before the first child opens the same
    // folder.
    Preferences preferences(folder + u"/preferences.json"_s);
    LocalStoreService localStore(preferences, folder);
    localStore.init();
    store::Database &db = *localStore.store();
    User admin;
    admin.uid = u"u-admin"_s;
    admin.name = u"Ana López"_s;
    admin.email = u"ana@tienda.mx"_s;
    admin.role = UserRole::admin;
    LocalAuthRepository users(db, preferences);
    users.saveUser(admin);
    // The child waits for a current user before it sells, so the login has to be stored here.
    users.setLoggedUser(admin.uid);
    CheckoutShop::seed(db, preferences, admin.uid);

    DurabilityStart start;
    db.writeTxn([&] {
        for (Product product : products(db).query().findAll()) {
            // One warehouse holds the whole stock and each lot gets half of it. The check wants
            // the lots of a tracked product to add up to its balance, which holds for two lots: 2
            // × 500,000 = 1,000,000.
            product.stockBalances = {WarehouseStock{u"alm-1"_s, kDurabilityStock}};
            for (ProductLot &lot : product.lots)
                lot.quantity = kDurabilityStock / 2;
            products(db).put(product);
            start.stock[product.uid] = kDurabilityStock;
        }
        for (Customer customer : customers(db).query().findAll()) {
            customer.saldoMonedero = 1'000'000;
            customer.creditLimit = 1e9;
            customers(db).put(customer);
            // Copied after the edits, so the base holds the raised wallet and credit limit.
            start.customers[customer.uid] = customer;
        }
    });
    return start;
}

// `lost` counts acknowledged sales that are not stored, `partial` every other mismatch. Each count
// comes with one note, and one broken sale can add several.
struct DurabilityFindings
{
    int lost = 0;
    int partial = 0;
    QStringList notes;
};

// Tolerance relative to b, but never below 1e-6: 0.0002 around 200, 0.000001 around 0.5. The sums
// run over many sales and need not match to the last bit.
bool durabilityNear(const double a, const double b)
{
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

// Opens the database as the next start would and checks what the kill left.
DurabilityFindings durabilityCheck(const QString &folder, const DurabilityStart &start,
                                   const std::set<QString> &acknowledged)
{
    DurabilityFindings found;
    Preferences preferences(folder + u"/preferences.json"_s);
    LocalStoreService localStore(preferences, folder);
    localStore.init();
    store::Database &db = *localStore.store();

    sqlite3_stmt *check = nullptr;
    sqlite3_prepare_v2(db.handle(), "PRAGMA integrity_check", -1, &check, nullptr);
    // A sound database answers with the single row "ok". If the statement could not be prepared,
    // the step does not give a row and the check fails too. The text belongs to the statement, so
    // it is compared before the finalize.
    const bool ok = sqlite3_step(check) == SQLITE_ROW &&
                    QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(check, 0))) ==
                        "ok";
    sqlite3_finalize(check);
    if (!ok) {
        ++found.partial;
        found.notes.append(u"integrity_check is not ok"_s);
    }

    std::map<QString, Sale> stored;
    for (Sale &sale : sales(db).query().findAll())
        stored.emplace(sale.uid, std::move(sale));
    // Checked in one direction only. A stored sale without an ACK is fine, because the kill may
    // fall between the commit and the printed line.
    for (const QString &uid : acknowledged) {
        if (!stored.contains(uid)) {
            ++found.lost;
            found.notes.append(u"lost "_s + uid);
        }
    }

    // Each sale whole: one movement per line for exactly its base quantity, its lots covering
    // the quantities of lot-tracked products; no movement without its sale.
    std::map<QString, std::map<QString, double>> moved; // sale uid -> product -> quantity
    // The same movements summed over all sales, for the stock balances further down.
    std::map<QString, double> movedByProduct;
    for (const StockMovement &movement : stockMovements(db).query().findAll()) {
        moved[movement.referenceId][movement.productId] += movement.quantity;
        movedByProduct[movement.productId] += movement.quantity;
    }
    // The reverse direction: movements whose reference is not a stored sale are the remains of
    // half a write.
    for (const auto &[uid, products] : moved) {
        if (!stored.contains(uid)) {
            ++found.partial;
            found.notes.append(u"movements without sale "_s + uid);
        }
    }
    // A working copy. The loop below applies each stored sale to it, giving what the customers
    // should look like now.
    std::map<QString, Customer> expected = start.customers;
    for (const auto &[uid, sale] : stored) {
        std::map<QString, double> sold;
        for (const CartItem &line : sale.items) {
            // Sold quantities are negative, as in the movements, and in base units: 2 boxes with a
            // factor of 12 give -24. Lines of the same product add up in one entry.
            sold[*line.productId] -= line.quantity * line.factorConversion;
            double allotted = 0;
            for (const CartItemLotAllocation &allocation : line.lotAllocations)
                allotted += allocation.quantity;
            // With no allocations `allotted` stays 0, so a line of this product without lots is
            // reported as well.
            if (*line.productId == u"p-leche"_s &&
                !durabilityNear(allotted, line.quantity * line.factorConversion)) {
                ++found.partial;
                found.notes.append(u"lots of "_s + uid);
            }
        }
        const auto movements = moved.find(uid);
        // Equal sizes plus a match for each sold product mean that no product is missing or extra.
        // `whole` is already false when the sale has no movements, and the && then keeps the loop
        // from touching the end iterator.
        bool whole = movements != moved.end() && movements->second.size() == sold.size();
        for (const auto &[product, quantity] : sold)
            whole = whole && durabilityNear(movements->second[product], quantity);
        if (!whole) {
            ++found.partial;
            found.notes.append(u"partial "_s + uid);
        }
        if (!sale.customerId)
            continue;
        Customer &customer = expected[*sale.customerId];
        const double ticketTotal = sale.subtotal + sale.tax;
        customer.totalPurchases += ticketTotal;
        // One point per full 10 of the ticket: 83.4 gives 8. The 1e-9 keeps a product that lands
        // just under a whole number from losing a point. Rounding is per sale, so two tickets of
        // 15 earn 1 + 1 and not 3; the sales cannot be summed first.
        const auto points = qint64(std::floor(0.1 * ticketTotal + 1e-9));
        customer.loyaltyPoints += points;
        customer.totalPointsEarned += points;
        // Only the wallet part of a payment lowers the wallet; a sale without split payments
        // leaves it alone.
        for (const PaymentRecord &part : sale.splitPayments.value_or(std::vector<PaymentRecord>{})) {
            if (part.methodKey == u"monedero"_s)
                customer.saldoMonedero -= part.amount.value_or(0);
        }
        // The debt grows by what was not paid at once: a total of 90 with 30 down adds 60.
        if (sale.creditDetails)
            customer.creditBalance += sale.total - sale.creditDetails->downPayment.value_or(0);
    }

    // Points are whole numbers and must match exactly, money only within the tolerance.
    for (const auto &[uid, want] : expected) {
        const std::optional<Customer> have = CheckoutShop::customer(db, uid);
        if (!have || !durabilityNear(have->totalPurchases, want.totalPurchases) ||
            have->loyaltyPoints != want.loyaltyPoints ||
            !durabilityNear(have->saldoMonedero, want.saldoMonedero) ||
            !durabilityNear(have->creditBalance, want.creditBalance)) {
            ++found.partial;
            found.notes.append(u"customer effects of "_s + uid);
        }
    }
    for (const auto &[uid, quantity] : start.stock) {
        const double balance = CheckoutShop::stockOf(db, uid);
        // Movements are negative, so they are added: 1,000,000 with -24 moved must leave 999,976.
        // A product that was never sold gets 0 from the map and must still have its starting
        // stock.
        if (!durabilityNear(balance, quantity + movedByProduct[uid])) {
            ++found.partial;
            found.notes.append(u"balance of "_s + uid);
        }
        auto query = products(db).query();
        const Product product = *ProductQueryFilter::uidEqualTo(query, uid).findFirst();
        // The lots are a second record of the same stock, so they must have gone down together
        // with the balance.
        if (product.trackLots) {
            double lots = 0;
            for (const ProductLot &lot : product.lots)
                lots += lot.quantity;
            if (!durabilityNear(lots, balance)) {
                ++found.partial;
                found.notes.append(u"lots of "_s + uid);
            }
        }
    }
    return found;
}

// How a round ends: while the child opens the shop, after its n-th acknowledged sale, or right
// after it announced the sale that follows its n-th. Counted in what the child reports, never in
// time, so a round means the same on a fast machine and on a loaded one.
struct DurabilityKill
{
    // `acks` counts for the last two only; a round that ends while opening does not wait for any
    // sale.
    enum class When { opening, afterAck, inSale } when = When::afterAck;
    int acks = 0;
};

DurabilityKill durabilityKill(std::mt19937 &random)
{
    const int draw = std::uniform_int_distribution<int>(0, 5)(random);
    DurabilityKill kill;
    // Of six draws, 0 ends the opening, 1 and 2 follow an ACK, and 3 to 5 hit a sale, so half of
    // the planned rounds aim at a write in progress.
    kill.when = draw == 0   ? DurabilityKill::When::opening
                : draw <= 2 ? DurabilityKill::When::afterAck
                            : DurabilityKill::When::inSale;
    // Drawn for an opening kill too, since the caller may turn that round into a mid-sale one,
    // which needs the count.
    kill.acks = std::uniform_int_distribution<int>(1, 3)(random);
    return kill;
}

struct DurabilityRound
{
    int attempted = 0;
    int acknowledgedHere = 0;
    bool killedMidSale = false;
};

// Runs one child until its kill point, kills it and reads what it said.
DurabilityRound durabilityRound(const QString &folder, const unsigned seed,
                                const DurabilityKill &kill, std::set<QString> &acknowledged)
{
    QProcess child;
    // The child's stderr goes straight to the test's own, so its error messages stay visible and
    // stdout carries nothing but the lines read here.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VELMORA_SALE_DURABILITY_CHILD), {folder, QString::number(seed)});
    DurabilityRound round;
    if (!child.waitForStarted(-1)) {
        ADD_FAILURE() << "the child did not start";
        return round;
    }
    QByteArray pending;
    QString lastTry;
    // Keeps the tally. `lastTry` holds the uid of the announced sale until an ACK clears it;
    // READY, REFUSED and FAILED lines change nothing. The 4 skips "TRY " or "ACK ".
    const auto take = [&](const QByteArray &raw) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u"TRY "_s)) {
            ++round.attempted;
            lastTry = line.mid(4);
        } else if (line.startsWith(u"ACK "_s)) {
            acknowledged.insert(line.mid(4));
            ++round.acknowledgedHere;
            lastTry.clear();
        }
    };
    // Reads whole lines as they come until `done` holds for one of them (or the child ended).
    const auto readUntil = [&](const std::function<bool(const QByteArray &)> &done) {
        for (;;) {
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                take(line);
                if (done(line))
                    return;
            }
            // Asked only once the buffer has no whole line left, so output that has already
            // arrived is used up even after the child ended.
            if (child.state() != QProcess::Running)
                return;
            child.waitForReadyRead(-1);
            pending += child.readAllStandardOutput();
        }
    };
    if (kill.when != DurabilityKill::When::opening) {
        int acks = 0;
        // The && lets the counter move on ACK lines only.
        readUntil([&](const QByteArray &line) { return line.startsWith("ACK ") && ++acks == kill.acks; });
        if (kill.when == DurabilityKill::When::inSale)
            readUntil([](const QByteArray &line) { return line.startsWith("TRY "); });
    }
    // On Unix this is SIGKILL, which the child cannot catch or delay. The wait makes sure the
    // process is gone before anyone opens its database.
    child.kill();
    child.waitForFinished(-1);
    // Lines sent before the kill but not read yet still count. An ACK among them is a promise
    // made, and its sale must be found.
    pending += child.readAllStandardOutput();
    // Never satisfied, so it tallies all whole lines left and then stops because the child is no
    // longer running.
    readUntil([](const QByteArray &) { return false; });
    if (!pending.isEmpty())
        take(pending);
    // An announced sale without an ACK: the kill came before its completion was reported.
    round.killedMidSale = !lastTry.isEmpty();
    return round;
}

// A till's promise: SIGKILL at any moment never loses a sale whose receipt was shown, never
// leaves half a sale, and the stock and the customers always add up to their movements.
TEST(SaleDurability, EveryAcknowledgedSaleSurvivesAKillWholeAndNothingIsHalfWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const DurabilityStart start = durabilitySeed(dir.path());

    // Setting the variable to the seed printed at the end repeats the same kill plan and the same
    // child seeds.
    const unsigned seed = qEnvironmentVariableIsSet("VELMORA_DURABILITY_SEED")
                              ? qEnvironmentVariable("VELMORA_DURABILITY_SEED").toUInt()
                              : 20250611u;
    std::mt19937 random(seed);
    std::set<QString> acknowledged;
    int attempted = 0;
    int killedMidSale = 0;
    int promised = 0;
    int rounds = 0;
    DurabilityFindings total;

    // The planned rounds, then more kills right after a sale began until one landed inside a
    // sale (a machine may finish a sale before the kill arrives; the next try is another draw).
    for (; rounds < kDurabilityRounds || (killedMidSale == 0 && rounds < 4 * kDurabilityRounds);
         ++rounds) {
        DurabilityKill kill = durabilityKill(random);
        if (rounds >= kDurabilityRounds)
            kill.when = DurabilityKill::When::inSale;
        // The sum of ACKs the rounds wait for. More may arrive between the counted one and the
        // kill, hence the "at least" in the final check.
        if (kill.when != DurabilityKill::When::opening)
            promised += kill.acks;
        // Adding the round number gives each child other tickets while keeping them repeatable.
        // The folder stays the same, so every child opens what the last kill left.
        const DurabilityRound round =
            durabilityRound(dir.path(), seed + unsigned(rounds), kill, acknowledged);
        attempted += round.attempted;
        killedMidSale += round.killedMidSale ? 1 : 0;

        const DurabilityFindings found = durabilityCheck(dir.path(), start, acknowledged);
        total.lost += found.lost;
        total.partial += found.partial;
        for (const QString &note : found.notes)
            ADD_FAILURE() << "round " << rounds << ": " << note.toStdString();
    }

    std::printf("[durability] seed %u: %d rounds, %d sales attempted, %zu acknowledged, %d killed "
                "mid-sale, %d lost, %d partial\n",
                seed, rounds, attempted, acknowledged.size(), killedMidSale, total.lost,
                total.partial);
    EXPECT_EQ(total.lost, 0);
    EXPECT_EQ(total.partial, 0);
    // Every round that waited for acknowledged sales got them: the child really sells.
    EXPECT_GE(acknowledged.size(), std::size_t(promised));
    // If no kill had hit a sale, the zeros above would say nothing about half-written ones.
    EXPECT_GT(killedMidSale, 0);
}

} // namespace

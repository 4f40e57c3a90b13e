/*
 * Kills a process that is writing stock documents and then checks that the store it leaves behind
 * agrees with itself. The shop is seeded once; each round starts a child on the same folder,
 * follows its lines through a pipe, kills it at a chosen point and reopens the store for checking.
 * Both the store and the list of acknowledged operations grow from round to round, so each check
 * covers the earlier rounds too. Seeding and checking hold the store only inside their own
 * function, which ends before the next child starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include <sqlite3.h>

#include <QProcess>
#include <QTemporaryDir>

#include "app/models/audit_log.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/transfer_schema.h"
#include "app/models/warehouse.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/providers/inventory_durability_shop.h"

using namespace Qt::StringLiterals;
using namespace stockdurability;

namespace {

// Few in CI (each round starts a sanitized child); VELMORA_DURABILITY_ROUNDS asks for more.
int rounds()
{
    // Unset, not a number, zero or negative all fall back to 12.
    const int asked = qEnvironmentVariableIntValue("VELMORA_DURABILITY_ROUNDS");
    return asked > 0 ? asked : 12;
}

struct Acked
{
    QString op;
    QString uid;
};

// The starting stock is written straight into the balances, with no movement behind it. That is
// why the check expects each balance to be kStartStock plus the sum of its movements.
void seedShop(const QString &folder)
{
    Preferences preferences(folder + u"/preferences.json"_s);
    LocalStoreService localStore(preferences, folder);
    localStore.init();
    store::Database &db = *localStore.store();
    db.writeTxn([&] {
        for (const QString &uid : {kFrom, kTo}) {
            Warehouse warehouse;
            warehouse.uid = uid;
            warehouse.name = uid;
            warehouse.branchId = u"suc"_s;
            warehouses(db).put(warehouse);
        }
        for (const char *uid : kProducts) {
            Product product;
            product.uid = QString::fromLatin1(uid);
            product.name = product.uid;
            product.stockBalances = {WarehouseStock{kFrom, kStartStock},
                                     WarehouseStock{kTo, kStartStock}};
            products(db).put(product);
        }
    });
}

using Place = std::tuple<QString, QString, QString>; // reference, product, warehouse

// What a document as stored must have moved, net of its reversals and edits.
void expectedEffects(const Purchase &p, std::map<Place, double> &into)
{
    if (p.status == TransactionStatus::cancelled)
        return;
    // Adds up because two lines may name the same product: 4 and 3 of p-arroz are expected as 7 in
    // one place. The product id is read unchecked, as the child sets it on each line.
    for (const PurchaseItem &line : p.items)
        into[{p.uid, *line.productId, p.warehouseId}] += line.quantity;
}

void expectedEffects(const InventoryAdjustment &a, std::map<Place, double> &into)
{
    if (a.status == TransactionStatus::cancelled)
        return;
    for (const AdjustmentItem &line : a.items)
        into[{a.uid, *line.productId, a.warehouseId}] += line.quantityChange.value_or(0);
}

// Take a line of 5. In transit it has only left the origin: -5. Received as 4 it is -5 at the
// origin and +4 at the destination, one unit being lost on the way. Done in one step it is -5 and
// +5.
void expectedEffects(const Transfer &t, std::map<Place, double> &into)
{
    const QString state = t.effectiveState();
    if (state == u"cancelado"_s)
        return;
    for (const TransferItem &line : t.items) {
        const double received = line.receivedQuantity.value_or(0);
        if (state == u"en_transito"_s) {
            into[{t.uid, *line.productId, t.fromWarehouseId}] -= line.quantity;
        } else if (t.isReceived()) {
            // The larger of the two leaves the origin, so a receipt above the sent quantity, say 6
            // for 5, would take 6 out and never create stock.
            into[{t.uid, *line.productId, t.fromWarehouseId}] -= std::max(line.quantity, received);
            into[{t.uid, *line.productId, t.toWarehouseId}] += received;
        } else {
            into[{t.uid, *line.productId, t.fromWarehouseId}] -= line.quantity;
            into[{t.uid, *line.productId, t.toWarehouseId}] += line.quantity;
        }
    }
}

// Takes the vector by value so that the records can be moved out. The map's pair builds its key
// before its value, so the uid is copied before the record is emptied. Of two records with the
// same uid the first would stay.
template <class T> std::map<QString, T> byUid(std::vector<T> records)
{
    std::map<QString, T> out;
    for (T &record : records)
        out.emplace(record.uid, std::move(record));
    return out;
}

// Opens the store as the next start would and lists what the kill left wrong.
QStringList check(const QString &folder, const std::vector<Acked> &acknowledged)
{
    QStringList faults;
    Preferences preferences(folder + u"/preferences.json"_s);
    LocalStoreService localStore(preferences, folder);
    localStore.init();
    store::Database &db = *localStore.store();

    sqlite3_stmt *integrity = nullptr;
    sqlite3_prepare_v2(db.handle(), "PRAGMA integrity_check", -1, &integrity, nullptr);
    // A sound database answers with a single row, "ok". If the statement could not be prepared,
    // stepping the null handle gives an error code and is reported as a fault as well, and
    // finalizing null does nothing.
    if (sqlite3_step(integrity) != SQLITE_ROW ||
        QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(integrity, 0))) != "ok")
        faults.append(u"integrity_check is not ok"_s);
    sqlite3_finalize(integrity);

    const auto storedPurchases = byUid(purchases(db).query().findAll());
    const auto storedAdjustments = byUid(inventoryAdjustments(db).query().findAll());
    const auto storedTransfers = byUid(transfers(db).query().findAll());
    // Counts entries per document and action, so a doubled entry shows up just as a missing one
    // does.
    std::map<std::pair<QString, AuditAction>, int> audit;
    for (const AuditLog &entry : auditLogs(db).query().findAll())
        ++audit[{entry.entityId, entry.action}];
    const auto entries = [&](const QString &uid, const AuditAction action) {
        // Looked up with find because operator[] would add empty entries to a map that is walked
        // later as the list of what is stored.
        const auto found = audit.find({uid, action});
        return found == audit.end() ? 0 : found->second;
    };
    const auto cancelled = [](const auto &stored, const QString &uid) {
        const auto found = stored.find(uid);
        return found != stored.end() && found->second.status == TransactionStatus::cancelled;
    };

    for (const Acked &ack : acknowledged) {
        bool whole = true;
        // A creation only has to be present, since a later operation may have cancelled the
        // document. A receipt leaves the transfer in place, so its proof is the single update
        // entry.
        if (ack.op == kPurchase)
            whole = storedPurchases.contains(ack.uid);
        else if (ack.op == kAdjustment)
            whole = storedAdjustments.contains(ack.uid);
        else if (ack.op == kTransfer || ack.op == kSend)
            whole = storedTransfers.contains(ack.uid);
        else if (ack.op == kReceive)
            whole = storedTransfers.contains(ack.uid) && entries(ack.uid, AuditAction::update) == 1;
        else if (ack.op == kCancelPurchase)
            whole = cancelled(storedPurchases, ack.uid);
        else if (ack.op == kCancelAdjustment)
            whole = cancelled(storedAdjustments, ack.uid);
        else if (ack.op == kCancelTransfer)
            whole = cancelled(storedTransfers, ack.uid);
        if (!whole)
            faults.append(u"acknowledged "_s + ack.op + u' ' + ack.uid + u" is not stored"_s);
    }

    // Every stored document with exactly its entries, every entry with its document, and the
    // movements of each document adding up to what it says.
    std::map<Place, double> expected;
    // Filled by documentEntries as it goes, so the three loops over the documents must come before
    // the searches for entries and movements without one.
    std::set<QString> documents;
    const auto documentEntries = [&](const QString &uid, const bool isCancelled, const int edits) {
        documents.insert(uid);
        if (entries(uid, AuditAction::create) != 1 ||
            entries(uid, AuditAction::delete_) != (isCancelled ? 1 : 0) ||
            entries(uid, AuditAction::update) != edits)
            faults.append(u"audit entries of "_s + uid);
    };
    for (const auto &[uid, p] : storedPurchases) {
        documentEntries(uid, p.status == TransactionStatus::cancelled, 0);
        expectedEffects(p, expected);
    }
    for (const auto &[uid, a] : storedAdjustments) {
        documentEntries(uid, a.status == TransactionStatus::cancelled, 0);
        expectedEffects(a, expected);
    }
    for (const auto &[uid, t] : storedTransfers) {
        // Reads the workflow state and not the effective one, so a transfer received and later
        // cancelled is still expected to have its update entry next to the delete one.
        const bool wasReceived =
            t.workflowState == u"recibido"_s || t.workflowState == u"con_diferencias"_s;
        documentEntries(uid, t.status == TransactionStatus::cancelled, wasReceived ? 1 : 0);
        expectedEffects(t, expected);
    }
    for (const auto &[key, count] : audit) {
        if (!documents.contains(key.first))
            faults.append(u"audit entry without its document: "_s + key.first);
    }

    // Each movement is summed twice: by document, to compare with what the documents say, and by
    // product and warehouse, to compare with the stored balances.
    std::map<Place, double> moved;
    std::map<std::pair<QString, QString>, double> balances;
    for (const StockMovement &movement : stockMovements(db).query().findAll()) {
        if (!documents.contains(movement.referenceId))
            faults.append(u"movement without its document: "_s + movement.referenceId);
        moved[{movement.referenceId, movement.productId, movement.warehouseId}] +=
            movement.quantity;
        balances[{movement.productId, movement.warehouseId}] += movement.quantity;
    }
    // A cancelled purchase of 7 has movements of +7 and -7, while the expected map has no key for
    // it; an adjustment of 0 may have a key on one side only. Dropping zero sums makes both sides
    // comparable. Exact comparison works because the quantities are small whole numbers, which a
    // double holds exactly.
    std::erase_if(moved, [](const auto &entry) { return entry.second == 0; });
    std::erase_if(expected, [](const auto &entry) { return entry.second == 0; });
    if (moved != expected)
        faults.append(u"the movements do not add up to their documents"_s);
    for (const Product &product : products(db).query().findAll()) {
        for (const QString &warehouse : {kFrom, kTo}) {
            // A place without movements gives 0 here and must still have its starting stock.
            if (product.getStockForWarehouse(warehouse) !=
                kStartStock + balances[{product.uid, warehouse}])
                faults.append(u"balance of "_s + product.uid + u" in "_s + warehouse);
        }
    }
    return faults;
}

// How a round ends, counted in what the child reports and never in time: after its n-th
// acknowledged operation, right after it announced the next one, or instead of letting it go on
// after one of the commits that follow.
struct Kill
{
    // The test casts round % 3 to this type, so the values have to stay 0, 1 and 2.
    enum class When { afterAck, afterTry, atCommit } when = When::afterAck;
    int acks = 1;
    // Counts only for atCommit.
    int commits = 1;
};

struct Round
{
    int tried = 0;
    bool killedAtCommit = false;
};

// Plays the parent's side of the protocol for one child and adds each operation it acknowledges to
// the list. It returns once the child is gone, so the caller may open the store straight away.
Round runRound(const QString &folder, const unsigned seed, const Kill &kill,
               std::vector<Acked> &acknowledged)
{
    Round round;
    QProcess child;
    // Standard output carries the protocol, so only the child's error output is passed through to
    // the test's own.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VELMORA_INVENTORY_DURABILITY_CHILD),
                {folder, QString::number(seed)});
    if (!child.waitForStarted(-1)) {
        ADD_FAILURE() << "the child did not start";
        return round;
    }
    int acks = 0;
    int commitsAfterTry = 0;
    bool triedAfterAcks = false;
    QByteArray pending;
    // Answers whether the child is to be killed at this line.
    const auto take = [&](const QByteArray &raw) {
        const QString line = QString::fromUtf8(raw);
        const QStringList words = line.split(u' ');
        if (words.value(0) == u"TRY"_s) {
            ++round.tried;
            // Stays true once reached, as acks only grows. With acks at 2, the first TRY after the
            // second ACK sets it. The child does not pause after a TRY, so that kill lands
            // somewhere between the announcement and the wait at its next commit.
            triedAfterAcks = acks >= kill.acks;
            return triedAfterAcks && kill.when == Kill::When::afterTry;
        }
        if (words.value(0) == u"ACK"_s) {
            // Recorded before the kill is decided, so the operation that ends the round is held to
            // its promise too.
            acknowledged.push_back({words.value(1), words.value(2)});
            ++acks;
            return acks == kill.acks && kill.when == Kill::When::afterAck;
        }
        if (words.value(0) == u"COMMIT"_s) {
            // The counter moves only when both conditions before it hold. It counts COMMIT lines,
            // so a commit that changed three collections counts three times. With commits at 2,
            // the first line is answered and the second one ends the round while the child is
            // still waiting.
            if (triedAfterAcks && kill.when == Kill::When::atCommit &&
                ++commitsAfterTry == kill.commits) {
                round.killedAtCommit = true;
                return true;
            }
            // Without this answer the child would stay blocked on its input, and the read loop
            // below would wait for good.
            child.write("\n");
        } else if (words.value(0) == u"FAILED"_s) {
            ADD_FAILURE() << "the child failed: " << line.toStdString();
        }
        return false;
    };
    for (bool killed = false; !killed && child.state() == QProcess::Running;) {
        qsizetype end;
        // A read may bring several lines or part of one; the unfinished rest stays in pending
        // until more arrives. Lines behind the one that kills are dropped, so an ACK among them is
        // not demanded later.
        while (!killed && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            killed = take(line);
        }
        if (!killed) {
            // Waits without a limit, which keeps a slow machine from changing where a round ends.
            // It also returns when the child exits by itself, and the loop then stops on its
            // state.
            child.waitForReadyRead(-1);
            pending += child.readAllStandardOutput();
        }
    }
    child.kill();
    // The next step opens the same database, so the process has to be really gone first.
    child.waitForFinished(-1);
    return round;
}

} // namespace

// A stock document and its audit entry are one write: SIGKILL at any acknowledged moment, and
// right after any commit, leaves every acknowledged document with its entry, no document without
// one, and every balance equal to the movements of the documents stored.
TEST(InventoryDurability, EveryAcknowledgedDocumentSurvivesAKillWithItsAuditEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    seedShop(dir.path());
    // Seeds both the kill points drawn here and, with the round number added, each child, so a
    // run's draws can be repeated from the seed printed at the end.
    const unsigned seed = qEnvironmentVariableIsSet("VELMORA_DURABILITY_SEED")
                              ? qEnvironmentVariable("VELMORA_DURABILITY_SEED").toUInt()
                              : 20250612u;
    std::mt19937 random(seed);
    std::vector<Acked> acknowledged;
    int tried = 0;
    int atCommit = 0;
    const int roundCount = rounds();
    for (int round = 0; round < roundCount; ++round) {
        Kill kill;
        // Each way of ending in turn, so that even a short run kills right after commits.
        kill.when = static_cast<Kill::When>(round % 3);
        kill.acks = std::uniform_int_distribution<int>(1, 3)(random);
        kill.commits = std::uniform_int_distribution<int>(1, 4)(random);
        const Round done = runRound(dir.path(), seed + unsigned(round), kill, acknowledged);
        tried += done.tried;
        atCommit += done.killedAtCommit ? 1 : 0;
        for (const QString &fault : check(dir.path(), acknowledged))
            ADD_FAILURE() << "round " << round << ": " << fault.toStdString();
    }
    std::printf("[durability] seed %u: %d rounds, %d operations tried, %zu acknowledged, %d "
                "killed at a commit\n",
                seed, roundCount, tried, acknowledged.size(), atCommit);
    // Both counts run from 1, and a round ended by its kill has seen at least one ACK, whichever
    // way it ends.
    EXPECT_GE(acknowledged.size(), std::size_t(roundCount));
    // Shows that the commit case really took place. Round 2 is the first of that kind, so this
    // needs a run of three rounds or more.
    EXPECT_GT(atCommit, 0);
}

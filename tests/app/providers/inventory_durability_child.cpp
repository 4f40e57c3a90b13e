// The stock documents' road in a process of its own, for the durability test: it records
// purchases, adjustments and transfers at random through the inventory state object, cancels
// and receives some, until it is killed. The protocol is in inventory_durability_shop.h.
//   inventory-durability-child <folder> <seed>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <random>

#include <QCoreApplication>

#include "app/providers/inventory_provider.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/local_store_service.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/providers/inventory_durability_shop.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace stockdurability;

namespace {

// Flushes after each line because stdout into a pipe is block buffered: without it the parent
// would wait for a line that is still in this process, and a kill would lose it.
void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Blocks until the parent lets the child go on; the parent's end of the pipe closing ends it.
void waitForParent()
{
    // Anything before the newline is thrown away, so one line from the parent releases exactly one
    // wait.
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF)
            std::exit(0);
    }
}

// Both bounds are included: draw(random, 0, 1) gives 0 or 1.
int draw(std::mt19937 &random, const int low, const int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

// The store outlives the child, so a uid must not repeat one from an earlier round; the number
// therefore comes from the clock ids and not from the seeded generator. A purchase gets "pur-" and
// the number, a sent transfer "sen-" and the number.
QString newUid(const QString &op)
{
    return op.left(3) + u'-' + QString::number(UniqueClockIds::nextMicros());
}

QString someProduct(std::mt19937 &random)
{
    return QString::fromLatin1(kProducts[draw(random, 0, 1)]);
}

// The line count is drawn once, when the loop starts. Both lines may name the same product, which
// is why the parent adds quantities up per product. Lines of 3 at 10 and 2 at 5 give a total of
// 40.
Purchase purchase(const QString &uid, std::mt19937 &random)
{
    Purchase p;
    p.uid = uid;
    p.supplierId = u"prov"_s;
    p.warehouseId = kFrom;
    p.date = DateTime::now();
    for (int i = draw(random, 1, 2); i > 0; --i) {
        PurchaseItem line;
        line.productId = someProduct(random);
        line.quantity = draw(random, 1, 9);
        line.unitCost = draw(random, 1, 30);
        p.total += line.quantity * line.unitCost;
        p.items.push_back(line);
    }
    return p;
}

// A change of 0 can be drawn as well; the parent drops sums of zero before it compares, so such a
// line counts as no movement.
InventoryAdjustment adjustment(const QString &uid, std::mt19937 &random)
{
    InventoryAdjustment a;
    a.uid = uid;
    a.warehouseId = kFrom;
    a.reason = u"Conteo"_s;
    a.date = DateTime::now();
    for (int i = draw(random, 1, 2); i > 0; --i)
        a.items.push_back(AdjustmentItem{.productId = someProduct(random),
                                         .quantityChange = draw(random, -5, 5)});
    return a;
}

// Only a sent transfer gets its workflow state set here; otherwise the model's default stays and
// the transfer is done in one step.
Transfer transfer(const QString &uid, std::mt19937 &random, const bool sent)
{
    Transfer t;
    t.uid = uid;
    t.fromWarehouseId = kFrom;
    t.toWarehouseId = kTo;
    t.date = DateTime::now();
    if (sent)
        t.workflowState = u"en_transito"_s;
    for (int i = draw(random, 1, 2); i > 0; --i) {
        TransferItem line;
        line.productId = someProduct(random);
        line.quantity = draw(random, 1, 6);
        t.items.push_back(line);
    }
    return t;
}

// One received in full or short by a unit per line.
Transfer received(const Transfer &sent, std::mt19937 &random)
{
    Transfer t = sent;
    // Drawn once for the whole document, so either all lines are short or none is. A line of 1
    // that comes up short is received as 0.
    const bool shortOne = draw(random, 0, 1) == 1;
    for (TransferItem &line : t.items)
        line.receivedQuantity = shortOne ? line.quantity - 1 : line.quantity;
    t.workflowState = shortOne ? u"con_diferencias"_s : u"recibido"_s;
    t.receivedBy = u"u-2"_s;
    t.receivedAt = DateTime::now();
    return t;
}

// Picks evenly among the records that pass and returns a copy, since the pointers hold only as
// long as the vector does. With no candidate it returns nothing and leaves the generator
// untouched.
template <class T, class Pick>
std::optional<T> anyOf(const std::vector<T> &all, Pick pick, std::mt19937 &random)
{
    std::vector<const T *> candidates;
    for (const T &record : all) {
        if (pick(record))
            candidates.push_back(&record);
    }
    if (candidates.empty())
        return std::nullopt;
    return *candidates[std::size_t(draw(random, 0, int(candidates.size()) - 1))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: inventory-durability-child <folder> <seed>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));

    Preferences preferences(folder + u"/preferences.json"_s);
    LocalStoreService localStore(preferences, folder);
    localStore.init();
    store::Database &db = *localStore.store();
    InventoryProvider inventory(db);
    // Documents left by earlier rounds are candidates for receiving and cancelling too, so they
    // have to be loaded before the first draw.
    if (!waitUntil([&inventory] { return !inventory.isLoading(); })) {
        std::fprintf(stderr, "inventory-durability-child: the documents did not load\n");
        return 1;
    }
    // Connected after the load, so start-up commits neither print nor wait for an answer the
    // parent has no reason to give yet.
    QObject::connect(&db, &store::Database::collectionChanged, &app, [](const QString &collection) {
        say(u"COMMIT "_s + collection);
        waitForParent();
    });
    say(u"READY"_s);

    const QString user = u"u-1"_s;
    const QString branch = u"suc"_s;
    const auto isActive = [](const auto &document) {
        return document.status == TransactionStatus::active;
    };
    for (;;) {
        // Holds the call back until the TRY line is out: a QCoro task starts running when its
        // function is called, so calling it in the switch could commit before the parent knows of
        // the operation.
        std::function<QCoro::Task<std::optional<QString>>()> run;
        QString op;
        QString uid;
        // Gives operations without a return value the same shape as those that may answer with a
        // refusal; here an empty result means done. It captures nothing, so the coroutine frame
        // owns the task it awaits.
        const auto simple = [](QCoro::Task<void> task) -> QCoro::Task<std::optional<QString>> {
            co_await std::move(task);
            co_return std::nullopt;
        };
        // Creating takes six draws in ten, two for each kind of document, and receiving or
        // cancelling one each. When no stored document fits, the loop draws again without having
        // printed anything.
        switch (draw(random, 0, 9)) {
        case 0:
        case 1:
            op = kPurchase;
            uid = newUid(op);
            // The document is built now and kept inside run, which lives until the task has
            // finished.
            run = [&, p = purchase(uid, random)] {
                return simple(inventory.addPurchase(p, user, branch));
            };
            break;
        case 2:
        case 3:
            op = kAdjustment;
            uid = newUid(op);
            run = [&, a = adjustment(uid, random)] {
                return simple(inventory.addAdjustment(a, user, branch));
            };
            break;
        case 4:
        case 5: {
            const bool sent = draw(random, 0, 1) == 1;
            op = sent ? kSend : kTransfer;
            uid = newUid(op);
            run = [&, t = transfer(uid, random, sent)] {
                return inventory.addTransfer(t, user, branch);
            };
            break;
        }
        case 6: {
            const auto inTransit = anyOf(
                inventory.transfers(),
                [](const Transfer &t) { return t.effectiveState() == u"en_transito"_s; }, random);
            if (!inTransit)
                continue;
            // Receiving edits the stored transfer under its own uid, so the parent looks for an
            // update entry and not for a new document.
            op = kReceive;
            uid = inTransit->uid;
            run = [&, t = received(*inTransit, random)] {
                return inventory.updateTransfer(t, user, branch);
            };
            break;
        }
        case 7: {
            const auto p = anyOf(inventory.purchases(), isActive, random);
            if (!p)
                continue;
            op = kCancelPurchase;
            uid = p->uid;
            run = [&, uid] {
                return simple(inventory.cancelPurchase(uid, user, branch, u"Error"_s));
            };
            break;
        }
        case 8: {
            const auto a = anyOf(inventory.adjustments(), isActive, random);
            if (!a)
                continue;
            op = kCancelAdjustment;
            uid = a->uid;
            run = [&, uid] {
                return simple(inventory.cancelAdjustment(uid, user, branch, u"Repetido"_s));
            };
            break;
        }
        // Draw 9. Any transfer with active status qualifies, whichever workflow state it is in.
        default: {
            const auto t = anyOf(inventory.transfers(), isActive, random);
            if (!t)
                continue;
            op = kCancelTransfer;
            uid = t->uid;
            run = [&, uid] {
                return simple(inventory.cancelTransfer(uid, user, branch, u"Mal capturada"_s));
            };
            break;
        }
        }
        say(u"TRY "_s + op + u' ' + uid);
        try {
            // Runs the task to its end before anything is printed, so an ACK stands for an
            // operation that has returned. A refusal can arrive as a value here or as an exception
            // below.
            const std::optional<QString> refusal = runTask(run());
            say((refusal ? u"REFUSED "_s : u"ACK "_s) + op + u' ' + uid);
        } catch (const InventoryOperationException &refusal) {
            // A refusal is a valid answer that the parent passes over, while a FAILED line makes
            // the test fail.
            say(u"REFUSED "_s + op + u' ' + uid + u' ' + refusal.message());
        } catch (const std::exception &e) {
            say(u"FAILED "_s + op + u' ' + uid + u' ' + QString::fromUtf8(e.what()));
        }
    }
}

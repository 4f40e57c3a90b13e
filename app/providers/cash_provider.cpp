/*
 * Keeps the registers and the open turns in memory, writes turns, cash movements and registers to
 * the store, and reads the sales of a turn on a background thread. The operations that open or
 * close a turn or record a movement work from the register as stored, refuse with a message or
 * write the record and its audit entry in one transaction, and then emit `changed`. reload()
 * replaces both lists, so it follows the writes that touch registers or turns. The sales reads go
 * through a pool of one thread, whose jobs share a worker with its own database connection. Those
 * jobs hand their result back through a future that the coroutines await.
 */
#include "app/providers/cash_provider.h"

#include <algorithm>
#include <optional>

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "app/models/audit_log.h"
#include "app/models/product.h"
#include "app/providers/auth_provider.h"
#include "app/providers/printed_tax.h"
#include "app/repositories/audit_repository.h"
#include "app/utils/app_format.h"
#include "platform/core/clock.h"
#include "platform/core/date_time.h"
#include "platform/store/database.h"
#include "platform/store/read_stop.h"
#include "platform/store/local_store_error.h"

// What the worker keeps between jobs; only jobs on the provider's pool touch it.
struct CashHistoryWorker
{
    QString folder;
    QString name;
    std::vector<const store::CollectionSchema *> schemas;
    std::unique_ptr<store::Database> db;

    // Opens on the first call and hands out the same connection afterwards. If the open throws,
    // `db` stays empty, so the next job tries again.
    store::Database &connection()
    {
        if (!db)
            db = store::Database::open(folder, name, schemas);
        return *db;
    }
};

using namespace Qt::StringLiterals;

namespace {

// A job's answer: jobs catch everything, so nothing is thrown across the thread. The sales go
// by pointer: a future hands out a copy of what it holds, thousands of tickets here.
struct TurnSalesOutcome
{
    // Null when the job failed. A job that was stopped or no longer wanted gives an empty
    // TurnSales instead, so turnSales() still has an object to move from.
    std::shared_ptr<TurnSales> sales;
    QString error;
};

// A ticket's printed tax from its lines and the stored products they name.
PrintedTaxOf printedTaxOf(const QHash<QString, std::optional<QString>> &stored,
                          const TurnTaxRules &rules)
{
    // Both captures are references, so the returned function must not outlive `stored` or `rules`;
    // the callers here keep both alive until the read or the calculation ends.
    return [&stored, &rules](const std::vector<CartItem> &lines, const double storedTax,
                             const double share) {
        std::vector<Product> named;
        for (const CartItem &line : lines) {
            // A line without a product id has nothing to look up; it still reaches PrintedTax::of
            // with the other lines.
            if (!line.productId)
                continue;
            const auto found = stored.constFind(*line.productId);
            const bool listed = std::any_of(named.begin(), named.end(), [&line](const Product &p) {
                return p.uid == *line.productId;
            });
            // Each product is named once, and one missing from the map is passed over. Lines A, B,
            // A with only A stored give a list holding just A; an empty map gives an empty list.
            if (found == stored.cend() || listed)
                continue;
            // Only the id and the tax id are filled, because the map holds nothing else; the other
            // fields keep their defaults.
            Product product;
            product.uid = found.key();
            product.taxId = found.value();
            named.push_back(std::move(product));
        }
        return PrintedTax::of(lines, storedTax, named, rules.taxes, rules.pricesIncludeTax,
                              rules.decimals, share);
    };
}

// Reads `productTaxes` from the sales themselves, so that map has to be filled before this runs.
void applyPrintedTax(TurnSales &sales, const TurnTaxRules &rules)
{
    sales.applyPrintedTax(printedTaxOf(sales.productTaxes, rules));
}

// With rules, each ticket's tax is worked out during the read. Without them, the result carries
// the ids of the products its lines name, and the tax can be worked out later through
// printedTaxes(), once `productTaxes` is filled.
TurnSalesOutcome turnSalesJob(const std::shared_ptr<CashHistoryWorker> &worker,
                              const TurnWindow &window, const bool pricesIncludeTax,
                              const std::optional<TurnTaxRules> &rules,
                              const std::function<bool()> &wanted)
{
    // An empty `wanted` means the answer is always wanted; calling an empty std::function would
    // throw.
    const auto unwanted = [&wanted] { return wanted && !wanted(); };
    // Asked before the connection is touched, so requests abandoned while they waited in the queue
    // cost almost nothing.
    if (unwanted())
        return {std::make_shared<TurnSales>(), QString()};
    // Declared outside the try so the handler can tell a requested stop from a real failure. It is
    // still empty when opening the connection is what threw.
    std::optional<store::ReadStop> stop;
    try {
        stop.emplace(worker->connection(), unwanted);
        std::shared_ptr<TurnSales> sales;
        if (rules) {
            // No product named: each ticket's tax as it is read, its lines let go at once.
            const QHash<QString, std::optional<QString>> none;
            // Named variables rather than temporaries: the function keeps a reference to `none`
            // and is itself passed by address for the whole read.
            const PrintedTaxOf printedTax = printedTaxOf(none, *rules);
            sales = std::make_shared<TurnSales>(LocalCashRepository::turnSales(
                worker->connection(), window, pricesIncludeTax, &printedTax));
        } else {
            sales = std::make_shared<TurnSales>(
                LocalCashRepository::turnSales(worker->connection(), window, pricesIncludeTax));
            sales->namedProducts = sales->productIds();
        }
        return {std::move(sales), QString()};
    } catch (const std::exception &e) {
        // Stopped for a screen that is gone: nobody reads the answer.
        if (stop && stop->stopped())
            return {std::make_shared<TurnSales>(), QString()};
        return {nullptr, QString::fromUtf8(e.what())};
    }
}

// Changes the shared object in place and returns the same pointer, so the tickets are not copied
// on the way back.
std::shared_ptr<TurnSales> printedTaxJob(const std::shared_ptr<TurnSales> &sales,
                                         const TurnTaxRules &rules)
{
    applyPrintedTax(*sales, rules);
    return sales;
}

void openJob(const std::shared_ptr<CashHistoryWorker> &worker)
{
    try {
        worker->connection();
    } catch (const std::exception &e) {
        // The read that needs it opens it again and reports what failed.
        qWarning().noquote() << "[Caja] No se pudo abrir la conexión del historial:" << e.what();
    }
}

// Cuts, movements and audit entries built in this class are written with this sync status.
const QString kPending = QStringLiteral("pendiente");

// A turn opened by someone else is theirs; an empty opener belongs to everybody.
bool mayActOn(const QString &opener, const bool mayActOnOthers, const QString &userUid)
{
    // With opener "u1" and user "u2" the answer is `mayActOnOthers`; with opener "u1" and user
    // "u1" it is true whatever the flag says.
    if (!opener.isEmpty() && opener != userUid)
        return mayActOnOthers;
    return true;
}

// Fills what the audit entries have in common. The caller still sets the entity, action, entity id
// and description, and may replace `createdAt` to match the record it describes.
AuditLog cutAudit(const QString &word, const QString &userUid, const QString &branchId)
{
    AuditLog entry;
    entry.uid = AuditLog::nuevoUid(word);
    entry.createdAt = DateTime::now();
    entry.userId = userUid;
    entry.branchId = branchId;
    entry.syncStatus = kPending;
    return entry;
}

} // namespace

CashProvider::CashProvider(store::Database &db, QObject *parent)
    : QObject(parent), m_db(db), m_worker(std::make_shared<CashHistoryWorker>())
{
    // One thread means the jobs run one after another, so the worker's connection needs no lock.
    m_pool.setMaxThreadCount(1);
    // Copied before any job is queued, so the jobs open their own connection without reaching for
    // `m_db`.
    m_worker->folder = QFileInfo(db.path()).absolutePath();
    m_worker->name = db.name();
    m_worker->schemas = db.schemas();
    try {
        LocalCashRepository::ensureIndexes(m_db);
    } catch (const std::exception &e) {
        // The reads still work without them, only slower.
        qWarning().noquote() << "[Caja] No se pudieron crear los índices de caja:" << e.what();
    }
    // The coroutine starts at once and never suspends, so the lists are loaded, or the failure
    // logged, before the constructor returns. Its signals fire before anyone can have connected to
    // this object.
    loadAll();
}

// The closing job is queued behind those already waiting, and the destructor blocks until all of
// them end. A long read therefore delays destruction unless its `wanted` stops it.
CashProvider::~CashProvider()
{
    // The connection is closed on the thread that used it.
    (void)QtConcurrent::run(&m_pool, [worker = m_worker] { worker->db.reset(); });
    m_pool.waitForDone();
}

QCoro::Task<void> CashProvider::loadAll()
{
    m_isLoading = true;
    emit changed();
    reload();
    m_isLoading = false;
    emit changed();
    co_return;
}

// Emits nothing itself; the callers emit `changed` after it. A failed read is logged and not
// thrown, so an operation whose write already committed still reports success.
void CashProvider::reload()
{
    try {
        LocalCashRepository repository(m_db);
        // Read everything first, so a failure leaves the lists as they were.
        std::vector<CashRegister> registers = repository.getRegisters();
        std::vector<CashCut> open = repository.openCuts();
        // A register pulled from the server carries no turn: its newest open turn is its own.
        for (CashRegister &r : registers) {
            if (hasOpenTurn(r))
                continue;
            // Takes the first match, so this relies on openCuts() listing the newest turn first.
            const auto newest = std::find_if(
                open.begin(), open.end(), [&r](const CashCut &c) { return c.registerId == r.uid; });
            // The link is set on the loaded copy only; nothing is written to the store here.
            if (newest != open.end())
                r.currentCutId = newest->uid;
        }
        m_registers = std::move(registers);
        m_openCuts = std::move(open);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Caja] No se pudieron cargar los datos de caja:" << e.what();
    }
}

// Falls back to the given copy when the store does not hold the register. A missing link is filled
// from the store's open turns: a register stored without one, but with open turn "c7", comes back
// pointing at "c7". A link already present is kept without looking the turn up.
CashRegister CashProvider::freshRegister(const CashRegister &given)
{
    LocalCashRepository repository(m_db);
    CashRegister fresh = repository.registerByUid(given.uid).value_or(given);
    if (!hasOpenTurn(fresh)) {
        if (const std::optional<CashCut> open = repository.newestOpenCutOf(fresh.uid))
            fresh.currentCutId = open->uid;
    }
    return fresh;
}

// An absent link and an empty text both mean that no turn is open.
bool CashProvider::hasOpenTurn(const CashRegister &cashRegister)
{
    return cashRegister.currentCutId && !cashRegister.currentCutId->isEmpty();
}

// The pointer leads into `m_registers`, so it is valid only until the next reload(); null when no
// register has the uid.
const CashRegister *CashProvider::registerByUid(const QString &uid) const
{
    const auto found = std::find_if(m_registers.begin(), m_registers.end(),
                                    [&uid](const CashRegister &r) { return r.uid == uid; });
    return found == m_registers.end() ? nullptr : &*found;
}

// Inactive registers are included, unlike in availableRegistersByBranch().
std::vector<CashRegister> CashProvider::registersByBranch(const QString &branchUid) const
{
    std::vector<CashRegister> out;
    for (const CashRegister &r : m_registers) {
        if (r.branchId == branchUid)
            out.push_back(r);
    }
    return out;
}

std::vector<CashRegister> CashProvider::availableRegistersByBranch(const QString &branchUid) const
{
    std::vector<CashRegister> out;
    for (const CashRegister &r : m_registers) {
        if (r.branchId == branchUid && r.isActive)
            out.push_back(r);
    }
    // Plain code order of the lower-cased names: "caja 10" before "caja 2".
    std::stable_sort(out.begin(), out.end(), [](const CashRegister &a, const CashRegister &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

// A register without an open turn has no opener, so it passes for everyone. With nobody signed in
// the user id is empty, and a turn with a known opener then passes only through the permission.
std::vector<CashRegister> CashProvider::sellableRegistersByBranch(const QString &branchUid,
                                                                  const AuthProvider &auth) const
{
    const QString userUid = auth.currentUser() ? auth.currentUser()->uid : QString();
    const bool flag = auth.can(PermissionAction::useOthersRegister);
    std::vector<CashRegister> out;
    // The loop runs over a temporary list of copies, so moving from `r` leaves `m_registers`
    // intact.
    for (CashRegister &r : availableRegistersByBranch(branchUid)) {
        if (canManageCut(r, flag, userUid))
            out.push_back(std::move(r));
    }
    return out;
}

// Returns the preferred register if it can be sold on and has an open turn, otherwise the first
// such register in name order. With "caja 1" and "caja 2" open and "caja 2" preferred it gives
// "caja 2"; if only "caja 1" is open, it gives that one.
std::optional<CashRegister>
CashProvider::openRegisterFor(const std::optional<QString> &branchUid, const AuthProvider &auth,
                              const std::optional<QString> &preferida) const
{
    if (!branchUid)
        return std::nullopt;
    std::optional<CashRegister> first;
    for (CashRegister &r : sellableRegistersByBranch(*branchUid, auth)) {
        if (!currentOpenCutForRegister(r.uid))
            continue;
        if (preferida && r.uid == *preferida)
            return r;
        // Held back rather than returned, because the preferred register may come later in the
        // list.
        if (!first)
            first = std::move(r);
    }
    return first;
}

// Decides from the loaded lists. A turn that is not among `m_openCuts` leaves the opener empty,
// which counts as belonging to everybody; closeCut() and registerMovement() check again against
// the stored turn.
bool CashProvider::canManageCut(const CashRegister &cashRegister, const bool mayActOnOthers,
                                const QString &userUid) const
{
    QString opener;
    if (hasOpenTurn(cashRegister)) {
        const QString &cutUid = *cashRegister.currentCutId;
        const auto found = std::find_if(m_openCuts.begin(), m_openCuts.end(),
                                        [&cutUid](const CashCut &c) { return c.uid == cutUid; });
        if (found != m_openCuts.end())
            opener = found->openedByUserId;
    }
    return mayActOn(opener, mayActOnOthers, userUid);
}

// Answers from the loaded list, so a turn stored since the last reload() is not seen yet.
std::optional<CashCut> CashProvider::currentOpenCutForRegister(const QString &registerUid) const
{
    for (const CashCut &cut : m_openCuts) {
        if (cut.registerId == registerUid && cut.status == CashCutStatus::open)
            return cut;
    }
    return std::nullopt;
}

// Returns nothing on success and the reason when it refuses. If the transaction throws, the reload
// and the signal are skipped and the exception reaches whoever awaits the task.
QCoro::Task<std::optional<QString>> CashProvider::openCut(std::optional<QString> notes,
                                                          QString userUid,
                                                          CashRegister cashRegister,
                                                          const double openingAmount)
{
    // Refuses on the caller's copy first, which saves a read of the store.
    if (hasOpenTurn(cashRegister))
        co_return kCutAlreadyOpen;
    // The stored register, not the caller's copy: a turn opened meanwhile (here or pulled)
    // refuses, and a rename or deactivation pulled meanwhile is kept.
    const CashRegister current = freshRegister(cashRegister);
    // Nothing is awaited between this check and the write, so no other work on this thread can
    // slip in between. An await added here would open that gap.
    if (hasOpenTurn(current))
        co_return kCutAlreadyOpen;

    // One instant for both the turn and its audit entry, so their times match exactly.
    const DateTime now = DateTime::now();
    CashCut cut;
    cut.uid = QString::number(UniqueClockIds::nextMicros());
    cut.registerId = current.uid;
    cut.branchId = current.branchId;
    cut.openedAt = now;
    cut.openingAmount = openingAmount;
    cut.openedByUserId = userUid;
    cut.notes = std::move(notes);
    cut.status = CashCutStatus::open;
    cut.syncStatus = kPending;

    CashRegister::Changes pointAtTurn;
    pointAtTurn.currentCutId = cut.uid;
    const CashRegister busy = current.copyWith(pointAtTurn);

    AuditLog entry = cutAudit(QStringLiteral("cut"), userUid, current.branchId);
    entry.createdAt = now;
    entry.entity = AuditEntity::cashCut;
    entry.action = AuditAction::open;
    entry.entityId = cut.uid;
    entry.description = QStringLiteral("Corte abierto para caja \"") + current.name +
                        QStringLiteral("\" por ") + AppFormat::money(openingAmount) +
                        QStringLiteral(".");

    // One write: a turn never exists without its register pointing at it.
    m_db.writeTxn([&] {
        LocalCashRepository repository(m_db);
        repository.saveCut(cut);
        repository.saveRegister(busy);
        LocalAuditRepository(m_db).save(entry);
    });
    reload();
    emit changed();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
CashProvider::closeCut(const bool mayActOnOthers, QString userUid, std::optional<QString> notes,
                       CashRegister cashRegister, const double counted)
{
    const CashRegister current = freshRegister(cashRegister);
    if (!hasOpenTurn(current))
        co_return kNoCutToClose;
    LocalCashRepository repository(m_db);
    // The register's link may name a turn the store does not hold, so it is looked up before
    // anything is changed.
    const std::optional<CashCut> cut = repository.cutByUid(*current.currentCutId);
    if (!cut)
        co_return kOpenCutMissing;
    if (!mayActOn(cut->openedByUserId, mayActOnOthers, userUid))
        co_return kNotYourTurn;

    CashCut::Changes closing;
    closing.closedAt = DateTime::now();
    closing.closingAmount = counted;
    closing.closedByUserId = userUid;
    // Only absent notes fall back to those from the opening; an empty text counts as given.
    closing.notes = notes ? notes : cut->notes;
    closing.status = CashCutStatus::closed;
    // A turn that was already synced while open becomes pending again, since its closing is new
    // data.
    closing.syncStatus = kPending;
    const CashCut closed = cut->copyWith(closing);

    CashRegister::Changes release;
    release.clearCurrentCut = true;
    const CashRegister freed = current.copyWith(release);

    AuditLog entry = cutAudit(QStringLiteral("cut"), userUid, current.branchId);
    entry.entity = AuditEntity::cashCut;
    entry.action = AuditAction::close;
    entry.entityId = closed.uid;
    entry.description = QStringLiteral("Corte cerrado para caja \"") + current.name +
                        QStringLiteral("\". Contado: ") + AppFormat::money(counted) +
                        QStringLiteral(".");

    // The turn and the register change together. If only the turn were saved, the register would
    // keep its link, and openCut() would refuse with kCutAlreadyOpen because it looks at the link
    // alone.
    m_db.writeTxn([&] {
        repository.saveCut(closed);
        repository.saveRegister(freed);
        LocalAuditRepository(m_db).save(entry);
    });
    reload();
    emit changed();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
CashProvider::registerMovement(QString userUid, const bool mayActOnOthers, QString reason,
                               CashRegister cashRegister, const CashMovementType type,
                               const double amount)
{
    // The turn the money goes to is the register's as stored now, never a closed one.
    const CashRegister current = freshRegister(cashRegister);
    if (!hasOpenTurn(current))
        co_return kNoOpenTurn;
    LocalCashRepository repository(m_db);
    const std::optional<CashCut> cut = repository.cutByUid(*current.currentCutId);
    if (!mayActOn(cut ? cut->openedByUserId : QString(), mayActOnOthers, userUid))
        co_return kNotYourTurn;
    // Written as a negation so that NaN is refused along with 0 and negative amounts. The
    // direction of the money is in `type`, not in the sign.
    if (!(amount > 0))
        co_return kAmountNotPositive;
    // A reason of blanks only counts as missing, and the trimmed text is what both the movement
    // and the audit entry keep.
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        co_return kReasonMissing;

    CashMovement movement;
    movement.uid = QString::number(UniqueClockIds::nextMicros());
    movement.branchId = current.branchId;
    movement.registerId = current.uid;
    movement.cashCutId = *current.currentCutId;
    movement.createdAt = DateTime::now();
    movement.amount = amount;
    movement.reason = trimmed;
    movement.createdByUserId = userUid;
    movement.type = type;
    movement.syncStatus = kPending;

    AuditLog entry = cutAudit(QStringLiteral("movement"), userUid, current.branchId);
    entry.createdAt = movement.createdAt;
    entry.entity = AuditEntity::cashMovement;
    entry.action = AuditAction::create;
    entry.entityId = movement.uid;
    entry.description =
        QStringLiteral("Movimiento de caja ") +
        (type == CashMovementType::income ? QStringLiteral("entrada") : QStringLiteral("salida")) +
        QStringLiteral(" por ") + AppFormat::money(amount) + QStringLiteral(" en \"") +
        current.name + QStringLiteral("\". Motivo: ") + trimmed;

    m_db.writeTxn([&] {
        repository.saveMovement(movement);
        LocalAuditRepository(m_db).save(entry);
    });
    // No reload here: a movement changes neither the registers nor the open turns held in memory.
    emit changed();
    co_return std::nullopt;
}

// Creates or updates depending on whether the uid is already stored, which also chooses the audit
// action and wording.
QCoro::Task<void> CashProvider::saveRegister(CashRegister cashRegister, QString userUid)
{
    LocalCashRepository repository(m_db);
    const std::optional<CashRegister> stored = repository.registerByUid(cashRegister.uid);
    const bool update = stored.has_value();
    if (stored) {
        // The turn link is the store's: only opening and closing a turn change it.
        const CashRegister fresh = freshRegister(*stored);
        // Overwrites whatever link the caller's copy had, so an edit screen opened before a turn
        // started cannot undo it. freshRegister() also fills a missing link, so saving stores the
        // link that reload() sets only in memory.
        cashRegister.currentCutId = fresh.currentCutId;
    }

    AuditLog entry = cutAudit(QStringLiteral("register"), userUid, cashRegister.branchId);
    entry.entity = AuditEntity::cashRegister;
    entry.action = update ? AuditAction::update : AuditAction::create;
    entry.entityId = cashRegister.uid;
    entry.description =
        QStringLiteral("Caja \"") + cashRegister.name +
        (update ? QStringLiteral("\" actualizada.") : QStringLiteral("\" registrada."));

    m_db.writeTxn([&] {
        repository.saveRegister(cashRegister);
        LocalAuditRepository(m_db).save(entry);
    });
    reload();
    emit changed();
    co_return;
}

// This and the similar reads below query the store on the calling thread at each call, not the
// loaded lists, so they see what was written since the last reload().
std::vector<CashCut> CashProvider::cutsByBranch(const std::optional<QString> &branchUid,
                                                const qint64 offset, const qint64 limit) const
{
    return LocalCashRepository(m_db).cutsPage(branchUid, offset, limit);
}

qint64 CashProvider::cutCountByBranch(const std::optional<QString> &branchUid) const
{
    return LocalCashRepository(m_db).cutCount(branchUid);
}

std::vector<CashCut> CashProvider::cutsByRegister(const QString &registerUid) const
{
    return LocalCashRepository(m_db).cutsOfRegister(registerUid);
}

std::vector<CashMovement> CashProvider::movementsByCut(const QString &cutUid) const
{
    return LocalCashRepository(m_db).movementsOfCut(cutUid);
}

TurnWindow CashProvider::turnWindow(const CashCut &cut, const DateTime &now) const
{
    return LocalCashRepository::turnWindow(cut, now);
}

// Blocks the calling thread while it reads; turnSales() is the way to read a turn in the
// background.
std::vector<Sale> CashProvider::salesOfTurn(const TurnWindow &window) const
{
    return LocalCashRepository(m_db).salesOf(window);
}

TurnSalesTotals CashProvider::salesTotalsOfTurn(const TurnWindow &window) const
{
    return LocalCashRepository(m_db).salesTotalsOf(window);
}

// Opens the history connection ahead of need. A turnSales() called right afterwards queues behind
// this job and finds the connection open. The future can be dropped because openJob() logs its own
// failure.
void CashProvider::prepareHistory()
{
    (void)QtConcurrent::run(&m_pool, &openJob, m_worker);
}

// `wanted` is called on the pool's thread, so it must be fit to run there. The parameters are
// taken by value because the coroutine outlives the call that started it.
QCoro::Task<TurnSales> CashProvider::turnSales(TurnWindow window, const bool pricesIncludeTax,
                                               std::optional<TurnTaxRules> rules,
                                               std::function<bool()> wanted)
{
    QFuture<TurnSalesOutcome> reading =
        QtConcurrent::run(&m_pool, &turnSalesJob, m_worker, std::move(window), pricesIncludeTax,
                          std::move(rules), std::move(wanted));
    TurnSalesOutcome outcome = co_await reading;
    // The job returned its failure as text; it becomes an exception only here, in the coroutine
    // that the caller awaits.
    if (!outcome.error.isEmpty())
        throw LocalStoreError(u"No se pudieron leer las ventas del corte: "_s + outcome.error);
    // Moves the contents out of the object the future also points to, so `outcome` must not be
    // read after this.
    co_return std::move(*outcome.sales);
}

// Expects sales whose `productTaxes` is already filled, as the rules are applied to the products
// found there. They are moved into a shared object and back, so the tickets are not copied, and
// the job waits its turn behind any read in progress.
QCoro::Task<TurnSales> CashProvider::printedTaxes(TurnSales sales, TurnTaxRules rules)
{
    QFuture<std::shared_ptr<TurnSales>> computing = QtConcurrent::run(
        &m_pool, &printedTaxJob, std::make_shared<TurnSales>(std::move(sales)), std::move(rules));
    const std::shared_ptr<TurnSales> computed = co_await computing;
    co_return std::move(*computed);
}

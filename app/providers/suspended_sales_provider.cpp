/*
 * Keeps a shop's held tickets in memory and in one preference text, and reconciles them with the
 * server over HTTP. Holding, removing or clearing tickets changes the list together with its
 * queues of uploads and deletions, stores the result, notifies, and then waits for a
 * synchronisation. That run is shared by all who ask while it lasts: it sends deletions, then
 * uploads, then pulls the server's list and merges it with what is still queued. A queued item
 * leaves its queue only once the server has answered for it or it is dropped locally, so a failed
 * or offline run is made good by a later one. Since the provider can be disposed or destroyed
 * during any network wait, the run checks for that before touching members again.
 */
#include "app/providers/suspended_sales_provider.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QHash>
#include <QPromise>
#include <QTimer>

#include "app/models/customer.h"
#include "app/providers/pos/snapshot_reading.h"
#include "app/services/api_exception.h"
#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "platform/core/clock.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

namespace {

const QString kHeldRetryPrefix = u"Ventas suspendidas conservadas para reintentar: "_s;

// Keys of m_pending are UTF-8 std::string while ids are QString. Lookups, inserts and erasures by
// entry id go through here so that they agree on the form; pendingUploadIds() converts back.
std::string heldKey(const QString &id)
{
    return id.toStdString();
}

// noquote() keeps QDebug from wrapping the text in quotes and escaping its characters.
void heldLog(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace

// The store is read before the listener, the timer and the first run exist, so that run already
// finds the queued uploads and deletions. startRun() only schedules it, which lets the creator
// connect to changed() before anything is announced.
SuspendedSalesProvider::SuspendedSalesProvider(Preferences &preferences, ApiService &api,
                                               ConnectivityService &connectivity, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_api(api), m_connectivity(&connectivity),
      m_timer(new QTimer(this))
{
    // Reading the preference is synchronous, so the local load is done before any operation.
    readStore();
    // The service is held through a QPointer and may be gone before this object, hence the null
    // test. A change reported while a run is under way just joins it.
    m_connectivityConnection = connect(&connectivity, &ConnectivityService::changed, this, [this] {
        if (m_connectivity && m_connectivity->isOnline())
            startRun();
    });
    // 120 * 1000 ms is two minutes. This tick also retries what an earlier run left queued,
    // without any action by the user.
    m_timer->setInterval(kSyncIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { startRun(); });
    m_timer->start();
    startRun();
}

SuspendedSalesProvider::~SuspendedSalesProvider()
{
    dispose();
}

QStringList SuspendedSalesProvider::pendingUploadIds() const
{
    QStringList ids;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        ids.append(QString::fromStdString(it.key()));
    return ids;
}

// Accepts a bare array of entries or an object with "entries", "pending" and "deleted". Everything
// is built in locals and assigned at the end, so a conversion that throws halfway leaves no partly
// filled state.
void SuspendedSalesProvider::readStore()
{
    const std::optional<QString> text = m_preferences.getString(kPrefKey);
    if (!text || text->isEmpty())
        return;
    try {
        const Json value = json::parse(*text);
        const Json *list = nullptr;
        const Json *pending = nullptr;
        const Json *deleted = nullptr;
        if (value.is_array()) {
            list = &value;
        } else if (value.is_object()) {
            list = snapshotread::at(value, "entries");
            pending = snapshotread::at(value, "pending");
            deleted = snapshotread::at(value, "deleted");
            // A part of the wrong shape rejects the whole text, whereas a single element of the
            // wrong type inside "entries" or "pending" is merely skipped further down.
            if ((list && !list->is_array()) || (pending && !pending->is_object()) ||
                (deleted && !deleted->is_array()))
                throw JsonTypeError("\"entries\", \"pending\" o \"deleted\" no tienen la forma "
                                    "esperada");
        } else {
            throw JsonTypeError("no es una lista ni un mapa");
        }

        std::vector<SuspendedSaleEntry> entries;
        if (list) {
            for (const Json &element : *list) {
                if (element.is_object())
                    entries.push_back(SuspendedSaleEntry::fromMap(element));
            }
        }
        Json pendingUploads = Json::object();
        if (pending) {
            for (auto it = pending->begin(); it != pending->end(); ++it) {
                if (it.value().is_object())
                    pendingUploads[it.key()] = it.value();
            }
        }
        QStringList deletions;
        if (deleted) {
            for (const Json &id : *deleted) {
                // An id that is not a string is kept in its text form rather than lost. Repeats
                // collapse onto the first: "a", "b", "a" becomes "a", "b".
                const QString text = id.is_string() ? json::toQString(id) : json::textForm(id);
                if (!deletions.contains(text))
                    deletions.append(text);
            }
        }
        m_entries = std::move(entries);
        m_pending = std::move(pendingUploads);
        m_deleted = std::move(deletions);
        if (value.is_array()) {
            // The earlier bare-list form: every entry still has to reach the server.
            for (const SuspendedSaleEntry &entry : m_entries)
                m_pending[heldKey(entry.id)] = payloadOf(entry, std::nullopt, std::nullopt);
            // Rewriting in the object form at once keeps the next start from queueing all these
            // entries for upload again.
            writeStore();
        }
    } catch (const std::exception &e) {
        // Held tickets keep working; the unreadable text is kept aside for whoever can mend it.
        m_entries.clear();
        // The members may already be filled here, because building the payloads or writing the
        // store can throw after the assignments above.
        m_pending = Json::object();
        m_deleted.clear();
        // The copy is made before the original key is removed, so the text exists under at least
        // one key throughout. A later unreadable text replaces the one kept earlier.
        m_preferences.setString(kUnreadableKey, *text);
        m_preferences.remove(kPrefKey);
        heldLog(u"[VentasSuspendidas] No se pudo leer la lista guardada; se guardó aparte en \""_s +
                kUnreadableKey + u"\": "_s + QString::fromUtf8(e.what()));
    }
}

// Entries and both queues go out as one text, so a stored ticket cannot be separated from its
// queued upload. Callers finish changing all three before calling this.
void SuspendedSalesProvider::writeStore()
{
    Json entries = Json::array();
    for (const SuspendedSaleEntry &entry : m_entries)
        entries.push_back(entry.toMap());
    Json out = Json::object();
    out["entries"] = std::move(entries);
    out["pending"] = m_pending;
    out["deleted"] = json::fromStringList(m_deleted);
    m_preferences.setString(kPrefKey, json::dump(out));
}

void SuspendedSalesProvider::notify()
{
    if (!m_disposed)
        emit changed();
}

// Builds what the push sends for one ticket. "items" carries the whole cart snapshot, not just its
// lines, and the discount is repeated beside it: a snapshot without discount fields yields
// "percent" and 0.0. A missing branch or register is sent as null.
Json SuspendedSalesProvider::payloadOf(const SuspendedSaleEntry &entry,
                                       const std::optional<QString> &branchUid,
                                       const std::optional<QString> &registerId)
{
    const Json *type = snapshotread::at(entry.snapshot, "discountType");
    const Json *value = snapshotread::at(entry.snapshot, "discountValue");
    Json out = Json::object();
    out["uid"] = json::fromQString(entry.id);
    out["label"] = json::fromQString(entry.label);
    out["fecha"] = json::fromQString(entry.createdAt.toIso8601String());
    out["sucursal_uid"] = branchUid ? json::fromQString(*branchUid) : Json(nullptr);
    out["caja_uid"] = registerId ? json::fromQString(*registerId) : Json(nullptr);
    out["items"] = entry.snapshot;
    out["discount_type"] = type ? *type : Json("percent");
    out["discount_value"] = value ? *value : Json(0.0);
    return out;
}

// Waits on its own copy of the future, so run() may reset m_run meanwhile. After dispose() the
// future is already finished and this completes without synchronising.
QCoro::Task<void> SuspendedSalesProvider::load()
{
    const QFuture<void> running = startRun();
    co_await running;
}

QFuture<void> SuspendedSalesProvider::startRun()
{
    // The run joined here may already have sent its uploads. A ticket held since then stays in
    // m_pending, survives that run's merge, and is sent by a later run.
    if (m_run)
        return *m_run;
    if (m_disposed)
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Set before the run begins, so that calls made until the timer fires share this future
    // instead of scheduling a second run.
    m_run = promise->future();
    // The run begins from the event loop, not inside the caller's call.
    QTimer::singleShot(0, this, [this, promise] {
        QCoro::Task<void> running = run();
        // The promise is fulfilled when the run has ended, whatever became of this object.
        [](QCoro::Task<void> task, std::shared_ptr<QPromise<void>> p) -> QCoro::Task<void> {
            // Task and promise arrive as parameters because those live in the coroutine's frame;
            // captures of this temporary lambda would be gone after the first wait.
            co_await task;
            p->finish();
        }(std::move(running), promise);
    });
    return *m_run;
}

// Turns every failure into a log line, which is why load() never throws. Whatever the failed run
// had not confirmed is still queued.
QCoro::Task<void> SuspendedSalesProvider::run()
{
    const QPointer<SuspendedSalesProvider> self(this);
    try {
        QCoro::Task<void> steps = runSteps();
        co_await steps;
    } catch (const std::exception &e) {
        heldLog(kHeldRetryPrefix + QString::fromUtf8(e.what()));
    } catch (...) {
        heldLog(kHeldRetryPrefix + u"error desconocido"_s);
    }
    if (!self)
        co_return;
    // Reset before notifying, so a listener that calls load() from changed() gets a new run and
    // not the one that is ending.
    m_run.reset();
    notify();
}

// Deletions and uploads go before the pull so that the list received already reflects them. An
// exception in one step skips the following ones and ends the run.
QCoro::Task<void> SuspendedSalesProvider::runSteps()
{
    const QPointer<SuspendedSalesProvider> self(this);
    // After every wait: a provider that was disposed (its company may be gone) writes nothing.
    const auto stopped = [&self] { return !self || self->m_disposed; };
    // Dereferences self, so after a wait it may be called only once stopped() has answered false.
    const auto offline = [&self] {
        return !self->m_connectivity || !self->m_connectivity->isOnline();
    };
    if (m_disposed || offline())
        co_return;
    QCoro::Task<std::optional<QString>> reading = m_api.obtenerAccessToken();
    const std::optional<QString> token = co_await reading;
    if (stopped() || !token)
        co_return;

    // A copy, because the loop removes ids from m_deleted and removeSale() may append to it during
    // a wait. Ids added meanwhile are left for the next run.
    const QStringList deletions = m_deleted;
    for (const QString &id : deletions) {
        if (stopped() || offline())
            co_return;
        // Ids that came from the server may hold any character. "." and ".." would name
        // another address, so no ticket there can have them: they are dropped unsent.
        std::optional<QString> segment;
        try {
            segment = apiPathSegment(id);
        } catch (const ApiException &) {
        }
        try {
            if (segment) {
                QCoro::Task<Json> call = m_api.del(kDeletePath + *segment + u'/');
                co_await call;
            }
        } catch (const ApiException &e) {
            // Never held there, or deleted there already.
            if (e.statusCode() != 404)
                throw;
        }
        if (stopped())
            co_return;
        // Stored after each id: if a run breaks off after three of five deletions, the next one
        // sends only the other two.
        m_deleted.removeAll(id);
        writeStore();
    }

    // Kept as it was sent, to compare with m_pending once the answer arrives.
    const Json sent = m_pending;
    if (!sent.empty()) {
        Json payloads = Json::array();
        for (const Json &payload : sent)
            payloads.push_back(payload);
        Json body = Json::object();
        body["ventas_suspendidas"] = std::move(payloads);
        QCoro::Task<Json> call = m_api.post(kPushPath, std::move(body));
        const Json answer = co_await call;
        if (stopped())
            co_return;
        const auto found = answer.is_object() ? answer.find("errores") : answer.end();
        const Json errores = found != answer.end() ? *found : Json(nullptr);
        // Only an answer with "errores" as an empty array counts as acceptance. If it is missing,
        // null or has any element, the run ends here and the whole batch stays pending, to be sent
        // again.
        if (!errores.is_array() || !errores.empty())
            throw std::runtime_error(
                (u"Ventas suspendidas pendientes: "_s + json::textForm(errores)).toStdString());
        for (auto it = sent.begin(); it != sent.end(); ++it) {
            // A ticket held again meanwhile under the same id stays pending.
            const auto current = m_pending.find(it.key());
            if (current != m_pending.end() && *current == it.value())
                m_pending.erase(current);
        }
        writeStore();
    }

    QCoro::Task<Json> pulling = m_api.get(kPullPath);
    const Json answer = co_await pulling;
    if (stopped())
        co_return;
    const Json *remote = snapshotread::at(answer, "ventas_suspendidas");
    // Throwing before the merge keeps the local list; treating a malformed answer as an empty list
    // would drop every ticket that is not pending.
    if (!remote || !remote->is_array())
        throw std::runtime_error("Respuesta de ventas suspendidas inválida.");
    merge(*remote);
    writeStore();
}

namespace {

// Walks nested arrays and objects and stops at the first infinite or NaN value. Integers, text,
// booleans and null pass, since only floating-point numbers can be non-finite.
bool heldAmountsFinite(const Json &value)
{
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const Json &item : value) {
            if (!heldAmountsFinite(item))
                return false;
        }
    }
    return true;
}

} // namespace

// Rebuilds the list from the server's, with pending local tickets laid over it. If the server
// sends A and B while B (pending) and C (not pending) are held here, the result is A and the local
// B. C disappears, which is how a ticket taken on another device leaves this one.
void SuspendedSalesProvider::merge(const Json &remoteList)
{
    std::vector<SuspendedSaleEntry> merged;
    QHash<QString, std::size_t> place;
    // Keeps one entry per id: a repeated id replaces the earlier entry in its position. Positions
    // stay valid because merged only grows until the sort.
    const auto put = [&](SuspendedSaleEntry entry) {
        const auto found = place.constFind(entry.id);
        if (found != place.cend()) {
            merged[*found] = std::move(entry);
            return;
        }
        place.insert(entry.id, merged.size());
        merged.push_back(std::move(entry));
    };
    for (const Json &element : remoteList) {
        if (!element.is_object())
            continue;
        SuspendedSaleEntry entry = SuspendedSaleEntry::fromApiMap(element);
        // An id longer than any cannot be cut into another ticket's: left out, and said once.
        if (entry.id.size() > kIdTextLimit) {
            if (!m_refused.contains(entry.id)) {
                m_refused.insert(entry.id);
                heldLog(u"[SuspendedSales] Ticket suspendido del servidor con un identificador "
                        u"demasiado largo, se omite."_s);
            }
            continue;
        }
        // An entry whose amounts are not finite could be neither shown nor stored (the whole
        // list would stop being written): it alone is left out, and said once.
        if (!std::isfinite(entry.total) || !heldAmountsFinite(entry.snapshot)) {
            if (!m_refused.contains(entry.id)) {
                m_refused.insert(entry.id);
                heldLog(u"[SuspendedSales] Ticket suspendido del servidor con importes no "
                        u"válidos, se omite: "_s +
                        entry.id);
            }
            continue;
        }
        // A ticket removed while this run was waiting may still be in the server's list; adding it
        // would bring back one the user has just deleted or recovered.
        if (!m_deleted.contains(entry.id))
            put(std::move(entry));
    }
    for (const SuspendedSaleEntry &entry : m_entries) {
        if (m_pending.contains(heldKey(entry.id)))
            put(entry);
    }
    // Newest first, matching suspendSale(), which inserts at the front. Entries with equal times
    // keep their merged order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const SuspendedSaleEntry &a, const SuspendedSaleEntry &b) {
                         return a.createdAt.isAfter(b.createdAt);
                     });
    m_entries = std::move(merged);
}

// The ticket is stored and announced before the first wait, so it is held even when offline; the
// synchronisation only delays completion.
QCoro::Task<void> SuspendedSalesProvider::suspendSale(std::optional<QString> branchUid,
                                                      const qint64 itemCount, QString label,
                                                      std::optional<QString> registerId,
                                                      CartSnapshot snapshot, const double total)
{
    // One clock value serves as id and time: 1740787200000000 gives "suspend-1740787200000000" and
    // a createdAt of that same instant.
    const qint64 micros = UniqueClockIds::nextMicros();
    SuspendedSaleEntry entry;
    entry.id = u"suspend-"_s + QString::number(micros);
    entry.label = label.trimmed().isEmpty() ? kDefaultLabel : label.trimmed();
    entry.createdAt = DateTime::fromMicrosecondsSinceEpoch(micros);
    entry.itemCount = itemCount;
    entry.total = total;
    entry.snapshot = snapshot.is_object() ? std::move(snapshot) : Json::object();
    // Has to come before the insertion below, which moves the entry away.
    m_pending[heldKey(entry.id)] = payloadOf(entry, branchUid, registerId);
    m_entries.insert(m_entries.begin(), std::move(entry));
    writeStore();
    notify();
    co_await load();
}

// The deletion is queued even for a ticket still waiting to be uploaded, because its push may be
// in flight. If the server never had it, the 404 counts as done. The id is taken by value since it
// is used inside a coroutine.
QCoro::Task<void> SuspendedSalesProvider::removeSale(QString id)
{
    std::erase_if(m_entries, [&id](const SuspendedSaleEntry &entry) { return entry.id == id; });
    m_pending.erase(heldKey(id));
    if (!m_deleted.contains(id))
        m_deleted.append(id);
    writeStore();
    notify();
    co_await load();
}

QCoro::Task<void> SuspendedSalesProvider::clearAll()
{
    // The ids must be queued before the list is emptied, as they are taken from it.
    for (const SuspendedSaleEntry &entry : m_entries) {
        if (!m_deleted.contains(entry.id))
            m_deleted.append(entry.id);
    }
    m_entries.clear();
    m_pending = Json::object();
    writeStore();
    notify();
    co_await load();
}

// Does not interrupt a request under way: the run sees m_disposed when it resumes and stops.
// Queued work stays in the preference for the next provider that reads it. Repeated calls do
// nothing, so the destructor may follow an explicit call.
void SuspendedSalesProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_timer->stop();
    disconnect(m_connectivityConnection);
}

// Only lines count: a cart without any is replaced without asking, whatever else it holds.
bool SuspendedSalesProvider::restoreReplacesTicket(const CartProvider &cart)
{
    return !cart.items().empty();
}

QCoro::Task<std::optional<QString>>
SuspendedSalesProvider::recoverSale(QString id, CartProvider &cart,
                                    const std::vector<Customer> &customers,
                                    CartProvider::LineTax lineTax)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&id](const SuspendedSaleEntry &e) { return e.id == id; });
    if (found == m_entries.end())
        co_return std::nullopt;
    // Label and snapshot are copied because removeSale() erases the entry, which would leave the
    // iterator dangling before the label is returned.
    const QString label = found->label;
    const CartSnapshot snapshot = found->snapshot;
    const QString customerId = snapshotread::text(snapshotread::at(snapshot, "selectedCustomerId"))
                                   .value_or(QString())
                                   .trimmed();
    // Stays empty when no customer matches; the ticket is then restored without one rather than
    // refused.
    std::optional<Customer> customer;
    for (const Customer &candidate : customers) {
        if (candidate.uid == customerId) {
            customer = candidate;
            break;
        }
    }
    // Restoring comes before removal, so if it throws the ticket is still held.
    cart.restoreFromSnapshot(snapshot, std::move(customer), lineTax);
    co_await removeSale(id);
    co_return label;
}

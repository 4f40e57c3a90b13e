/*
 * Keeps a company's quotes in three lists, the quotes themselves, the versions to upload and the
 * ids to delete, and matches them with the preferences and the server. A change made on the device
 * copies the lists, edits them and goes through commit(), which writes the store, notifies and
 * asks for a run. A run sends deletions, pushes pending quotes, then pulls and merges the server's
 * list. The work stays on one event loop, so the lists can change only while a run waits; after a
 * wait the run checks that the provider still exists and is not disposed.
 */
#include "app/providers/quote_provider.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <tuple>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>

#include "app/providers/cart_provider.h"
#include "app/services/api_exception.h"
#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/shared_operation.h"
#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

namespace {

const QString kStoreFailure = u"No se pudo escribir el almacén de cotizaciones."_s;

// With noquote() the text is printed as it is; QDebug would otherwise wrap it in quotes and escape
// those inside it, such as the ones around the keys in setAside().
void quoteLog(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace

QuoteProvider::QuoteProvider(Preferences &preferences, ApiService &api,
                             ConnectivityService &connectivity, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_api(api), m_connectivity(&connectivity),
      m_timer(new QTimer(this))
{
    // Reading the preference is synchronous: the store is read before any operation runs.
    _loadLocal();
    // The connection is kept so that dispose() can cut it. A change signalled during a run starts
    // no second one, because load() hands back the future of the run in progress.
    m_connectivityConnection = connect(&connectivity, &ConnectivityService::changed, this, [this] {
        if (m_connectivity && m_connectivity->isOnline())
            load();
    });
    m_timer->setInterval(kSyncIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { load(); });
    m_timer->start();
    // Only schedules the work: run() first yields to the event loop, so the constructor has
    // returned before any request is made.
    load();
}

QuoteProvider::~QuoteProvider()
{
    dispose();
}

QStringList QuoteProvider::pendingIds() const
{
    QStringList ids;
    for (const auto &[id, quote] : m_pending)
        ids.append(id);
    return ids;
}

// The pointer leads into m_quotes, so it is valid only until that list next changes: an insertion,
// a removal or the swap at the end of a pull can leave it dangling.
const Quote *QuoteProvider::quoteById(const QString &id) const
{
    const auto found = std::find_if(m_quotes.begin(), m_quotes.end(),
                                    [&id](const Quote &quote) { return quote.id == id; });
    return found == m_quotes.end() ? nullptr : &*found;
}

// Accepts an object with "quotes", "pending" and "deleted", or a bare list. Anything else is set
// aside. An absent or empty text leaves the three lists empty.
void QuoteProvider::_loadLocal()
{
    const std::optional<QString> text = m_preferences.getString(kPrefKey);
    if (!text || text->isEmpty())
        return;
    Json stored;
    try {
        stored = json::parse(*text);
    } catch (const std::exception &) {
        // Not JSON: kept aside whole, so that the first write does not lose it.
        setAside({*text});
        // The lists stay empty and the store is not rewritten here; the text remains under
        // kPrefKey until the next _persist() replaces it.
        return;
    }
    // Each entry is read by itself: one that cannot be read is kept aside and the rest stay.
    QStringList aside;
    // The throw for an entry that is not an object lands in the catch just below, so it is set
    // aside in the same way as an object that Quote::fromMap rejects.
    const auto readQuotes = [this, &aside](const Json &list) {
        for (const Json &entry : list) {
            try {
                if (!entry.is_object())
                    throw JsonTypeError("not an object");
                m_quotes.push_back(Quote::fromMap(entry));
            } catch (const std::exception &) {
                aside.append(json::dump(entry));
            }
        }
    };
    const auto allPending = [this] {
        m_pending.clear();
        for (const Quote &quote : m_quotes)
            m_pending.emplace_back(quote.id, quote);
    };
    bool rewrite = false;
    if (stored.is_object()) {
        const Json *list = json::firstPresent(stored, {"quotes"});
        if (list && list->is_array())
            readQuotes(*list);
        else if (list)
            aside.append(json::dump(*list));
        const Json *pending = json::firstPresent(stored, {"pending"});
        if (!pending || pending->is_array()) {
            QStringList ids;
            if (pending) {
                for (const Json &id : *pending)
                    ids.append(json::textForm(id));
            }
            // Walks the quotes rather than the ids: an id whose quote could not be read queues
            // nothing, and the queue takes the order of m_quotes. With quotes C, B, A and pending
            // ids A, C, the queue becomes C, A.
            for (const Quote &quote : m_quotes) {
                if (ids.contains(quote.id))
                    m_pending.emplace_back(quote.id, quote);
            }
        } else {
            // Which quotes still had to go up is unknown: all of them go up again (the server
            // keeps a quote by its id, so a second upload changes nothing), rather than losing
            // one that the next pull would drop.
            allPending();
            rewrite = true;
        }
        const Json *deleted = json::firstPresent(stored, {"deleted"});
        if (deleted && deleted->is_array()) {
            for (const Json &id : *deleted) {
                const QString value = json::textForm(id);
                if (!m_deleted.contains(value))
                    m_deleted.append(value);
            }
        } else if (deleted) {
            aside.append(json::dump(*deleted));
        }
    } else if (stored.is_array()) {
        // The older layout: a bare list, every quote still to be uploaded.
        readQuotes(stored);
        allPending();
        rewrite = true;
    } else {
        aside.append(*text);
    }
    // Rewritten without the unreadable texts only once they are safe aside.
    if (!aside.isEmpty())
        rewrite = setAside(aside);
    if (rewrite)
        _persist();
}

// True means that each text is now kept, whether written by this call or already there; the caller
// relies on that before it overwrites the store.
bool QuoteProvider::setAside(const QStringList &texts)
{
    // Added to what an earlier start may have kept aside.
    QStringList kept;
    if (const std::optional<QString> earlier = m_preferences.getString(kUnreadableKey)) {
        try {
            const Json list = json::parse(*earlier);
            if (!list.is_array())
                throw JsonTypeError("not a list");
            for (const Json &entry : list)
                kept.append(entry.is_string() ? json::toQString(entry) : json::dump(entry));
        } catch (const std::exception &) {
            // An earlier value that is not a list is kept whole as one entry instead of being
            // overwritten.
            kept.append(*earlier);
        }
    }
    int added = 0;
    for (const QString &text : texts) {
        // The same unreadable text can be met again at a later start, so repeats are skipped and
        // the list does not grow. With A already kept, the texts A and B add one entry.
        if (!kept.contains(text)) {
            kept.append(text);
            ++added;
        }
    }
    if (added == 0)
        return true;
    if (!m_preferences.setString(kUnreadableKey, json::dump(json::fromStringList(kept)))) {
        quoteLog(u"[Cotizaciones] No se pudo guardar aparte lo que no se pudo leer."_s);
        return false;
    }
    quoteLog(u"[Cotizaciones] "_s + QString::number(added) + u" dato(s) de \""_s + kPrefKey +
             u"\" no se pudieron leer; se guardaron aparte en \""_s + kUnreadableKey + u"\"."_s);
    return true;
}

// Once disposed, nothing is written but the answer is true, so commit() does not take a missing
// write for a failure and undo the change.
bool QuoteProvider::_persist()
{
    if (m_disposed)
        return true;
    Json quotes = Json::array();
    for (const Quote &quote : m_quotes)
        quotes.push_back(quote.toMap());
    Json object = Json::object();
    object["quotes"] = std::move(quotes);
    // Only the ids are stored; after a restart the version to upload is read from "quotes". A
    // pending quote must therefore be the same in m_quotes and m_pending, which setStatus() and
    // merge() see to.
    object["pending"] = json::fromStringList(pendingIds());
    object["deleted"] = json::fromStringList(m_deleted);
    return m_preferences.setString(kPrefKey, json::dump(object));
}

void QuoteProvider::_notify()
{
    if (!m_disposed)
        emit changed();
}

// Holds one entry per id. A newer version replaces the old one in its place: with A1, B1 waiting,
// queueing A2 gives A2, B1.
void QuoteProvider::queue(const Quote &quote)
{
    const auto found =
        std::find_if(m_pending.begin(), m_pending.end(),
                     [&quote](const auto &entry) { return entry.first == quote.id; });
    if (found != m_pending.end())
        found->second = quote;
    else
        m_pending.emplace_back(quote.id, quote);
}

// Expects the lists to be changed already and `undo` to restore them. `undo` runs inside this call
// or not at all, so it may refer to the caller's local variables. When the write fails, nothing is
// notified and no run starts.
void QuoteProvider::commit(std::function<void()> undo)
{
    if (!_persist()) {
        // Kept only in memory, the change would be lost on a crash: give it up and say so.
        undo();
        // Tries to store the restored lists; the result is not looked at, since the exception that
        // follows reports the failure anyway.
        _persist();
        throw std::runtime_error(kStoreFailure.toStdString());
    }
    _notify();
    load();
}

// The current run is looked at before m_disposed, so a caller that asks after dispose() still gets
// the future of a run that is winding down.
QFuture<void> QuoteProvider::load()
{
    if (m_run)
        return *m_run;
    if (m_disposed)
        return QtFuture::makeReadyFuture();
    // The run forgets its future itself, before it notifies: a listener that asks for a run
    // then gets a new one.
    m_run = shared_operation::share(run(), {});
    return *m_run;
}

// Catches whatever _synchronize() throws, so the shared future ends without an error. A failed run
// leaves what it did not finish in m_pending and m_deleted, where the next run, set off by the
// timer, a connection change or a local change, finds it.
QCoro::Task<void> QuoteProvider::run()
{
    const QPointer<QuoteProvider> self(this);
    // The run begins from the event loop, never inside the call that asked for it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    try {
        QCoro::Task<void> steps = _synchronize();
        co_await steps;
    } catch (const std::exception &e) {
        quoteLog(kRetryPrefix + QString::fromUtf8(e.what()));
    } catch (...) {
        quoteLog(kRetryPrefix + u"error desconocido"_s);
    }
    if (!self)
        co_return;
    // Both fields are set before the notification, so a listener sees loading() false, and one
    // that calls load() starts a new run.
    m_run.reset();
    m_loading = false;
    _notify();
}

// The order matters: the pull comes last, so the server's list already reflects the deletions and
// uploads just sent. An exception in one step skips those after it, so a failed push is not
// followed by a pull.
QCoro::Task<void> QuoteProvider::_synchronize()
{
    const QPointer<QuoteProvider> self(this);
    // After every wait: a provider that was disposed (its company may be gone) changes nothing.
    const auto stopped = [&self] { return !self || self->m_disposed; };
    // Uses `self` unchecked, so after a wait it may only be called once stopped() has answered
    // false, as in `stopped() || offline()`. A connectivity service that no longer exists counts
    // as offline.
    const auto offline = [&self] {
        return !self->m_connectivity || !self->m_connectivity->isOnline();
    };
    if (m_disposed || offline())
        co_return;
    QCoro::Task<std::optional<QString>> reading = m_api.obtenerAccessToken();
    const std::optional<QString> token = co_await reading;
    if (stopped() || !token)
        co_return;

    // A copy, because the loop removes ids from m_deleted and remove() can add some during a wait;
    // those added go out in the next run.
    const QStringList deletions = m_deleted;
    for (const QString &id : deletions) {
        if (stopped() || offline())
            co_return;
        // Ids from the server may hold any character: each goes as one encoded segment. An
        // empty id, "." or ".." would name another address, so no quote there can have one:
        // they are dropped unsent.
        std::optional<QString> segment;
        try {
            if (!id.isEmpty())
                segment = apiPathSegment(id);
        } catch (const ApiException &) {
        }
        // An error other than 404 ends the run with this id still in m_deleted, so its deletion is
        // asked for again later.
        try {
            if (segment) {
                QCoro::Task<Json> call = m_api.del(kDeletePath + *segment + u'/');
                co_await call;
            }
        } catch (const ApiException &e) {
            // Never uploaded, or deleted there already.
            if (e.statusCode() != 404)
                throw;
        }
        if (stopped())
            co_return;
        m_deleted.removeAll(id);
        // Written after each id, so deletions already confirmed are not sent again if a later one
        // fails.
        _persist();
    }

    // The copy records the exact versions sent, to be compared with m_pending when the answer
    // arrives.
    const std::vector<std::pair<QString, Quote>> sent = m_pending;
    if (!sent.empty()) {
        Json payloads = Json::array();
        for (const auto &[id, quote] : sent)
            payloads.push_back(quote.toApiMap());
        Json body = Json::object();
        body["cotizaciones"] = std::move(payloads);
        QCoro::Task<Json> call = m_api.post(kPushPath, std::move(body));
        const Json answer = co_await call;
        if (stopped())
            co_return;
        const Json *errores =
            answer.is_object() ? json::firstPresent(answer, {"errores"}) : nullptr;
        // One reported error keeps the whole batch pending: the throw comes before any entry is
        // taken off m_pending, and the next run sends them all again.
        if (errores && errores->is_array() && !errores->empty())
            throw ApiException(u"Cotizaciones pendientes: "_s + json::textForm(*errores),
                               TipoError::solicitud);
        for (const auto &[id, quote] : sent) {
            // A quote changed while the request was in flight stays pending.
            const auto current =
                std::find_if(m_pending.begin(), m_pending.end(),
                             [&id](const auto &entry) { return entry.first == id; });
            // If version 1 was sent and setStatus() queued version 2 meanwhile, the two differ and
            // version 2 waits for the next run. If the quote was removed meanwhile, no entry is
            // found and there is nothing to erase.
            if (current != m_pending.end() && current->second == quote)
                m_pending.erase(current);
        }
        _persist();
    }

    QCoro::Task<Json> pulling = m_api.get(kPullPath);
    const Json answer = co_await pulling;
    if (stopped())
        co_return;
    const Json *remote =
        answer.is_object() ? json::firstPresent(answer, {"cotizaciones"}) : nullptr;
    // Throwing here keeps the local list: a malformed answer must not be merged as if the server
    // had no quotes.
    if (!remote || !remote->is_array())
        throw ApiException(u"Respuesta de cotizaciones inválida."_s, TipoError::solicitud);
    merge(*remote);
    _persist();
}

// The new list is the server's quotes without those awaiting deletion, plus the pending ones. A
// local quote that is in neither is dropped: with A, B, C here, A and D on the server and B
// pending, the result holds A, D and B.
void QuoteProvider::merge(const Json &remote)
{
    // Built aside and swapped in without a wait, so nothing made meanwhile is overwritten.
    std::vector<Quote> merged;
    QHash<QString, std::size_t> place;
    const auto put = [&merged, &place](Quote quote) {
        const auto found = place.constFind(quote.id);
        if (found != place.cend()) {
            // An id met again overwrites the earlier entry in its place, so each id appears once;
            // this is how a pending version replaces the server's.
            merged[*found] = std::move(quote);
            return;
        }
        place.insert(quote.id, merged.size());
        merged.push_back(std::move(quote));
    };
    for (const Json &element : remote) {
        if (!element.is_object())
            continue;
        Quote quote = Quote::fromApiMap(element);
        // Still needed after the deletion step, because remove() may have queued an id while the
        // run was waiting; without it the quote would reappear.
        if (!m_deleted.contains(quote.id))
            put(std::move(quote));
    }
    // The version still to be uploaded wins over the server's.
    for (const auto &[id, quote] : m_pending)
        put(quote);
    // Newest first; the stable sort keeps quotes with equal creation times in the order they were
    // put in.
    std::stable_sort(merged.begin(), merged.end(), [](const Quote &a, const Quote &b) {
        return a.createdAt.isAfter(b.createdAt);
    });
    m_quotes = std::move(merged);
}

QString QuoteProvider::newFolio(const DateTime &at)
{
    static const QString alphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    const DateTime local = at.toLocal();
    QString folio = u"COT-%1%2%3-"_s.arg(local.year() % 100, 2, 10, QLatin1Char('0'))
                        .arg(local.month(), 2, 10, QLatin1Char('0'))
                        .arg(local.day(), 2, 10, QLatin1Char('0'));
    // The bound must equal the length of the alphabet: 36 gives indexes 0 to 35. Four characters
    // make 36^4 = 1,679,616 endings for a day.
    for (int i = 0; i < 4; ++i)
        folio += alphabet.at(int(QRandomGenerator::system()->bounded(36)));
    return folio;
}

DateTime QuoteProvider::validUntil(const DateTime &from, const int days)
{
    const DateTime local = from.toLocal();
    // The sum may pass the end of the month: day 25 plus 15 days hands over day 40, and
    // DateTime::local has to carry it into the next month. Setting the hour outright keeps 23:59
    // even when the clocks change in between.
    return DateTime::local(local.year(), local.month(), local.day() + days, 23, 59);
}

// There is no wait in the body, so `cart` is read entirely within the call and need not outlive
// it.
QCoro::Task<Quote> QuoteProvider::createFromCart(const CartProvider &cart,
                                                 std::optional<QString> branchUid,
                                                 const QString notes, const int validDays)
{
    // The id and the creation time come from the same microsecond value.
    const qint64 micros = UniqueClockIds::nextMicros();
    const DateTime now = DateTime::fromMicrosecondsSinceEpoch(micros);
    Quote quote;
    quote.id = u"cot_"_s + QString::number(micros);
    quote.folio = newFolio(now);
    quote.createdAt = now;
    quote.validUntil = validUntil(now, validDays);
    quote.status = QuoteStatus::pending;
    if (const std::optional<Customer> &customer = cart.selectedCustomer()) {
        quote.customerId = customer->uid;
        quote.customerName = customer->name;
        quote.customerPhone = customer->phone;
        quote.customerEmail = customer->email;
    }
    quote.notes = notes.trimmed();
    // Absent values get defaults: the name "Producto", an empty unit, and 0 for price and tax.
    for (const CartItem &item : cart.items()) {
        quote.lines.push_back(QuoteLine{item.productName.value_or(u"Producto"_s), item.quantity,
                                        item.unitSymbol.value_or(QString()),
                                        item.productPrice.value_or(0), item.taxAmount.value_or(0)});
    }
    // The totals are the cart's own figures, not sums of the lines above. Both discounts share one
    // field: a discount of 10 and a loyalty discount of 5 are stored as 15.
    quote.subtotal = cart.subtotal();
    quote.discount = cart.discount() + cart.loyaltyDiscount();
    quote.tax = cart.tax();
    quote.total = cart.total();
    quote.cartSnapshot = cart.toSnapshot();
    quote.origin = u"movil"_s;
    quote.branchId = std::move(branchUid);

    // Must be copied before the first edit, since commit() puts back exactly this state if the
    // write fails. The exception then leaves the coroutine, and the caller gets no quote.
    auto before = std::make_tuple(m_quotes, m_pending, m_deleted);
    m_quotes.insert(m_quotes.begin(), quote);
    queue(quote);
    commit([this, &before] { std::tie(m_quotes, m_pending, m_deleted) = std::move(before); });
    co_return quote;
}

QCoro::Task<void> QuoteProvider::setStatus(const QString id, const QuoteStatus status)
{
    const auto found = std::find_if(m_quotes.begin(), m_quotes.end(),
                                    [&id](const Quote &quote) { return quote.id == id; });
    if (found == m_quotes.end())
        co_return;
    // Sent back with its cut texts, it would take the place of the server's whole quote.
    if (!found->textsWhole)
        throw std::runtime_error(kTextosRecortados.toStdString());
    auto before = std::make_tuple(m_quotes, m_pending, m_deleted);
    *found = found->copyWith({.status = status});
    // The new version goes into both lists, so that what is shown, stored and uploaded agree.
    queue(*found);
    commit([this, &before] { std::tie(m_quotes, m_pending, m_deleted) = std::move(before); });
}

QCoro::Task<Quote> QuoteProvider::duplicate(const Quote source)
{
    // A copy would hold the cut texts as if they were the whole ones.
    if (!source.textsWhole)
        throw std::runtime_error(kTextosRecortados.toStdString());
    const qint64 micros = UniqueClockIds::nextMicros();
    const DateTime now = DateTime::fromMicrosecondsSinceEpoch(micros);
    // Customer, lines, totals, notes, branch and cart snapshot are carried over unchanged; nothing
    // is priced again. Only the identity, the dates and the status are replaced below.
    Quote quote = source;
    quote.id = u"cot_"_s + QString::number(micros);
    quote.folio = newFolio(now);
    quote.createdAt = now;
    quote.validUntil = validUntil(now, kDuplicateValidDays);
    quote.status = QuoteStatus::pending;

    auto before = std::make_tuple(m_quotes, m_pending, m_deleted);
    m_quotes.insert(m_quotes.begin(), quote);
    queue(quote);
    commit([this, &before] { std::tie(m_quotes, m_pending, m_deleted) = std::move(before); });
    co_return quote;
}

QCoro::Task<void> QuoteProvider::remove(const QString id)
{
    auto before = std::make_tuple(m_quotes, m_pending, m_deleted);
    std::erase_if(m_quotes, [&id](const Quote &quote) { return quote.id == id; });
    // Taken out of the queue as well; a run sends deletions before uploads, so an entry left here
    // would put the quote back on the server.
    std::erase_if(m_pending, [&id](const auto &entry) { return entry.first == id; });
    // Queued also when the quote never went up: the server answers 404 and that ends it.
    if (!m_deleted.contains(id))
        m_deleted.append(id);
    commit([this, &before] { std::tie(m_quotes, m_pending, m_deleted) = std::move(before); });
    co_return;
}

// Can be called repeatedly, and the destructor calls it again. A request in flight is not
// cancelled: the run sees the flag after its wait and stops there.
void QuoteProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_timer->stop();
    disconnect(m_connectivityConnection);
}

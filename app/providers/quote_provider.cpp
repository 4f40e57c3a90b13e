#include "app/providers/quote_provider.h"

#include <QDebug>
#include <QRandomGenerator>

#include "app/providers/cart_provider.h"
#include "app/services/connectivity_service.h"
#include "platform/core/clock.h"
#include "platform/core/json.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

QuoteProvider::QuoteProvider(Preferences &preferences, ConnectivityService &connectivity,
                             QObject *parent)
    : QObject(parent), m_preferences(preferences), m_connectivity(&connectivity)
{
    _loadLocal();
    load();
}

QStringList QuoteProvider::pendingIds() const
{
    QStringList ids;
    for (const auto &[id, quote] : m_pending)
        ids.append(id);
    return ids;
}

void QuoteProvider::_loadLocal()
{
    const std::optional<QString> text = m_preferences.getString(kPrefKey);
    if (!text || text->isEmpty())
        return;
    Json stored;
    try {
        stored = json::parse(*text);
    } catch (const std::exception &) {
        return;
    }
    // A quote that cannot be read ends the reading there; those read before it stay.
    const auto readQuotes = [this](const Json &list) {
        for (const Json &entry : list) {
            if (entry.is_object())
                m_quotes.push_back(Quote::fromMap(entry));
        }
    };
    try {
        if (stored.is_object()) {
            if (const Json *list = json::list(stored, {"quotes"}))
                readQuotes(*list);
            QStringList pending;
            if (const Json *ids = json::list(stored, {"pending"})) {
                for (const Json &id : *ids)
                    pending.append(json::textForm(id));
            }
            for (const Quote &quote : m_quotes) {
                if (pending.contains(quote.id))
                    m_pending.emplace_back(quote.id, quote);
            }
            if (const Json *ids = json::list(stored, {"deleted"})) {
                for (const Json &id : *ids) {
                    const QString value = json::textForm(id);
                    if (!m_deleted.contains(value))
                        m_deleted.append(value);
                }
            }
        } else if (stored.is_array()) {
            // The older layout: a bare list, every quote still to be uploaded.
            readQuotes(stored);
            for (const Quote &quote : m_quotes)
                m_pending.emplace_back(quote.id, quote);
            _persist();
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "[Cotizaciones] Lectura interrumpida:" << e.what();
    }
}

bool QuoteProvider::_persist()
{
    Json quotes = Json::array();
    for (const Quote &quote : m_quotes)
        quotes.push_back(quote.toMap());
    Json object = Json::object();
    object["quotes"] = std::move(quotes);
    object["pending"] = json::fromStringList(pendingIds());
    object["deleted"] = json::fromStringList(m_deleted);
    return m_preferences.setString(kPrefKey, json::dump(object));
}

void QuoteProvider::_notify()
{
    emit changed();
}

QCoro::Task<void> QuoteProvider::load()
{
    if (m_loading) {
        m_loading = false;
        _notify();
    }
    co_return;
}

QString QuoteProvider::newFolio(const DateTime &at)
{
    static const QString alphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    const DateTime local = at.toLocal();
    QString folio = u"COT-%1%2%3-"_s.arg(local.year() % 100, 2, 10, QLatin1Char('0'))
                        .arg(local.month(), 2, 10, QLatin1Char('0'))
                        .arg(local.day(), 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 4; ++i)
        folio += alphabet.at(int(QRandomGenerator::system()->bounded(36)));
    return folio;
}

DateTime QuoteProvider::validUntil(const DateTime &from, const int days)
{
    const DateTime local = from.toLocal();
    return DateTime::local(local.year(), local.month(), local.day() + days, 23, 59);
}

QCoro::Task<Quote> QuoteProvider::createFromCart(const CartProvider &cart,
                                                 std::optional<QString> branchUid,
                                                 const QString notes, const int validDays)
{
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
    for (const CartItem &item : cart.items()) {
        quote.lines.push_back(QuoteLine{item.productName.value_or(u"Producto"_s), item.quantity,
                                        item.unitSymbol.value_or(QString()),
                                        item.productPrice.value_or(0), item.taxAmount.value_or(0)});
    }
    quote.subtotal = cart.subtotal();
    quote.discount = cart.discount() + cart.loyaltyDiscount();
    quote.tax = cart.tax();
    quote.total = cart.total();
    quote.cartSnapshot = cart.toSnapshot();
    quote.origin = u"movil"_s;
    quote.branchId = std::move(branchUid);

    m_quotes.insert(m_quotes.begin(), quote);
    m_pending.emplace_back(quote.id, quote);
    if (!_persist()) {
        // Kept only in memory, the quote would be lost on a crash: give it up and say so.
        m_quotes.erase(m_quotes.begin());
        m_pending.pop_back();
        _persist();
        throw std::runtime_error("No se pudo escribir el almacén de cotizaciones.");
    }
    _notify();
    load();
    co_return quote;
}

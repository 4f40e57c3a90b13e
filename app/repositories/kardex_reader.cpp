#include "app/repositories/kardex_reader.h"

#include <algorithm>

#include "app/models/stock_movement_schema.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

using Query = store::Query<StockMovement>;

// Up to this many named products are read through the product index, one by one; more are
// tested while the ledger is walked by date.
constexpr qsizetype kIndexedNames = 64;

void narrow(Query &q, const KardexQuery &query)
{
    if (!query.warehouse.isEmpty())
        q.equalTo(u"warehouseId", query.warehouse);
    if (query.type)
        q.equalTo(u"type", name(*query.type));
    if (query.productsByWarehouse) {
        q.group([&](Query &any) {
            for (auto it = query.productsByWarehouse->cbegin();
                 it != query.productsByWarehouse->cend(); ++it) {
                any.or_().group([&](Query &pair) {
                    pair.equalTo(u"warehouseId", it.key()).anyOf(u"productId", it.value());
                });
            }
        });
    }
}

void textMatch(Query &q, const QString &pattern)
{
    q.glob(u"reason", pattern)
        .or_()
        .glob(u"referenceId", pattern)
        .or_()
        .glob(u"productId", pattern);
}

void after(Query &q, const KardexKey &key)
{
    // "date <= key" alone bounds the walk down the date indexes; the ties are settled by id.
    q.lessThan(u"date", key.micros, true).group([&](Query &g) {
        g.lessThan(u"date", key.micros).or_().idLessThan(key.id);
    });
}

void newestFirst(Query &q)
{
    q.sortByDesc(u"date").idDescending();
}

} // namespace

std::vector<StockMovement> KardexReader::page(const KardexQuery &query,
                                              const std::optional<KardexKey> &from, const int limit,
                                              const Part part) const
{
    if (query.productsByWarehouse && query.productsByWarehouse->isEmpty())
        return {};
    const bool searching = !query.search.isEmpty();
    const bool indexedNames =
        searching && !query.productsNamed.isEmpty() && query.productsNamed.size() <= kIndexedNames;
    if (part == Part::whole && searching) {
        // Both reads, merged in the ledger's order.
        std::vector<StockMovement> rows = page(query, from, limit, Part::byName);
        std::vector<StockMovement> texts = page(query, from, limit, Part::byText);
        for (StockMovement &movement : texts) {
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const StockMovement &m) { return m.id == movement.id; }))
                rows.push_back(std::move(movement));
        }
        std::sort(rows.begin(), rows.end(), [](const StockMovement &a, const StockMovement &b) {
            return KardexKey::before(KardexKey::of(a), KardexKey::of(b));
        });
        if (rows.size() > std::size_t(limit))
            rows.resize(std::size_t(limit));
        return rows;
    }
    if (part == Part::byName && !indexedNames)
        return {};
    if (part == Part::byText && !searching)
        return {};

    auto q = stockMovements(m_db).query();
    narrow(q, query);
    if (part == Part::byName) {
        // One product walks its own index in date order; several are gathered and sorted.
        if (query.productsNamed.size() == 1)
            q.equalTo(u"productId", query.productsNamed.front());
        else
            q.anyOf(u"productId", query.productsNamed);
    } else if (part == Part::byText) {
        const QString pattern = globOf(query.search);
        q.group([&](Query &g) {
            textMatch(g, pattern);
            if (!indexedNames && !query.productsNamed.isEmpty())
                g.or_().anyOf(u"productId", query.productsNamed);
        });
    }
    if (from)
        after(q, *from);
    newestFirst(q);
    return q.limit(limit).findAll();
}

KardexTotals KardexReader::totals(const KardexQuery &query) const
{
    if (query.productsByWarehouse && query.productsByWarehouse->isEmpty())
        return {};
    auto q = stockMovements(m_db).query();
    narrow(q, query);
    if (!query.search.isEmpty()) {
        const QString pattern = globOf(query.search);
        q.group([&](Query &g) {
            textMatch(g, pattern);
            if (!query.productsNamed.isEmpty())
                g.or_().anyOf(u"productId", query.productsNamed);
        });
    }
    const store::QueryBase::SignedTotals sums = q.signedTotals(u"quantity");
    return {sums.rows, sums.positive, 0.0 - sums.negative};
}

std::vector<StockMovement> KardexReader::among(const KardexQuery &query,
                                               const std::vector<qint64> &ids) const
{
    if (ids.empty() || (query.productsByWarehouse && query.productsByWarehouse->isEmpty()))
        return {};
    auto q = stockMovements(m_db).query();
    q.idAnyOf(ids);
    narrow(q, query);
    if (!query.search.isEmpty()) {
        const QString pattern = globOf(query.search);
        q.group([&](Query &g) {
            textMatch(g, pattern);
            if (!query.productsNamed.isEmpty())
                g.or_().anyOf(u"productId", query.productsNamed);
        });
    }
    newestFirst(q);
    return q.findAll();
}

QStringList KardexReader::productsNamed(const KardexNames &names, const QString &search)
{
    QStringList uids;
    if (search.isEmpty())
        return uids;
    for (const auto &[uid, folded] : names) {
        if (folded.contains(search))
            uids.append(uid);
    }
    return uids;
}

namespace {

// Between two names in the index's text: no match of a search without it crosses from one name
// into the next.
constexpr QChar kNameSeparator = u'\x02';

// Lowers texts as QString::toLower() does, which maps each code point apart from the others:
// the letters A to Z here, any other code point through it once. It looks every character up in
// the Unicode tables, too slow for a catalogue's names at once.
class Lowering final
{
public:
    void append(QString &out, const QStringView text)
    {
        const qsizetype from = out.size();
        out.append(text);
        QChar *d = out.data();
        qsizetype size = out.size();
        for (qsizetype i = from; i < size; ++i) {
            const char16_t c = d[i].unicode();
            if (c < 0x80) {
                if (char16_t(c - u'A') < 26)
                    d[i] = QChar(c + (u'a' - u'A'));
                continue;
            }
            if (!QChar::isSurrogate(c)) {
                char16_t &single = m_single[c];
                if (single == 0) {
                    const QString &lowered = of(c);
                    single = lowered.size() == 1 ? lowered.at(0).unicode() : kNotSingle;
                }
                if (single != kNotSingle) {
                    d[i] = QChar(single);
                    continue;
                }
            }
            // A pair of surrogates is one code point.
            const bool pair =
                QChar::isHighSurrogate(c) && i + 1 < size && d[i + 1].isLowSurrogate();
            const char32_t point = pair ? QChar::surrogateToUcs4(c, d[i + 1].unicode()) : c;
            const qsizetype length = pair ? 2 : 1;
            const QString &lowered = of(point);
            if (lowered.size() == length) {
                std::copy(lowered.cbegin(), lowered.cend(), d + i);
            } else {
                out.replace(i, length, lowered);
                d = out.data();
                size = out.size();
            }
            i += lowered.size() - 1;
        }
    }

private:
    const QString &of(const char32_t point)
    {
        auto at = m_lowered.constFind(point);
        if (at == m_lowered.cend())
            at = m_lowered.insert(point, QString::fromUcs4(&point, 1).toLower());
        return *at;
    }

    // What each character of the basic plane lowers to when that is one character.
    static constexpr char16_t kNotSingle = 0xFFFF;
    std::vector<char16_t> m_single = std::vector<char16_t>(0x10000, 0);
    QHash<char32_t, QString> m_lowered;
};

} // namespace

KardexNameIndex::KardexNameIndex(std::shared_ptr<const KardexNames> names, const bool lowered)
    : m_names(std::move(names)), m_lowered(lowered)
{
    qsizetype size = 0;
    for (const auto &entry : *m_names)
        size += entry.second.size() + 1;
    m_text.reserve(size);
    m_starts.reserve(m_names->size());
    Lowering lowering;
    for (const auto &entry : *m_names) {
        m_starts.push_back(m_text.size());
        if (lowered)
            m_text += entry.second;
        else
            lowering.append(m_text, entry.second);
        m_text += kNameSeparator;
    }
}

KardexNameIndex KardexNameIndex::lowering(std::shared_ptr<const KardexNames> names)
{
    return KardexNameIndex(std::move(names), false);
}

QStringList KardexNameIndex::named(const QString &search) const
{
    if (search.contains(kNameSeparator)) {
        if (m_lowered)
            return KardexReader::productsNamed(*m_names, search);
        QStringList uids;
        for (const auto &[uid, name] : *m_names) {
            if (name.toLower().contains(search))
                uids.append(uid);
        }
        return uids;
    }
    QStringList uids;
    if (search.isEmpty())
        return uids;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = m_text.indexOf(search, from);
        if (at < 0)
            break;
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        const std::size_t place = std::size_t(next - m_starts.begin()) - 1;
        uids.append((*m_names)[place].first);
        // On from the next name: each product once.
        if (next == m_starts.end())
            break;
        from = *next;
    }
    return uids;
}

QString KardexReader::globOf(const QString &lowered)
{
    // The pattern engine has no case folding: each letter stands as a class of itself and the
    // letter that lowers to it, so "ú" finds "Ú" as the lower-cased text would.
    QString pattern = u"*"_s;
    for (const QChar c : lowered) {
        const QChar upper = c.toUpper();
        if (upper != c && upper.toLower() == c) {
            pattern += u'[' + c + upper + u']';
        } else if (c == u'*' || c == u'?' || c == u'[') {
            // Taken literally inside a class of its own.
            pattern += u'[' + c + u']';
        } else {
            pattern += c;
        }
    }
    return pattern + u'*';
}

/*
 * Derives several arrays from the provider's product list and keeps them in step with it: totals,
 * kind flags, a permutation sorted by total, and one folded text for searching. A place, the index
 * of a product in the provider's list, is the key they share. follow() compares revisions and
 * either patches the products replaced in place or rebuilds the totals and the order, dropping the
 * text. The text is made apart by textStep(), at once or in pieces, and matching() searches it.
 * matching() sizes its flags by the totals but walks the text, so follow() has to come first.
 */
#include "app/screens/inventory/stock_tab_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include <string.h>

#include <QSet>

#include "app/models/product.h"
#include "app/providers/presentation_table.h"
#include "app/providers/product_provider.h"
#include "app/utils/normalizar.h"
#include "platform/core/background_threads.h"

namespace {

// Nothing typed in a line edit holds them, so a query never matches across two fields or two
// products.
constexpr char kFieldSeparator = '\x01';
constexpr char kProductSeparator = '\x02';

// Appends a barcode folded the way a query is folded. Plain ASCII skips the round trip through
// QString, and any other byte sends the whole code through lowered(). Both routes must agree with
// lowered(), or a typed code would miss its product.
void appendLoweredCode(QByteArray &out, const QUtf8StringView code)
{
    // The cast matters where char is signed: the byte 0xC3 would read as -61 and pass for ASCII.
    const bool ascii =
        std::all_of(code.begin(), code.end(), [](const char c) { return quint8(c) < 0x80; });
    if (!ascii) {
        out += StockTabIndex::lowered(QString::fromUtf8(code.data(), code.size())).toUtf8();
        return;
    }
    // Upper and lower case are 32 apart in ASCII: 'A' is 65 and becomes 97, 'a'. Digits and signs
    // go through as they are.
    for (const char c : code)
        out += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

} // namespace

QString StockTabIndex::lowered(const QString &text)
{
    return normalizar(text);
}

// The two bits are independent. The expiry bit needs both lot and expiry tracking, so a product
// with trackExpiry alone does not get it.
quint8 StockTabIndex::kindOf(const Product &product)
{
    return quint8((product.isService() ? kService : 0) |
                  (product.trackLots && product.trackExpiry ? kTracksExpiry : 0));
}

// The place breaks ties, so two different places never compare as equal and the order has one
// right answer. Totals {4, 1, 4} give places 1, 0, 2.
bool StockTabIndex::before(const qsizetype a, const qsizetype b) const
{
    const double first = m_totals[std::size_t(a)];
    const double second = m_totals[std::size_t(b)];
    return first < second || (!(second < first) && a < b);
}

std::vector<qsizetype> StockTabIndex::lowest() const
{
    // Sorts a copy: m_lowest has to stay a heap for the next totalsStep().
    std::vector<qsizetype> places = m_lowest;
    std::sort(places.begin(), places.end(),
              [this](const qsizetype a, const qsizetype b) { return before(a, b); });
    return places;
}

void StockTabIndex::reset(const ProductProvider &products)
{
    startReset(products);
    totalsStep(products, m_resetSize);
    finishReset(orderOf(m_totals));
}

// These are the conditions under which follow() would fall back to a whole reset. An empty answer
// from replacedInPlaceSince() means the change can't be patched product by product.
bool StockTabIndex::needsReset(const ProductProvider &products) const
{
    if (!m_followed)
        return true;
    if (products.revision() == m_revision)
        return false;
    return products.products().size() != m_totals.size() ||
           !products.replacedInPlaceSince(m_revision);
}

void StockTabIndex::startReset(const ProductProvider &products)
{
    // Taken before any total is read, so a product replaced between two steps still counts as
    // changed for the next follow().
    m_revision = products.revision();
    // Until finishReset() sets it again, a follow() rebuilds everything instead of patching
    // half-filled arrays.
    m_followed = false;
    // Filled by the steps: zeroing the whole catalogue's totals here, in one turn, touched every
    // fresh page of them at once.
    m_resetSize = products.products().size();
    m_totals.clear();
    m_totals.reserve(m_resetSize);
    m_kinds.clear();
    m_kinds.reserve(m_resetSize);
    m_lowest.clear();
    m_order.clear();
    dropText();
}

bool StockTabIndex::resetHolds(const ProductProvider &products) const
{
    return products.products().size() == m_resetSize &&
           (products.revision() == m_revision || products.replacedInPlaceSince(m_revision));
}

bool StockTabIndex::totalsStep(const ProductProvider &products, const std::size_t count)
{
    const std::vector<Product> &list = products.products();
    // The size of m_totals is the cursor between calls. With 250 products and a count of 100, the
    // calls fill up to 100, 200 and then 250.
    const std::size_t end = std::min(m_resetSize, m_totals.size() + count);
    const auto higher = [this](const qsizetype a, const qsizetype b) { return before(a, b); };
    for (std::size_t i = m_totals.size(); i < end; ++i) {
        const Product &product = list[i];
        // Stored before the heap is touched, because before() reads the total of this place.
        m_totals.push_back(product.totalStock());
        m_kinds.push_back(kindOf(product));
        if (m_kinds.back() & kService)
            continue;
        const auto place = qsizetype(i);
        // The standard heap keeps its greatest element in front, here the place to give up first.
        // With a limit of 2 and totals 5, 3, 4, 1, the 4 pushes out the 5 and the 1 pushes out the
        // 4, leaving 3 and 1. An equal total further down the list doesn't displace an earlier
        // one.
        if (m_lowest.size() < s_lowestCount) {
            m_lowest.push_back(place);
            std::push_heap(m_lowest.begin(), m_lowest.end(), higher);
        } else if (!m_lowest.empty() && before(place, m_lowest.front())) {
            std::pop_heap(m_lowest.begin(), m_lowest.end(), higher);
            m_lowest.back() = place;
            std::push_heap(m_lowest.begin(), m_lowest.end(), higher);
        }
    }
    return m_totals.size() == m_resetSize;
}

std::vector<qsizetype> StockTabIndex::orderOf(const std::vector<double> &totals)
{
    std::vector<qsizetype> order(totals.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stability keeps equal totals in list order, which is the tie rule of before(). place()
    // searches this order with before(), so the two must agree.
    std::stable_sort(order.begin(), order.end(), [&totals](const qsizetype a, const qsizetype b) {
        return totals[std::size_t(a)] < totals[std::size_t(b)];
    });
    return order;
}

void StockTabIndex::finishReset(std::vector<qsizetype> order)
{
    // The order it replaces was made on a worker: freed there too.
    background_threads::release(std::exchange(m_order, std::move(order)));
    m_lowest = {};
    m_followed = true;
}

// Needs the new total already in m_totals and `at` absent from m_order. An entry left at its old
// position could break the sorting that the binary search relies on.
void StockTabIndex::place(const qsizetype at)
{
    // By total, and equal totals in list order.
    const auto where = std::lower_bound(
        m_order.begin(), m_order.end(), at,
        [this](const qsizetype held, const qsizetype wanted) { return before(held, wanted); });
    m_order.insert(where, at);
}

void StockTabIndex::follow(const ProductProvider &products)
{
    if (m_followed && products.revision() == m_revision)
        return;
    const std::vector<Product> &list = products.products();
    std::optional<QSet<QString>> replaced;
    if (m_followed && list.size() == m_totals.size())
        replaced = products.replacedInPlaceSince(m_revision);
    if (!replaced) {
        reset(products);
        return;
    }
    // A sale replaces its products where they stood: only they move.
    for (const QString &uid : std::as_const(*replaced)) {
        const Product *product = products.productByUid(uid);
        if (!product) {
            reset(products);
            return;
        }
        // The pointer must point into this same vector, since its distance from the start is taken
        // as the place.
        const qsizetype at = product - list.data();
        m_kinds[std::size_t(at)] = kindOf(*product);
        const double total = product->totalStock();
        // An unchanged total leaves the order alone. Otherwise the place is taken out, its total
        // written and the place put back before the next product is looked at, so m_order is
        // sorted by m_totals at each turn.
        if (!(total == m_totals[std::size_t(at)])) {
            const auto held = std::find(m_order.begin(), m_order.end(), at);
            if (held != m_order.end())
                m_order.erase(held);
            m_totals[std::size_t(at)] = total;
            place(at);
        }
        // The text holds the products before this one (all of them once it is whole).
        if (std::size_t(at) >= m_starts.size() - (m_textBuilt ? 1 : 0))
            continue;
        const QByteArray part = partOf(products, at);
        const int start = m_starts[std::size_t(at)];
        const std::size_t next = std::size_t(at) + 1;
        // The last part of an unfinished text has no following start, so it ends where the text
        // ends.
        const int length = (next < m_starts.size() ? m_starts[next] : int(m_text.size())) - start;
        // Only a part of the same length can be overwritten, as any other would shift the starts
        // of all products after it.
        if (part.size() != length) {
            // Renamed: the text is made again.
            dropText();
        } else if (std::memcmp(part.constData(), m_text.constData() + start, std::size_t(length))) {
            std::memcpy(m_text.data() + start, part.constData(), std::size_t(length));
            // The patched product may now hold the last query without being among those found, so
            // narrowing from that result could miss it.
            m_lastQuery.clear();
            m_lastFound.clear();
        }
    }
    m_revision = products.revision();
}

// The layout is name, category and then each barcode, divided by field separators and closed by
// the product separator. The closing byte stops a match from running into the next product.
QByteArray StockTabIndex::partOf(const ProductProvider &products, const qsizetype place)
{
    const Product &product = products.products()[std::size_t(place)];
    QByteArray out = lowered(product.name).toUtf8();
    out += kFieldSeparator;
    out += lowered(product.category).toUtf8();
    const PresentationTable &table = products.presentationTable();
    products.visitPresentations(product.uid, [&](const PresentationTable::Row &row) {
        out += kFieldSeparator;
        appendLoweredCode(out, table.text(row.barcode));
    });
    out += kProductSeparator;
    return out;
}

void StockTabIndex::dropText()
{
    m_textBuilt = false;
    m_text.clear();
    m_starts.clear();
    m_lastQuery.clear();
    m_lastFound.clear();
}

bool StockTabIndex::textStep(const ProductProvider &products, const std::size_t count)
{
    if (m_textBuilt)
        return true;
    const std::size_t size = products.products().size();
    if (m_starts.empty())
        m_starts.reserve(size + 1);
    // The size of m_starts is the cursor here. Capping count by size first keeps the sum from
    // overflowing when a caller passes a huge count.
    const std::size_t end = std::min(size, m_starts.size() + std::min(count, size));
    for (std::size_t i = m_starts.size(); i < end; ++i) {
        m_starts.push_back(int(m_text.size()));
        m_text += partOf(products, qsizetype(i));
    }
    if (m_starts.size() < size)
        return false;
    // The closing entry gives the last product an end, which matching() needs both for its length
    // and as the place to stop.
    m_starts.push_back(int(m_text.size()));
    m_textBuilt = true;
    m_lastQuery.clear();
    m_lastFound.clear();
    return true;
}

// The returned flags belong to the index and are overwritten by the next call.
const std::vector<char> &StockTabIndex::matching(const ProductProvider &products,
                                                 const QString &query)
{
    textStep(products, products.products().size());
    const QByteArray needle = lowered(query).toUtf8();
    const std::size_t count = m_totals.size();
    m_matches.assign(count, 0);
    std::vector<qsizetype> found;
    const auto holds = [&](const qsizetype place) {
        const int start = m_starts[std::size_t(place)];
        return ::memmem(m_text.constData() + start,
                        std::size_t(m_starts[std::size_t(place) + 1] - start), needle.constData(),
                        std::size_t(needle.size())) != nullptr;
    };
    if (needle.contains(kFieldSeparator) || needle.contains(kProductSeparator)) {
        // No field holds them.
    } else if (!m_lastQuery.isEmpty() && needle.startsWith(m_lastQuery)) {
        // Typing on: only what the shorter query found can hold the longer one.
        for (const qsizetype place : m_lastFound) {
            if (holds(place))
                found.push_back(place);
        }
    } else {
        const char *text = m_text.constData();
        const std::size_t size = std::size_t(m_text.size());
        std::size_t from = 0;
        while (from < size) {
            const void *hit =
                ::memmem(text + from, size - from, needle.constData(), std::size_t(needle.size()));
            if (!hit)
                break;
            const int at = int(static_cast<const char *>(hit) - text);
            // The first start beyond the hit belongs to the next product, so the one before it
            // holds the match. With starts {0, 10, 25, 40} and a hit at 12, that is place 1, and
            // the search goes on from 25, so a product is found once however often it matches.
            const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
            found.push_back(qsizetype(next - m_starts.begin()) - 1);
            from = std::size_t(*next);
        }
    }
    for (const qsizetype place : found)
        m_matches[std::size_t(place)] = 1;
    // Kept even when nothing was found. That also suits a query with a separator in it: whatever
    // extends it holds the separator too.
    m_lastQuery = needle;
    m_lastFound = std::move(found);
    return m_matches;
}

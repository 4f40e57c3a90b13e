#include "app/screens/pos/pos_catalogue_filter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>

#include <string.h>
#include <thread>
#include <unordered_map>

#include <QHash>
#include <QStringView>
#include <QThread>

#include "app/models/category.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/product_provider.h"

namespace {

// Nothing typed in a line edit holds them, so a query never matches across two parts.
constexpr QChar kFilterCodeSeparator(0x01);
constexpr QChar kFilterProductSeparator(0x02);

// The Spanish accents that searches ignore, as normalizar() drops them, for a character already
// in lower case.
char16_t posUnaccent(const char16_t c)
{
    switch (c) {
    case u'á':
    case u'à':
        return u'a';
    case u'é':
    case u'è':
        return u'e';
    case u'í':
    case u'ì':
        return u'i';
    case u'ó':
    case u'ò':
        return u'o';
    case u'ú':
    case u'ù':
    case u'ü':
        return u'u';
    case u'ñ':
        return u'n';
    default:
        return c;
    }
}

// Lower case without accents one character at a time (ASCII by hand, the rest by the character's
// own mapping), so the text keeps its length and a query is folded exactly as the text it is
// looked for in: "azucar" finds "Azúcar".
QString posLower(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    const char16_t *from = reinterpret_cast<const char16_t *>(text.utf16());
    auto *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = from[i];
        if (c < 0x80)
            to[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        else
            to[i] = posUnaccent(QChar(c).toLower().unicode());
    }
    return out;
}

std::u16string_view posFilterKey(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

// Where `needle` first occurs in `size` bytes at `text`; null when it does not. The C library's
// search over UTF-8 beats any search written here over the same text in UTF-16.
const char *posFind(const char *text, const std::size_t size, const QByteArray &needle)
{
    return static_cast<const char *>(
        ::memmem(text, size, needle.constData(), std::size_t(needle.size())));
}

// Appends a code read as UTF-8; most are ASCII, which needs no converted copy.
void appendCode(QString &text, const QUtf8StringView code)
{
    const bool ascii =
        std::all_of(code.begin(), code.end(), [](const char c) { return quint8(c) < 0x80; });
    if (ascii)
        text.append(QLatin1StringView(code.data(), code.size()));
    else
        text.append(QString::fromUtf8(code.data(), code.size()));
}

struct Scanned
{
    bool offered = false;
    // A hash of what the search and the category list take from the product: whether it is
    // offered, its name and category, and the codes of its active presentations.
    std::size_t print = 0;
};

// Reads one product's presentations; with `text`, appends the product's codes to it, each after
// the code separator (the caller drops them when the product is not offered).
Scanned scan(const Product &product, const PosCatalogueFilter::CodesOf &codesOf, QString *text)
{
    std::size_t seed = qHashMulti(0, product.name, product.category);
    bool any = false;
    bool anyActive = false;
    codesOf(product, [&](const bool active, const QUtf8StringView code) {
        any = true;
        if (!active)
            return;
        anyActive = true;
        if (code.isEmpty())
            return;
        seed = qHashMulti(seed, QByteArrayView(code.data(), code.size()));
        if (text) {
            *text += kFilterCodeSeparator;
            appendCode(*text, code);
        }
    });
    // Offered as the sale screen offers it: active, with an active presentation when it has any.
    const bool offered = product.isActive && (!any || anyActive);
    return {offered, qHashMulti(seed, offered)};
}

PosCatalogueFilter::CodesOf codesOfPresentations(const PosCatalogueFilter::PresentationsOf &of)
{
    return [&of](const Product &product, const PosCatalogueFilter::CodeVisit &visit) {
        for (const ProductPresentation &presentation : of(product)) {
            const QByteArray code =
                presentation.barcode ? presentation.barcode->toUtf8() : QByteArray();
            visit(presentation.isActive, QUtf8StringView(code.constData(), code.size()));
        }
    };
}

} // namespace

bool PosCatalogueFilter::keepsAfterReplacing(const std::vector<Product> &products,
                                             const std::vector<std::size_t> &places,
                                             const PresentationsOf &presentationsOf) const
{
    return keepsAfterReplacing(products, places, codesOfPresentations(presentationsOf));
}

bool PosCatalogueFilter::keepsAfterReplacing(const std::vector<Product> &products,
                                             const std::vector<std::size_t> &places,
                                             const CodesOf &codesOf) const
{
    if (&products != m_products || products.size() != m_prints.size())
        return false;
    for (const std::size_t place : places) {
        if (place >= products.size())
            return false;
        // Not read yet: the rest of the build reads it as it is now.
        if (place >= m_built)
            continue;
        if (scan(products[place], codesOf, nullptr).print != m_prints[place])
            return false;
    }
    return true;
}

void PosCatalogueFilter::rebuild(const std::vector<Product> &products,
                                 const Presentations &presentations)
{
    // One hashed lookup per product instead of a walk down the ordered map for each.
    std::unordered_map<std::u16string_view, const std::vector<ProductPresentation> *> byProduct;
    byProduct.reserve(presentations.size());
    for (const auto &[uid, list] : presentations)
        byProduct.emplace(posFilterKey(uid), &list);
    rebuild(products, [&byProduct](const Product &product) {
        const auto found = byProduct.find(posFilterKey(product.uid));
        return found == byProduct.end() ? std::span<const ProductPresentation>()
                                        : std::span<const ProductPresentation>(*found->second);
    });
}

void PosCatalogueFilter::rebuild(const std::vector<Product> &products,
                                 const PresentationsOf &presentationsOf)
{
    rebuild(products, codesOfPresentations(presentationsOf));
}

void PosCatalogueFilter::rebuild(const std::vector<Product> &products, const CodesOf &codesOf)
{
    begin(products, codesOf);
    advance(products.size());
}

void PosCatalogueFilter::begin(const std::vector<Product> &products, CodesOf codesOf)
{
    m_products = &products;
    m_codesOf = std::move(codesOf);
    m_built = 0;
    m_offered.clear();
    m_starts.assign(1, 0);
    m_text.clear();
    m_prints.assign(products.size(), 0);
    m_offered.reserve(products.size());
    m_starts.reserve(products.size() + 1);
    m_categoryNames.clear();
    // The text's size guessed from the first products' names and codes (summing them all
    // would walk a large catalogue at once), with room to spare: a text that outgrows it is
    // copied whole in one step, while room never written costs no memory.
    const std::size_t sample = std::min<std::size_t>(products.size(), kLengthSample);
    qsizetype length = 0;
    for (std::size_t i = 0; i < sample; ++i) {
        length += products[i].name.size() + 1;
        m_codesOf(products[i],
                  [&length](bool, const QUtf8StringView code) { length += code.size() + 1; });
    }
    if (sample > 0)
        length = length * qsizetype(products.size()) / qsizetype(sample);
    m_text.reserve(length * 2);
    m_hasResult = false;
    m_result.clear();
    m_resultCovers = 0;
    m_candidates = {};
    m_candidatesCover = 0;
    m_nextCandidate = 0;
}

bool PosCatalogueFilter::advance(const std::size_t count)
{
    if (!m_products)
        return true;
    const std::vector<Product> &products = *m_products;
    const std::size_t end = std::min(products.size(), m_built + count);
    QString part;
    for (std::size_t i = m_built; i < end; ++i) {
        const Product &product = products[i];
        if (const QString trimmed = product.category.trimmed(); !trimmed.isEmpty())
            m_categoryNames.insert(trimmed);
        part = product.name;
        const Scanned scanned = scan(product, m_codesOf, &part);
        m_prints[i] = scanned.print;
        if (!scanned.offered)
            continue;
        part += kFilterProductSeparator;
        // Kept in UTF-8, each product's part on its own so that its start is exact.
        m_text += posLower(part).toUtf8();
        m_offered.push_back(int(i));
        m_starts.push_back(int(m_text.size()));
    }
    m_built = end;
    if (!ready())
        return false;
    m_codesOf = {};
    return true;
}

bool PosCatalogueFilter::ready() const
{
    return !m_products || m_built >= m_products->size();
}

bool PosCatalogueFilter::passesCategory(const int productIndex, const bool all,
                                        const QString &category) const
{
    return all || (*m_products)[std::size_t(productIndex)].category == category;
}

std::size_t PosCatalogueFilter::partHolding(const std::size_t k, const std::size_t last,
                                            const int place) const
{
    // A common text hits product after product: the next part is looked at first.
    if (m_starts[k + 1] > place)
        return k;
    const auto starts = m_starts.begin();
    return std::size_t(std::upper_bound(starts + std::ptrdiff_t(k) + 1,
                                        starts + std::ptrdiff_t(last) + 1, place) -
                       starts) -
           1;
}

std::vector<int> PosCatalogueFilter::searchWhole(const QByteArray &bytes, const bool all,
                                                 const QString &category,
                                                 const std::size_t from) const
{
    // The offered products from `from` on in a few runs searched side by side, each through its
    // stretch of the text; each hit names the product whose part holds it, and the search goes
    // on from the next.
    const std::size_t offered = m_offered.size();
    const std::size_t runs =
        offered - from < s_sideBySideFrom
            ? 1
            : std::size_t(std::clamp(QThread::idealThreadCount(), 1, int(kMostRuns)));
    std::vector<std::vector<int>> found(runs);
    const auto search = [&](const std::size_t run) {
        const std::size_t first = from + (offered - from) * run / runs;
        const std::size_t last = from + (offered - from) * (run + 1) / runs;
        const char *text = m_text.constData();
        std::size_t at = std::size_t(m_starts[first]);
        const std::size_t end = std::size_t(m_starts[last]);
        std::vector<int> &mine = found[run];
        std::size_t k = first;
        while (const char *hit = posFind(text + at, end - at, bytes)) {
            k = partHolding(k, last, int(hit - text));
            if (passesCategory(m_offered[k], all, category))
                mine.push_back(m_offered[k]);
            at = std::size_t(m_starts[++k]);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(runs - 1);
    for (std::size_t run = 1; run < runs; ++run)
        helpers.emplace_back(search, run);
    search(0);
    for (std::thread &helper : helpers)
        helper.join();
    std::vector<int> out = std::move(found.front());
    for (std::size_t run = 1; run < runs; ++run)
        out.insert(out.end(), found[run].begin(), found[run].end());
    return out;
}

void PosCatalogueFilter::search(const QString &query, const QString &category)
{
    const QString needle = posLower(query);
    // The same search: it goes on where it stopped, over what the preparation read since too
    // (it reads in stored order, so what it adds comes after what was found).
    if (m_hasResult && needle == m_lastQuery && category == m_lastCategory)
        return;
    // Typing on: what did not match the shorter text cannot match the longer one, so where the
    // last search looked (or its own narrowing still has to look) only what it found is looked
    // at again. Worth it only while that is a small part of what it covers: a search per product
    // costs more than one pass over the text.
    std::vector<int> candidates;
    std::size_t cover = 0;
    if (m_hasResult && category == m_lastCategory && needle.startsWith(m_lastQuery)) {
        cover = std::max(m_resultCovers, m_candidatesCover);
        candidates = std::move(m_result);
        if (m_resultCovers < m_candidatesCover)
            candidates.insert(candidates.end(),
                              m_candidates.begin() + std::ptrdiff_t(m_nextCandidate),
                              m_candidates.end());
        if (candidates.size() * kNarrowingShare > cover) {
            candidates = {};
            cover = 0;
        }
    }
    m_candidates = std::move(candidates);
    m_candidatesCover = cover;
    m_nextCandidate = 0;
    m_result.clear();
    m_resultCovers = 0;
    m_lastQuery = needle;
    m_lastBytes = needle.toUtf8();
    m_lastCategory = category;
    m_lastAll = category == kAll;
    m_hasResult = true;
}

bool PosCatalogueFilter::searched() const
{
    return !m_hasResult || m_resultCovers >= m_offered.size();
}

bool PosCatalogueFilter::searchOn(const std::size_t count, const std::size_t enough)
{
    const std::size_t offered = m_offered.size();
    if (m_hasResult && m_resultCovers < offered)
        searchTo(count >= offered - m_resultCovers ? offered : m_resultCovers + count, enough);
    return searched();
}

void PosCatalogueFilter::searchTo(const std::size_t end, const std::size_t enough)
{
    const char *text = m_text.constData();
    const std::size_t narrowTo = std::min(end, m_candidatesCover);
    while (m_resultCovers < narrowTo && m_result.size() < enough) {
        if (m_nextCandidate == m_candidates.size()) {
            m_resultCovers = narrowTo;
            break;
        }
        const int index = m_candidates[m_nextCandidate];
        // A product's place among the offered ones is at most its index.
        const auto from = m_offered.begin() + std::ptrdiff_t(m_resultCovers);
        const auto to =
            m_offered.begin() + std::ptrdiff_t(std::min(m_offered.size(), std::size_t(index) + 1));
        const std::size_t k = std::size_t(std::lower_bound(from, to, index) - m_offered.begin());
        if (k >= narrowTo) {
            m_resultCovers = narrowTo;
            break;
        }
        ++m_nextCandidate;
        if (posFind(text + m_starts[k], std::size_t(m_starts[k + 1] - m_starts[k]), m_lastBytes))
            m_result.push_back(index);
        m_resultCovers = k + 1;
    }
    if (m_resultCovers >= m_candidatesCover && !m_candidates.empty())
        m_candidates = {};
    if (m_resultCovers >= end || m_result.size() >= enough)
        return;

    std::size_t k = m_resultCovers;
    if (m_lastBytes.isEmpty()) {
        for (; k < end && m_result.size() < enough; ++k) {
            if (passesCategory(m_offered[k], m_lastAll, m_lastCategory))
                m_result.push_back(m_offered[k]);
        }
        m_resultCovers = k;
        return;
    }
    // Each hit names the product whose part holds it, and the search goes on from the next.
    std::size_t at = std::size_t(m_starts[k]);
    const std::size_t stop = std::size_t(m_starts[end]);
    while (m_result.size() < enough) {
        const char *hit = posFind(text + at, stop - at, m_lastBytes);
        if (!hit) {
            k = end;
            break;
        }
        k = partHolding(k, end, int(hit - text));
        if (passesCategory(m_offered[k], m_lastAll, m_lastCategory))
            m_result.push_back(m_offered[k]);
        at = std::size_t(m_starts[++k]);
    }
    m_resultCovers = k;
}

const std::vector<int> &PosCatalogueFilter::filter(const QString &query, const QString &category)
{
    search(query, category);
    const std::size_t offered = m_offered.size();
    // What a shorter text found first; then the rest of the text, side by side when it is large.
    searchTo(std::min(offered, m_candidatesCover), std::numeric_limits<std::size_t>::max());
    if (m_resultCovers < offered && !m_lastBytes.isEmpty()) {
        const std::vector<int> rest =
            searchWhole(m_lastBytes, m_lastAll, m_lastCategory, m_resultCovers);
        m_result.insert(m_result.end(), rest.begin(), rest.end());
        m_resultCovers = offered;
    }
    searchTo(offered, std::numeric_limits<std::size_t>::max());
    return m_result;
}

QStringList PosCatalogueFilter::categoryList(const std::vector<Category> &categories) const
{
    // std::set<QString> orders by UTF-16 code units: upper case before lower case, accented
    // letters after the plain ones.
    std::set<QString> names = m_categoryNames;
    for (const Category &category : categories)
        names.insert(category.name);
    QStringList out;
    out.reserve(qsizetype(names.size()) + 1);
    out.append(kAll);
    for (const QString &name : names)
        out.append(name);
    return out;
}

PosCatalogueFilter::CodesOf posCodesOf(const ProductProvider &provider)
{
    return [&provider](const Product &product, const PosCatalogueFilter::CodeVisit &visit) {
        const PresentationTable &table = provider.presentationTable();
        provider.visitPresentations(product.uid, [&](const PresentationTable::Row &row) {
            visit(row.isActive(), table.text(row.barcode));
        });
    };
}

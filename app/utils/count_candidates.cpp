/*
 * Searches the countable presentations of a product catalogue by barcode or by words of their
 * label. The index is built lazily from the provider: rows hold places in the provider's lists and
 * offsets into one buffer of folded text. A search filters rows on that buffer and reads the
 * original strings back from the provider only for rows it may return. Places and offsets hold
 * only for the list they were built from, so each public search calls ensureBuilt before it
 * touches a row.
 */
#include "app/utils/count_candidates.h"

#include <algorithm>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/product_provider.h"
#include "app/utils/normalizar.h"

namespace {

const QString kJoin = QStringLiteral(" \u00b7 ");

// The one walk over the loaded catalogue: each active presentation of each active product that
// is not a service, in catalogue order, with its places and whether the product has two or
// more of them (its label then names the presentation).
template <class Visit> void forEachCandidato(ProductProvider &provider, Visit &&visit)
{
    const std::vector<Product> &products = provider.products();
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product &product = products[i];
        if (!product.isActive || product.productType == QLatin1String("servicio"))
            continue;
        const std::span<const ProductPresentation> presentations =
            provider.cachedPresentationsFor(product.uid);
        // Inactive presentations do not count: a product with three, two of them inactive, has one
        // candidate, labelled with the product name alone.
        const auto active = std::count_if(presentations.begin(), presentations.end(),
                                          [](const ProductPresentation &p) { return p.isActive; });
        for (std::size_t j = 0; j < presentations.size(); ++j) {
            // The places i and j count skipped entries too, so they can index the provider's full
            // lists later.
            if (presentations[j].isActive)
                visit(i, j, product, presentations[j], active >= 2);
        }
    }
}

Candidato makeCandidato(const Product &product, const ProductPresentation &presentation,
                        const bool named)
{
    return {presentation.uid, named ? product.name + kJoin + presentation.nombre : product.name,
            presentation.barcode.value_or(QString())};
}

// normalizar(text) appended to `out`, char by char where that gives the same text (Latin-1,
// whose lower case is one char each), else through normalizar itself.
void appendFolded(QString &out, const QString &text)
{
    // These tables pair up by position, "ñ" at index 6 with "n" at index 6, and must agree with
    // those in normalizar: stored text is folded here while name queries are folded there, and a
    // difference would make accented names unfindable.
    static const QString from = QStringLiteral("áéíóúüñàèìòù");
    static const QString to = QStringLiteral("aeiouunaeiou");
    const bool simple =
        std::all_of(text.begin(), text.end(), [](const QChar c) { return c.unicode() < 0x100; });
    // Outside Latin-1 lower case may change the length of a text, so the whole text goes through
    // normalizar.
    if (!simple) {
        out += normalizar(text);
        return;
    }
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            // ASCII capitals lie 32 below their small letters: "A" is 65 and "a" is 97.
            out += QChar(c >= u'A' && c <= u'Z' ? c.unicode() + 32 : c.unicode());
            continue;
        }
        const QChar lower = c.toLower();
        const qsizetype at = from.indexOf(lower);
        out += at >= 0 ? to.at(at) : lower;
    }
}

// Splits at runs of white space and yields no empty words: "  pan  blanco" gives "pan" and
// "blanco", and a blank text gives an empty list. A start of -1 means that no word is open.
QStringList words(const QString &text)
{
    QStringList out;
    qsizetype start = -1;
    // The loop runs one step past the last character and treats the end as a space, which closes a
    // word that reaches the end of the text.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            out.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

} // namespace

namespace physinv {

std::vector<Candidato> candidatos(ProductProvider &products)
{
    return CountCandidates::of(products).all();
}

std::vector<Candidato> porCodigo(ProductProvider &products, const QString &code)
{
    return CountCandidates::of(products).byCode(code);
}

std::vector<Candidato> porNombre(ProductProvider &products, const QString &query)
{
    return CountCandidates::of(products).byName(query);
}

} // namespace physinv

CountCandidates &CountCandidates::of(ProductProvider &provider)
{
    if (auto *found = provider.findChild<CountCandidates *>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    // The constructor makes the provider the parent, so the provider deletes the index and the
    // next call finds it among the children.
    return *new CountCandidates(provider);
}

CountCandidates::CountCandidates(ProductProvider &provider)
    : QObject(&provider), m_provider(provider)
{
    // A load replaces the lists the rows point into.
    connect(&provider, &ProductProvider::changed, this, [this] { m_built = false; });
}

// Rebuilds when a change was signalled or when the provider now holds another list. The weak
// pointer does not keep an old list alive, and once that list is gone it locks to null, so a new
// list at the same address is not mistaken for it.
void CountCandidates::ensureBuilt()
{
    if (m_built && m_builtFrom.lock() == m_provider.sharedProducts())
        return;
    build();
}

void CountCandidates::build()
{
    m_rows.clear();
    m_folded.clear();
    // Names are indexed by product place, so skipped products keep an empty entry.
    m_names.assign(m_provider.products().size(), Name{});
    std::vector<bool> folded(m_names.size(), false);
    forEachCandidato(m_provider,
                     [&](const std::size_t i, const std::size_t j, const Product &product,
                         const ProductPresentation &presentation, const bool named) {
                         // A product with several rows has its name folded into the buffer once,
                         // and the rows share it. "Café" with presentations "Chico" and "Grande"
                         // and no barcodes gives "cafechicogrande": name at 0 size 4,
                         // presentations at 4 size 5 and at 9 size 6.
                         if (!folded[i]) {
                             const auto at = qint32(m_folded.size());
                             appendFolded(m_folded, product.name);
                             m_names[i] = {at, qint32(m_folded.size()) - at};
                             folded[i] = true;
                         }
                         Row row;
                         row.product = qint32(i);
                         row.presentation = qint32(j);
                         row.named = named;
                         row.presentationAt = qint32(m_folded.size());
                         if (named)
                             appendFolded(m_folded, presentation.nombre);
                         // Sizes are measured from the buffer after appending, because folded text
                         // may differ in length from its source. An unnamed row or one without a
                         // barcode gets size 0.
                         row.presentationSize = qint32(m_folded.size()) - row.presentationAt;
                         row.codeAt = qint32(m_folded.size());
                         if (presentation.barcode)
                             appendFolded(m_folded, *presentation.barcode);
                         row.codeSize = qint32(m_folded.size()) - row.codeAt;
                         m_rows.push_back(row);
                     });
    m_folded.squeeze();
    m_builtFrom = m_provider.sharedProducts();
    // Set last, so a build cut short by an exception is not taken for a finished one.
    m_built = true;
}

QStringView CountCandidates::name(const Row &row) const
{
    const Name &n = m_names[std::size_t(row.product)];
    return slice(n.at, n.size);
}

// Reads the stored strings, with their case and accents, through the row's places. Those must
// belong to the provider's current list, hence the call to ensureBuilt in the public methods.
Candidato CountCandidates::candidato(const Row &row) const
{
    const Product &product = m_provider.products()[std::size_t(row.product)];
    const ProductPresentation &presentation =
        m_provider.cachedPresentationsFor(product.uid)[std::size_t(row.presentation)];
    return makeCandidato(product, presentation, row.named);
}

std::vector<Candidato> CountCandidates::all()
{
    ensureBuilt();
    std::vector<Candidato> out;
    out.reserve(m_rows.size());
    for (const Row &row : m_rows)
        out.push_back(candidato(row));
    return out;
}

std::vector<Candidato> CountCandidates::byCode(const QString &code)
{
    std::vector<Candidato> out;
    // Rows without a barcode have an empty slice, so an empty code would match each of them.
    if (code.isEmpty())
        return out;
    ensureBuilt();
    // The folded barcodes narrow the walk; the stored barcode decides (case matters).
    QString needle;
    // Both sides are folded by the same function, so an exact match cannot be lost here. "AB1" and
    // "ab1" both pass as "ab1", and the comparison with the stored barcode then keeps only the one
    // asked for.
    appendFolded(needle, code);
    for (const Row &row : m_rows) {
        if (slice(row.codeAt, row.codeSize) != needle)
            continue;
        Candidato found = candidato(row);
        if (found.codigo == code)
            out.push_back(std::move(found));
    }
    return out;
}

// Each word may be found in a different text: "pan 750" matches a product "Pan blanco" with
// barcode "750123". The query must already be folded, as the slices are.
bool CountCandidates::matches(const Row &row, const QStringList &query) const
{
    const QStringView label = name(row);
    const QStringView presentation = slice(row.presentationAt, row.presentationSize);
    const QStringView code = slice(row.codeAt, row.codeSize);
    for (const QString &word : query) {
        // A word has no blanks, so within the label it lies in the name, in the presentation's
        // name, or it is the "·" of the join.
        const bool inLabel =
            label.contains(word) ||
            (row.named && (presentation.contains(word) || word == QStringLiteral("\u00b7")));
        if (!inLabel && !code.contains(word))
            return false;
    }
    return true;
}

bool CountCandidates::labelStartsWith(const Row &row, const QString &prefix) const
{
    const QStringView label = name(row);
    if (prefix.size() <= label.size() || !row.named)
        return label.startsWith(prefix);
    // Longer than the name: it would have to hold the join's blanks, which a word never does.
    return false;
}

// Compares two folded labels without building them, since sorting calls this many times. The order
// is by UTF-16 unit, and a label that is the beginning of another comes first: "pan" before "pan ·
// chico".
int CountCandidates::compareLabels(const Row &a, const Row &b) const
{
    // The labels as one text each: the name, then " · " and the presentation when named.
    const auto at = [this](const Row &row, const qsizetype i) -> char16_t {
        const QStringView n = name(row);
        if (i < n.size())
            return n.at(i).unicode();
        const qsizetype rest = i - n.size();
        if (rest < kJoin.size())
            return kJoin.at(rest).unicode();
        return slice(row.presentationAt, row.presentationSize).at(rest - kJoin.size()).unicode();
    };
    const auto size = [this](const Row &row) {
        return name(row).size() + (row.named ? kJoin.size() + row.presentationSize : 0);
    };
    const qsizetype sa = size(a);
    const qsizetype sb = size(b);
    for (qsizetype i = 0; i < std::min(sa, sb); ++i) {
        const char16_t ca = at(a, i);
        const char16_t cb = at(b, i);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return sa == sb ? 0 : (sa < sb ? -1 : 1);
}

std::vector<Candidato> CountCandidates::byName(const QString &query, const std::size_t limit)
{
    const QStringList split = words(normalizar(query));
    // A query without words would match each row, because matches finds no word to reject; it
    // returns nothing instead.
    if (split.isEmpty())
        return {};
    ensureBuilt();
    const QString &prefix = split.first();
    struct Kept
    {
        // The place in m_rows, so that sorting moves small entries and not strings.
        qint32 row;
        bool prefixed;
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (matches(m_rows[i], split))
            kept.push_back({qint32(i), labelStartsWith(m_rows[i], prefix)});
    }
    // Rows with equal labels may come out in either order, since partial_sort is not stable.
    const auto before = [this](const Kept &x, const Kept &y) {
        if (x.prefixed != y.prefixed)
            return x.prefixed;
        return compareLabels(m_rows[std::size_t(x.row)], m_rows[std::size_t(y.row)]) < 0;
    };
    const std::size_t shown = std::min(limit, kept.size());
    // Only the first `shown` entries need to be in order; with 5,000 matches and a limit of 8 the
    // rest stay unsorted.
    std::partial_sort(kept.begin(), kept.begin() + std::ptrdiff_t(shown), kept.end(), before);
    std::vector<Candidato> out;
    out.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        out.push_back(candidato(m_rows[std::size_t(kept[i].row)]));
    return out;
}

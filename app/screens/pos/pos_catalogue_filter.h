#pragma once

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>

class ProductProvider;
struct Category;
struct Product;
struct ProductPresentation;

// The sale screen's search over the loaded catalogue. The folded name and barcodes of every
// offered product are laid end to end in one UTF-8 text, prepared once per catalogue load, so a
// new search is one pass of the C library's substring search over that text; a query that extends
// the previous one only looks again at what that one found.
class PosCatalogueFilter final
{
public:
    static inline const QString kAll = QStringLiteral("Todos");
    using Presentations = std::map<QString, std::vector<ProductPresentation>>;
    using PresentationsOf = std::function<std::span<const ProductPresentation>(const Product &)>;
    // What the search reads of a product's presentations: for each, in store order, whether it
    // is active and its barcode (empty when it has none), handed to the visit.
    using CodeVisit = std::function<void(bool active, QUtf8StringView code)>;
    using CodesOf = std::function<void(const Product &, const CodeVisit &)>;

    // Prepares the search of `products` (kept by reference until the next call) with each
    // product's presentations. Products that are not offered (inactive) are left out of every
    // result.
    void rebuild(const std::vector<Product> &products, const CodesOf &codesOf);
    // The same in steps, so that a large catalogue's preparation never holds the event loop:
    // begin() and then advance() over the next `count` products until it answers true. Until
    // then every search answers what it finds among the products read so far (the list grows,
    // only at its end; the same search again looks only at what was read since): a keystroke
    // never waits for the rest of a million products.
    void begin(const std::vector<Product> &products, CodesOf codesOf);
    bool advance(std::size_t count);
    bool ready() const;
    void rebuild(const std::vector<Product> &products, const PresentationsOf &presentationsOf);
    // The same with the presentations grouped by product uid.
    void rebuild(const std::vector<Product> &products, const Presentations &presentations);
    // After a reload that replaced the products at `places` where they stood, in the list given
    // to the last rebuild: whether the search and the category list are still what a rebuild
    // would make (a sale changes the stock, not the names, codes or categories). When not, the
    // caller rebuilds.
    bool keepsAfterReplacing(const std::vector<Product> &products,
                             const std::vector<std::size_t> &places, const CodesOf &codesOf) const;
    bool keepsAfterReplacing(const std::vector<Product> &products,
                             const std::vector<std::size_t> &places,
                             const PresentationsOf &presentationsOf) const;

    // Indexes into the product list, in stored order: the name folded contains the query folded,
    // or the barcode of an active presentation does; and the category is "Todos" or equals the
    // product's category text exactly. Folding is lower case without the Spanish accents (as
    // normalizar), character by character, for the text and the query alike.
    const std::vector<int> &filter(const QString &query, const QString &category);

    // The same search in steps, so that a keystroke shows the first products found without
    // waiting for the rest of a million: search() sets the query and the category (the same
    // search again keeps what it found; a text that extends the last one looks only at what that
    // one found, where it looked), and searchOn() looks at up to `count` more offered products,
    // stopping at the `enough`th found. found() is always the start of what filter() answers over
    // the products read so far, in the same order.
    void search(const QString &query, const QString &category);
    // Answers whether the search has looked at every product read so far.
    bool searchOn(std::size_t count, std::size_t enough = std::numeric_limits<std::size_t>::max());
    bool searched() const;
    const std::vector<int> &found() const { return m_result; }

    // "Todos", then the business's categories as stored and the trimmed categories of the
    // products prepared so far, each once, sorted by character code. Gathered by the
    // preparation's steps, so that a large catalogue's list costs no walk of it on the event loop.
    QStringList categoryList(const std::vector<Category> &categories) const;

    std::size_t offeredCount() const { return m_offered.size(); }

    // From this many offered products a whole search runs in a few threads side by side. Tests
    // lower it; answers the last.
    static std::size_t setSideBySideFrom(const std::size_t products)
    {
        return std::exchange(s_sideBySideFrom, products);
    }

private:
    // A result this many times smaller than the part it looked at is narrowed by the next letter.
    static constexpr std::size_t kNarrowingShare = 8;
    // The first products whose names and codes tell the prepared text's likely size.
    static constexpr std::size_t kLengthSample = 1024;
    static constexpr std::size_t kMostRuns = 4;
    static inline std::size_t s_sideBySideFrom = 200000;

    bool passesCategory(int productIndex, bool all, const QString &category) const;
    // The offered product, from the `k`th on and before the `last`th, whose part of the text
    // holds the byte at `place`.
    std::size_t partHolding(std::size_t k, std::size_t last, int place) const;
    // Goes on with the search up to the `end`th offered product, stopping at the `enough`th found.
    void searchTo(std::size_t end, std::size_t enough);
    // What the offered products from the `from`th on hold of `bytes` (not empty), in a few runs
    // side by side on a large catalogue.
    std::vector<int> searchWhole(const QByteArray &bytes, bool all, const QString &category,
                                 std::size_t from) const;

    const std::vector<Product> *m_products = nullptr;
    CodesOf m_codesOf;          // while the preparation goes on
    std::size_t m_built = 0;    // the products read so far
    std::vector<int> m_offered; // indexes of the offered products, ascending
    QByteArray m_text;          // each offered product's name and codes, one after the other
    std::vector<int> m_starts;  // the byte where each offered product's part begins, and the end
    std::vector<std::size_t> m_prints; // per product, a hash of what the search and categories take
    std::set<QString> m_categoryNames; // the prepared products' trimmed categories
    // The search under way: its folded text, its category, and what it found among the first
    // m_resultCovers offered products.
    std::vector<int> m_result;
    QString m_lastQuery;
    QByteArray m_lastBytes;
    QString m_lastCategory;
    bool m_lastAll = true;
    bool m_hasResult = false;
    std::size_t m_resultCovers = 0;
    // Narrowing: among the first m_candidatesCover offered products only these (what a shorter
    // text found there) can match; those from m_nextCandidate on are still to be looked at.
    std::vector<int> m_candidates;
    std::size_t m_nextCandidate = 0;
    std::size_t m_candidatesCover = 0;
};

// The provider's codes straight from its rows: no record is built for the whole catalogue.
PosCatalogueFilter::CodesOf posCodesOf(const ProductProvider &provider);

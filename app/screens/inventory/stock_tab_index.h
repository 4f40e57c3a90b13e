#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

class ProductProvider;
struct Product;

// What the stock tab keeps of the catalogue between two builds, so that neither a keystroke nor
// a sale walks and lowers every product again:
//   - every product's place in the provider's list, lowest total stock first (ties in list
//     order), made once per load and moved only for the products a reload replaced in place;
//   - made at the first search, the lower-cased name, category and presentation barcodes of
//     every product laid end to end in one UTF-8 text, so a search is one pass of the C library's
//     substring search over it, and a query that extends the previous one only looks again at
//     what that one found.
class StockTabIndex final
{
public:
    // Catches up with the provider's lists (cheaply when only products replaced in place
    // changed since the last call).
    void follow(const ProductProvider &products);
    // Every place, lowest total first.
    const std::vector<qsizetype> &byTotal() const { return m_order; }
    double totalAt(qsizetype place) const { return m_totals[std::size_t(place)]; }
    // What a walk asks of every product, kept beside its total so that a walk with the usual
    // filters reads none of the products themselves.
    bool serviceAt(qsizetype place) const { return m_kinds[std::size_t(place)] & kService; }
    bool tracksExpiryAt(qsizetype place) const
    {
        return m_kinds[std::size_t(place)] & kTracksExpiry;
    }
    // The places of the (up to) lowestCount() products with the lowest totals that are not
    // services, in order (equal totals in list order): the beginning of byTotal() without the
    // services, known as soon as the totals are, before the whole order is made. Empty once a
    // reset is finished.
    std::vector<qsizetype> lowest() const;
    // A few screenfuls of rows. Tests lower it; answers the last.
    static std::size_t lowestCount() { return s_lowestCount; }
    static std::size_t setLowestCount(std::size_t count)
    {
        return std::exchange(s_lowestCount, count);
    }
    // One flag per place: whether its name, category or any barcode, without case or accents,
    // holds `query` (trimmed by the caller; folded here). Follow the provider first.
    const std::vector<char> &matching(const ProductProvider &products, const QString &query);
    // The texts matching() searches, made `count` products at a time (else at the first
    // search, at once): true once they hold every product. Follow the provider first.
    bool textStep(const ProductProvider &products, std::size_t count);

    // Lower case without accents (normalizar), as the searched text is folded.
    static QString lowered(const QString &text);

    // The provider's revision the places were made for.
    quint64 revision() const { return m_revision; }
    // The whole remaking of follow() in pieces, for a large catalogue: startReset(), then
    // totalsStep() until it answers true, then the places ordered anywhere by orderOf() (it
    // reads only the totals) and handed to finishReset(). A product reloaded in place meanwhile
    // is caught up by the next follow(); when the lists were replaced whole, resetHolds() says
    // so and the reset starts again.
    bool needsReset(const ProductProvider &products) const;
    void startReset(const ProductProvider &products);
    bool resetHolds(const ProductProvider &products) const;
    bool totalsStep(const ProductProvider &products, std::size_t count);
    const std::vector<double> &totals() const { return m_totals; }
    // Every place, lowest total first, equal totals in list order.
    static std::vector<qsizetype> orderOf(const std::vector<double> &totals);
    void finishReset(std::vector<qsizetype> order);

private:
    void reset(const ProductProvider &products);
    void dropText();
    // The lowered part of one product as the text holds it.
    static QByteArray partOf(const ProductProvider &products, qsizetype place);
    void place(qsizetype at);

    static constexpr quint8 kService = 1;
    static constexpr quint8 kTracksExpiry = 2;
    static quint8 kindOf(const Product &product);
    // Whether place `a` comes before place `b` in the order (by total, then list order).
    bool before(qsizetype a, qsizetype b) const;

    quint64 m_revision = 0;
    bool m_followed = false;
    std::vector<double> m_totals;
    std::vector<quint8> m_kinds;
    // While the totals are filled: a heap of the lowest places, the highest on top.
    std::vector<qsizetype> m_lowest;
    static inline std::size_t s_lowestCount = 100;
    std::vector<qsizetype> m_order;
    std::size_t m_resetSize = 0; // the catalogue's size a reset in pieces fills the totals to

    bool m_textBuilt = false;
    QByteArray m_text;
    std::vector<int> m_starts; // where each product's part begins, and the end

    QByteArray m_lastQuery;
    std::vector<qsizetype> m_lastFound;
    std::vector<char> m_matches;
};

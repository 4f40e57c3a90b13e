/*
 * Finds products by name or by presentation code with glob patterns run on the stored, unfolded
 * texts. The folded query becomes a pattern; the name search answers whole products, while the
 * code searches answer only the uids of the products that own the matching presentations.
 * Gathering then joins both results by uid, reads the products known only by code and loads the
 * presentations of the products found. Nothing is kept between calls, so the two searches can run
 * in either order before the gathering.
 */
#include "app/repositories/stored_product_search.h"

#include <algorithm>
#include <iterator>

#include <QSet>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "platform/store/database.h"
#include "platform/store/raw_read.h"

using namespace Qt::StringLiterals;

namespace stored_product_search {

namespace {

// The letters that fold to each unaccented vowel and to "n", besides its capital.
QString accentedOf(const QChar folded)
{
    switch (folded.unicode()) {
    case u'a':
        return u"áàÁÀ"_s;
    case u'e':
        return u"éèÉÈ"_s;
    case u'i':
        return u"íìÍÌ"_s;
    case u'o':
        return u"óòÓÒ"_s;
    case u'u':
        return u"úùüÚÙÜ"_s;
    case u'n':
        return u"ñÑ"_s;
    default:
        return {};
    }
}

bool foldsAlone(const QChar c)
{
    const QChar upper = c.toUpper();
    // True for digits and punctuation, and for a letter whose capital does not lower back to it,
    // such as the dotless i. foldedGlob tests the same condition, so the two must change together.
    return !(upper != c && upper.toLower() == c) && accentedOf(c).isEmpty();
}

bool isPatternCharacter(const QChar c)
{
    return c == u'*' || c == u'?' || c == u'[' || c == u']';
}

// The uids of the presentations' products, each once, in the presentations' store order.
QStringList ownersOf(store::Database &db, const std::vector<qint64> &ids)
{
    QStringList owners;
    if (ids.empty())
        return owners;
    auto read = productPresentations(db).query();
    for (const ProductPresentation &presentation : read.idAnyOf(ids).findAll()) {
        // Two matching presentations of one product give a single uid, so a limit counted in
        // presentations can answer fewer products.
        if (!owners.contains(presentation.productUid))
            owners.append(presentation.productUid);
    }
    return owners;
}

} // namespace

QString foldedGlob(const QString &folded)
{
    QString pattern = u"*"_s;
    for (const QChar c : folded) {
        const QChar upper = c.toUpper();
        const QString accented = accentedOf(c);
        // The query "ano" becomes *[aAáàÁÀ][nNñÑ][oOóòÓÒ]*, which also finds "AÑO"; digits are
        // added bare.
        if ((upper != c && upper.toLower() == c) || !accented.isEmpty()) {
            pattern += u'[' + c;
            if (upper != c)
                pattern += upper;
            pattern += accented + u']';
        } else if (isPatternCharacter(c)) {
            // Taken literally inside a class of its own.
            pattern += u'[' + c + u']';
        } else {
            pattern += c;
        }
    }
    return pattern + u'*';
}

std::vector<Product> matchingNames(store::Database &db, const QString &folded, const int limit,
                                   const std::function<bool()> &stop)
{
    if (folded.isEmpty() || limit <= 0)
        return {};
    const store::CollectionStore::WholeRead plan = products(db).planWholeRead();
    auto byName = products(db).query();
    // A write open on this connection is seen by it alone.
    if (plan.onlyHere || plan.stretches.size() < 2)
        return byName.glob(u"name", foldedGlob(folded)).limit(limit).findAll();
    const std::vector<qint64> ids =
        store::idsMatching(plan, u"name", foldedGlob(folded), limit, stop);
    if (ids.empty())
        return {};
    return byName.idAnyOf(ids).findAll();
}

QStringList matchingCodeOwners(store::Database &db, const QString &folded, const int limit)
{
    if (folded.isEmpty() || limit <= 0)
        return {};
    return ownersOf(db, store::idsMatching(db, store::StoreAdapter<ProductPresentation>::schema(),
                                           u"barcode", foldedGlob(folded), limit));
}

QStringList codeOwnersStartingWith(store::Database &db, const QString &folded, const int limit)
{
    if (limit <= 0)
        return {};
    // Counts the leading characters that stand only for themselves: "750a1" gives 3, so "750" is
    // passed as the prefix while the pattern 750[aAáàÁÀ]1* checks the whole code. An empty query
    // also ends at 0.
    qsizetype literal = 0;
    while (literal < folded.size() && foldsAlone(folded[literal]) &&
           !isPatternCharacter(folded[literal]))
        ++literal;
    if (literal == 0)
        return {};
    // The pattern anchored at the start: the whole query, its folds included.
    const QString anchored = foldedGlob(folded).mid(1);
    return ownersOf(db, store::idsMatching(db, store::StoreAdapter<ProductPresentation>::schema(),
                                           u"barcode", anchored, limit, folded.left(literal)));
}

Found gather(store::Database &db, std::vector<Product> byName, const QStringList &codeOwners)
{
    Found found;
    found.products = std::move(byName);
    // A product found both ways is kept from the name search: with names A and B and code owners B
    // and C, only C is read.
    QSet<QString> uids;
    for (const Product &product : found.products)
        uids.insert(product.uid);
    QStringList coded;
    for (const QString &owner : codeOwners) {
        if (!uids.contains(owner))
            coded.append(owner);
    }
    auto stored = products(db);
    if (!coded.isEmpty()) {
        auto more = stored.query();
        std::vector<Product> read = more.anyOf(u"uid", coded).findAll();
        std::move(read.begin(), read.end(), std::back_inserter(found.products));
        // Products found by code were appended after those found by name, so sorting by id puts
        // both in one store order. With nothing appended, the list keeps the order it came in.
        std::sort(found.products.begin(), found.products.end(),
                  [](const Product &a, const Product &b) { return a.id < b.id; });
    }
    QStringList owners;
    for (const Product &product : found.products)
        owners.append(product.uid);
    if (!owners.isEmpty()) {
        auto theirs = productPresentations(db).query();
        found.presentations = theirs.anyOf(u"productUid", owners).findAll();
        std::sort(
            found.presentations.begin(), found.presentations.end(),
            [](const ProductPresentation &a, const ProductPresentation &b) { return a.id < b.id; });
    }
    return found;
}

Found matching(store::Database &db, const QString &folded, const int limit)
{
    if (folded.isEmpty() || limit <= 0)
        return {};
    // Each search has its own limit, so up to twice `limit` products can come back. C++ leaves the
    // order of the two arguments open, and neither search needs the other.
    return gather(db, matchingNames(db, folded, limit), matchingCodeOwners(db, folded, limit));
}

} // namespace stored_product_search

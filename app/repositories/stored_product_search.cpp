#include "app/repositories/stored_product_search.h"

#include <algorithm>
#include <iterator>

#include <QSet>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "platform/store/database.h"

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

} // namespace

QString foldedGlob(const QString &folded)
{
    QString pattern = u"*"_s;
    for (const QChar c : folded) {
        const QChar upper = c.toUpper();
        const QString accented = accentedOf(c);
        if ((upper != c && upper.toLower() == c) || !accented.isEmpty()) {
            pattern += u'[' + c;
            if (upper != c)
                pattern += upper;
            pattern += accented + u']';
        } else if (c == u'*' || c == u'?' || c == u'[' || c == u']') {
            // Taken literally inside a class of its own.
            pattern += u'[' + c + u']';
        } else {
            pattern += c;
        }
    }
    return pattern + u'*';
}

std::vector<Product> matchingNames(store::Database &db, const QString &folded, const int limit)
{
    if (folded.isEmpty() || limit <= 0)
        return {};
    auto byName = products(db).query();
    return byName.glob(u"name", foldedGlob(folded)).limit(limit).findAll();
}

QStringList matchingCodeOwners(store::Database &db, const QString &folded, const int limit)
{
    QStringList owners;
    if (folded.isEmpty() || limit <= 0)
        return owners;
    auto byCode = productPresentations(db).query();
    for (const ProductPresentation &presentation :
         byCode.glob(u"barcode", foldedGlob(folded)).limit(limit).findAll()) {
        if (!owners.contains(presentation.productUid))
            owners.append(presentation.productUid);
    }
    return owners;
}

Found gather(store::Database &db, std::vector<Product> byName, const QStringList &codeOwners)
{
    Found found;
    found.products = std::move(byName);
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
    return gather(db, matchingNames(db, folded, limit), matchingCodeOwners(db, folded, limit));
}

} // namespace stored_product_search

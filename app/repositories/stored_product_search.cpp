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

Found matching(store::Database &db, const QString &folded, const int limit)
{
    Found found;
    if (folded.isEmpty() || limit <= 0)
        return found;
    const QString pattern = foldedGlob(folded);
    auto stored = products(db);
    auto byName = stored.query();
    found.products = byName.glob(u"name", pattern).limit(limit).findAll();
    QSet<QString> uids;
    for (const Product &product : found.products)
        uids.insert(product.uid);
    auto byCode = productPresentations(db).query();
    QStringList coded;
    for (const ProductPresentation &presentation :
         byCode.glob(u"barcode", pattern).limit(limit).findAll()) {
        if (!uids.contains(presentation.productUid) && !coded.contains(presentation.productUid))
            coded.append(presentation.productUid);
    }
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

} // namespace stored_product_search

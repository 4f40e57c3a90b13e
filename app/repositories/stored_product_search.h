#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/models/product.h"
#include "app/models/product_presentation.h"

namespace store {
class Database;
}

// The sale screen's search asked of the store itself, for while the catalogue is still being
// read: the products whose name, folded as normalizar folds (lower case, no Spanish accents),
// holds the folded query, or one of whose presentations' codes does. The stored texts are not
// folded: the engine's pattern takes every letter that folds to each one of the query.
namespace stored_product_search {

struct Found
{
    std::vector<Product> products;                  // in store order
    std::vector<ProductPresentation> presentations; // theirs, in store order
};

// The pattern that finds `folded` inside a text whose fold holds it.
QString foldedGlob(const QString &folded);

// Up to `limit` products found by name and `limit` by code, each once, with every presentation
// of theirs. Store failures reach the caller.
Found matching(store::Database &db, const QString &folded, int limit);

// The same in parts, so that the two reads can run side by side on two connections: the
// products found by name, the uids of the products found by code, then what `matching` answers
// of both. The codes are read through their index alone, ids first: the products of the first
// `limit` presentations, in store order, whose code holds the query.
// The names are scanned in a few stretches side by side; `stop`, when given, is asked now and
// then and ends the scan with a failure once it answers true.
std::vector<Product> matchingNames(store::Database &db, const QString &folded, int limit,
                                   const std::function<bool()> &stop = {});
QStringList matchingCodeOwners(store::Database &db, const QString &folded, int limit);
// Of those, the ones whose code starts with the query, as far as its start has no other folds
// (a scanned or typed code): a read of a few keys of the codes' index. None when the query
// starts with a letter that folds.
QStringList codeOwnersStartingWith(store::Database &db, const QString &folded, int limit);
Found gather(store::Database &db, std::vector<Product> byName, const QStringList &codeOwners);

} // namespace stored_product_search

#pragma once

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

// The same in parts, so that the two scans can run side by side on two connections: the
// products found by name, the uids of the products found by code, then what `matching` answers
// of both.
std::vector<Product> matchingNames(store::Database &db, const QString &folded, int limit);
QStringList matchingCodeOwners(store::Database &db, const QString &folded, int limit);
Found gather(store::Database &db, std::vector<Product> byName, const QStringList &codeOwners);

} // namespace stored_product_search

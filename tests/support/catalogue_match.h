#pragma once

#include <QStringList>

class ProductProvider;
class StockAlertProvider;

namespace store {
class Database;
}

// Tests only: expects `held` to hold what a full load of `db` gives: the same products in the
// same order, the same presentations per product and by uid, and the same alerts (a barcode is
// looked up in the store, not in these lists).
// `alsoAsked`: uids that must be looked up alike too (products no longer stored). Loads a second
// provider on `alerts`, which leaves the alerts of a full evaluation.
void expectSameAsFullLoad(ProductProvider &held, store::Database &db, StockAlertProvider &alerts,
                          const QStringList &alsoAsked = {});

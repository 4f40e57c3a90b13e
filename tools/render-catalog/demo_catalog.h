#pragma once

namespace store {
class Database;
}
class Preferences;

// A small grocery's catalogue written straight into a company database: categories, taxes,
// two warehouses of one branch, products with presentations, balances and lots (dated from
// today), and a stock ledger of the last days.
void seedDemoCatalog(store::Database &db, Preferences &preferences);

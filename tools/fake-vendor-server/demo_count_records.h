#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The demo server's reading and writing of the catalogue records its store holds, for the
// physical inventory counts. Records come in two forms: the server's own ("stock_por_almacen",
// "cantidad") and the one devices push ("stockBalances", "quantity"); every read takes the first
// key present and every write keeps the form it found.
namespace democount {

using Keys = std::initializer_list<std::string_view>;

const Json *field(const Json &object, Keys keys);
// Texts as they are, whole numbers as digits, anything else "".
QString textOf(const Json &object, Keys keys);
// A number, or a text that reads as one; 0 otherwise.
double numberOf(const Json *value);
double numberOf(const Json &object, Keys keys);
bool flagOf(const Json &object, Keys keys, bool otherwise);
double rounded(double value, int decimals);
// The server's clock, ISO-8601 in UTC.
std::string nowIso();

// A presentation and the product it belongs to.
struct Unit
{
    Json product;
    Json presentation;
};

Json presentationsOf(const Json &product);
// Base units in one unit of the presentation (1 when unset).
double factorOf(const Json &presentation);
double stockIn(const Json &product, const QString &warehouse);
void setStockIn(Json &product, const QString &warehouse, double quantity);
std::optional<Unit> unitByPresentation(const FakeVendorServer &server, const QString &uid);
// A code as a counter types it: a barcode first, then a presentation's uid, then a product's
// exact name (its default presentation).
std::optional<Unit> unitByCode(const FakeVendorServer &server, const QString &code);
// Moves the product's lots in the warehouse by `delta`: a shortage leaves the lots that expire
// first, a surplus joins the lot that expires last (a "LEGACY" lot when there is none). Answers
// the lines of the adjustment, one per lot touched.
Json adjustLots(Json &product, const QString &warehouse, double delta, double cost);

} // namespace democount

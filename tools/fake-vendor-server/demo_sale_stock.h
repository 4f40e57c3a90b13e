#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// What sales do to the demo server's stock, the same way the device's store does it, so that a
// pull never turns a device's right figure into a wrong one: a sale takes each line's base units
// (and the lots it names) from its branch's warehouse; its cancellation gives back what was not
// returned yet; a return gives its units back and the return's cancellation takes them out
// again, lots included. Per sale the server keeps, in "ventas_aplicadas" (which devices never
// pull), the warehouse, each line's base units and cost when it was taken, and whether its
// cancellation was applied.
namespace DemoSaleStock {

inline const QString kApplied = QStringLiteral("ventas_aplicadas");

// Whether the sale charges a rental contract: its articles come back, so it moves no stock.
bool isRental(const Json &sale);

// After a pushed sale was taken (`created` when it was new).
void salePushed(FakeVendorServer &server, const Json &sale, bool created);
// After a pushed return was taken for the first time, and when the server cancels one (before
// it is marked cancelled).
void returnTaken(FakeVendorServer &server, const Json &saleReturn);
void returnCancelled(FakeVendorServer &server, const Json &saleReturn);
// The sales the store already holds (a seeded shop, whose stock has them in it) are booked as
// taken, with the costs of now.
void bookPresentSales(FakeVendorServer &server, const QString &collection);

// A product's cost per base unit now: its default presentation's (else its first's) cost over
// its factor.
double costPerBase(const Json &product);

// Each line of a sale as the server took it: its base units and what they cost then. A sale
// the server never took is read with `product` (the catalogue now); a rental's lines cost
// nothing, their articles come back.
struct Line
{
    double base = 0;
    double cost = 0;
};
using ProductLookup = std::function<const Json *(const QString &uid)>;
std::vector<Line> linesOf(const Json &sale, const Json *applied, const ProductLookup &product);

} // namespace DemoSaleStock

#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "platform/core/json.h"

class FakeVendorServer;

// The sample catalogue each business type gets from the initial setup: a handful of products
// a new shop of that kind would sell, with a price, a category and some stock.
struct DemoSample
{
    const char *name;
    const char *category;
    double price;
    double stock;
    bool byWeight = false;
    bool taxed = true; // 16 % IVA; basic foods and medicines carry 0 %
};

namespace DemoSamples {

// The fifteen business types, in the setup's order.
QStringList types();
const std::vector<DemoSample> &of(const QString &type);
// What "/api/public/giros-ejemplo/" answers: {"productos": {type: [{nombre, categoria,
// precio}...]}}.
Json catalogue();
// Seeds the taxes, units, categories and products of `type`, stocked in `warehouseUid`, into
// the store the server is serving now. Answers the number of products.
int seed(FakeVendorServer &server, const QString &type, const QString &warehouseUid);

} // namespace DemoSamples

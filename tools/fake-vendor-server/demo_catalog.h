#pragma once

#include <QString>

class FakeVendorServer;

// The sample shop a fresh demo server starts with: a branch with its warehouse and register,
// taxes, units, two price lists, a supplier, six categories, a corner shop's products (some by
// weight, some in lots with expiry dates, drinks also by the box), one promotion and a customer
// with credit. Answers the number of products.
int seedDemoCatalog(FakeVendorServer &server);

// The twelve digits with their EAN-13 check digit.
QString ean13(const QString &twelveDigits);

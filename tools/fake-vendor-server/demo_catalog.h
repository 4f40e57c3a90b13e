#pragma once

#include <QString>

class FakeVendorServer;

// The sample shop a fresh demo server starts with: a branch with its warehouse and register,
// taxes, units, two price lists, a supplier, six categories, a corner shop's products (some by
// weight, some in lots with expiry dates, drinks also by the box), one promotion and a customer
// with credit. Answers the number of products.
int seedDemoCatalog(FakeVendorServer &server);

// Products pushed by devices keep the stock the server holds: stock moves on the server only
// through the documents it is sent (sales, returns, purchases, adjustments, transfers, counts).
// A product pushed for its name, prices or presentations carries the device's figures, which may
// be behind other registers' sales or already count a sale still to be pushed. A new product
// brings its first stock, kept in the server's own form so that its later documents move it.
void installProductPush(FakeVendorServer &server);

// That first stock already counts the device's documents made before the product was sent: they
// reach the server after it (later in the same run, or in a later one) and must not move it
// again. Wraps what the stock documents' pushes do, so it goes after those are installed.
void keepFirstStockOfNewProducts(FakeVendorServer &server);

// The twelve digits with their EAN-13 check digit.
QString ean13(const QString &twelveDigits);

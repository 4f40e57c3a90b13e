#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;
struct FakeRequest;
struct FakeResponse;

// What the purchases side of the demo server shares between its effects, its purchase orders
// and its ticket reading.
namespace demopurchases {

inline const QString kOrdersPath = QStringLiteral("/api/ordenes-compra/");
inline const QString kTicketPath = QStringLiteral("/api/ia/compra-foto/");
inline const QString kProducts = QStringLiteral("productos");
inline const QString kSuppliers = QStringLiteral("proveedores");
inline const QString kWarehouses = QStringLiteral("almacenes");
inline const QString kPurchases = QStringLiteral("compras");

// The text under the first present key of `keys`; numbers as their text.
QString textOf(const Json &object, std::initializer_list<std::string_view> keys);
// A number, or its text; 0 for anything else.
double numberOf(const Json &value);
double numberOf(const Json &object, std::initializer_list<std::string_view> keys);
std::string money(double value);
// Folded for comparisons: lower case without accents, blanks collapsed.
QString folded(const QString &text);
QString nowIso(int daysAgo = 0);
Json errorAnswer(const char *detail);
QString supplierName(const FakeVendorServer &server, const QString &uid);
QString warehouseName(const FakeVendorServer &server, const QString &uid);

// The purchase orders' routes and the sample shop's orders and purchases
// (demo_purchase_orders.cpp).
FakeResponse listOrders(const FakeVendorServer &server, const FakeRequest &request);
FakeResponse createOrder(FakeVendorServer &server, const FakeRequest &request);
FakeResponse orderAction(FakeVendorServer &server, const FakeRequest &request);
void seedPurchases(FakeVendorServer &server);

// The reading of a supplier's ticket (demo_purchase_tickets.cpp).
FakeResponse readTicketAnswer(const FakeVendorServer &server, const FakeRequest &request);

} // namespace demopurchases

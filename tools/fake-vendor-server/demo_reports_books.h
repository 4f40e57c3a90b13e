#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QString>

#include "platform/core/json.h"
#include "tools/fake-vendor-server/demo_reports.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"

class FakeVendorServer;

// What the parts of the report summary share: readings of the stored JSON, the period windows,
// the records one request reads, the headline totals and what the pass over the period's sales
// hands to the later sections.
namespace demoreports {

QString text(const Json &object, const char *key);
double number(const Json &object, const char *key);
double round2(double value);
// The money per item, to the cent: 0 for no items.
double averageOf(double amount, double count);
std::optional<QDateTime> whenOf(const Json &record, const char *key);

struct Window
{
    QDateTime from; // inclusive
    QDateTime to;   // exclusive
    bool holds(const QDateTime &when) const { return when >= from && when < to; }
};

// The period and its previous one (none for "historico").
std::pair<Window, std::optional<Window>> windowsOf(const QString &periodo, const QDateTime &now);

// One row of a ranking (branch, register, staff).
struct Named
{
    double ventas = 0;
    double tickets = 0;
    double devoluciones = 0;
};

// The ten rows with most sales, net of returns.
Json ranking(const std::map<QString, Named> &by);
// Its rows net of returns, cents balanced to net sales of `total`: all of them, before the
// ranking keeps ten.
std::map<QString, Named> balanced(std::map<QString, Named> by, double total);

// The company's users by id with their full names; the first is the administrator, to whom the
// sales made without a turn are credited.
using Users = DemoReports::Users;

// Each amount rounded to cents, with what rounding them one by one lost or gained put on the
// largest, so that they add up to `total` rounded: a report's rows sum to its header.
std::vector<double> balancedCents(const std::vector<double> &amounts, double total);

// Everything the summary reads, loaded once per request.
struct Books
{
    std::vector<Json> sales;
    std::vector<Json> returns;
    std::map<QString, Json> products;
    std::map<QString, Json> saleByUid;
    std::map<QString, QString> customers;
    std::map<QString, QString> registers;
    std::map<QString, QString> branches;
    std::vector<Json> turns;
    std::vector<Json> purchases;
    std::map<QString, QString> suppliers;
    std::vector<Json> rentals;
    // What the server kept when it took each sale, adjustment and transfer (by uid).
    std::map<QString, Json> saleBooks;
    std::vector<Json> adjustments;
    std::map<QString, Json> adjustmentBooks;
    std::vector<Json> transfers;
    std::map<QString, Json> transferBooks;
    std::map<QString, QString> warehouses;
    Json settings;
    // Payments on account ("abonos") and when each customer was first received (by uid).
    std::vector<Json> payments;
    std::map<QString, QDateTime> customerSince;
    Users users;
    // What each sale's returns gave back, by sale uid: when and how much.
    std::map<QString, std::vector<std::pair<QDateTime, double>>> refunds;
};

Books load(const FakeVendorServer &server, Users users = {});

// The full name of the user with this id; the administrator's for none.
QString userName(const Books &b, const QString &id);

// Not cancelled.
bool active(const Json &record);
// A product's cost per base unit now, from its default presentation.
double costOf(const Books &b, const QString &productUid);
double priceOf(const Json &product);
// The line of a rental's deposit, and what a rental shop rents or charges: not sold stock.
bool isDeposit(const Json &line);
bool isRentalStock(const Json &product);

// A sale as the summary counts it: its lines as the server took them (base units and their
// cost then) and its income, a rental's deposit left out.
struct SaleView
{
    std::vector<DemoSaleStock::Line> lines;
    double income = 0;
};
SaleView viewOf(const Books &b, const Json &sale);

// What one return gave back per product: base units, the money the device refunded for them
// and what they cost when sold. Nothing for a return of a cancelled or unknown sale.
struct Returned
{
    QString product;
    double quantity = 0;
    double amount = 0;
    double cost = 0;
};
std::vector<Returned> returnedOf(const Books &b, const Json &ret);

struct Totals
{
    double brutas = 0, devoluciones = 0, costo = 0, articulos = 0, compras = 0;
    qint64 tickets = 0;
};

Totals totalsOf(const Books &b, const Window &w);
Json totalsJson(const Totals &t);

// What a customer bought in the period.
struct Customer
{
    double tickets = 0, ventas = 0;
    QDateTime last;
    std::map<QString, double> bought;
};

// What the pass over the period's sales leaves for the customers' and products' sections.
struct SalesPass
{
    std::map<QString, std::pair<double, double>> productos;  // base units, list amount sold
    std::map<QString, std::pair<double, double>> categorias; // sales, profit, net of returns
    std::map<QString, Customer> clientes;                    // their sales net of returns
    qint64 conCliente = 0;
    // What the period's returns brought back by product: base units and their list value.
    std::map<QString, std::pair<double, double>> devueltos;
};

// The money given back for a sale by its returns dated before `until`, cancelled ones left out.
double returnedBefore(const Books &b, const QString &saleUid, const QDateTime &until);

// The sections of the summary, each written into `out`.
void addSalesSections(const Books &b, const Window &w, const std::optional<Window> &previous,
                      const Totals &actual, Json &out, SalesPass &pass);
void addCustomerSections(const Books &b, const Window &w, const QDateTime &now,
                         const Totals &actual, const SalesPass &pass, Json &out);
void addStockSections(const Books &b, const Window &w, const QDateTime &now, const SalesPass &pass,
                      Json &out);
void addRentalSection(const Books &b, const Window &w, Json &out);

// A line of a rental's charge product (late days, shortages): income, but no article.
bool isRentalCharge(const Json &line);
// What the articles lost on the rentals returned in the window cost the shop.
double rentalLossCost(const Books &b, const Window &w);

} // namespace demoreports

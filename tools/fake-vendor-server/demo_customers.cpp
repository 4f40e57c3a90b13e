/*
 * Keeps customers' purchases, credit debt and wallet balance in step with what devices push, and
 * answers wallet recharges. install adds the recharge route and hangs one reaction on the push
 * handler of customers, sales, returns and payments. The reactions share no variables: they meet
 * only in the server's record store, where small marker records remember what has already been
 * applied. Wallet changes go through setWallet, which keeps the wallet record and its copy on the
 * customer equal. Because a customer's push already carries the debt, the dates of sales and
 * payments decide whether they still count.
 */
#include "tools/fake-vendor-server/demo_customers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <QDateTime>
#include <QUrl>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_customers_credit.h"
#include "tools/fake-vendor-server/demo_sale_money.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCustomers = u"clientes"_s;
const QString kWallets = u"monederos"_s;
const QString kRecharges = u"recargas_monedero"_s;
const QString kReceived = u"clientes_recibidos"_s;
const QString kWalletSuffix = u"/monedero/"_s;
const QString kCancelledCredits = u"creditos_cancelados"_s;

QString textOf(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
               ? QString::fromStdString(object[key].get<std::string>())
               : QString();
}

// Amounts are stored as numbers in some records and as texts such as "150.00" in others, so both
// are read. A text that is no number gives 0.
double numberOf(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    const Json &value = object[key];
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toDouble();
    return 0;
}

std::string money(const double amount)
{
    return QString::number(amount, 'f', 2).toStdString();
}

// Applied after each sum, so binary remainders do not build up: 0.1 + 0.2 is stored as 0.3.
double cents(const double amount)
{
    return std::round(amount * 100) / 100;
}

// A customer without a wallet reads as 0, the same as an empty wallet. Callers that need to tell
// the two apart look for the wallet record first.
double walletOf(const FakeVendorServer &server, const QString &customerUid)
{
    const Json *wallet = server.record(kWallets, customerUid);
    return wallet ? numberOf(*wallet, "saldo") : 0;
}

// The customer's record with `change` applied, written only when it changed.
template <class F> void changeCustomer(FakeVendorServer &server, const QString &uid, F change)
{
    // An unknown or empty uid is ignored here, so callers may pass whatever uid the pushed record
    // names.
    const Json *stored = server.record(kCustomers, uid);
    if (!stored)
        return;
    Json customer = *stored;
    change(customer);
    if (customer != *stored)
        server.seedRecord(kCustomers, customer);
}

// The wallet record is the one balances are read from; the customer's "saldo_monedero" is a copy
// for devices. For a customer not in the store, just the wallet record is written.
void setWallet(FakeVendorServer &server, const QString &customerUid, const double balance)
{
    server.seedRecord(kWallets, {{"uid", customerUid.toStdString()}, {"saldo", money(balance)}});
    changeCustomer(server, customerUid,
                   [&](Json &customer) { customer["saldo_monedero"] = money(balance); });
}

FakeResponse refused(const int status, const char *detail)
{
    return FakeResponse::json(status, {{"detail", detail}});
}

// Everything is checked before anything is written, so a refused recharge leaves no trace. The
// lookup of a repeated uid comes before the checks on type, amount, cash turn and method, so a
// retry gets its first result whatever else its body holds.
FakeResponse recharge(FakeVendorServer &server, const FakeRequest &request)
{
    // The uid as sent, one percent-encoded segment between the prefix and the suffix.
    const QString prefix = QString::fromLatin1(DemoCustomers::kCustomersPrefix);
    if (!request.rawPath.startsWith(prefix) || !request.rawPath.endsWith(kWalletSuffix))
        return refused(404, "No encontrado.");
    const QString encoded = request.rawPath.mid(
        prefix.size(), request.rawPath.size() - prefix.size() - kWalletSuffix.size());
    // The slash test runs on the text still encoded, so a uid holding "%2F" passes as one segment
    // and is decoded afterwards. It also catches "/api/clientes/monedero/", where prefix and
    // suffix share a slash: the length comes out as -1, mid returns "monedero/", and the path is
    // refused.
    if (encoded.isEmpty() || encoded.contains(u'/'))
        return refused(404, "No encontrado.");
    const QString customerUid = QUrl::fromPercentEncoding(encoded.toUtf8());
    if (!server.record(kCustomers, customerUid))
        return refused(404, "El cliente no existe en el servidor.");

    const Json body = request.json();
    const QString uid = textOf(body, "uid").trimmed();
    if (uid.isEmpty())
        return FakeResponse::json(400, {{"uid", Json::array({"Este campo es requerido."})}});
    if (const Json *done = server.record(kRecharges, uid)) {
        // The same recharge sent again (a retry after a lost answer): nothing more is charged.
        if (textOf(*done, "cliente_uid") != customerUid)
            return refused(409, "La recarga ya se registró para otro cliente.");
        // The stored record holds the balances from the first time, which may differ from the
        // wallet's present one. Status 200 instead of 201 tells the two cases apart.
        return FakeResponse::json(200, *done);
    }
    if (textOf(body, "tipo") != u"recarga"_s)
        return refused(400, "Tipo de movimiento no válido.");
    // Rounding comes before the test, so 0.004 becomes 0 and is refused. Writing the test as a
    // negation also refuses a value that is not a number.
    const double amount = cents(numberOf(body, "monto"));
    if (!(amount > 0))
        return FakeResponse::json(400, {{"monto", Json::array({"El monto debe ser mayor a 0."})}});
    if (textOf(body, "caja_uid").isEmpty())
        return refused(400, "Abre un turno de caja para recibir la recarga.");
    if (textOf(body, "metodo_pago").isEmpty())
        return FakeResponse::json(400,
                                  {{"metodo_pago", Json::array({"Este campo es requerido."})}});

    // With 150.00 in the wallet and a "monto" of "50.5", the record keeps "150.00" as the balance
    // before and "200.50" as the one after, and the wallet is set to the latter.
    const double before = walletOf(server, customerUid);
    const double after = cents(before + amount);
    const Json record = {
        {"uid", uid.toStdString()},
        {"cliente_uid", customerUid.toStdString()},
        {"tipo", "recarga"},
        {"monto", money(amount)},
        {"metodo_pago", textOf(body, "metodo_pago").toStdString()},
        {"caja_uid", textOf(body, "caja_uid").toStdString()},
        {"nota", textOf(body, "nota").toStdString()},
        {"fecha", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
        {"saldo_antes", money(before)},
        {"saldo_despues", money(after)}};
    server.seedRecord(kRecharges, record);
    setWallet(server, customerUid, after);
    return FakeResponse::json(201, record);
}

QDateTime dateOf(const Json &record)
{
    return QDateTime::fromString(textOf(record, "fecha"), Qt::ISODateWithMs);
}

// A customer pushed by a device carries its purchases and debt as the device worked them out:
// with every sale and payment made there up to the push. Those reach the server after it (in
// the same run), so only the ones dated after the push move the account again.
bool alreadyCounted(const FakeVendorServer &server, const QString &customerUid, const Json &record)
{
    const Json *received = server.record(kReceived, customerUid);
    const QDateTime when = dateOf(record);
    // A record with no readable date, or whose customer no device has pushed, counts as new and
    // moves the account. One dated at the very millisecond of the push counts as already included.
    return received && when.isValid() &&
           when <= QDateTime::fromString(textOf(*received, "fecha"), Qt::ISODateWithMs);
}

// A device's push of the customer carries no wallet: the server's stays on the record. The
// first one of a customer the server did not hold is its arrival.
void customerPushed(FakeVendorServer &server, const Json &customer, const bool created)
{
    const QString uid = textOf(customer, "uid");
    const std::string now =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // This mark is overwritten at every push, so it holds the latest one, while the arrival mark
    // below is written once and then kept.
    server.seedRecord(kReceived, {{"uid", uid.toStdString()}, {"fecha", now}});
    if (created && !server.record(DemoCustomers::kSince, uid))
        server.seedRecord(DemoCustomers::kSince, {{"uid", uid.toStdString()}, {"fecha", now}});
    // Setting the wallet to its own balance looks idle, but it restores the copy that the push has
    // just wiped from the customer's record. Customers who never had a wallet do not gain one.
    if (server.record(kWallets, uid))
        setWallet(server, uid, walletOf(server, uid));
}

// Applies a sale the first time it arrives. A sale of 300 paid with 120 from the wallet and 180 on
// credit adds 300 to the purchases and 180 to the debt, and takes 120 from the wallet. If it is
// dated before the customer's last push, only the wallet moves.
void salePushed(FakeVendorServer &server, const Json &sale)
{
    const QString uid = textOf(sale, "cliente_uid");
    if (uid.isEmpty() || !server.record(kCustomers, uid) ||
        textOf(sale, "estado") == u"cancelada"_s)
        return;
    double fromWallet = 0;
    for (const Json &part : sale.value("pagos", Json::array())) {
        if (textOf(part, "metodo_pago") == u"monedero"_s)
            fromWallet += numberOf(part, "monto");
    }
    // A sale with no wallet part in its "pagos" but with the wallet as its overall method is taken
    // as paid wholly from it.
    if (fromWallet <= 0 && textOf(sale, "metodo_pago") == u"monedero"_s)
        fromWallet = numberOf(sale, "total");
    const bool counted = alreadyCounted(server, uid, sale);
    // The debt grows by the credit's pending balance, not by the sale's total, so a down payment
    // is not owed.
    const double owed = sale.contains("credito") && sale["credito"].is_object() && !counted
                            ? numberOf(sale["credito"], "saldo_pendiente")
                            : 0;
    if (!counted)
        changeCustomer(server, uid, [&](Json &customer) {
            customer["total_compras"] =
                cents(numberOf(customer, "total_compras") + numberOf(sale, "total"));
            customer["ultima_compra"] = sale.value("fecha", Json());
            if (owed > 0)
                customer["saldo_credito"] = cents(numberOf(customer, "saldo_credito") + owed);
        });
    // This stands outside the `counted` test on purpose: a customer's push never carries the
    // wallet, so the server has to take the payment off whatever the sale's date. The balance
    // stops at zero.
    if (fromWallet > 0)
        setWallet(server, uid, std::max(0.0, cents(walletOf(server, uid) - fromWallet)));
}

// The wallet's and the credit's shares of `amount` given back of `sale`.
std::pair<double, double> walletAndCredit(const Json &sale, const double amount)
{
    // Shares that fall to other ways of payment are dropped, so the pair may add up to less than
    // `amount`.
    double wallet = 0;
    double credit = 0;
    for (const auto &[key, share] : DemoSaleMoney::refundBy(sale, amount)) {
        if (key == u"monedero"_s)
            wallet += share;
        else if (key == u"credito"_s)
            credit += share;
    }
    return {wallet, credit};
}

// What `amount` given back of `sale` does to its customer's account: the wallet's share goes
// back to the wallet and the credit's share comes off the debt; `sign` -1 undoes it.
void refundToAccount(FakeVendorServer &server, const Json &sale, const double amount,
                     const double sign)
{
    const QString uid = textOf(sale, "cliente_uid");
    if (uid.isEmpty() || !server.record(kCustomers, uid))
        return;
    const std::pair<double, double> shares = walletAndCredit(sale, amount);
    const double wallet = shares.first;
    const double credit = shares.second;
    // Shares of half a cent or less are ignored, as they would be lost in rounding anyway.
    if (credit > 0.005)
        changeCustomer(server, uid, [&](Json &customer) {
            // For a debt of 500 and a credit share of 80, `sign` 1 leaves 420 and -1 leaves 580.
            // The wallet below moves the opposite way: 50 with a share of 20 becomes 70 or 30.
            // Neither goes below zero.
            customer["saldo_credito"] =
                std::max(0.0, cents(numberOf(customer, "saldo_credito") - sign * credit));
        });
    // A customer without a wallet record does not get one from a return, and the wallet's share is
    // then left out.
    if (wallet > 0.005 && server.record(kWallets, uid))
        setWallet(server, uid, std::max(0.0, cents(walletOf(server, uid) + sign * wallet)));
}

// A return stands while "cancelado_en" is missing or null; any other value there marks it as
// cancelled.
bool isActiveReturn(const Json &saleReturn)
{
    const auto cancelled = saleReturn.find("cancelado_en");
    return cancelled == saleReturn.end() || cancelled->is_null();
}

// What the returns of the sale still standing gave back.
double returnedOf(const FakeVendorServer &server, const Json &sale)
{
    double returned = 0;
    for (const Json &saleReturn : server.records(u"devoluciones"_s)) {
        if (textOf(saleReturn, "venta_uid") == textOf(sale, "uid") && isActiveReturn(saleReturn))
            returned += DemoSaleMoney::returnedOf(server, sale, saleReturn);
    }
    return returned;
}

// A sale cancelled after it reached the server gives its customer back, once, what its
// returns had not: what it still owed on credit comes off the debt, what the wallet paid goes
// back to the wallet.
void saleCancelled(FakeVendorServer &server, const Json &sale)
{
    // Runs at every push of a sale the server already held, so it must first tell a cancellation
    // from an ordinary update and from a cancellation already settled.
    const QString uid = textOf(sale, "uid");
    const QString customer = textOf(sale, "cliente_uid");
    if (textOf(sale, "estado") != u"cancelada"_s || !server.record(kCustomers, customer) ||
        server.record(kCancelledCredits, uid))
        return;
    // The mark is written before the amounts are worked out, and stays even when there is nothing
    // to give back, so later pushes of the same sale stop at the test above.
    server.seedRecord(kCancelledCredits, {{"uid", uid.toStdString()}});
    // For a sale of 1000 with standing returns worth 200, 800 is left to split. If 500 of that
    // falls to credit and 150 was paid on account, 350 comes off the debt.
    const double left = std::max(0.0, numberOf(sale, "total") - returnedOf(server, sale));
    const std::pair<double, double> shares = walletAndCredit(sale, left);
    const double wallet = shares.first;
    const double credit = shares.second;
    if (wallet > 0.005 && server.record(kWallets, customer))
        setWallet(server, customer, cents(walletOf(server, customer) + wallet));
    if (!sale.contains("credito") || !sale["credito"].is_object())
        return;
    // What was paid on account of it is off the debt already.
    double owed = credit;
    for (const Json &payment : server.records(u"pagos"_s)) {
        // A payment belongs to the sale if either key names it; the `or` counts it once even when
        // both do.
        if (textOf(payment, "venta_uid") == uid || textOf(payment, "referencia") == uid)
            owed -= numberOf(payment, "monto");
    }
    // Payments can cover the credit's share or exceed it, which makes `owed` zero or negative.
    // Stopping here keeps the subtraction below from raising the debt.
    if (owed <= 0.005)
        return;
    changeCustomer(server, customer, [&](Json &c) {
        c["saldo_credito"] = std::max(0.0, cents(numberOf(c, "saldo_credito") - owed));
    });
}

// Lowers the debt by the amount paid, unless the customer's own push came later and already
// reflects it. Paying more than is owed leaves the debt at zero, not at a credit in the customer's
// favour.
void paymentPushed(FakeVendorServer &server, const Json &payment)
{
    if (alreadyCounted(server, textOf(payment, "cliente_uid"), payment))
        return;
    const double amount = numberOf(payment, "monto");
    changeCustomer(server, textOf(payment, "cliente_uid"), [&](Json &customer) {
        customer["saldo_credito"] =
            std::max(0.0, cents(numberOf(customer, "saldo_credito") - amount));
    });
}

struct SeedCustomer
{
    const char *uid;
    const char *name;
    const char *phone;
    const char *email;
    double purchases;
    // Counted back from the moment of seeding, so the sample's last purchases look equally recent
    // whenever the demo is started.
    int daysAgo;
    double creditLimit;
    double credit;
    int points;
    bool active;
};

// The uids are keys that other code refers to, such as the wallet seeded for
// "cli-taqueria-el-guero" below, so changing one means changing its uses too.
const SeedCustomer kSeedCustomers[] = {
    {"cli-roberto-salinas", "Roberto Salinas Ortiz", "55 3412 9087", "roberto.salinas@example.mx",
     6240.50, 2, 5000, 820, 310, true},
    {"cli-maria-fernanda", "María Fernanda López", "55 1298 4410", "mafer.lopez@example.mx", 980.00,
     6, 1000, 0, 45, true},
    {"cli-taqueria-el-guero", "Taquería El Güero", "55 7781 2203", "compras@elguero.example.mx",
     14820.75, 1, 15000, 3240.50, 720, true},
    {"cli-jose-luis-mtz", "José Luis Martínez", "55 6654 0091", "", 312.00, 45, 0, 0, 12, true},
    {"cli-ana-sofia", "Ana Sofía Ramírez", "55 4420 1187", "anasofia.r@example.mx", 1520.00, 12,
     2000, 450, 80, true},
    {"cli-carmen-vega", "Carmen Vega Ruiz", "55 9087 3321", "", 4999.99, 28, 3000, 1200, 205, true},
    {"cli-papeleria-sol", "Papelería El Sol", "55 2231 7765", "contacto@papeleriasol.example.mx",
     7310.20, 9, 8000, 0, 365, true},
    {"cli-hector-dominguez", "Héctor Domínguez", "55 3390 1456", "", 150.00, 120, 0, 0, 0, false},
    {"cli-luz-maria", "Luz María Cárdenas", "55 8812 6640", "luzma.cardenas@example.mx", 2310.00,
     33, 1500, 275.50, 115, true},
    {"cli-fonda-dona-meche", "Fonda Doña Meche", "55 1176 5590", "", 3875.40, 4, 4000, 960, 190,
     true},
};

void seedCustomers(FakeVendorServer &server)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<Json> records;
    for (const SeedCustomer &c : kSeedCustomers) {
        records.push_back(
            {{"uid", c.uid},
             {"nombre", c.name},
             {"telefono", c.phone},
             {"email", c.email},
             {"total_compras", c.purchases},
             {"ultima_compra", now.addDays(-c.daysAgo).toString(Qt::ISODateWithMs).toStdString()},
             {"puntos_lealtad", c.points},
             {"puntos_ganados", c.points},
             {"puntos_canjeados", 0},
             {"limite_credito", c.creditLimit},
             {"saldo_credito", c.credit},
             {"es_activo", c.active}});
    }
    // The customers must be stored before the wallets are set, because setWallet copies the
    // balance onto a customer's record only if it exists.
    server.seedRecords(kCustomers, records);
    // This customer is not in the table above, so the balance shows on their record only if
    // something else has already stored it.
    setWallet(server, u"cli-dona-lupita"_s, 150);
    setWallet(server, u"cli-taqueria-el-guero"_s, 500);
    // The debts above are owed on credit sales the device can show and take payments for.
    DemoCustomersCredit::seed(server);
}

} // namespace

namespace DemoCustomers {

void install(FakeVendorServer &server, const bool seed)
{
    // The route keeps a reference to `server`, which must therefore stay alive and in place for as
    // long as requests can arrive.
    server.routePrefix("POST", QString::fromLatin1(kCustomersPrefix),
                       [&server](const FakeRequest &request) { return recharge(server, request); });
    // Each reaction runs after what the collection's pushes already do (the cash turns
    // recompute after a payment, for one).
    const FakeVendorServer::PushApplied customers = server.pushApplied(kCustomers);
    // The earlier handler is fetched first and captured by value, since setting the new one
    // replaces it. Code that sets one of these handlers later must chain it in the same way, or
    // the reaction here is lost. Installing twice on one server would chain the reactions twice
    // and count each new sale double.
    server.setPushApplied(
        kCustomers, [customers](FakeVendorServer &s, const Json &customer, const bool created) {
            if (customers)
                customers(s, customer, created);
            customerPushed(s, customer, created);
        });
    const FakeVendorServer::PushApplied sales = server.pushApplied(u"ventas"_s);
    server.setPushApplied(u"ventas"_s,
                          [sales](FakeVendorServer &s, const Json &sale, const bool created) {
                              if (sales)
                                  sales(s, sale, created);
                              // The first push of a sale charges the customer. Later pushes matter
                              // only when they bring a cancellation, so an ordinary update is not
                              // charged again.
                              if (created)
                                  salePushed(s, sale);
                              else
                                  saleCancelled(s, sale);
                          });
    // A return gives the wallet and the credit their share back; one of a cancelled sale
    // changes nothing, the cancellation gave back the rest.
    const FakeVendorServer::PushApplied returns = server.pushApplied(u"devoluciones"_s);
    server.setPushApplied(u"devoluciones"_s, [returns](FakeVendorServer &s, const Json &saleReturn,
                                                       const bool created) {
        if (returns)
            returns(s, saleReturn, created);
        // Only the first push of a return moves the account. Undoing one is not done here but
        // through returnMoved with a `sign` of -1.
        if (created && isActiveReturn(saleReturn))
            DemoCustomers::returnMoved(s, saleReturn, 1);
    });
    const FakeVendorServer::PushApplied payments = server.pushApplied(u"pagos"_s);
    server.setPushApplied(u"pagos"_s,
                          [payments](FakeVendorServer &s, const Json &payment, const bool created) {
                              if (payments)
                                  payments(s, payment, created);
                              // A payment pushed again is not new, so it does not lower the debt a
                              // second time.
                              if (created)
                                  paymentPushed(s, payment);
                          });
    if (seed)
        seedCustomers(server);
}

// Unlike a return, this opens a wallet for a customer who has none, starting from 0. Amounts of
// half a cent or less and unknown customers are ignored.
void addToWallet(FakeVendorServer &server, const QString &customerUid, const double amount)
{
    if (amount > 0.005 && server.record(kCustomers, customerUid))
        setWallet(server, customerUid, cents(walletOf(server, customerUid) + amount));
}

void returnMoved(FakeVendorServer &server, const Json &saleReturn, const double sign)
{
    const Json *sale = server.record(u"ventas"_s, textOf(saleReturn, "venta_uid"));
    // Once the sale is cancelled, saleCancelled has settled what was left, so moving one of its
    // returns as well would count that money twice.
    if (!sale || textOf(*sale, "estado") == u"cancelada"_s)
        return;
    refundToAccount(server, *sale, DemoSaleMoney::returnedOf(server, *sale, saleReturn), sign);
}

} // namespace DemoCustomers

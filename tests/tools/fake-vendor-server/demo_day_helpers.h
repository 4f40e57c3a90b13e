#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "app/models/sale.h"
#include "demo_call_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_company.h"

#include <gtest/gtest.h>

namespace demoday {

// One line of a ticket: the presentation sold, how many and at what price.
struct Item
{
    const char *presentation;
    double quantity;
    double price;
};

// A ticket as the device's checkout builds it; `parts` are its split payments.
Sale ticket(const QString &uid, const QDateTime &when, const std::vector<Item> &items, double total,
            const std::vector<std::pair<const char *, double>> &parts, double received = -1,
            double change = 0);

// The demo company's server with a small shop of its own: branch "suc-1" with its warehouse
// "alm-1" and a second one "alm-2", register "caja-1", customer "cli-1", rice ("p-arroz": a
// piece at 30 costing 20, and a box of 10 at 280 costing 200) and milk kept by lots
// ("p-leche": 25, costing 18; lots L1 of 20 and L2 of 30), each with 100 and 50 in "alm-1".
class DemoDay : public ::testing::Test
{
protected:
    void SetUp() override;

    // Posts `records` under `key` to a push path, as the device's synchronisation does.
    Answer push(const char *path, const char *key, const Json &records);
    Answer pushSale(const Sale &sale);
    // A transfer of one line from "alm-1" to "alm-2" dated `fecha` (ISO-8601).
    Answer pushTransfer(const char *uid, const char *estado, const std::string &fecha,
                        const Json &line);
    // The product's stock in a warehouse, and in one of its lots.
    double stock(const char *product, const char *warehouse = "alm-1") const;
    double lot(const char *product, const char *code) const;

    FakeVendorServer server;
    DemoCompany demo;
};

} // namespace demoday

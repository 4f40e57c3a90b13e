// A date that does not read is refused with an error quoting it: a 200,000-character one is
// quoted cut, as any shown text, whichever record it came in.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/customer.h"
#include "app/models/customer_payment.h"
#include "app/models/inventory_adjustment.h"
#include "app/models/purchase.h"
#include "app/models/sale.h"
#include "app/models/stock_document_json.h"
#include "app/models/transfer.h"
#include "platform/core/shown_text.h"

namespace {

// One way of reading a date: a record that is otherwise complete, the key whose value gets the
// long text, and the function that must refuse it. The name only labels a failure.
struct Reader
{
    const char *name;
    Json record;
    const char *key;
    // Returns nothing, because only the exception matters.
    std::function<void(const Json &)> read;
};

} // namespace

TEST(LongDateText, TheErrorQuotesItCutAtEveryReader)
{
    // The start looks like a real date and time, so the text goes wrong only in its long tail.
    const std::string huge = "2024-05-01T" + std::string(200000, '9');
    // Each default record is written by its own toJson, so the replaced date is the one value that
    // should not read. The expiry reader looks at a single key and needs no more than an empty
    // object.
    const Reader readers[] = {
        {"turn", CashCut{}.toJson(), "abierto_en", [](const Json &j) { CashCut::fromJson(j); }},
        {"turn's close", CashCut{}.toJson(), "cerrado_en",
         [](const Json &j) { CashCut::fromJson(j); }},
        {"movement", CashMovement{}.toJson(), "creado_en",
         [](const Json &j) { CashMovement::fromJson(j); }},
        {"sale", Sale{}.toJson(), "fecha", [](const Json &j) { Sale::fromJson(j); }},
        {"sale's cancellation", Sale{}.toJson(), "cancelado_en",
         [](const Json &j) { Sale::fromJson(j); }},
        {"payment", CustomerPayment{}.toJson(), "fecha",
         [](const Json &j) { CustomerPayment::fromJson(j); }},
        {"customer", Customer{}.toJson(), "ultima_compra",
         [](const Json &j) { Customer::fromJson(j); }},
        {"purchase", Purchase{}.toJson(), "fecha", [](const Json &j) { Purchase::fromJson(j); }},
        {"transfer", Transfer{}.toJson(), "fecha", [](const Json &j) { Transfer::fromJson(j); }},
        {"adjustment", InventoryAdjustment{}.toJson(), "fecha",
         [](const Json &j) { InventoryAdjustment::fromJson(j); }},
        {"expiry", Json::object(), "caducidad",
         [](const Json &j) { stockdoc::expiryDate(j, "caducidad"); }},
    };
    // The cut text takes kShownTextLimit characters in all: one less from the date, then the
    // ellipsis. The date is plain ASCII, so substr counts characters here.
    const std::string quoted =
        "Invalid date format: " + huge.substr(0, kShownTextLimit - 1) + "\u2026";
    for (const Reader &reader : readers) {
        // A copy, since the table is const.
        Json record = reader.record;
        record[reader.key] = huge;
        try {
            reader.read(record);
            // Records the failure without leaving the loop, so the remaining readers still run.
            ADD_FAILURE() << reader.name << " read a date that is none";
        } catch (const std::exception &e) {
            EXPECT_EQ(std::string(e.what()), quoted) << reader.name;
        }
    }
    // A date of a reasonable length is quoted whole.
    try {
        DateTime::parse(QStringLiteral("1 de mayo"));
        ADD_FAILURE();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Invalid date format: 1 de mayo");
    }
}

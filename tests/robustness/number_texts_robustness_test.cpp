#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/models/catalog_record_util.h"
#include "app/models/customer.h"
#include "app/models/quote.h"
#include "app/models/record_json.h"
#include "app/models/server_only_json.h"
#include "app/models/stock_document_json.h"
#include "app/providers/pos/snapshot_reading.h"
#include "app/providers/rentals/rental_form_rules.h"
#include "app/screens/adjustments/adjustment_rules.h"
#include "app/screens/customers/customer_rules.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/utils/physical_inventory_format.h"
#include "platform/core/double_text.h"
#include "platform/core/json_number.h"
#include "platform/core/tolerant_json.h"
#include "robustness_helpers.h"

namespace {

// A reader of a number given as text, as the application calls it: the number it made of the
// text, none (or its default) when it refused it; the project's own error is a refusal too. Each
// reads "2" as 2.
struct NumberReader
{
    std::string name;
    std::function<std::optional<double>(const QString &)> read;
    // Reads whole numbers only: its long text is "000…02" rather than "2.000…0".
    bool whole = false;
};

void PrintTo(const NumberReader &reader, std::ostream *os)
{
    *os << reader.name;
}

Json textValue(const QString &text)
{
    return json::fromQString(text);
}

// The reader's value under `key` of an object holding the text.
Json holding(const char *key, const QString &text)
{
    Json object = Json::object();
    object[key] = textValue(text);
    return object;
}

std::vector<NumberReader> numberReaders()
{
    using D = std::optional<double>;
    const auto real = [](const std::optional<qint64> value) {
        return value ? D(double(*value)) : std::nullopt;
    };
    return {
        {"parse_double", [](const QString &t) { return parseDouble(t); }},
        {"parse_integer", [real](const QString &t) { return real(parseInteger(t)); }, true},
        {"json_number_from_text",
         [](const QString &t) {
             const Json value = textValue(t);
             return json::numberFromText(&value);
         }},
        {"json_integer_from_text",
         [real](const QString &t) {
             const Json value = textValue(t);
             return real(json::integerFromText(&value));
         },
         true},
        {"json_number_strict", [](const QString &t) { return jsonNumber(textValue(t)); }},
        {"tolerant_number", [](const QString &t) { return D(rNum(textValue(t))); }},
        {"tolerant_integer", [](const QString &t) { return D(double(rInt(textValue(t)))); }, true},
        {"server_only_decimal",
         [](const QString &t) { return serveronly::_decimal(textValue(t)); }},
        {"record_number_from_text",
         [](const QString &t) { return recordjson::numberFromText(holding("n", t), {"n"}); }},
        {"record_integer_from_text",
         [real](const QString &t) {
             return real(recordjson::integerFromText(holding("n", t), {"n"}));
         },
         true},
        {"catalogue_number",
         [](const QString &t) { return catalogjson::number(holding("n", t), {"n"}); }},
        {"stock_line_quantity",
         [](const QString &t) { return stockdoc::quantity(holding("n", t), {"n"}); }},
        {"stock_tolerant_amount",
         [](const QString &t) { return D(stockdoc::tolerantAmount(holding("n", t), "n")); }},
        {"customer_amount",
         [](const QString &t) {
             Json customer = Json::object({{"uid", "C1"}});
             customer["limite_credito"] = textValue(t);
             return D(Customer::fromJson(customer).creditLimit);
         }},
        {"quote_amount",
         [](const QString &t) { return D(Quote::fromApiMap(holding("total", t)).total); }},
        {"held_ticket_number",
         [](const QString &t) {
             const Json value = textValue(t);
             return snapshotread::number(&value);
         }},
        {"held_ticket_integer",
         [real](const QString &t) {
             const Json value = textValue(t);
             return real(snapshotread::integer(&value));
         },
         true},
        {"ai_reading_number",
         [](const QString &t) {
             const Json value = textValue(t);
             return purchasescan::answerNumber(&value);
         }},
        {"ai_adjustment_quantity", [](const QString &t) { return adjustments::parseQuantity(t); }},
        {"count_correction",
         [](const QString &t) { return physinv::parseAjuste(QStringLiteral("+") + t); }},
        {"count_query",
         [](const QString &t) {
             return D(physinv::parseConsulta(t + QStringLiteral("*7501055300846")).first);
         }},
        {"balance_after_payment",
         [](const QString &t) {
             return customer_rules::balanceAfter(holding("saldo_despues", t));
         }},
        {"rental_typed_amount", [](const QString &t) { return D(rentalform::_parse(t)); }},
        {"rental_typed_days", [real](const QString &t) { return real(rentalform::enteroDe(t)); },
         true},
    };
}

// The reader's answer to `text`; none when it refused it with the project's own error.
std::optional<double> readOrRefuse(const NumberReader &reader, const QString &text)
{
    try {
        return reader.read(text);
    } catch (const NumberFormatError &) {
        return std::nullopt;
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
}

class NumberTexts : public ::testing::TestWithParam<NumberReader>
{};

// A number given as a text longer than any number is written with is refused before it is
// parsed: the text of 200,000 characters would read as 2 ("2.000…0", "000…02") if it were.
TEST_P(NumberTexts, ATextLongerThanAnyNumberIsRefusedUnparsed)
{
    const NumberReader &reader = GetParam();
    // "2" written with `length` characters.
    const auto two = [&reader](const qsizetype length) {
        return reader.whole ? QString(length - 1, QLatin1Char('0')) + QLatin1Char('2')
                            : QStringLiteral("2.") + QString(length - 2, QLatin1Char('0'));
    };
    EXPECT_EQ(readOrRefuse(reader, QStringLiteral("2")), 2.0);
    EXPECT_EQ(readOrRefuse(reader, two(kNumberTextLimit)), 2.0)
        << "the longest text of a number is read";
    EXPECT_NE(readOrRefuse(reader, two(kNumberTextLimit + 1)), 2.0);
    EXPECT_NE(readOrRefuse(reader, two(robustness::kLongText)), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Robustness, NumberTexts, ::testing::ValuesIn(numberReaders()),
                         [](const auto &info) { return info.param.name; });

// The strict reader's refusal quotes no more of the text than a number could hold.
TEST(NumberTexts, TheRefusalDoesNotQuoteTheWholeText)
{
    try {
        jsonNumber(json::fromQString(QString(robustness::kLongText, QLatin1Char('x'))));
        ADD_FAILURE() << "read";
    } catch (const NumberFormatError &error) {
        EXPECT_LT(std::string(error.what()).size(), std::size_t(2 * kNumberTextLimit));
    }
}

} // namespace

/*
 * Checks the exact text shown for money, numbers, quantities, counters and dates, and the folding
 * of text by normalizar(). Most tests run a table of inputs against literal results, so a change
 * in rounding, grouping or symbols shows up as a plain difference in text. Money follows the
 * currency last given to AppFormat::setCurrency(), so a test that needs another one sets it before
 * formatting, while plain numbers keep a single format.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/utils/quantity_format.h"
#include "platform/core/date_time.h"
#include "platform/core/shown_text.h"

namespace {

// The active currency is process-wide: every test leaves MXN behind.
class FormatsTest : public ::testing::Test
{
protected:
    // TearDown() also runs after a test that a failed assertion cut short, so the reset cannot be
    // skipped.
    void TearDown() override { AppFormat::setCurrency(QStringLiteral("MXN")); }
};

// The expected text is read as UTF-8, since it holds symbols such as ₡ and €; the code is plain
// ASCII.
struct MoneyCase
{
    const char *currency;
    double amount;
    const char *expected;
};

TEST_F(FormatsTest, MoneyInEachCurrency)
{
    // The rows probe rounding and sign. 0.125 is exact in binary and rounds away from zero to
    // 0.13, while 2.675 is stored slightly below its written value and gives 2.67. 999.995 carries
    // into a new thousands group. CLP shows no decimals, so -0.4 becomes a zero without a sign and
    // -0.5 becomes -$1.
    const MoneyCase cases[] = {
        {"MXN", 0, "$0.00"},
        {"MXN", -0.004, "$0.00"},
        {"MXN", -1234.567, "-$1,234.57"},
        {"MXN", 0.125, "$0.13"},
        {"MXN", 2.675, "$2.67"},
        {"MXN", 1234567.891, "$1,234,567.89"},
        {"MXN", 999.995, "$1,000.00"},
        {"MXN", 12, "$12.00"},
        {"CRC", 1234567.891, "₡1 234 567,89"},
        {"CLP", 1234.5, "$1.235"},
        {"CLP", -0.4, "$0"},
        {"CLP", -0.5, "-$1"},
        {"EUR", -5, "-5,00 €"},
        {"EUR", 1234.5, "1.234,50 €"},
        {"PYG", 1000000, "₲1.000.000"},
        {"BRL", 1234.5, "R$ 1.234,50"},
        {"VES", 100, "Bs. 100,00"},
    };
    for (const MoneyCase &c : cases) {
        AppFormat::setCurrency(QString::fromLatin1(c.currency));
        EXPECT_EQ(AppFormat::money(c.amount), QString::fromUtf8(c.expected))
            << c.currency << " " << c.amount;
    }
}

TEST_F(FormatsTest, TheSeventeenLabelsInTableOrder)
{
    // Compared by position with AppCurrency::all(), so a currency added or moved there needs the
    // same change here. The sample is 1234.5, which the currencies without decimals show as 1.235.
    const char *expected[] = {
        "Peso mexicano (MXN) · $1,234.50",
        "Dólar estadounidense (USD) · $1,234.50",
        "Peso argentino (ARS) · $1.234,50",
        "Boliviano (BOB) · Bs 1.234,50",
        "Real brasileño (BRL) · R$ 1.234,50",
        "Peso chileno (CLP) · $1.235",
        "Peso colombiano (COP) · $1.235",
        "Colón costarricense (CRC) · ₡1 234,50",
        "Peso dominicano (DOP) · RD$1,234.50",
        "Quetzal (GTQ) · Q1,234.50",
        "Lempira (HNL) · L 1,234.50",
        "Córdoba (NIO) · C$1,234.50",
        "Sol peruano (PEN) · S/ 1,234.50",
        "Guaraní (PYG) · ₲1.235",
        "Peso uruguayo (UYU) · $1.234,50",
        "Bolívar (VES) · Bs. 1.234,50",
        "Euro (EUR) · 1.234,50 €",
    };
    const auto &all = AppCurrency::all();
    // Stops here if the sizes differ, because the loop below indexes the table by the position in
    // the list.
    ASSERT_EQ(all.size(), 17u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(AppFormat::currencyLabel(all[i].code), QString::fromUtf8(expected[i]));
    // An unknown code has no name or sample to show, so its label is the code itself.
    EXPECT_EQ(AppFormat::currencyLabel(QStringLiteral("XYZ")), QStringLiteral("XYZ"));
    // An unknown code of 200,000 characters from the company's settings is shown cut.
    EXPECT_EQ(AppFormat::currencyLabel(QString(200'000, u'X')).size(), kShownTextLimit);
}

TEST_F(FormatsTest, SetCurrencyTakesOnlyExactCodes)
{
    // Starts from EUR rather than the usual MXN, so that a refused code falling back to MXN would
    // be noticed. Case counts: "mxn" is refused just like "XYZ".
    AppFormat::setCurrency(QStringLiteral("EUR"));
    AppFormat::setCurrency(QStringLiteral("mxn"));
    AppFormat::setCurrency(QStringLiteral("XYZ"));
    EXPECT_EQ(AppFormat::currency().code, QStringLiteral("EUR"));
    EXPECT_EQ(AppFormat::currencySymbol(), QStringLiteral("€"));
    AppFormat::setCurrency(QStringLiteral("VES"));
    EXPECT_EQ(AppFormat::currencySymbol(), QStringLiteral("Bs."));
    AppFormat::setCurrency(QStringLiteral("PEN"));
    EXPECT_EQ(AppFormat::currencySymbol(), QStringLiteral("S/"));
}

TEST_F(FormatsTest, NumbersAndQuantities)
{
    AppFormat::setCurrency(QStringLiteral("EUR")); // numbers ignore the currency
    // At most three decimals are kept and trailing zeros are dropped: 1234.5678 rounds to
    // 1,234.568 and 1234 shows none.
    EXPECT_EQ(AppFormat::number(1234.5678), QStringLiteral("1,234.568"));
    EXPECT_EQ(AppFormat::number(1234), QStringLiteral("1,234"));
    EXPECT_EQ(AppFormat::number(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(AppFormat::number(-1234567.25), QStringLiteral("-1,234,567.25"));
    EXPECT_EQ(AppFormat::number(0), QStringLiteral("0"));

    // Quantities follow the same limit of three decimals: 1.23456 gives 1.235 and 2.0004 gives 2.
    // -0.0004 rounds to zero and loses its sign.
    const std::pair<double, const char *> quantities[] = {
        {3.0, "3"},       {-2, "-2"},         {0, "0"},      {0.5, "0.5"}, {-1.25, "-1.25"},
        {0.125, "0.125"}, {1.23456, "1.235"}, {2.0004, "2"}, {2.5, "2.5"}, {-0.0004, "0"},
    };
    for (const auto &[value, text] : quantities)
        EXPECT_EQ(formatQuantity(value), QString::fromLatin1(text)) << value;
}

// Counters agree with their number, and nothing that shows as zero carries a sign.
TEST_F(FormatsTest, CountersAndDeductions)
{
    const QString one = QStringLiteral("venta"), many = QStringLiteral("ventas");
    // Only 1 takes the singular; zero takes the plural. The number is grouped too, as 1,200 shows.
    EXPECT_EQ(AppFormat::count(1, one, many), QStringLiteral("1 venta"));
    EXPECT_EQ(AppFormat::count(0, one, many), QStringLiteral("0 ventas"));
    EXPECT_EQ(AppFormat::count(2, one, many), QStringLiteral("2 ventas"));
    EXPECT_EQ(AppFormat::count(1200, one, many), QStringLiteral("1,200 ventas"));
    // The sign is the true minus, U+2212, not the hyphen that money() puts before negative
    // amounts.
    EXPECT_EQ(AppFormat::deduction(12.5), QStringLiteral("\u2212$12.50"));
    EXPECT_EQ(AppFormat::deduction(0), QStringLiteral("$0.00"));
    // The sign depends on the rounded amount: 0.004 shows as zero, so it gets none.
    EXPECT_EQ(AppFormat::deduction(0.004), QStringLiteral("$0.00"));
    EXPECT_EQ(AppFormat::deduction(-0.0), QStringLiteral("$0.00"));
}

TEST_F(FormatsTest, DatesInSpanishWhateverTheLocale)
{
    // DateTime::local() builds its values in the local zone, so the zone is fixed first.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    EXPECT_EQ(AppFormat::date(DateTime::local(2024, 9, 5, 8, 7)), QStringLiteral("5 sept 2024"));
    EXPECT_EQ(AppFormat::dateTime(DateTime::local(2024, 1, 31, 23, 59)),
              QStringLiteral("31 ene 2024, 23:59"));
    // Written in the zone the value carries: no conversion.
    EXPECT_EQ(AppFormat::dateTime(DateTime::utc(2024, 12, 1, 3, 0)),
              QStringLiteral("1 dic 2024, 03:00"));
    // September is the only abbreviation with four letters. Months count from 1 and the table from
    // 0, hence the m - 1 below.
    const char *months[] = {"ene", "feb", "mar",  "abr", "may", "jun",
                            "jul", "ago", "sept", "oct", "nov", "dic"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(AppFormat::shortMonthName(m), QString::fromLatin1(months[m - 1]));
}

TEST_F(FormatsTest, Normalizar)
{
    // Case, accents and the tilde of ñ are removed, so "Ñandú" and "nandu" compare equal.
    EXPECT_EQ(normalizar(QStringLiteral("Ñandú ÁRBOL")), QStringLiteral("nandu arbol"));
    // The diaeresis and grave accents go as well, but ç is only lowercased and keeps its cedilla.
    EXPECT_EQ(normalizar(QStringLiteral("Pingüino àèìòù Ç")), QStringLiteral("pinguino aeiou ç"));
}

} // namespace

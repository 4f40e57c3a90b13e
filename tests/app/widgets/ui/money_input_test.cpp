#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/widgets/ui/money_input.h"

namespace {

TEST(MoneyInputFilter, KeepsLongestUsableBeginning)
{
    const struct
    {
        const char *typed;
        const char *kept;
    } cases[] = {
        {"", ""},           {"123", "123"},   {"12.5", "12.5"}, {"12.345", "12.34"},
        {"12,5", "12,5"},   {"1.2.3", "1.2"}, {"1,2,3", "1,2"}, {"abc", ""},
        {"a12", ""},        {".5", ".5"},     {",", ","},       {"12.", "12."},
        {"12.3x4", "12.3"}, {"1 000", "1"},   {"-5", ""},       {"٣", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(moneyInputFilter(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept))
            << c.typed;
}

TEST(MoneyInputFilter, TypingIntoTheFieldDropsWhatDoesNotFit)
{
    QLineEdit edit;
    moneyInputFormatters(&edit);
    QTest::keyClicks(&edit, "12.345");
    EXPECT_EQ(edit.text(), "12.34");
    edit.clear();
    QTest::keyClicks(&edit, "x9");
    EXPECT_EQ(edit.text(), "9");
}

} // namespace

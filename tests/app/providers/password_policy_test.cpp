/*
 * Runs PasswordPolicy::validate over a table of passwords and checks that it names the first rule
 * broken, or nothing when the password is accepted.
 */
#include <gtest/gtest.h>

#include "app/providers/auth/password_policy.h"

namespace {

TEST(PasswordPolicy, FirstBrokenRuleAnswers)
{
    // The order is length, capital, digit, symbol: "aaaa" breaks all four and hears only about its
    // length. "Abcdefg1" has exactly 8 characters, so it passes that rule and fails on the symbol.
    const struct
    {
        const char *password;
        const char *expected; // null: accepted
    } cases[] = {
        {"", "Ingresa una contraseña"},
        {"Ab1!x", "Debe tener al menos 8 caracteres"},
        {"aaaa", "Debe tener al menos 8 caracteres"},
        {"abcdefg1!", "Debe incluir una mayúscula"},
        {"ábcdéfg1!", "Debe incluir una mayúscula"}, // accented letters are no capitals
        {"Abcdefgh!", "Debe incluir un número"},
        {"Abcdefg1", "Debe incluir un símbolo"},
        {"Abcdefg1 ", nullptr}, // a blank counts as a symbol
        {"Abcdéfg1", nullptr},  // so does an accented letter
        {"Abcdef1!", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> message =
            PasswordPolicy::validate(QString::fromUtf8(c.password));
        if (c.expected)
            EXPECT_EQ(message, QString::fromUtf8(c.expected)) << c.password;
        else
            EXPECT_FALSE(message) << c.password;
    }
}

} // namespace

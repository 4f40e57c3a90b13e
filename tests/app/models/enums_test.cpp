/*
 * Checks the texts and stored indexes of the operation enums and the translation of payment keys.
 * Conversions from a name give no value when nothing matches, while those from an index or a
 * payment key always end in a method or status. The payment tests run through tables of input and
 * expected result.
 */
#include <gtest/gtest.h>

#include "app/models/enums.h"

using namespace Qt::StringLiterals;

TEST(OperationEnums, NamesAndStoredIndexes)
{
    // The order of each list is also the stored index: "returned" stands third, and index 2 gives
    // TransactionStatus::returned below.
    EXPECT_EQ(paymentMethodNames(), (QStringList{u"cash"_s, u"card"_s, u"transfer"_s}));
    EXPECT_EQ(transactionStatusNames(),
              (QStringList{u"active"_s, u"cancelled"_s, u"returned"_s}));
    EXPECT_EQ(userRoleNames(), (QStringList{u"admin"_s, u"supervisor"_s, u"cashier"_s}));
    EXPECT_EQ(name(PaymentMethod::transfer), u"transfer"_s);
    EXPECT_EQ(name(TransactionStatus::cancelled), u"cancelled"_s);
    EXPECT_EQ(name(UserRole::supervisor), u"supervisor"_s);
    EXPECT_EQ(paymentMethodFromName(u"card"_s), PaymentMethod::card);
    // Names match by exact case.
    EXPECT_EQ(paymentMethodFromName(u"Card"_s), std::nullopt);
    EXPECT_EQ(userRoleFromName(u"cashier"_s), UserRole::cashier);
    EXPECT_EQ(transactionStatusFromIndex(2, TransactionStatus::active),
              TransactionStatus::returned);
    // Index 3 is one past the last status and -1 is before the first method, so both give the
    // fallback passed as second argument.
    EXPECT_EQ(transactionStatusFromIndex(3, TransactionStatus::active), TransactionStatus::active);
    EXPECT_EQ(paymentMethodFromIndex(-1, PaymentMethod::cash), PaymentMethod::cash);
}

TEST(OperationEnums, RoleDisplayNames)
{
    EXPECT_EQ(displayName(UserRole::admin), u"Administrador"_s);
    EXPECT_EQ(displayName(UserRole::supervisor), u"Supervisor"_s);
    EXPECT_EQ(displayName(UserRole::cashier), u"Cajero"_s);
}

TEST(PaymentKeys, NormalizeTrimsAndMapsEnglishKeys)
{
    // The key is trimmed first and then looked up by exact case: "  cash \t" becomes "cash" and
    // then "efectivo", while "Cash" stays as it is. An unknown key is only trimmed, and null and
    // empty stay distinct.
    const struct
    {
        std::optional<QString> key;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {u"  cash \t"_s, u"efectivo"_s},
        {u"card"_s, u"tarjeta"_s},
        {u"transfer"_s, u"transferencia"_s},
        {u"credit-card"_s, u"tarjeta_credito"_s},
        {u"debit-card"_s, u"tarjeta_debito"_s},
        {u"Cash"_s, u"Cash"_s},
        {u" monedero "_s, u"monedero"_s},
        {u""_s, u""_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizePaymentKey(c.key), c.expected) << c.key.value_or(u"<null>"_s).toStdString();
}

TEST(PaymentKeys, MethodFromKey)
{
    // Only cash and the plain card have a method of their own, and everything else, null included,
    // becomes transfer. That covers credit and debit cards: "credit-card" does not count as card.
    const struct
    {
        std::optional<QString> key;
        PaymentMethod expected;
    } cases[] = {
        {u"efectivo"_s, PaymentMethod::cash},
        {u" efectivo "_s, PaymentMethod::cash},
        {u"cash"_s, PaymentMethod::cash},
        {u"tarjeta"_s, PaymentMethod::card},
        {u"card"_s, PaymentMethod::card},
        {u"Efectivo"_s, PaymentMethod::transfer},
        {u"tarjeta_credito"_s, PaymentMethod::transfer},
        {u"credit-card"_s, PaymentMethod::transfer},
        {u"tarjeta_debito"_s, PaymentMethod::transfer},
        {u"transferencia"_s, PaymentMethod::transfer},
        {u"vales_despensa"_s, PaymentMethod::transfer},
        {std::nullopt, PaymentMethod::transfer},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paymentMethodFromKey(c.key), c.expected)
            << c.key.value_or(u"<null>"_s).toStdString();
}

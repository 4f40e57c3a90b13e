/*
 * Translates the payment, status and role enumerations to and from names and stored indexes, and
 * maps payment keys to methods. Each enumeration has one name table, used for both directions,
 * whose positions must match the enumerator values. Reordering only the table or only the
 * enumeration would give wrong names; reordering both would change the meaning of indexes already
 * stored.
 */
#include "app/models/enums.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The position in the table is the enumerator's value: "transfer" sits at 2 in paymentNames(), so
// it gives PaymentMethod::transfer. The comparison is case-sensitive, so "Cash" gives
// std::nullopt.
template <class E, std::size_t N>
std::optional<E> fromName(const std::array<QString, N> &names, const QString &name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <class E>
E fromIndex(int count, int index, E fallback)
{
    // Checked before the cast, which would accept a number outside the enumeration: with a count
    // of 3, index 2 passes, while -1 and 3 give the fallback.
    if (index < 0 || index >= count)
        return fallback;
    return static_cast<E>(index);
}

template <std::size_t N>
QStringList toList(const std::array<QString, N> &names)
{
    return QStringList(names.begin(), names.end());
}

const std::array<QString, 3> &paymentNames()
{
    // A function-local static is built on first use, so other static objects can call this during
    // their own initialization.
    static const std::array<QString, 3> names{u"cash"_s, u"card"_s, u"transfer"_s};
    return names;
}

const std::array<QString, 3> &statusNames()
{
    static const std::array<QString, 3> names{u"active"_s, u"cancelled"_s, u"returned"_s};
    return names;
}

const std::array<QString, 3> &roleNames()
{
    static const std::array<QString, 3> names{u"admin"_s, u"supervisor"_s, u"cashier"_s};
    return names;
}

} // namespace

QString name(PaymentMethod value)
{
    // The value must be a declared enumerator, because operator[] of std::array does not check its
    // index.
    return paymentNames()[static_cast<std::size_t>(value)];
}

QString name(TransactionStatus value)
{
    return statusNames()[static_cast<std::size_t>(value)];
}

QString name(UserRole value)
{
    return roleNames()[static_cast<std::size_t>(value)];
}

QStringList paymentMethodNames()
{
    return toList(paymentNames());
}

QStringList transactionStatusNames()
{
    return toList(statusNames());
}

QStringList userRoleNames()
{
    return toList(roleNames());
}

std::optional<PaymentMethod> paymentMethodFromName(const QString &name)
{
    return fromName<PaymentMethod>(paymentNames(), name);
}

std::optional<TransactionStatus> transactionStatusFromName(const QString &name)
{
    return fromName<TransactionStatus>(statusNames(), name);
}

std::optional<UserRole> userRoleFromName(const QString &name)
{
    return fromName<UserRole>(roleNames(), name);
}

PaymentMethod paymentMethodFromIndex(int index, PaymentMethod fallback)
{
    return fromIndex(static_cast<int>(paymentNames().size()), index, fallback);
}

TransactionStatus transactionStatusFromIndex(int index, TransactionStatus fallback)
{
    return fromIndex(static_cast<int>(statusNames().size()), index, fallback);
}

UserRole userRoleFromIndex(int index, UserRole fallback)
{
    return fromIndex(static_cast<int>(roleNames().size()), index, fallback);
}

QString displayName(UserRole role)
{
    switch (role) {
    case UserRole::admin:
        return u"Administrador"_s;
    case UserRole::supervisor:
        return u"Supervisor"_s;
    case UserRole::cashier:
        return u"Cajero"_s;
    }
    // Reached only by a value that is no declared enumerator; the label is then empty.
    return {};
}

std::optional<QString> normalizePaymentKey(const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    const QString trimmed = key->trimmed();
    // Matching is case-sensitive after trimming: " card " becomes "tarjeta", while "Card" comes
    // back unchanged.
    if (trimmed == u"cash")
        return u"efectivo"_s;
    if (trimmed == u"card")
        return u"tarjeta"_s;
    if (trimmed == u"transfer")
        return u"transferencia"_s;
    if (trimmed == u"credit-card")
        return u"tarjeta_credito"_s;
    if (trimmed == u"debit-card")
        return u"tarjeta_debito"_s;
    return trimmed;
}

PaymentMethod paymentMethodFromKey(const std::optional<QString> &key)
{
    const auto normalized = normalizePaymentKey(key);
    // An empty optional equals no text, so a null key falls through both tests. "credit-card" does
    // too, having become "tarjeta_credito".
    if (normalized == u"efectivo"_s)
        return PaymentMethod::cash;
    if (normalized == u"tarjeta"_s)
        return PaymentMethod::card;
    return PaymentMethod::transfer;
}

/*
 * Tests a password against a fixed sequence of rules and stops at the first one broken. The
 * patterns are function-local statics, compiled on first use and then shared.
 */
#include "app/providers/auth/password_policy.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &upperRegex()
{
    static const QRegularExpression regex(QStringLiteral("[A-Z]"));
    return regex;
}

const QRegularExpression &numberRegex()
{
    static const QRegularExpression regex(QStringLiteral("[0-9]"));
    return regex;
}

const QRegularExpression &symbolRegex()
{
    static const QRegularExpression regex(QStringLiteral("[^A-Za-z0-9]"));
    return regex;
}

} // namespace

std::optional<QString> PasswordPolicy::validate(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Ingresa una contraseña");
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    if (password.size() < 8)
        return QStringLiteral("Debe tener al menos 8 caracteres");
    // "abcdefgh" passes the length and stops here; "Abcdefg1" gets as far as the symbol.
    if (!password.contains(upperRegex()))
        return QStringLiteral("Debe incluir una mayúscula");
    if (!password.contains(numberRegex()))
        return QStringLiteral("Debe incluir un número");
    if (!password.contains(symbolRegex()))
        return QStringLiteral("Debe incluir un símbolo");
    return std::nullopt;
}

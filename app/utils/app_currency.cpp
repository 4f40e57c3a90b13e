/*
 * Writes amounts as text from a fixed table of currencies. The table is built once and never
 * changed, so a pointer that find returns into it stays valid while the program runs. Formatting
 * works on text: the magnitude is rounded to a fixed number of decimals, that text is split at its
 * point and regrouped with the currency's separators, and the sign is decided last from the
 * rounded digits.
 */
#include "app/utils/app_currency.h"

#include <cmath>

#include "platform/core/fixed_decimal.h"

namespace {

// The arguments follow the field order of AppCurrency, since the aggregate is filled by position:
// thousands and decimal separators are both strings, so a swap would compile and misprint amounts.
// Texts are read as UTF-8 because symbols such as "₡" are not ASCII.
AppCurrency entry(const char *code, const char *name, const char *prefix, const char *suffix,
                  const char *thousands, const char *decimal, int decimals, const char *taxId)
{
    return AppCurrency{QString::fromUtf8(code),
                       QString::fromUtf8(name),
                       QString::fromUtf8(prefix),
                       QString::fromUtf8(suffix),
                       QString::fromUtf8(thousands),
                       QString::fromUtf8(decimal),
                       decimals,
                       QString::fromUtf8(taxId)};
}

// Expects the text of a magnitude, without sign: "0.00" and "0" pass, "0.01" does not.
bool onlyZeros(const QString &digits)
{
    for (const QChar c : digits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

const std::vector<AppCurrency> &AppCurrency::all()
{
    static const std::vector<AppCurrency> table = {
        entry("MXN", "Peso mexicano", "$", "", ",", ".", 2, "tax-iva-16"),
        entry("USD", "Dólar estadounidense", "$", "", ",", ".", 2, "tax-iva-15"),
        entry("ARS", "Peso argentino", "$", "", ".", ",", 2, "tax-iva-21"),
        entry("BOB", "Boliviano", "Bs ", "", ".", ",", 2, "tax-iva-13"),
        entry("BRL", "Real brasileño", "R$ ", "", ".", ",", 2, "tax-icms-18"),
        entry("CLP", "Peso chileno", "$", "", ".", ",", 0, "tax-iva-19"),
        entry("COP", "Peso colombiano", "$", "", ".", ",", 0, "tax-iva-19"),
        entry("CRC", "Colón costarricense", "₡", "", " ", ",", 2, "tax-iva-13"),
        entry("DOP", "Peso dominicano", "RD$", "", ",", ".", 2, "tax-itbis-18"),
        entry("GTQ", "Quetzal", "Q", "", ",", ".", 2, "tax-iva-12"),
        entry("HNL", "Lempira", "L ", "", ",", ".", 2, "tax-isv-15"),
        entry("NIO", "Córdoba", "C$", "", ",", ".", 2, "tax-iva-15"),
        entry("PEN", "Sol peruano", "S/ ", "", ",", ".", 2, "tax-igv-18"),
        entry("PYG", "Guaraní", "₲", "", ".", ",", 0, "tax-iva-10"),
        entry("UYU", "Peso uruguayo", "$", "", ".", ",", 2, "tax-iva-22"),
        entry("VES", "Bolívar", "Bs. ", "", ".", ",", 2, "tax-iva-16"),
        entry("EUR", "Euro", "", " €", ".", ",", 2, "tax-iva-21"),
    };
    return table;
}

const AppCurrency *AppCurrency::find(const QString &code)
{
    for (const AppCurrency &currency : all()) {
        if (currency.code == code)
            return &currency;
    }
    return nullptr;
}

QString AppCurrency::format(const double amount) const
{
    // Infinities and NaN have no digits to group, so they are returned without prefix or suffix.
    if (!std::isfinite(amount))
        return toStringAsFixed(amount, decimals);

    const QString fixed = toStringAsFixed(std::fabs(amount), decimals);
    // From 1e21 on the runtime writes exponent form; it is shown as it stands.
    if (fixed.contains(QLatin1Char('e')))
        return prefix + fixed + suffix;

    // With 0 decimals, as for CLP, there is no point: the whole text is the integer part and no
    // decimal separator is written.
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString integer = point < 0 ? fixed : fixed.left(point);
    const QString fraction = point < 0 ? QString() : fixed.mid(point + 1);

    QString grouped;
    grouped.reserve(integer.size() + integer.size() / 3);
    for (qsizetype i = 0; i < integer.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains: "1234567" gets one
        // before index 1 (6 left) and index 4 (3 left), giving 1,234,567. The test i > 0 keeps
        // "123" from starting with one.
        if (i > 0 && (integer.size() - i) % 3 == 0)
            grouped += thousandsSeparator;
        grouped += integer.at(i);
    }
    if (!fraction.isEmpty())
        grouped += decimalSeparator + fraction;

    // The rounded text decides, not the amount: -0.001 with 2 decimals is "0.00" and gets no
    // minus.
    const bool negative = amount < 0 && !onlyZeros(fixed);
    return (negative ? QStringLiteral("-") : QString()) + prefix + grouped + suffix;
}

QString AppCurrency::symbol() const
{
    // Trimming drops the blank that separates symbol and digits in an amount: "R$ " gives "R$",
    // and EUR, which has no prefix, gives "€" from " €".
    return (prefix.isEmpty() ? suffix : prefix).trimmed();
}

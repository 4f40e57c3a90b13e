/*
 * Turns amounts, counts and dates into the text shown to the user. Money goes through one
 * process-wide active currency, which is chosen on first use and replaced only by a code the table
 * knows. Plain numbers and dates ignore that currency and keep fixed separators and month names.
 */
#include "app/utils/app_format.h"

#include <array>
#include <cmath>

#include "platform/core/date_time.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"

namespace {

// Points into the static currency table and owns nothing; null until the first use or the first
// accepted code.
const AppCurrency *g_active = nullptr;

const std::array<const char *, 12> kShortMonths = {"ene", "feb", "mar",  "abr", "may", "jun",
                                                   "jul", "ago", "sept", "oct", "nov", "dic"};

QString twoDigits(const int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

const AppCurrency &AppFormat::currency()
{
    // The result is dereferenced without a check, so MXN must stay in the currency table.
    if (!g_active)
        g_active = AppCurrency::find(QStringLiteral("MXN"));
    return *g_active;
}

void AppFormat::setCurrency(const QString &code)
{
    if (const AppCurrency *found = AppCurrency::find(code))
        g_active = found;
}

QString AppFormat::money(const double amount)
{
    return currency().format(amount);
}

QString AppFormat::currencyLabel(const QString &code)
{
    const AppCurrency *found = AppCurrency::find(code);
    // An unknown code comes from the company's settings as the server sent it.
    if (!found)
        return shownText(code);
    // The sample uses the currency's own format, not the active one, and 1234.5 shows both
    // separators: EUR ends in "1.234,50 €".
    return found->name + QStringLiteral(" (") + found->code + QStringLiteral(") · ") +
           found->format(1234.5);
}

QString AppFormat::currencySymbol()
{
    return currency().symbol();
}

QString AppFormat::number(const double value)
{
    if (!std::isfinite(value))
        return toStringAsFixed(value, 3);
    QString fixed = toStringAsFixed(std::fabs(value), 3);
    if (fixed.contains(QLatin1Char('e')))
        return (value < 0 ? QStringLiteral("-") : QString()) + fixed;
    // Three decimals are always asked for, so a point stops this loop before it can eat integer
    // zeros: "100.000" becomes "100." and then "100", while "1234.500" becomes "1234.5".
    while (fixed.endsWith(QLatin1Char('0')))
        fixed.chop(1);
    if (fixed.endsWith(QLatin1Char('.')))
        fixed.chop(1);

    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString integer = point < 0 ? fixed : fixed.left(point);
    QString grouped;
    for (qsizetype i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += integer.at(i);
    }
    if (point >= 0)
        grouped += fixed.mid(point);
    // Tested after rounding and trimming, so -0.0004 shows as "0" and not "-0".
    const bool negative = value < 0 && grouped != QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + grouped;
}

QString AppFormat::count(const qint64 n, const QString &singular, const QString &plural)
{
    // Only exactly 1 takes the singular; 0 and -1 take the plural.
    return number(double(n)) + QLatin1Char(' ') + (n == 1 ? singular : plural);
}

QString AppFormat::deduction(const double amount)
{
    // The sign of the input is dropped first, so 12.5 and -12.5 both show one minus. Comparing
    // with the text of zero leaves out the sign for 0.004, which shows as "$0.00" in MXN.
    const QString shown = money(std::fabs(amount));
    return money(0) == shown ? shown : QStringLiteral("\u2212") + shown;
}

QString AppFormat::shortMonthName(const int month)
{
    // The range check must come before the table access, which takes month - 1 as its index.
    if (month < 1 || month > 12)
        return QString();
    return QString::fromLatin1(kShortMonths[static_cast<size_t>(month - 1)]);
}

QString AppFormat::date(const DateTime &value)
{
    // The day is not padded but the year is filled to four digits: "5 mar 2024".
    return QString::number(value.day()) + QLatin1Char(' ') + shortMonthName(value.month()) +
           QLatin1Char(' ') + QStringLiteral("%1").arg(value.year(), 4, 10, QLatin1Char('0'));
}

QString AppFormat::dateTime(const DateTime &value)
{
    return date(value) + QStringLiteral(", ") + twoDigits(value.hour()) + QLatin1Char(':') +
           twoDigits(value.minute());
}

#pragma once

#include <QString>

#include "app/utils/app_currency.h"

class DateTime;

// Process-wide formats: every amount, number and date the application shows, prints or puts in
// a document. The active currency starts as MXN and follows the business settings.
class AppFormat final
{
public:
    AppFormat() = delete;

    static QString money(double amount);
    // "#,##0.###" with Mexican separators, whatever the currency.
    static QString number(double value);
    // A counter with the noun that agrees with it: "1 venta", "0 ventas", "1,200 ventas".
    static QString count(qint64 n, const QString &singular, const QString &plural);
    // An amount taken off, with its minus sign ("−$12.50", U+2212); an amount that shows as zero
    // shows no sign ("$0.00").
    static QString deduction(double amount);
    // How long until a lot expires, in whole calendar days (negative once expired), in the one
    // wording every screen uses: "Caduca en 5 días", "Caduca hoy", "Vencido hace 1 día".
    static QString expiry(int days);
    // "d MMM yyyy" and "d MMM yyyy, HH:mm" in Spanish, in the date-time's own zone. Month
    // names come from a fixed table, never from the machine's locale data.
    static QString date(const DateTime &value);
    static QString dateTime(const DateTime &value);

    // An exact code of the table becomes the active currency; anything else is ignored.
    static void setCurrency(const QString &code);
    static const AppCurrency &currency();
    // "Peso mexicano (MXN) · $1,234.50"; an unknown code as it stands.
    static QString currencyLabel(const QString &code);
    static QString currencySymbol();

    // Abbreviated Spanish month name, month 1-12.
    static QString shortMonthName(int month);
};

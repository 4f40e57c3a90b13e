#pragma once

#include <vector>

#include <QString>

// How amounts are written in one currency. Amounts are never converted, only written.
struct AppCurrency
{
    QString code;
    QString name;
    QString prefix;
    QString suffix;
    QString thousandsSeparator;
    QString decimalSeparator;
    int decimals = 2;
    QString defaultTaxId;

    // The 17 currencies a business may choose, in the order the selectors list them.
    static const std::vector<AppCurrency> &all();
    // The table entry whose code equals `code` exactly; nullptr when none does.
    static const AppCurrency *find(const QString &code);

    // The amount in this currency: rounded half away from zero to `decimals`, grouped, with
    // "-" only when the rounded amount is not zero ("-$1,234.57", "-5,00 €").
    QString format(double amount) const;
    // The prefix, or the suffix when there is no prefix, trimmed ("$", "R$", "€").
    QString symbol() const;
};

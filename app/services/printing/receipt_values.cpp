/*
 * Turns stored ticket settings, a payment method and a date into what a receipt shows. The
 * settings are copied into the values in one pass, with the paper width and the switches derived
 * from their text; the two free functions keep no state.
 */
#include "app/services/printing/receipt_values.h"

#include "app/models/ticket_settings.h"
#include "platform/core/double_text.h"

void ReceiptValues::applyTicketSettings(const TicketSettings &settings)
{
    address = settings.value(QStringLiteral("address"));
    businessName = settings.value(QStringLiteral("businessName"));
    phone = settings.value(QStringLiteral("phone"));
    rfc = settings.value(QStringLiteral("rfc"));
    slogan = settings.value(QStringLiteral("slogan"));
    farewell = settings.value(QStringLiteral("farewell"));
    logoPath = settings.value(QStringLiteral("logoPath"));
    const QString width = settings.contains(QStringLiteral("paperWidth"))
                              ? settings.value(QStringLiteral("paperWidth"))
                              : QStringLiteral("80");
    // Only two widths come out: "58" or less gives 58, "72" gives 80, and so does text that yields
    // no number.
    const std::optional<qint64> millimetres = parseInteger(width);
    paperWidth = millimetres && *millimetres <= 58 ? 58 : 80;
    // Only the exact text "true" switches a flag on; "True", "1" or a missing key leaves it off.
    const auto flag = [&settings](const char *key) {
        return settings.value(QLatin1String(key)) == QLatin1String("true");
    };
    showAddress = flag("showAddress");
    showPhone = flag("showPhone");
    showRfc = flag("showRfc");
    showTax = flag("showTax");
    showPaymentDetails = flag("showPaymentDetails");
}

QString getPaymentMethodLabel(const QString &method)
{
    if (method == QLatin1String("efectivo"))
        return QStringLiteral("Efectivo");
    if (method == QLatin1String("tarjeta"))
        return QStringLiteral("Tarjeta");
    if (method == QLatin1String("transferencia"))
        return QStringLiteral("Transferencia");
    // An unknown method is shown as it was stored.
    return method;
}

// Day first, zero-padded, without seconds: 5 March 2024 at 9:07 gives "05/03/2024 09:07".
QString receiptDateText(const DateTime &date)
{
    const auto two = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return two(date.day()) + QLatin1Char('/') + two(date.month()) + QLatin1Char('/') +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           two(date.hour()) + QLatin1Char(':') + two(date.minute());
}

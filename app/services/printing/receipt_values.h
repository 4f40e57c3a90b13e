#pragma once

#include <vector>

#include <QString>

#include "app/models/cart_item.h"
#include "platform/core/date_time.h"

class TicketSettings;

// One tax row of a receipt: printed as the label, ":" and the amount.
struct TaxBreakdownEntry
{
    QString label;
    double amount = 0;

    bool operator==(const TaxBreakdownEntry &) const = default;
};

// The values of one receipt, in their fixed order; the paper receipt and the receipt PDF take
// the same values. Every text is set (empty for none).
struct ReceiptValues
{
    QString address{};
    QString businessName{};
    QString phone{};
    QString rfc{};
    QString slogan{};
    QString farewell{};
    double amountReceived = 0;
    double change = 0;
    double discount = 0; // a positive amount
    double subtotal = 0;
    double tax = 0;
    double total = 0;
    std::vector<CartItem> items{};
    QString logoPath{};  // a local file; the PDF also takes an http(s) address
    int paperWidth = 80; // millimetres; above 58 is the wide roll
    QString paymentMethod{};
    DateTime date{};
    QString folio{};
    bool showAddress = true;
    bool showPaymentDetails = true;
    bool showPhone = true;
    bool showRfc = true;
    bool showTax = true;
    std::vector<TaxBreakdownEntry> taxBreakdown{}; // may be empty
    QString customerName{}; // the ticket's customer; empty for none (the PDF names it)

    // Fills the business texts, the logo, the paper width and the five flags from a branch's
    // ticket settings: 58 when "paperWidth" reads as a whole number of 58 or less, else 80;
    // a flag is on when its text is "true".
    void applyTicketSettings(const TicketSettings &settings);

    bool operator==(const ReceiptValues &) const = default;
};

// "efectivo" -> "Efectivo", "tarjeta" -> "Tarjeta", "transferencia" -> "Transferencia" (exact
// match); any other text unchanged.
QString getPaymentMethodLabel(const QString &method);

// The date as "dd/MM/yyyy HH:mm" in its own zone.
QString receiptDateText(const DateTime &date);

// The vendor's web address printed at the foot of every receipt and document.
inline const QString kVendorWebAddress = QStringLiteral("www.velmora.mx");

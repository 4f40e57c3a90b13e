#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/models/quote.h"
#include "app/models/transfer.h"
#include "app/services/printing/receipt_values.h"

// The quote PDF's arguments.
struct QuotePdfArgs
{
    Quote quote{};
    QString businessName{};
    QString businessAddress{};
    QString businessPhone{};
    QString businessRfc{};
    QString logoPath{}; // a local path or an http(s) address; empty for none
};

// The transfer sheet's arguments.
struct TransferSheetArgs
{
    Transfer transfer{};
    QString businessName{}; // the caller passes "Mi negocio" when no branch is selected
    QString fromName{};
    QString toName{};
    std::function<QString(const TransferItem &)> itemName{};
    QString estadoLabel{};
};

// The documents as PDF bytes: the receipt shaped like the paper roll, the quote and the
// transfer sheet on US Letter pages. Errors of the writer reach the caller.
class PDFGenerator final
{
public:
    PDFGenerator() = delete;

    static QCoro::Task<QByteArray> generateReceipt(ReceiptValues values);
    static QCoro::Task<QByteArray> generateQuote(QuotePdfArgs args);
    static QCoro::Task<QByteArray> generateTransferSheet(TransferSheetArgs args);

    // The builders behind them, given the logo's bytes.
    static QByteArray _pdfReceipt(const ReceiptValues &values,
                                  const std::optional<QByteArray> &logo);
    static QByteArray _pdfQuote(const QuotePdfArgs &args, const std::optional<QByteArray> &logo);
    static QByteArray _pdfTransferSheet(const TransferSheetArgs &args);

    // The bytes of a local file or of an http(s) address; none when there is nothing usable.
    // Never fails.
    static QCoro::Task<std::optional<QByteArray>> _loadLogoBytes(QString pathOrAddress);

    // The receipt's page widths in points: 80 mm above 58, else 57 mm.
    static double receiptPageWidth(int paperWidth);

    // "dd/MM/yyyy" in the date-time's own zone.
    static QString dateText(const DateTime &date);
};

#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// The status of a quote; the local map uses the bare name, the server map the server word.
enum class QuoteStatus { pending, accepted, rejected, converted };

QString name(QuoteStatus status);        // "pending", "accepted", "rejected", "converted"
QString label(QuoteStatus status);       // "Pendiente", …, "Convertida en venta"
QString serverWord(QuoteStatus status);  // "pendiente", "aceptada", "rechazada", "convertida"

// One quoted line.
struct QuoteLine
{
    QString name{};
    double quantity = 0;
    QString unitSymbol{};
    double unitPrice = 0;
    double unitTax = 0;

    // The local map. Fails when a number key holds something other than a number or null.
    static QuoteLine fromMap(const Json &map);
    Json toMap() const;

    bool operator==(const QuoteLine &) const = default;
};

// A quotation given to a customer, with the ticket snapshot it was made from. Kept in the
// preferences, never in the database.
struct Quote
{
    QString id{};
    QString folio{};
    DateTime createdAt{};
    DateTime validUntil{};
    QuoteStatus status = QuoteStatus::pending;
    std::optional<QString> customerId{};
    QString customerName{};
    QString customerPhone{};
    QString customerEmail{};
    QString notes{};
    std::vector<QuoteLine> lines{};
    double subtotal = 0;
    double discount = 0;
    double tax = 0;
    double total = 0;
    Json cartSnapshot = Json::object();
    QString origin = QStringLiteral("movil");
    std::optional<QString> branchId{};
    // False when a text read in had to be cut to be shown, or a figure came as a text too long
    // to read: sent back, the cut text (or a 0) would take the place of the whole one, so the
    // quote is only shown. Kept in the local map as "textsCut" only when false.
    bool textsWhole = true;

    struct Changes
    {
        std::optional<QuoteStatus> status{};
    };

    // The server map (Spanish keys). Fails only when "lineas" is present and not a list; every
    // other bad value takes its default.
    static Quote fromApiMap(const Json &map);
    Json toApiMap() const;
    // The local map (English keys), as kept under "quotes_v1".
    static Quote fromMap(const Json &map);
    Json toMap() const;
    Quote copyWith(const Changes &changes) const;

    // Pending and past its validity.
    bool isExpired() const;

    bool operator==(const Quote &) const = default;

private:
    // The value's text form parsed as a number; 0 when it is not one.
    static double _apiDouble(const Json &value);
};

#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "app/models/inventory_adjustment.h"
#include "platform/core/json.h"

struct Product;

namespace adjustments {

// One line of an adjustment sheet as the server read it; the user edits the last three.
struct RenglonAjusteImportado
{
    QString texto;
    std::optional<QString> productoUid;
    bool esSalida = false;
    double cantidad = 0;

    // It can become an item of the form.
    bool usable() const;
};

// The reason and the lines read from a sheet, handed to the form.
struct AdjustmentPrefill
{
    std::optional<QString> motivo;
    std::vector<RenglonAjusteImportado> renglones;
};

// The server's "ajuste" object as the reader takes it. JsonTypeError when it is not an object,
// "renglones" is not a list or a line is not an object.
AdjustmentPrefill readAdjustmentAnswer(const Json &ajuste);

// The verification header: "Motivo: …" and, with unusable lines, how many.
QString verificationHeader(const std::optional<QString> &motivo, int unusable);
int unusableCount(const std::vector<RenglonAjusteImportado> &lines);

// One item being edited in the form.
struct AdjustmentItemData
{
    std::optional<QString> productId;
    double quantityChange = 0;
    // The quantity as the user typed it ("-", "2,5"), shown again when the card is drawn anew.
    std::optional<QString> quantityText;
    std::optional<QString> lotCode;
    std::optional<QDate> expirationDate;
    std::optional<QString> fileText;
};

// What a prefill starts the form with.
struct FormStart
{
    std::vector<AdjustmentItemData> items;
    QStringList omitted;
    QString reason;
    bool showAll = false;
};
FormStart formStart(const std::optional<AdjustmentPrefill> &prefill);

// The alert's message for the lines that found no product.
QString omittedMessage(const QStringList &omitted);

// A typed quantity: digits with a decimal point, and with `signedText` an optional leading "+"
// or "-". None when the text is not such a number.
std::optional<double> parseQuantity(const QString &text, bool signedText = true);
// A typed expiry "yyyy-MM-dd" (ISO 8601, a time is ignored); none when it does not read.
std::optional<QDate> parseExpiry(const QString &text);
// A summary row's quantity: "+2.5", "-4".
QString signedQuantity(double quantity);

using ProductLookup = std::function<const Product *(const QString &uid)>;

// The chip and summary label of an item.
QString itemLabel(const AdjustmentItemData &item, const ProductLookup &lookup);

// The first item that stops a save: its index and the sentence of the snack.
struct ItemRefusal
{
    int index = -1;
    QString message;
};
// `whole` tells the products counted in pieces; `lotHeld` whether the warehouse holds the lot
// an item names (goods only leave from a lot that exists).
std::optional<ItemRefusal>
checkItems(const std::vector<AdjustmentItemData> &items, const ProductLookup &lookup,
           const std::function<bool(const QString &uid)> &whole = {},
           const std::function<bool(const AdjustmentItemData &item)> &lotHeld = {});

// The stored lines of the items that name a product.
std::vector<AdjustmentItem> storedItems(const std::vector<AdjustmentItemData> &items);

// "Ajuste #" and the last six characters of the uid (the whole uid when shorter).
QString shortName(const QString &uid);
// "3 ajustes registrados."
QString subtitleFor(std::size_t count);
// The lot line of a detail row; none without a lot code.
std::optional<QString> lotLabel(const AdjustmentItem &line);
// A detail row's product: its catalogue name, else its uid, else "Producto".
QString lineName(const AdjustmentItem &line, const ProductLookup &lookup);

} // namespace adjustments

#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/models/transfer.h"
#include "app/widgets/ui/app_badge_variant.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

struct Product;

// The workflow of a transfer as the transfers screens show it, and the rules of its form and
// receipt that do not need a widget.
namespace transferrules {

// "Aplicada", "Borrador", "En tránsito"…; an unknown state is its own label.
QString estadoLabel(const QString &state);
// Outline for an unknown state.
AppBadgeVariant estadoVariant(const QString &state);

struct Incidence
{
    QString key;
    QString label;
};
// The incidences of a received line, in the order the receipt offers them.
const QList<Incidence> &incidences();

// "#" and the last six characters of the uid, or the whole uid when shorter: the one folio of
// the screens, the sheet, its file and its subject.
QString folio(const QString &uid);
// "transferencia_" and the folio (only its letters, digits, "-" and "_"), ".pdf".
QString sheetFileName(const QString &uid);
// "Hoja de transferencia " and the folio.
QString sheetSubject(const QString &uid);

// What the detail sheet offers for a state.
enum class Action { sheet, editOrSend, receive, cancel };
QList<Action> actionsFor(const QString &state, bool mayCreate);

// One line of the form; names always come from the catalogue.
struct FormLine
{
    std::optional<QString> productId;
    double quantity = 1.0;
    std::optional<QString> lotCode;
    std::optional<DateTime> expirationDate;
};

using ProductLookup = std::function<const Product *(const QString &uid)>;

// Why the form's lines cannot be stored, and the line to show for it (none: stay where it is).
struct Refusal
{
    QString message;
    std::optional<int> showLine;
};
// `whole` tells the products counted in pieces, whose quantities must be whole; `lotHeld`
// whether the origin holds the lot a line of a tracked product names.
std::optional<Refusal> checkLines(const std::vector<FormLine> &lines, const ProductLookup &lookup,
                                  const std::function<bool(const QString &uid)> &whole = {},
                                  const std::function<bool(const FormLine &line)> &lotHeld = {});
// The lot a line takes from (none for a product without codes) and its calendar day.
void setLot(FormLine &line, const std::optional<QString> &lotCode,
            const std::optional<QDate> &expiry);

// "Cantidad" as it starts, in the quantity format ("1", "2.5").
QString quantityText(double quantity);
// A typed decimal number; none when it is not one.
std::optional<double> parseQuantity(const QString &text);
// A typed ISO 8601 date (any time of day dropped) as that day at 00:00 local; none when it does
// not parse.
std::optional<DateTime> parseExpiry(const QString &text);
QString expiryText(const std::optional<DateTime> &date);

// The detail's value of a line: the sent quantity, and " → " with the received one once the
// transfer is received.
QString lineValue(const TransferItem &line, const QString &state);
// "Lote: …", "Caduca: …", the incidence's label and the note, joined by " • ".
QString lineSubtitle(const TransferItem &line);

// The working lines of a receipt as the page starts: received as sent, no incidence.
std::vector<TransferItem> receiptLines(const Transfer &transfer);
// After "Recibido" is typed on line `index`: more than sent on a sent line without incidence
// marks it "sobrante"; an incidence once set stays.
void typedReceived(TransferItem &line, std::optional<double> received);
// The validators of a receipt line's fields; empty when valid.
// `whole`: the line's product is counted in pieces.
QString receivedError(const QString &typed, bool whole = false);
QString incidenceError(const TransferItem &line);

// What a reading of the checked sheet changed.
struct MergeReport
{
    int entries = 0;
    int unmarked = 0;
    QStringList notInCatalogue;

    QString text() const;
    bool warning() const { return !notInCatalogue.isEmpty(); }
};
// Merges the "recepcion" answer into the working lines (the first `sent` are the sent lines)
// and the receipt note. Entries it cannot use are skipped.
MergeReport mergeReading(std::vector<TransferItem> &items, int sent, const Json &recepcion,
                         QString &receiptNote);

// "Recepción registrada: " and the state's label in lower case.
QString receiptDoneText(const QString &state);
// "La transferencia quedará como "…"…".
QString receiptConfirmText(const QString &state);

} // namespace transferrules

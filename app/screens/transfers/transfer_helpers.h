#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

#include "app/models/transfer.h"
#include "app/services/printing/pdf/shared_pdf.h"
#include "app/widgets/ui/app_select.h"

class AppBadge;
class AppState;
class QWidget;

// The helpers the transfers screens share; they read the state without subscribing.
namespace transferui {

AppBadge *estadoBadge(const QString &state);
// The warehouse's name, or the uid when the catalogs do not hold it.
QString warehouseName(AppState &state, const QString &uid);
// The catalogue's name, else the line's own, else its product uid, else "Producto".
QString productName(AppState &state, const TransferItem &line);
// The logged user's name; empty when nobody is logged in.
QString usuarioActual(AppState &state);
// The value when one of the options has exactly it, else none (an invalid QVariant).
QVariant selectable(const std::optional<QString> &value, const QList<AppSelect::Option> &options);
// The logged user's and the selected branch's uids, empty when absent.
std::pair<QString, QString> actorOf(AppState &state);

// The catalogue's chooser in a sheet; the chosen product's uid, none when dismissed.
QCoro::Task<std::optional<QString>> chooseProduct(QWidget *context, AppState &state,
                                                  QString title);

// Writes the transfer sheet to the shared folder and hands it to the desktop; a failure shows
// "No se pudo generar la hoja: " and why while `context` is shown. Never throws.
QCoro::Task<void> compartirHoja(QWidget *context, Transfer transfer,
                                DocumentOpener opener = {}, QString directory = {});
// Tests: the opener compartirHoja uses when given none (empty restores the desktop's).
void setSheetOpenerForTesting(DocumentOpener opener);

} // namespace transferui

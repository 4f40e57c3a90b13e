/*
 * Gives the transfer screens their shared lookups, product chooser and sheet sharing. The lookups
 * read the AppState providers at call time and fall back to an id, a fixed text or an empty value
 * when nothing matches. compartirHoja() combines them: it resolves the names, awaits the PDF,
 * writes it and hands it to an opener. When the caller gives no opener it uses the one kept in
 * testOpener(), which lasts for the whole process.
 */
#include "app/screens/transfers/transfer_helpers.h"

#include <exception>

#include <QPointer>

#include "app/models/branch.h"
#include "app/models/product.h"
#include "app/models/warehouse.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/screens/transfers/transfer_rules.h"
#include "app/services/printing/pdf/pdf_generator.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/share_documents.h"
#include "app/widgets/ui/app_badge.h"

using namespace Qt::StringLiterals;

namespace transferui {

namespace {

// The static is created on first use and returned by reference, so setSheetOpenerForTesting() can
// replace what compartirHoja() reads later.
DocumentOpener &testOpener()
{
    static DocumentOpener opener;
    return opener;
}

} // namespace

AppBadge *estadoBadge(const QString &state)
{
    return new AppBadge(transferrules::estadoLabel(state), transferrules::estadoVariant(state));
}

// An unknown uid is returned as it is, so a warehouse missing from the list still shows something.
QString warehouseName(AppState &state, const QString &uid)
{
    for (const Warehouse &warehouse : state.enterprise().warehouses()) {
        if (warehouse.uid == uid)
            return warehouse.name;
    }
    return uid;
}

// The catalogue's current name wins over the name stored in the line, then comes the product id. A
// line with neither id nor name gives "Producto".
QString productName(AppState &state, const TransferItem &line)
{
    if (line.productId) {
        if (const Product *product = state.products().productByUid(*line.productId))
            return product->name;
    }
    if (line.productName)
        return *line.productName;
    if (line.productId)
        return *line.productId;
    return u"Producto"_s;
}

QString usuarioActual(AppState &state)
{
    const std::optional<User> &user = state.auth().currentUser();
    return user ? user->name : QString();
}

// Returns the option's own value, or an invalid QVariant when the value is unset or not offered.
// For "A" among an empty option and "B" the result is invalid, which the form's validators treat
// as no choice.
QVariant selectable(const std::optional<QString> &value, const QList<AppSelect::Option> &options)
{
    if (!value)
        return QVariant();
    for (const AppSelect::Option &option : options) {
        if (option.value.isValid() && option.value.toString() == *value)
            return option.value;
    }
    return QVariant();
}

// The order is user uid, then branch uid, and callers unpack it by position. Either is empty when
// there is no current one.
std::pair<QString, QString> actorOf(AppState &state)
{
    const std::optional<User> &user = state.auth().currentUser();
    const std::optional<Branch> &branch = state.branches().currentBranch();
    return {user ? user->uid : QString(), branch ? branch->uid : QString()};
}

// The title is taken by value because the coroutine outlives the call expression. state is a
// reference and must stay alive until the sheet closes.
QCoro::Task<std::optional<QString>> chooseProduct(QWidget *context, AppState &state,
                                                  const QString title)
{
    AppState *held = &state;
    QCoro::Task<QVariant> sheet =
        showEntitySheet(context, title, [held](AppOverlay &overlay) -> QWidget * {
            return new ProductMapperList(*held, overlay, QString());
        });
    const QVariant answer = co_await std::move(sheet);
    // The type is tested because QVariant would also convert other types, such as numbers, to
    // text. Any answer but a non-empty string means nothing was chosen.
    if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty())
        co_return answer.toString();
    co_return std::nullopt;
}

void setSheetOpenerForTesting(DocumentOpener opener)
{
    testOpener() = std::move(opener);
}

// The transfer, opener and directory are copies, so they survive the wait even if the caller's
// objects do not.
QCoro::Task<void> compartirHoja(QWidget *context, const Transfer transfer, DocumentOpener opener,
                                const QString directory)
{
    QPointer<QWidget> screen(context);
    QString error;
    try {
        AppState *state = AppScope::of(context);
        // Thrown inside the try block so that it reaches the user through the same message as
        // other failures.
        if (!state)
            throw std::runtime_error("la aplicación no está lista");
        const std::optional<Branch> &branch = state->branches().currentBranch();
        TransferSheetArgs args;
        args.transfer = transfer;
        args.businessName = branch ? branch->name : u"Mi negocio"_s;
        args.fromName = warehouseName(*state, transfer.fromWarehouseId);
        args.toName = warehouseName(*state, transfer.toWarehouseId);
        // The names are taken now: the sheet is built after the catalogue may have changed.
        std::vector<QString> lineNames;
        for (const TransferItem &line : transfer.items)
            lineNames.push_back(productName(*state, line));
        // The callback owns copies of the items and names and pairs them by index. A line equal to
        // several items gets the first one's name; one that matches none falls back to its own
        // name, its id or "Producto".
        args.itemName = [items = transfer.items, lineNames](const TransferItem &line) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i] == line)
                    return lineNames[i];
            }
            return line.productName.value_or(line.productId.value_or(u"Producto"_s));
        };
        args.estadoLabel = transferrules::estadoLabel(transfer.effectiveState());
        QCoro::Task<QByteArray> building = PDFGenerator::generateTransferSheet(std::move(args));
        const QByteArray bytes = co_await std::move(building);
        const QString path =
            SharedPdf::write(u"transferencia_"_s, transfer.folio(), bytes, directory);
        // The file is already written at this point; if the screen closed during the wait, it
        // stays on disk but is not opened.
        if (!screen)
            co_return;
        // Written is done: where it went is told whether or not a viewer opens it.
        const SharedDocument document{path, transferrules::sheetSubject(transfer.uid), QString()};
        openAndReport(screen, document, opener ? opener : testOpener());
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = u"error desconocido"_s;
    }
    // The message is shown after the handlers, and only if the screen still exists.
    if (!error.isEmpty() && screen)
        showAppSnack(screen, u"No se pudo generar la hoja: "_s + error, AppSnackKind::error);
}

} // namespace transferui

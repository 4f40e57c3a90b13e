// The purchase wizard's ways to tie a row to a catalogue product, to append a row for one,
// and to add a missing supplier.

#include "app/screens/purchase_scanner_wizard.h"

#include <QDebug>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/products/product_form_modal.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/screens/purchase_scanner/quick_supplier_form.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/products/quick_product_sheet.h"

using namespace Qt::StringLiterals;

namespace {

// The choice travels through the sheet's answer as an int and is cast back in
// _showMappingOptions(), so both ends depend on these values.
enum class MappingChoice { search = 1, quick = 2, full = 3 };

// The chooser in a sheet; the chosen product's uid, none when dismissed.
QCoro::Task<std::optional<QString>> chooseProduct(QWidget *context, AppState &state,
                                                  const QString &title, const QString &query)
{
    // `state`, `title` and `query` are references that may not outlive the caller's expression, so
    // they are read only before the co_await. The builder captures a pointer and a copy of the
    // query for the same reason.
    AppState *held = &state;
    QCoro::Task<QVariant> sheet =
        showEntitySheet(context, title, [held, query](AppOverlay &overlay) -> QWidget * {
            return new ProductMapperList(*held, overlay, query);
        });
    const QVariant answer = co_await std::move(sheet);
    // Only a non-empty string counts as a choice; any other answer, such as the invalid one of a
    // dismissed sheet, becomes none.
    if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty())
        co_return answer.toString();
    co_return std::nullopt;
}

// The full editor's save: stores the product and remembers its uid; a product that was not
// stored keeps the editor open. Parameters by value: the editor may go while it waits.
QCoro::Task<void> storeNewProduct(QPointer<PurchaseScannerWizard> self, AppState *state,
                                  std::shared_ptr<std::optional<QString>> saved, Product product,
                                  std::vector<ProductPresentation> presentations)
{
    // Both are copied before the product is moved into addProduct(), after which its fields can no
    // longer be relied on.
    const QString uid = product.uid;
    const QString name = product.name;
    QCoro::Task<bool> storing =
        state->products().addProduct(std::move(product), std::move(presentations));
    if (!co_await std::move(storing)) {
        if (self)
            showAppSnack(self, u"No se pudo guardar "_s + name + u". Intenta de nuevo."_s,
                         AppSnackKind::error);
        // The exception is how the editor learns that the save failed. `*saved` stays empty, so
        // closing the editor afterwards maps nothing.
        throw std::runtime_error("the product was not stored");
    }
    *saved = uid;
}

} // namespace

// The row is held by value as a shared pointer, so it stays alive while the sheet is open even if
// it leaves the wizard's list meanwhile.
QCoro::Task<void> PurchaseScannerWizard::_showMappingOptions(const std::shared_ptr<ScannedItem> row)
{
    QPointer<PurchaseScannerWizard> self(this);
    EntitySheetOptions options;
    options.description = u"¿Qué deseas hacer con \""_s + row->text + u"\"?"_s;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Mapeo de producto"_s,
        [](AppOverlay &overlay) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(10);
            // The buttons refer to the overlay through a guarded pointer, so a click that arrives
            // after the overlay is gone does nothing.
            QPointer<AppOverlay> sheetOverlay(&overlay);
            const auto add = [&](const QString &text, const KitButtonVariant variant,
                                 const QIcon &icon, const MappingChoice choice) {
                QPushButton *button = kitButton(text, variant);
                if (!icon.isNull())
                    button->setIcon(icon);
                QObject::connect(button, &QPushButton::clicked, button, [sheetOverlay, choice] {
                    if (sheetOverlay)
                        sheetOverlay->finish(int(choice));
                });
                column->addWidget(button);
                return button;
            };
            QPushButton *first =
                add(u"Buscar producto existente"_s, KitButtonVariant::filled,
                    MaterialIcons::icon(u"search"_s, &AppColors::primaryForeground),
                    MappingChoice::search);
            add(u"Agregar artículo nuevo"_s, KitButtonVariant::outlined,
                AppIcons::icon(AppIconName::add), MappingChoice::quick);
            add(u"Usar el formulario completo"_s, KitButtonVariant::text, QIcon(),
                MappingChoice::full);
            // The box is not yet in the sheet while this builder runs, so the focus request waits
            // for the event loop. With the button as context, the call is dropped if the button is
            // destroyed first.
            QTimer::singleShot(0, first, [first] { first->setFocus(); });
            return box;
        },
        options);
    const QVariant answer = co_await std::move(sheet);
    // An invalid answer means the sheet was closed without a choice. `self` is tested first
    // because the wizard may have gone while the sheet was open.
    if (!self || !shown() || !answer.isValid())
        co_return;
    switch (MappingChoice(answer.toInt())) {
    case MappingChoice::search: {
        QCoro::Task<void> mapping = _showProductMapper(row);
        co_await std::move(mapping);
        break;
    }
    case MappingChoice::quick: {
        QCoro::Task<void> creating = _quickCreateProduct(row);
        co_await std::move(creating);
        break;
    }
    // Nothing is awaited here: the full editor reports back through its destroyed signal, which
    // _createNewProduct() handles.
    case MappingChoice::full:
        _createNewProduct(row);
        break;
    }
}

// Ties the row to a product already in the catalogue, with the row's text as the initial query.
// Closing the chooser leaves the row's mapping as it was.
QCoro::Task<void> PurchaseScannerWizard::_showProductMapper(const std::shared_ptr<ScannedItem> row)
{
    QPointer<PurchaseScannerWizard> self(this);
    QCoro::Task<std::optional<QString>> choosing =
        chooseProduct(this, m_state, u"Mapear producto"_s, row->text);
    const std::optional<QString> uid = co_await std::move(choosing);
    if (!self || !shown() || !uid)
        co_return;
    // The row keeps its text; it is now named by the product.
    row->productUid = uid;
    refresh();
}

QCoro::Task<void> PurchaseScannerWizard::_quickCreateProduct(const std::shared_ptr<ScannedItem> row)
{
    QPointer<PurchaseScannerWizard> self(this);
    QCoro::Task<std::optional<QString>> creating =
        showQuickProductSheet(this, row->text, row->unitCost);
    const std::optional<QString> uid = co_await std::move(creating);
    if (!self || !shown() || !uid)
        co_return;
    // Only the mapping changes; the quantity and cost read or typed for the row are kept.
    row->productUid = uid;
    refresh();
}

void PurchaseScannerWizard::_createNewProduct(const std::shared_ptr<ScannedItem> row)
{
    QPointer<PurchaseScannerWizard> self(this);
    AppState *state = &m_state;
    // Shared by the two lambdas below: storeNewProduct() fills it once the product is stored, and
    // the destroyed handler reads it. It lives on the heap because both run after this method has
    // returned.
    auto saved = std::make_shared<std::optional<QString>>();
    ProductFormModal *editor = ProductFormModal::open(
        this, m_state, std::nullopt,
        [self, state, saved](Product product, std::vector<ProductPresentation> presentations) {
            return storeNewProduct(self, state, saved, std::move(product),
                                   std::move(presentations));
        });
    if (!editor)
        return;
    // A weak pointer keeps the open editor from holding on to a row that has been removed from the
    // wizard.
    std::weak_ptr<ScannedItem> weak = row;
    // When the editor has closed: a saved product maps the row.
    connect(editor, &QObject::destroyed, this, [self, saved, weak] {
        // An empty `*saved` means the editor closed without storing a product, so there is nothing
        // to assign. As `this` is the connection's context, the handler is also disconnected when
        // the wizard is destroyed.
        if (!self || !self->shown() || !*saved)
            return;
        if (const auto held = weak.lock())
            held->productUid = *saved;
        showAppSnack(self, u"Producto creado y asignado"_s, AppSnackKind::success);
        self->refresh();
    });
}

// Unlike the mapping methods, this one starts with no row: the product is chosen first and the row
// is built around it, so a dismissed chooser leaves no empty row behind.
QCoro::Task<void> PurchaseScannerWizard::_addManualItem()
{
    QPointer<PurchaseScannerWizard> self(this);
    QCoro::Task<std::optional<QString>> choosing =
        chooseProduct(this, m_state, u"Agregar artículo"_s, QString());
    const std::optional<QString> uid = co_await std::move(choosing);
    if (!self || !shown() || !uid)
        co_return;
    const Product *product = m_state.products().productByUid(*uid);
    auto row = std::make_shared<ScannedItem>();
    // The product may not be among the loaded ones; the row is then still mapped by its uid, but
    // its text is empty.
    row->text = product ? product->name : QString();
    row->quantity = 1;
    row->unitCost = 0;
    row->productUid = uid;
    m_items.push_back(std::move(row));
    // The index is taken after the append: with three rows already there, the new one is at 3.
    _goToItem(int(m_items.size()) - 1);
}

QCoro::Task<void> PurchaseScannerWizard::_quickCreateSupplier()
{
    QPointer<PurchaseScannerWizard> self(this);
    AppState *state = &m_state;
    // Copied into a local so that the sheet's builder can hold it by value; the name the ticket
    // gave, or an empty text when no reading supplied one.
    const QString initialName = m_ticketSupplierName.value_or(QString());
    EntitySheetOptions options;
    options.description = u"Se guarda en el catálogo y queda seleccionado en esta compra."_s;
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Nuevo proveedor"_s,
        [state, initialName](AppOverlay &overlay) -> QWidget * {
            return new QuickSupplierForm(*state, overlay, initialName);
        },
        options);
    const QVariant answer = co_await std::move(sheet);
    // The form answers with the new supplier's uid as a string; any other answer leaves the
    // current supplier selected.
    if (!self || !shown() || answer.typeId() != QMetaType::QString || answer.toString().isEmpty())
        co_return;
    setSupplier(answer.toString());
}

// Passing none clears the selection. Choosing the current value again returns early and avoids a
// needless redraw.
void PurchaseScannerWizard::setSupplier(const std::optional<QString> &uid)
{
    if (uid == m_supplierUid)
        return;
    m_supplierUid = uid;
    refresh();
}

void PurchaseScannerWizard::setWarehouse(const std::optional<QString> &uid)
{
    if (uid == m_warehouseUid)
        return;
    m_warehouseUid = uid;
    refresh();
}

/*
 * Runs the form that records a stock adjustment, from its starting values to the stored operation.
 * The constructor builds a fixed frame once and then fills in the warehouse field and the items,
 * the parts that are remade when the data behind them changes. What the user enters lives in
 * m_items, m_reason and m_warehouseId rather than in the widgets, so a rebuild loses none of it.
 * FormPage gets validate() and _submit() as hooks; _submit() makes its own checks, stores the
 * adjustment, reloads the products and closes the page.
 */
#include "app/screens/adjustments/adjustment_form_page.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/branch.h"
#include "app/models/product.h"
#include "app/models/warehouse.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/stock_rules.h"
#include "app/screens/adjustments/adjustment_item_card.h"
#include "app/screens/purchase_scanner/purchase_scan_reading.h"
#include "app/services/app_log.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/products/lot_picker.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/quantity_input.h"

using namespace Qt::StringLiterals;
using namespace adjustments;

AdjustmentFormPage::AdjustmentFormPage(AppState &state, std::optional<AdjustmentPrefill> prefill,
                                       QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(u"AdjustmentFormPage"_s);
    FormStart start = formStart(prefill);
    // These are set before the sections are put together, because buildGeneral() reads m_omitted
    // and m_reason at once.
    m_items = std::move(start.items);
    m_omitted = std::move(start.omitted);
    m_reason = std::move(start.reason);
    m_showAll = start.showAll;

    FormPage::Inputs inputs;
    inputs.title = u"Nuevo ajuste"_s;
    inputs.saveLabel = u"Crear ajuste"_s;
    inputs.cancelLabel = u"Cancelar"_s;
    inputs.sections = {
        {u"General"_s, {}, {buildGeneral()}},
        {u"Artículos"_s, u"Cantidad con + para entradas y - para salidas."_s, {buildItems()}},
    };
    inputs.validate = [this] { return validate(); };
    // The lambda is not a coroutine itself: it hands back the task of _submit(), so a running save
    // doesn't depend on the lambda staying alive.
    inputs.onSave = [this]() -> QCoro::Task<void> { return _submit(); };
    inputs.enterSaves = true;
    m_page = new FormPage(std::move(inputs));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    connect(m_page, &FormPage::closeAccepted, this, &AdjustmentFormPage::closePage);
    // All four providers feed what is on screen: product names, the list of warehouses, the
    // current branch, and the permission that decides the kind of warehouse field.
    const auto schedule = [this] { m_rebuildQueue.schedule(); };
    connect(&state.products(), &ProductProvider::changed, this, schedule);
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, schedule);
    connect(&state.branches(), &BranchProvider::changed, this, schedule);
    connect(&state.auth(), &AuthProvider::changed, this, schedule);

    // The sections hold only empty columns for the warehouse field and the items until these two
    // calls.
    rebuildGeneral();
    rebuildItems();
    // A form filled from a sheet holds what the user would lose by leaving.
    if (prefill)
        change();
}

AdjustmentFormPage::~AdjustmentFormPage() = default;

AdjustmentFormPage *AdjustmentFormPage::open(QWidget *context, AppState &state,
                                             std::optional<AdjustmentPrefill> prefill)
{
    // Outside a PageStack no form is created and the caller gets null.
    PageStack *stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto *form = new AdjustmentFormPage(state, std::move(prefill));
    stack->push(form, PageStack::settingsOf(context));
    return form;
}

ProductLookup AdjustmentFormPage::lookup() const
{
    // The returned function holds a guarded pointer to the provider and nothing of the page. It
    // can outlive both, and finds no product once the provider is gone.
    QPointer<ProductProvider> products(&m_state.products());
    return [products](const QString &uid) -> const Product * {
        return products ? products->productByUid(uid) : nullptr;
    };
}

// Keeps the order of the business settings, which matters to defaultWarehouse(): it falls back to
// the first entry.
std::vector<std::pair<QString, QString>> AdjustmentFormPage::branchWarehouses() const
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    const QString branchUid = branch ? branch->uid : QString();
    std::vector<std::pair<QString, QString>> out;
    for (const Warehouse &warehouse : m_state.enterprise().warehouses()) {
        if (warehouse.branchId == branchUid)
            out.emplace_back(warehouse.uid, warehouse.name);
    }
    return out;
}

// Tries the branch's own default, then the first of the branch's warehouses. Empty means there is
// neither, and _submit() then refuses to save unless a warehouse was chosen.
std::optional<QString> AdjustmentFormPage::defaultWarehouse() const
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    if (branch && branch->defaultWarehouseId && !branch->defaultWarehouseId->isEmpty())
        return *branch->defaultWarehouseId;
    const auto warehouses = branchWarehouses();
    if (!warehouses.empty())
        return warehouses.front().first;
    return std::nullopt;
}

void AdjustmentFormPage::change()
{
    // Only the first change is passed on to FormPage; _submit() clears both flags together after a
    // save.
    if (!m_dirty) {
        m_dirty = true;
        m_page->setDirty(true);
    }
}

void AdjustmentFormPage::setSaving(const bool saving)
{
    // _submit() reads m_saving to turn away a second press, so it must change together with the
    // page's own state.
    m_saving = saving;
    m_page->setSaving(saving);
}

QWidget *AdjustmentFormPage::buildGeneral()
{
    auto *box = new QWidget;
    m_generalColumn = new QVBoxLayout(box);
    m_generalColumn->setContentsMargins(0, 0, 0, 0);
    m_generalColumn->setSpacing(12);
    if (!m_omitted.isEmpty()) {
        m_alert = new AppAlert(u"No encontramos estos productos en tu catálogo"_s,
                               omittedMessage(m_omitted), AppBadgeVariant::outline);
        m_generalColumn->addWidget(m_alert);
    }
    // The warehouse field goes here (index 1 with the alert, 0 without), remade on changes.
    m_reasonEdit = new QLineEdit(m_reason);
    m_reasonEdit->setPlaceholderText(u"Ej. Merma por caducidad"_s);
    // textEdited fires for the user's typing only, so text set by code doesn't mark the form as
    // changed.
    connect(m_reasonEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_reason = text;
        change();
    });
    m_generalColumn->addWidget(new AppField(u"Motivo o nota"_s, m_reasonEdit));
    return box;
}

void AdjustmentFormPage::rebuildGeneral()
{
    // The default fills in only while no warehouse is set. One chosen or adopted earlier stays
    // through later rebuilds.
    if (!m_warehouseId)
        m_warehouseId = defaultWarehouse();
    const auto warehouses = branchWarehouses();
    QWidget *old = m_warehouseField;
    QWidget *field = nullptr;
    // Whoever can manage the settings may choose the warehouse; others see its name in a read-only
    // field. The pointer of the kind not built is set to null, so validate() checks a selector
    // only when there is one.
    if (m_state.auth().canManageSettings()) {
        QList<AppSelect::Option> options{{QVariant(), u"Seleccionar almacén"_s}};
        for (const auto &[uid, name] : warehouses)
            options.append({uid, name});
        auto *select = new AppSelect(
            u"Almacén"_s, m_warehouseId ? QVariant(*m_warehouseId) : QVariant(), options,
            [this](const QVariant &value) {
                // The first entry falls back to the default on the next build.
                if (value.isValid())
                    m_warehouseId = value.toString();
                else
                    m_warehouseId.reset();
                change();
                // The item card receives its warehouse when it is built, so a new choice calls for
                // a rebuild.
                m_rebuildQueue.schedule();
            },
            {},
            [this](const QVariant &value) {
                // An empty choice is an error only when there is no default to fall back on.
                return !value.isValid() && !defaultWarehouse() ? u"Selecciona un almacén"_s
                                                               : QString();
            });
        m_warehouseSelect = select;
        m_warehouseText = nullptr;
        field = select;
    } else {
        QString name = u"Sin almacén configurado"_s;
        // The name is looked up among the current branch's warehouses; an id that isn't there
        // leaves the "Sin almacén configurado" text.
        for (const auto &[uid, label] : warehouses) {
            if (m_warehouseId && uid == *m_warehouseId) {
                name = label;
                break;
            }
        }
        auto *text = new QLineEdit(name);
        text->setReadOnly(true);
        m_warehouseText = text;
        m_warehouseSelect = nullptr;
        field = new AppField(u"Almacén"_s, text);
    }
    const int at = m_alert ? 1 : 0;
    m_warehouseField = field;
    // The index counts only for the first build. Later fields take the place of the old one, which
    // is deleted once control is back in the event loop.
    if (old) {
        m_generalColumn->replaceWidget(old, field);
        old->hide();
        old->deleteLater();
    } else {
        m_generalColumn->insertWidget(at, field);
    }
}

bool AdjustmentFormPage::validate()
{
    bool valid = true;
    if (m_warehouseSelect)
        valid = m_warehouseSelect->validate().isEmpty();
    // The card is validated first in this expression, so it runs even if the warehouse has failed
    // and both can show their errors at once.
    if (m_card)
        valid = m_card->validate() && valid;
    return valid;
}

void AdjustmentFormPage::closePage()
{
    // A second request to close, say from a save that ends while the page is closing, must not pop
    // another page.
    if (m_closing)
        return;
    m_closing = true;
    // The page is popped only while it is the current one, so a page opened over it isn't removed
    // in its place.
    if (PageStack *stack = PageStack::of(this); stack && stack->currentPage() == this)
        stack->pop();
}

QCoro::Task<void> AdjustmentFormPage::_submit()
{
    // One stock change per intent: a press while a save runs stores nothing more.
    if (m_saving)
        co_return;
    // The permission is read at the moment of saving, so one withdrawn while the form was open
    // counts.
    if (!m_state.auth().can(PermissionAction::createAdjustment)) {
        showAppSnack(this, u"Tu usuario no tiene permiso para registrar ajustes."_s,
                     AppSnackKind::error);
        co_return;
    }
    const DateTime date = DateTime::now();
    const std::optional<QString> warehouse = m_warehouseId ? m_warehouseId : defaultWarehouse();
    if (!warehouse) {
        showAppSnack(this, u"Configura un almacén por defecto para la sucursal activa."_s,
                     AppSnackKind::error);
        co_return;
    }
    // This reference and the two lambdas that capture it are used only before the co_await, while
    // nothing can be destroyed in between.
    const ProductProvider &catalogueNow = m_state.products();
    const auto whole = [&catalogueNow](const QString &uid) {
        return takesWholeQuantities(catalogueNow, uid);
    };
    // An exit names a lot the warehouse holds (its code, and its day for dated products).
    const auto lotHeld = [&catalogueNow, &warehouse](const AdjustmentItemData &item) {
        // An item without a known product passes here, as there are no lots to compare it with.
        const Product *product = catalogueNow.productByUid(item.productId.value_or(QString()));
        if (!product)
            return true;
        for (const LotPicker::HeldLot &lot : LotPicker::heldLots(*product, *warehouse)) {
            // Code and day must match within the same lot, but each counts only if the product
            // tracks it. A product with expiry dates and no lot codes is matched by its day alone.
            if ((!product->trackLots || lot.code == stockrules::normalizedLotCode(item.lotCode)) &&
                (!product->trackExpiry || lot.expiry == item.expirationDate))
                return true;
        }
        return false;
    };
    if (const std::optional<ItemRefusal> refusal = checkItems(m_items, lookup(), whole, lotHeld)) {
        // Brings up the card of the refused item, leaving the list if it was open, so the message
        // appears next to what has to be corrected.
        m_current = refusal->index;
        m_showAll = false;
        rebuildItems();
        showAppSnack(this, refusal->message, AppSnackKind::error);
        co_return;
    }
    InventoryAdjustment adjustment;
    // The uid is the time of saving in milliseconds since the epoch: a save one minute later gets
    // a number 60000 higher.
    adjustment.uid = QString::number(date.toQDateTime().toMSecsSinceEpoch());
    adjustment.warehouseId = *warehouse;
    adjustment.items = storedItems(m_items);
    adjustment.reason = m_reason;
    adjustment.date = date;
    adjustment.status = TransactionStatus::active;
    adjustment.syncStatus = u"pendiente"_s;

    const std::optional<User> &user = m_state.auth().currentUser();
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    // The user may leave the page while the save runs. After the co_await, members are touched
    // only once these guarded pointers have been checked.
    QPointer<AdjustmentFormPage> self(this);
    QPointer<ProductProvider> catalogue(&m_state.products());
    // Set before the co_await, so a press during the wait finds m_saving true and returns.
    setSaving(true);
    try {
        QCoro::Task<void> saving = m_state.inventory().addAdjustment(
            adjustment, user ? user->uid : QString(), branch ? branch->uid : QString());
        co_await std::move(saving);
    } catch (const InventoryOperationException &refused) {
        // Nothing was stored; the form keeps what was typed.
        if (self) {
            setSaving(false);
            showAppSnack(this, refused.message(), AppSnackKind::error);
        }
        co_return;
    } catch (const std::exception &e) {
        // The technical detail goes to the log, while the user gets a general message and can try
        // again with the form as it was.
        qDebug().noquote() << u"[Ajustes] Guardado fallido: "_s + QString::fromUtf8(e.what());
        if (self) {
            setSaving(false);
            showAppSnack(this, u"No se pudo guardar el ajuste. Intenta de nuevo."_s,
                         AppSnackKind::error);
        }
        co_return;
    }
    // The stock shown elsewhere follows the adjustment.
    if (catalogue)
        catalogue->loadProducts();
    // The product reload comes before this check because the stock has changed even if the page is
    // gone; the rest concerns the page alone.
    if (!self)
        co_return;
    setSaving(false);
    // Cleared before closing, so that nothing counts as unsaved when the page goes.
    m_dirty = false;
    m_page->setDirty(false);
    closePage();
}

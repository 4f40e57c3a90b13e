/*
 * Drives the editor for moving stock between two warehouses. The constructor copies the transfer
 * into editable members; the setters then change those members through update(), which marks the
 * form dirty and rebuilds the widgets from them. FormPage receives validate() and onSave() as
 * callbacks, while the draft button goes to saveDraft(). Both paths set m_targetState and end in
 * submit(), which checks the whole transfer, builds it and awaits the inventory provider. The page
 * can be destroyed during a wait, so a coroutine that touches members afterwards tests a QPointer
 * first.
 */
#include "app/screens/transfers/transfer_form_page.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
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
#include "app/screens/transfers/transfer_helpers.h"
#include "app/services/app_log.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/repositories/stock_rules.h"
#include "app/widgets/products/lot_picker.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/quantity_input.h"
#include "app/utils/quantity_format.h"

using namespace Qt::StringLiterals;

namespace {

// Label of the option whose value is an invalid QVariant; the select validators test isValid(), so
// picking it counts as no choice.
const QString kNoWarehouse = u"Seleccionar almacén"_s;

} // namespace

// Members are filled before the sections are built, because buildNotes() reads m_observaciones.
TransferFormPage::TransferFormPage(AppState &state, std::optional<Transfer> transfer,
                                   QWidget *parent)
    : QWidget(parent), m_state(state), m_transfer(std::move(transfer))
{
    setObjectName(u"TransferFormPage"_s);
    // A draft is always edited in two steps, even once the setting is off.
    m_dosPasos = state.enterprise().transferenciasDosPasos() ||
                 (m_transfer && m_transfer->effectiveState() == u"borrador"_s);
    if (m_transfer) {
        m_from = m_transfer->fromWarehouseId;
        m_to = m_transfer->toWarehouseId;
        m_observaciones = m_transfer->sentNote.value_or(QString());
        // Each item becomes a separate Line, so edits stay in the form and m_transfer keeps what
        // was passed in.
        for (const TransferItem &item : m_transfer->items) {
            auto line = std::make_shared<Line>();
            line->productId = item.productId;
            line->quantity = item.quantity;
            line->lotCode = item.lotCode;
            line->expirationDate = item.expirationDate;
            m_items.push_back(std::move(line));
        }
    }
    // The form holds at least one line, and removeLine() refuses to drop the last. The clamps on
    // m_currentIndex need this: an upper bound of size - 1 must not fall below 0.
    if (m_items.empty())
        m_items.push_back(std::make_shared<Line>());

    FormPage::Inputs inputs;
    inputs.title = isEditing() ? u"Editar transferencia"_s : u"Nueva transferencia"_s;
    inputs.saveLabel = m_dosPasos ? u"Enviar transferencia"_s
                                  : (isEditing() ? u"Guardar cambios"_s : u"Crear transferencia"_s);
    inputs.cancelLabel = u"Cancelar"_s;
    // m_draftButton stays null in one-step mode, so showSaving() has to test it.
    if (m_dosPasos) {
        m_draftButton = kitButton(u"Guardar borrador"_s, KitButtonVariant::outlined);
        m_draftButton->setObjectName(u"TransferDraft"_s);
        connect(m_draftButton, &QPushButton::clicked, this, [this] { saveDraft(); });
        inputs.actions = {m_draftButton};
    }
    m_itemsBox = new QWidget;
    m_itemsLayout = new QVBoxLayout(m_itemsBox);
    m_itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsLayout->setSpacing(12);
    m_addButton = kitButton(u"Agregar artículo"_s, KitButtonVariant::outlined);
    m_addButton->setIcon(AppIcons::icon(AppIconName::add));
    connect(m_addButton, &QPushButton::clicked, this, [this] { addLine(); });
    m_itemsLayout->addWidget(m_addButton, 0, Qt::AlignLeft);
    inputs.sections = {
        {u"Almacenes"_s, QString(), {buildWarehouses()}},
        {u"Artículos"_s, u"Agrega los productos que se mueven entre almacenes."_s, {m_itemsBox}},
        {u"Observaciones"_s, QString(), {buildNotes()}},
    };
    inputs.validate = [this] { return validate(); };
    inputs.onSave = [this]() -> QCoro::Task<void> { return onSave(); };
    inputs.enterSaves = true;
    m_page = new FormPage(std::move(inputs));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout belongs to this page, so adding the FormPage makes it a child. The callbacks
    // above capture this and rely on that shared lifetime.
    layout->addWidget(m_page);
    // Typing goes to markDirty() and not to update(), whose redraw would delete and recreate the
    // warehouse selects.
    connect(m_page, &FormPage::changed, this, [this] { markDirty(); });
    connect(m_page, &FormPage::closeAccepted, this, [this] {
        if (PageStack *stack = PageStack::of(this))
            stack->pop();
    });
    // The catalogs may arrive after the page opened.
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, [this] { redrawWarehouses(); });
    // Another branch changes which warehouses are offered. A chosen origin outside the new list
    // stays in m_from, but its select then shows nothing picked.
    connect(&state.branches(), &BranchProvider::changed, this, [this] { redrawWarehouses(); });
    // The first draw needs both m_warehousesBox and m_page, so it cannot move above their
    // creation.
    redraw();
    setFocusProxy(m_fromSelect);
}

// Returns null, without creating a page, when the context is not inside a PageStack.
TransferFormPage *TransferFormPage::open(QWidget *context, AppState &state,
                                         std::optional<Transfer> transfer)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto *page = new TransferFormPage(state, std::move(transfer));
    stack->push(page, PageStack::settingsOf(context));
    if (page->fromSelect())
        page->fromSelect()->comboBox()->setFocus();
    return page;
}

// Leaves the column empty: redrawWarehouses() fills it, since the selects are replaced on every
// redraw.
QWidget *TransferFormPage::buildWarehouses()
{
    m_warehousesBox = new QWidget;
    auto *column = new QVBoxLayout(m_warehousesBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    return m_warehousesBox;
}

// The stored note goes in through the editor's constructor, before textChanged is connected, so
// opening the form does not mark it dirty.
QWidget *TransferFormPage::buildNotes()
{
    m_notes = new QPlainTextEdit(m_observaciones);
    m_notes->setObjectName(u"Observaciones"_s);
    m_notes->setPlaceholderText(u"Ej. Van 2 cajas; la de vidrio, con cuidado."_s);
    m_notes->setTabChangesFocus(true);
    // Room for two text lines plus 24 pixels: a line spacing of 17 gives 17 * 2 + 24 = 58.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 24);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_notes->toPlainText();
        // Pasting 1200 characters leaves the first 1000. setPlainText() emits textChanged again,
        // but the nested call sees exactly 1000 and does not recurse further. It also sends the
        // cursor to the start, hence the move to the end.
        if (text.size() > 1000) {
            text.truncate(1000);
            m_notes->setPlainText(text);
            m_notes->moveCursor(QTextCursor::End);
        }
        m_observaciones = text;
        markDirty();
    });
    return new AppField(u"Observaciones"_s, m_notes, QString(), true);
}

void TransferFormPage::redraw()
{
    redrawWarehouses();
    redrawItems();
    showSaving();
}

void TransferFormPage::showSaving()
{
    // Only the buttons follow: the fields keep what was typed.
    if (m_draftButton)
        m_draftButton->setEnabled(!m_saving);
    m_page->setSaving(m_saving);
}

// Rebuilds both selects from m_from, m_to and the current branch's warehouses. It runs on each
// update() and whenever the enterprise or branch provider reports a change, so it must not mark
// the form dirty.
void TransferFormPage::redrawWarehouses()
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    const QString branchUid = branch ? branch->uid : QString();
    std::vector<const Warehouse *> ofBranch;
    for (const Warehouse &warehouse : m_state.enterprise().warehouses()) {
        if (warehouse.branchId == branchUid)
            ofBranch.push_back(&warehouse);
    }
    // The default origin, until the user chooses one.
    if (!m_from) {
        // The branch's default wins over the first warehouse in the list. m_from is assigned
        // directly because setFrom() would mark the form dirty and redraw again from inside this
        // redraw. Clearing the origin brings the default back here.
        if (branch && branch->defaultWarehouseId && !branch->defaultWarehouseId->isEmpty())
            m_from = *branch->defaultWarehouseId;
        else if (!ofBranch.empty())
            m_from = ofBranch.front()->uid;
    }
    QList<AppSelect::Option> origins{{QVariant(), kNoWarehouse}};
    QList<AppSelect::Option> destinations{{QVariant(), kNoWarehouse}};
    for (const Warehouse *warehouse : ofBranch) {
        origins.append({warehouse->uid, warehouse->name});
        // The origin is not offered as destination: with A, B and C and origin A, the destinations
        // are B and C. If m_to was A, selectable() finds no match and the destination select shows
        // nothing picked.
        if (!m_from || warehouse->uid != *m_from)
            destinations.append({warehouse->uid, warehouse->name});
    }
    // Focus is noted before the deletes, since the replacement widgets would not inherit it.
    const bool hadFocus = m_fromSelect && m_fromSelect->comboBox()->hasFocus();
    const bool toHadFocus = m_toSelect && m_toSelect->comboBox()->hasFocus();
    // The selects are deleted at once, not with deleteLater(), so no select may be on the call
    // stack here. On the first draw both pointers are null, which delete accepts.
    delete m_fromSelect;
    delete m_toSelect;
    auto *column = static_cast<QVBoxLayout *>(m_warehousesBox->layout());
    // Turns both an invalid and an empty value into nullopt, so "nothing chosen" has one form in
    // m_from and m_to.
    const auto optional = [](const QVariant &value) {
        return value.isValid() && !value.toString().isEmpty()
                   ? std::optional<QString>(value.toString())
                   : std::nullopt;
    };
    m_fromSelect = new AppSelect(
        u"Desde almacén"_s, transferui::selectable(m_from, origins), origins,
        [this, optional](const QVariant &value) {
            const std::optional<QString> uid = optional(value);
            // setFrom() redraws and so deletes the select that is running this callback. Queueing
            // lets the select return first, and having this as context drops the call if the page
            // is destroyed meanwhile. The destination select does the same.
            QMetaObject::invokeMethod(this, [this, uid] { setFrom(uid); }, Qt::QueuedConnection);
        },
        QString(),
        [](const QVariant &value) {
            return value.isValid() ? QString() : u"Elige el almacén de origen"_s;
        });
    m_fromSelect->setObjectName(u"TransferFrom"_s);
    m_toSelect = new AppSelect(
        u"Hacia almacén"_s, transferui::selectable(m_to, destinations), destinations,
        [this, optional](const QVariant &value) {
            const std::optional<QString> uid = optional(value);
            QMetaObject::invokeMethod(this, [this, uid] { setTo(uid); }, Qt::QueuedConnection);
        },
        QString(),
        [](const QVariant &value) {
            return value.isValid() ? QString() : u"Elige el almacén de destino"_s;
        });
    m_toSelect->setObjectName(u"TransferTo"_s);
    column->addWidget(m_fromSelect);
    column->addWidget(m_toSelect);
    // The previous proxy was deleted with the old select, so it has to be set again.
    setFocusProxy(m_fromSelect);
    if (hadFocus)
        m_fromSelect->comboBox()->setFocus();
    if (toHadFocus)
        m_toSelect->comboBox()->setFocus();
}

void TransferFormPage::setFrom(const std::optional<QString> &uid)
{
    update([&] { m_from = uid; });
}

void TransferFormPage::setTo(const std::optional<QString> &uid)
{
    update([&] { m_to = uid; });
}

void TransferFormPage::setProduct(const int index, const QString &productUid)
{
    if (index < 0 || std::size_t(index) >= m_items.size())
        return;
    update([&] { m_items[std::size_t(index)]->productId = productUid; });
}

// The new line becomes the current one: with 3 lines the push makes 4 and the index becomes 3.
// Leaving the list view lets its card be shown.
void TransferFormPage::addLine()
{
    update([&] {
        m_items.push_back(std::make_shared<Line>());
        m_currentIndex = int(m_items.size()) - 1;
        m_showAll = false;
    });
}

void TransferFormPage::removeLine(const int index)
{
    if (index < 0 || std::size_t(index) >= m_items.size() || m_items.size() <= 1)
        return;
    update([&] {
        m_items.erase(m_items.begin() + index);
        // Removing the last of 3 lines while it is current leaves 2, so the index drops from 2 to
        // 1.
        m_currentIndex = std::clamp(m_currentIndex, 0, int(m_items.size()) - 1);
    });
}

// Out-of-range indexes are clamped: 9 with 3 lines shows index 2. Only the view changes, so the
// form is not marked dirty.
void TransferFormPage::showLine(const int index)
{
    m_currentIndex = std::clamp(index, 0, int(m_items.size()) - 1);
    m_showAll = false;
    redrawItems();
}

void TransferFormPage::toggleShowAll()
{
    m_showAll = !m_showAll;
    redrawItems();
}

QString TransferFormPage::itemLabel(const Line &line) const
{
    if (line.productId) {
        if (const Product *product = m_state.products().productByUid(*line.productId))
            return product->name;
    }
    return u"Sin producto"_s;
}

void TransferFormPage::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    m_page->setDirty(true);
}

// The change runs first so that the redraw sees the new state. It runs before this method returns,
// which lets callers capture their arguments by reference.
void TransferFormPage::update(const std::function<void()> &change)
{
    change();
    m_dirty = true;
    m_page->setDirty(true);
    redraw();
}

// Checks the two warehouses and the visible card only. The other lines are checked by checkLines()
// in submit().
bool TransferFormPage::validate()
{
    bool ok = m_fromSelect->validate().isEmpty();
    // The call stands before "&& ok" so that it runs even after an earlier failure and each field
    // can show its own error. The lot check below follows the same order.
    ok = m_toSelect->validate().isEmpty() && ok;
    if (m_showAll || !m_card)
        return ok;
    const std::shared_ptr<Line> &line = m_items[std::size_t(m_currentIndex)];
    if (m_productField) {
        const QString error = line->productId ? QString() : u"Elige un producto"_s;
        m_productField->setError(error);
        ok = error.isEmpty() && ok;
    }
    if (m_quantityEdit) {
        // Judges the text in the field, not the line's stored quantity. The negated comparison
        // refuses 0, negatives and NaN alike; the unit rule is tested only on a positive number.
        const std::optional<double> typed = transferrules::parseQuantity(m_quantityEdit->text());
        const bool whole =
            line->productId && takesWholeQuantities(m_state.products(), *line->productId);
        QString error;
        if (!typed || !(*typed > 0))
            error = u"Escribe una cantidad mayor a 0"_s;
        else if (!fitsUnit(*typed, whole))
            error = wholeQuantityMessage();
        m_quantityField->setError(error);
        ok = error.isEmpty() && ok;
    }
    if (m_lots)
        ok = m_lots->validate(true) && ok;
    return ok;
}

// Sending asks for confirmation first; a one-step save goes straight to submit().
QCoro::Task<void> TransferFormPage::onSave()
{
    QPointer<TransferFormPage> self(this);
    if (m_dosPasos) {
        AppConfirmOptions options;
        options.cancelLabel = u"Volver"_s;
        QCoro::Task<bool> asking = showAppConfirmDialog(
            this, u"Enviar transferencia"_s,
            u"Sale del almacén de origen y ya no podrás modificarla. Quien la reciba confirmará "
            u"lo que llegó."_s,
            u"Enviar"_s, options);
        const bool confirmed = co_await std::move(asking);
        // Destroying the page during the dialog clears self, so nothing after this may run without
        // the test.
        if (!confirmed || !self)
            co_return;
    }
    m_targetState = m_dosPasos ? u"en_transito"_s : u"activo"_s;
    QCoro::Task<void> submitting = submit();
    co_await std::move(submitting);
}

// Runs validate() itself because this button is wired directly to saveDraft(). No confirmation is
// asked.
QCoro::Task<void> TransferFormPage::saveDraft()
{
    if (m_saving || !validate())
        co_return;
    m_targetState = u"borrador"_s;
    QCoro::Task<void> submitting = submit();
    co_await std::move(submitting);
}

// Checks for a running save, then permission, warehouses and lines; a refusal stores nothing.
// There is no wait between testing m_saving and setting it, so a second call on the same thread
// cannot slip in between.
QCoro::Task<void> TransferFormPage::submit()
{
    if (m_saving)
        co_return;
    QPointer<TransferFormPage> self(this);
    if (!m_state.auth().can(PermissionAction::createTransfer)) {
        showAppSnack(this, u"Tu usuario no tiene permiso para registrar transferencias."_s,
                     AppSnackKind::error);
        co_return;
    }
    // Two unset warehouses also compare equal and are refused here.
    if (m_from == m_to) {
        showAppSnack(this, u"El almacén de origen y destino deben ser diferentes."_s,
                     AppSnackKind::error);
        co_return;
    }
    std::vector<Line> lines;
    for (const std::shared_ptr<Line> &line : m_items)
        lines.push_back(*line);
    const ProductProvider &products = m_state.products();
    const QString origin = m_from.value_or(QString());
    const std::optional<transferrules::Refusal> refusal = transferrules::checkLines(
        lines, [&products](const QString &uid) { return products.productByUid(uid); },
        [&products](const QString &uid) { return takesWholeQuantities(products, uid); },
        [&products, &origin](const Line &line) {
            // The origin holds the lot the line names (its code, and its day when dated).
            const Product *product = products.productByUid(line.productId.value_or(QString()));
            // A line without a known product has no lot to compare, so this callback does not
            // refuse it.
            if (!product)
                return true;
            for (const LotPicker::HeldLot &lot : LotPicker::heldLots(*product, origin)) {
                const bool sameCode =
                    !product->trackLots || lot.code == stockrules::normalizedLotCode(line.lotCode);
                // Each comparison counts only if the product tracks that property. With expiry
                // alone tracked, any held lot of the same day matches, whatever its code; a line
                // without a date matches none.
                const bool sameDay =
                    !product->trackExpiry ||
                    (line.expirationDate &&
                     lot.expiry == QDate(line.expirationDate->year(), line.expirationDate->month(),
                                         line.expirationDate->day()));
                if (sameCode && sameDay)
                    return true;
            }
            return false;
        });
    if (refusal) {
        // The refused line may not be the one on screen, so its card is opened before the message.
        if (refusal->showLine)
            showLine(*refusal->showLine);
        showAppSnack(this, refusal->message, AppSnackKind::error);
        co_return;
    }

    // One reading of the clock serves the date, the sending time and a new uid, so they agree.
    const DateTime now = DateTime::now();
    Transfer transfer;
    // An edit keeps its uid and id, so updateTransfer() receives the same identity. A new uid is
    // the milliseconds since the epoch as text: 5 seconds after it would give "5000".
    transfer.uid = m_transfer ? m_transfer->uid
                              : QString::number(now.toQDateTime().toMSecsSinceEpoch());
    if (m_transfer)
        transfer.id = m_transfer->id;
    transfer.date = now;
    transfer.fromWarehouseId = m_from.value_or(QString());
    transfer.toWarehouseId = m_to.value_or(QString());
    for (const Line &line : lines) {
        if (!line.productId)
            continue;
        TransferItem item;
        item.productId = line.productId;
        item.quantity = line.quantity;
        item.lotCode = line.lotCode;
        item.expirationDate = line.expirationDate;
        transfer.items.push_back(std::move(item));
    }
    // workflowState is written only for a draft or a sent transfer; "activo" leaves it unset.
    if (m_targetState != u"activo"_s)
        transfer.workflowState = m_targetState;
    if (m_targetState == u"en_transito"_s) {
        transfer.sentBy = transferui::usuarioActual(m_state);
        transfer.sentAt = now;
    }
    transfer.sentNote = m_observaciones.trimmed();

    // Set before the wait, so the buttons are disabled and another submit() returns early while
    // the save is running.
    m_saving = true;
    showSaving();
    // User and branch are read before the wait, so a change of either during the save does not
    // affect the recorded actor.
    const auto [userUid, branchUid] = transferui::actorOf(m_state);
    // Stays empty on success. Exceptions become a message too, so returned and thrown failures
    // share the path below.
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QString>> storing =
            m_transfer ? m_state.inventory().updateTransfer(transfer, userUid, branchUid)
                       : m_state.inventory().addTransfer(transfer, userUid, branchUid);
        failure = co_await std::move(storing);
    } catch (const std::exception &e) {
        qDebug().noquote() << u"[Transferencias] No se guardó: "_s + QString::fromUtf8(e.what());
        failure = u"No se pudo guardar la transferencia. Intenta de nuevo."_s;
    } catch (...) {
        AppLog::noAtrapadoActual();
        failure = u"No se pudo guardar la transferencia. Intenta de nuevo."_s;
    }
    // The save has already finished; with the page gone there is only nothing left to update.
    if (!self)
        co_return;
    m_saving = false;
    showSaving();
    if (failure) {
        // The form stays open with everything typed.
        showAppSnack(this, *failure, AppSnackKind::error);
        co_return;
    }
    // Cleared before the pop, so the page leaves with no unsaved changes recorded.
    m_dirty = false;
    m_page->setDirty(false);
    if (PageStack *stack = PageStack::of(this))
        stack->pop();
}

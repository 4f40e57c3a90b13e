// The purchase wizard's summary: supplier, destination warehouse, total, cost notice and the
// save of the purchase.

#include "app/screens/purchase_scanner_wizard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/supplier.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

// Builds the frame of the step: a scrolling page with a centred column of at most 600 pixels. The
// column is empty until rebuildSummary puts a body in it, so this has to run first.
QWidget *PurchaseScannerWizard::buildSummaryStep()
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    const int gutter = AppScaffold::gutter(this);
    centre->setContentsMargins(gutter, 24, gutter, 24);
    auto *column = new QWidget;
    column->setMaximumWidth(600);
    // Centred up to its widest; an alignment would shrink it to its hint.
    centre->addStretch(1);
    centre->addWidget(column, 1000, Qt::AlignTop);
    centre->addStretch(1);
    m_summaryColumn = new QVBoxLayout(column);
    m_summaryColumn->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(page);
    m_summaryStep = scroll;
    return scroll;
}

// Replaces the whole body with one built from the current supplier, warehouse, rows and enterprise
// settings. Nothing in the body is updated in place.
void PurchaseScannerWizard::rebuildSummary()
{
    // On another step an existing body is left as it is, which spares the work for a page that is
    // not seen. The first call builds one on any step, so the text getters below have labels to
    // read.
    if (m_step != stepSummary && m_summaryBody)
        return;
    // Later: a choice in the old selectors may be what is being handled.
    if (m_summaryBody) {
        m_summaryBody->hide();
        m_summaryColumn->removeWidget(m_summaryBody);
        m_summaryBody->deleteLater();
    }
    auto *body = new QWidget;
    body->setObjectName(u"PurchaseSummary"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new KitLabel(m_config.modoOrden ? u"Paso 4: finalizar orden"_s
                                                      : u"Paso 4: finalizar compra"_s,
                                   &AppTextTheme::headlineSmall));

    QList<AppSelect::Option> suppliers;
    // The empty choice is offered while no supplier is set, and its invalid QVariant equals the
    // value passed to the selector, so it appears as the current one. After a choice and a rebuild
    // it is gone from the list.
    if (!m_supplierUid)
        suppliers.append({QVariant(), u"Elige un proveedor"_s});
    for (const Supplier &supplier : m_state.enterprise().suppliers())
        suppliers.append({supplier.uid, supplier.name});
    column->addWidget(new AppSelect(
        u"Proveedor"_s, m_supplierUid ? QVariant(*m_supplierUid) : QVariant(), suppliers,
        [this](const QVariant &value) {
            // An invalid value stands for no choice and becomes nullopt, not an empty uid.
            setSupplier(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
        }));
    // The note with the ticket's supplier and the button to add one are of use just while no
    // supplier is chosen; choosing one removes both at the next rebuild.
    if (!m_supplierUid) {
        auto *missing = new QVBoxLayout;
        missing->setSpacing(4);
        if (m_ticketSupplierName) {
            auto *note = new KitLabel(u"El ticket dice \""_s + *m_ticketSupplierName +
                                          u"\" y no está en tu catálogo."_s,
                                      &AppTextTheme::bodySmall, &AppColors::mutedForeground);
            note->setObjectName(u"TicketSupplierNote"_s);
            note->setWordWrap(true);
            missing->addWidget(note);
        }
        QPushButton *add = kitButton(u"Agregar proveedor"_s, KitButtonVariant::text);
        add->setIcon(AppIcons::icon(AppIconName::add));
        connect(add, &QPushButton::clicked, this, [this] { _quickCreateSupplier(); });
        missing->addWidget(add, 0, Qt::AlignLeft);
        column->addLayout(missing);
    }

    QList<AppSelect::Option> warehouses;
    // Works as in the supplier selector: the empty choice is there until a warehouse is set.
    if (!m_warehouseUid)
        warehouses.append({QVariant(), u"Elige un almacén"_s});
    for (const auto &[uid, name] : branchWarehouses())
        warehouses.append({uid, name});
    column->addWidget(new AppSelect(
        u"Almacén de destino"_s, m_warehouseUid ? QVariant(*m_warehouseUid) : QVariant(),
        warehouses, [this](const QVariant &value) {
            setWarehouse(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
        }));

    auto *box = new KitSurface(
        KitSurface::Look{&AppColors::muted, &AppColors::border, 1.0, 14, false, false}, nullptr);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(20, 16, 20, 16);
    boxRow->addWidget(new KitLabel(u"Total calculado"_s, &AppTextTheme::titleMedium), 1);
    auto *total = new KitLabel(AppFormat::money(purchasescan::rowsTotal(m_items)),
                               &AppTextTheme::headlineSmall);
    // summaryTotalText finds the label by this name, so the two must change together. The same
    // holds for the cost notice and summaryNoticeText.
    total->setObjectName(u"PurchaseSummaryTotal"_s);
    total->setTabular(true);
    boxRow->addWidget(total);
    column->addWidget(box);
    auto *notice =
        new KitLabel(purchasescan::avisoCostos(m_state.enterprise().comprasActualizanCosto(),
                                               m_state.enterprise().comprasAjustePrecio()),
                     &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    notice->setObjectName(u"PurchaseCostNotice"_s);
    notice->setWordWrap(true);
    column->addWidget(notice);
    column->addStretch(1);

    m_summaryBody = body;
    m_summaryColumn->addWidget(body);
}

// Reads the total as it was last drawn rather than adding the rows up again. Empty before the
// first body is built.
QString PurchaseScannerWizard::summaryTotalText() const
{
    const auto *label =
        m_summaryBody ? m_summaryBody->findChild<KitLabel *>(u"PurchaseSummaryTotal"_s) : nullptr;
    return label ? label->text() : QString();
}

QString PurchaseScannerWizard::summaryNoticeText() const
{
    const auto *label =
        m_summaryBody ? m_summaryBody->findChild<KitLabel *>(u"PurchaseCostNotice"_s) : nullptr;
    return label ? label->text() : QString();
}

// Runs one save at a time. The flag is set before the first wait, so a second tap during a save
// ends at the check above it. An order and a purchase take separate paths, and the result of
// either is dropped because each path has already told the user how it went.
QCoro::Task<void> PurchaseScannerWizard::_submitPurchaseOnce()
{
    if (m_saving)
        co_return;
    // The wizard can be destroyed while the save is awaited. After each wait this pointer is
    // tested first, before a member such as shown() is called.
    QPointer<PurchaseScannerWizard> self(this);
    m_saving = true;
    refreshBottomBar();
    try {
        if (m_config.modoOrden) {
            QCoro::Task<bool> saving = _guardarOrden();
            co_await std::move(saving);
        } else {
            QCoro::Task<bool> saving = _submitPurchase();
            co_await std::move(saving);
        }
    } catch (const std::exception &e) {
        // Each save tells its own failures; anything else is logged here.
        qDebug().noquote() << u"[Compras] Guardado fallido: "_s + QString::fromUtf8(e.what());
        if (self && shown())
            showAppSnack(this, u"No se pudo guardar. Intenta de nuevo."_s, AppSnackKind::error);
    }
    // A refused or failed save also arrives here, since both paths return normally; the bottom bar
    // is freed for another try. A wizard that is gone or no longer shown is left alone.
    if (self && shown()) {
        m_saving = false;
        refreshBottomBar();
    }
}

// Checks, builds and stores the purchase. The answer is true once it is stored, even when the
// wizard has gone in the meantime, and false when it was refused or failed.
QCoro::Task<bool> PurchaseScannerWizard::_submitPurchase()
{
    // One lookup serves both the check and the building, so the rows are checked against the same
    // products they are saved with.
    const ProductLookup products = lookup();
    // The checks of the purchase as a whole come first; the rows are looked at when those pass, so
    // the user gets one message at a time.
    std::optional<QString> refusal = purchasescan::purchaseSaveRefusal(
        m_items, m_state.enterprise().comprasConOrden(), m_orderUid, m_supplierUid, m_warehouseUid);
    // The rows were checked when the items step was left; they are checked again here.
    if (!refusal) {
        // The false says this is a purchase, not an order. Just the message of a row's refusal is
        // used here; the step does not change to show the row.
        if (const auto rows =
                purchasescan::verificationRefusal(m_items, false, products, wholeLookup()))
            refusal = rows->message;
    }
    if (refusal) {
        showAppSnack(this, *refusal, AppSnackKind::warning);
        co_return false;
    }
    // Both uids must be set at this point, since dereferencing an empty optional is undefined.
    // That is why they are among the values checked first. The id is drawn anew on each attempt,
    // so a retry does not reuse the one from a failed save.
    const Purchase purchase = purchasescan::buildPurchase(
        m_items, QString::number(UniqueClockIds::nextMicros()), DateTime::now(), *m_supplierUid,
        *m_warehouseUid, m_orderUid, products);
    const std::optional<User> &user = m_state.auth().currentUser();
    // Copied before the wait, so a change of user or branch during the save does not alter what is
    // recorded. Without a user or a branch an empty string is passed.
    const QString userUid = user ? user->uid : QString();
    const QString branchUid = selectedBranchUid().value_or(QString());

    QPointer<PurchaseScannerWizard> self(this);
    // Watched apart from the wizard: the products are reloaded after a stored purchase even when
    // the wizard is gone, provided the provider still exists.
    QPointer<ProductProvider> catalogue(&m_state.products());
    try {
        // The purchase and both uids are locals of this coroutine, so they stay alive until the
        // wait is over.
        QCoro::Task<void> storing = m_state.inventory().addPurchase(purchase, userUid, branchUid);
        co_await std::move(storing);
    } catch (const InventoryOperationException &refused) {
        // Nothing was stored: the store checks before it writes, all or nothing.
        if (self && shown())
            showAppSnack(this, refused.message(), AppSnackKind::error);
        co_return false;
    } catch (const std::exception &e) {
        // The technical text goes to the log; the user gets a fixed sentence. A refusal by the
        // store, handled above, shows its own message instead.
        qDebug().noquote() << u"[Compras] La compra no se guardó: "_s + QString::fromUtf8(e.what());
        if (self && shown())
            showAppSnack(this, u"No se pudo guardar la compra. Intenta de nuevo."_s,
                         AppSnackKind::error);
        co_return false;
    }
    // The stock shown elsewhere follows the purchase.
    if (catalogue)
        catalogue->loadProducts();
    // The message is shown before closing, while the wizard is still there to show it from.
    if (self && shown()) {
        showAppSnack(this, u"Compra guardada exitosamente"_s, AppSnackKind::success);
        closeWizard();
    }
    co_return true;
}

/*
 * Shows one physical count and runs its actions: load, apply the differences and cancel. _cargar
 * stores the server's record in m_inventario or a message in m_error, and rebuild derives the
 * header, the banner and the single body from that state and the user's permission. Applying and
 * cancelling ask first, take away their own header action while they run, and load again once the
 * server has accepted. The screen may be closed during any wait, so the coroutines test a QPointer
 * to it before they touch it again.
 */
#include "app/screens/physical_inventory/physical_inventory_detail_screen.h"

#include <cmath>

#include <QApplication>
#include <QDebug>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/physical_inventory/count_tab.h"
#include "app/screens/physical_inventory/review_tab.h"
#include "app/screens/physical_inventory/count_shared.h"
#include "app/services/api_exception.h"
#include "app/utils/physical_inventory_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"

using namespace Qt::StringLiterals;
using namespace physinv;

// Answers true only when the server accepted the cancellation. The uid is a copy because the
// coroutine goes on after the caller's argument may be gone; the api is a reference and has to
// outlive the request.
QCoro::Task<bool> cancelPhysicalInventory(QWidget *context, ApiService &api, const QString uid)
{
    QPointer<QWidget> screen(context);
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        context, CancelKind::inventarioFisico, u"Cancelar inventario físico"_s,
        u"Se descartan todas las capturas. Las existencias no cambian."_s,
        u"Cancelar inventario"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    // A dismissed dialog, or a screen closed while it was open, ends here before anything is sent.
    if (!reason || !screen)
        co_return false;
    try {
        PhysicalInventoryApi client(api);
        QCoro::Task<Json> sending = client.cancel(uid, *reason);
        co_await std::move(sending);
        // Only the notice depends on the screen; the answer is true even if the screen has gone.
        if (screen)
            showAppSnack(screen, u"Inventario cancelado. Las existencias no cambiaron."_s,
                         AppSnackKind::success);
        co_return true;
    } catch (const ApiException &e) {
        if (screen)
            showAppSnack(screen,
                         esDeConexion(e) ? u"No se pudo cancelar el inventario. Revisa la conexión "
                                           "e inténtalo de nuevo."_s
                                         : e.mensaje(),
                         AppSnackKind::error);
    } catch (const std::exception &e) {
        // The outcome is unknown here, for instance after an unreadable answer. The caller gets
        // false, so it does not reload, and the text asks the user to check.
        qWarning().noquote() << u"[Inventario físico] Cancelar: "_s + QString::fromUtf8(e.what());
        if (screen)
            showAppSnack(screen, u"No se pudo confirmar la cancelación. Revisa el inventario."_s,
                         AppSnackKind::error);
    }
    co_return false;
}

PhysicalInventoryDetailScreen::PhysicalInventoryDetailScreen(AppState &state, QString uid,
                                                             QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api), m_uid(std::move(uid))
{
    m_toolbar = new QWidget;
    auto *toolbarRow = new QVBoxLayout(m_toolbar);
    toolbarRow->setContentsMargins(0, 0, 0, 0);
    m_tabs = new InventoryTabBar({u"Contar"_s, u"Revisar"_s});
    m_tabs->setIcons({AppIconName::barcode, AppIconName::checklist});
    // Stays hidden until rebuild finds a body that has both tabs.
    m_tabs->hide();
    toolbarRow->addWidget(m_tabs);
    connect(m_tabs, &InventoryTabBar::currentChanged, this, [this](const int index) {
        // Switching tabs only rebuilds from the record in memory; nothing is fetched.
        m_tab = index;
        rebuild();
    });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new QWidget;
    auto *bannerRow = new QVBoxLayout(m_banner);
    const int gutter = AppScaffold::gutter(this);
    bannerRow->setContentsMargins(gutter, 12, gutter, 0);
    m_banner->hide();
    column->addWidget(m_banner);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_content, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Inventario físico"_s;
    inputs.body = body;
    inputs.toolbar = m_toolbar;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // A change of session can alter what puede() answers, and with it the header actions and the
    // body.
    connect(&state.auth(), &AuthProvider::changed, this, [this] { m_rebuildQueue.schedule(); });
    // The first rebuild finds neither record nor error and places the loader. The load is not
    // awaited: a QCoro task starts at once and carries on when its handle is dropped, and it ends
    // in a rebuild of its own.
    rebuild();
    _cargar();
}

PhysicalInventoryDetailScreen::~PhysicalInventoryDetailScreen() = default;

PhysicalInventoryDetailScreen *
PhysicalInventoryDetailScreen::open(QWidget *context, AppState &state, const QString uid)
{
    // Without a page stack around the context no page is built and the answer is null.
    PageStack *stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto *page = new PhysicalInventoryDetailScreen(state, uid);
    stack->push(page, PageStack::settingsOf(context));
    return page;
}

CountTab *PhysicalInventoryDetailScreen::countTab() const
{
    // Null unless the counting tab is the body now on screen; clearContent resets it, so callers
    // should not keep it across a rebuild.
    return m_count;
}

ReviewTab *PhysicalInventoryDetailScreen::reviewTab() const
{
    return m_review;
}

bool PhysicalInventoryDetailScreen::puede() const
{
    // Applying a count creates an inventory adjustment, so that permission decides here too.
    return m_state.auth().can(PermissionAction::createAdjustment);
}

bool PhysicalInventoryDetailScreen::contando() const
{
    // False until the first load has succeeded, because there is no record to read yet.
    return m_inventario && textAt(*m_inventario, "estado") == u"contando"_s;
}

int PhysicalInventoryDetailScreen::contados() const
{
    if (!m_inventario)
        return 0;
    const Json *resumen = json::firstPresent(*m_inventario, {"resumen"});
    // The summary's own figure wins. If it is missing, the rows listed under "productos" are
    // counted: no figure and four rows give 4, and no list gives 0.
    if (resumen && resumen->is_object() && json::firstPresent(*resumen, {"contados"}))
        return conteo(json::firstPresent(*resumen, {"contados"}));
    const Json *rows = json::firstPresent(*m_inventario, {"productos"});
    return rows && rows->is_array() ? int(rows->size()) : 0;
}

// Loads the record and rebuilds on success and failure alike. A failed reload leaves the earlier
// m_inventario in place, so the user keeps that view; the error page appears only when nothing was
// ever loaded.
QCoro::Task<void> PhysicalInventoryDetailScreen::_cargar()
{
    QPointer<PhysicalInventoryDetailScreen> self(this);
    try {
        QCoro::Task<Json> loading = m_api.detail(m_uid);
        // The answer goes into a local first, since the members may not be touched until the
        // screen is known to exist.
        Json detail = co_await std::move(loading);
        if (!self)
            co_return;
        m_inventario = std::move(detail);
        m_error.reset();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        m_error = e.mensaje();
    } catch (const std::exception &e) {
        qWarning().noquote() << u"[Inventario físico] Detalle: "_s + QString::fromUtf8(e.what());
        if (!self)
            co_return;
        m_error = u"El servidor respondió algo que no entendimos."_s;
    }
    rebuild();
}

// Shows the figures, asks, and applies the differences if confirmed. The summary is taken by value
// because a reload can replace m_inventario while the dialog is open.
QCoro::Task<void> PhysicalInventoryDetailScreen::_aplicar(const Json resumen)
{
    QPointer<PhysicalInventoryDetailScreen> self(this);
    // Set before the first wait, so a second call made while the dialog is open or the request is
    // running ends here.
    if (m_aplicando)
        co_return;
    const double faltante = rNum(json::firstPresent(resumen, {"faltante_valor"}));
    const double sobrante = rNum(json::firstPresent(resumen, {"sobrante_valor"}));
    const int sinContar = physinv::sinContar(resumen);

    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new DetailRow(u"Productos con diferencia"_s, textAt(resumen, "con_diferencia"), true));
    column->addWidget(new DetailRow(
        u"Faltante"_s, faltante > 0 ? u"Faltan "_s + dinero(faltante) : u"Sin faltantes"_s, true));
    column->addWidget(new DetailRow(
        u"Sobrante"_s, sobrante > 0 ? u"Sobran "_s + dinero(sobrante) : u"Sin sobrantes"_s, true));
    column->addWidget(new DetailRow(u"Sin contar"_s, QString::number(sinContar), true));
    AppConfirmOptions options;
    options.cancelLabel = u"Volver"_s;
    options.child = rows;
    options.icon = AppIconName::check;
    // The note is added only if there is something uncounted to explain.
    if (sinContar >= 1)
        options.note = u"Los "_s + QString::number(sinContar) +
                       u" productos sin contar no se tocan: no se ponen en cero."_s;
    // The header is rebuilt right after the flag changes; this is what takes the callback away
    // from "Aplicar diferencias".
    m_aplicando = true;
    rebuildHeader();
    QCoro::Task<bool> asking = showAppConfirmDialog(
        this, u"Aplicar diferencias"_s,
        u"Se creará un ajuste de inventario con la diferencia de cada producto contado. Lo que "
        "se vendió o compró después de contar se respeta."_s,
        u"Aplicar diferencias"_s, options);
    const bool confirmed = co_await std::move(asking);
    if (!self)
        co_return;
    if (confirmed) {
        try {
            QCoro::Task<Json> applying = m_api.apply(m_uid);
            co_await std::move(applying);
            if (!self)
                co_return;
            showAppSnack(this, u"Diferencias aplicadas. El ajuste ya está en el kardex."_s,
                         AppSnackKind::success);
            // Lowered before the reload, because _cargar ends in a rebuild and the header would
            // otherwise be drawn as still applying. That rebuild also makes the lines at the end
            // of this method unnecessary here.
            m_aplicando = false;
            QCoro::Task<void> reload = _cargar();
            co_await std::move(reload);
            co_return;
        } catch (const ApiException &e) {
            // After an API error the record is not loaded again; the code below gives the action
            // back so the user can retry.
            if (self)
                showAppSnack(this,
                             esDeConexion(e) ? u"No se pudieron aplicar las diferencias. Revisa la "
                                               "conexión e inténtalo de nuevo."_s
                                             : e.mensaje(),
                             AppSnackKind::error);
        } catch (const std::exception &e) {
            qWarning().noquote() << u"[Inventario físico] Aplicar: "_s +
                                        QString::fromUtf8(e.what());
            if (self) {
                // It may have been applied: the reload shows what the server holds.
                showAppSnack(this, u"No se pudo confirmar si se aplicaron las diferencias."_s,
                             AppSnackKind::error);
                // Not awaited, so the flag is lowered at once and the reload rebuilds the screen
                // when it finishes.
                _cargar();
            }
        }
    }
    // Tested again because the handlers above only skip their notice when the screen has gone and
    // then fall through to here.
    if (!self)
        co_return;
    m_aplicando = false;
    rebuildHeader();
}

// Wraps cancelPhysicalInventory, which asks for the reason and shows the notices, with the flag
// that blocks a second start and with the reload.
QCoro::Task<void> PhysicalInventoryDetailScreen::_cancelar()
{
    QPointer<PhysicalInventoryDetailScreen> self(this);
    if (m_cancelando)
        co_return;
    m_cancelando = true;
    rebuildHeader();
    QCoro::Task<bool> cancelling = cancelPhysicalInventory(this, *m_state.services().api, m_uid);
    const bool cancelled = co_await std::move(cancelling);
    if (!self)
        co_return;
    // Lowered whatever the answer was, so a dismissed dialog or a failed request leaves the action
    // usable again.
    m_cancelando = false;
    rebuildHeader();
    if (cancelled) {
        QCoro::Task<void> reload = _cargar();
        co_await std::move(reload);
    }
}

void PhysicalInventoryDetailScreen::showTab(const int index)
{
    // Goes through the bar instead of writing m_tab, which the bar's currentChanged handler sets
    // along with the rebuild.
    m_tabs->setCurrent(index);
}

void PhysicalInventoryDetailScreen::rebuild()
{
    // A queued rebuild would only repeat the work done now.
    m_rebuildQueue.cancel();
    // A new header rebuilds the frame around the page; the scanner's field keeps the keyboard.
    const QPointer<QWidget> focused(QApplication::focusWidget());
    rebuildHeader();
    rebuildBanner();
    // The order matters: a missing record is handled first, then the right to edit gives both
    // tabs, an open count without it gives counting alone, and puede() alone gives the review. If
    // none of these holds, the body stays locked.
    Body body = Body::locked;
    if (!m_inventario)
        body = m_error ? Body::loadError : Body::loading;
    else if (puedeEditar())
        body = Body::tabs;
    else if (contando())
        body = Body::countOnly;
    else if (puede())
        body = Body::reviewOnly;
    m_tabs->setVisible(body == Body::tabs);
    placeBody(body);
    // Focus is given back only to a widget that survived, is visible and lies inside this screen.
    // Without the last test, a reload that ends in the background could pull the focus away from a
    // dialog or another page.
    if (focused && !focused->hasFocus() && focused->isVisible() && isAncestorOf(focused))
        focused->setFocus(Qt::OtherFocusReason);
}

void PhysicalInventoryDetailScreen::rebuildHeader()
{
    // Before the first record there is only the title, with no actions, so nothing can be applied
    // or cancelled yet.
    if (!m_inventario) {
        m_scaffold->setHeader(u"Inventario físico"_s, QString(), std::nullopt, QList<AppAction>());
        return;
    }
    const Json &inventario = *m_inventario;
    QStringList parts;
    const QString nombre = textAt(inventario, "nombre");
    if (!nombre.isEmpty())
        parts.append(nombre);
    parts.append(textAt(inventario, "almacen_nombre") + u" · "_s +
                 textAt(inventario, "sucursal_nombre"));
    parts.append(textAt(inventario, "alcance") == u"todo"_s ? u"Todo el almacén"_s
                                                            : u"Por categorías"_s);
    std::optional<AppAction> primary;
    QList<AppAction> actions;
    if (puedeEditar()) {
        // An empty function stands for an action that cannot run now, here while a cancellation is
        // in progress.
        actions.append(AppAction{u"Cancelar inventario"_s, AppIcons::icon(AppIconName::cancel),
                                 m_cancelando ? std::function<void()>() : [this] { _cancelar(); },
                                 true});
        const Json *resumen = json::firstPresent(inventario, {"resumen"});
        if (resumen) {
            // The callback keeps its own copy: the pointer leads into m_inventario and would
            // dangle after the next load. The dialog thus shows the figures this header was built
            // from.
            const Json summary = *resumen;
            // Without a summary there is no primary action at all; with one, it has no callback
            // while nothing is counted or an apply is running.
            primary = AppAction{u"Aplicar diferencias"_s, AppIcons::icon(AppIconName::check),
                                contados() != 0 && !m_aplicando
                                    ? std::function<void()>([this, summary] { _aplicar(summary); })
                                    : std::function<void()>()};
        }
    }
    m_scaffold->setHeader(u"Inventario físico #"_s + textAt(inventario, "folio"),
                          parts.join(u" · "_s), primary, actions);
}

void PhysicalInventoryDetailScreen::rebuildBanner()
{
    QLayout *layout = m_banner->layout();
    // Emptied and built again each time. takeAt gives back only the layout item, so the widget has
    // to be detached from the banner and deleted separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QString estado = m_inventario ? textAt(*m_inventario, "estado") : QString();
    if (estado == u"aplicado"_s) {
        const Json &inventario = *m_inventario;
        const Json *who = json::firstPresent(inventario, {"aplicado_por_nombre"});
        // Name and time are each optional: with neither, the text is just "Se aplicó. Solo
        // lectura."
        QString message = who ? shownText(texto(who)) + u" lo aplicó"_s : u"Se aplicó"_s;
        if (const Json *when = json::firstPresent(inventario, {"aplicado_en"}))
            message += u" el "_s + fechaHora(*when);
        message += u". Solo lectura."_s;
        layout->addWidget(
            new AppAlert(u"Inventario aplicado"_s, message, AppBadgeVariant::success));
    } else if (estado == u"cancelado"_s) {
        const QString reason = textAt(*m_inventario, "motivo_cancelacion");
        const QString message = (reason.isEmpty() ? QString() : u"Motivo: "_s + reason + u". "_s) +
                                u"Las existencias no cambiaron. Solo lectura."_s;
        layout->addWidget(
            new AppAlert(u"Inventario cancelado"_s, message, AppBadgeVariant::outline));
    }
    // For any other status the banner is hidden, so its margins take up no room above the content.
    m_banner->setVisible(layout->count() > 0);
}

void PhysicalInventoryDetailScreen::clearContent()
{
    // Deletion is deferred because a rebuild can start inside the page being removed, for example
    // when the counting tab asks for the review. Its handler has to return before the object goes.
    if (m_current) {
        m_current->hide();
        m_current->setParent(nullptr);
        m_current->deleteLater();
    }
    // m_count and m_review are either null or the same widget as m_current, so all three are reset
    // together.
    m_current = nullptr;
    m_count = nullptr;
    m_review = nullptr;
}

void PhysicalInventoryDetailScreen::placeBody(const Body body)
{
    // m_tab has a say only when both tabs are offered; the bodies with a single page ignore it.
    const bool countShown = (body == Body::countOnly) || (body == Body::tabs && m_tab == 0);
    const bool reviewShown = (body == Body::reviewOnly) || (body == Body::tabs && m_tab == 1);
    // The same tab stays (its field, last capture and lists survive a reload).
    if (body == m_body && m_current) {
        // A tab switch leaves the body unchanged but finds the pointer of the wanted tab null, so
        // it falls through and builds that page. The counting tab needs only the new number, while
        // the review takes the whole record.
        if (countShown && m_count) {
            m_count->setContados(contados());
            return;
        }
        if (reviewShown && m_review) {
            m_review->setInventario(*m_inventario);
            return;
        }
        // The loader, error and locked pages show fixed texts, so the one in place can stay.
        if (!countShown && !reviewShown)
            return;
    }
    m_body = body;
    // Comes before the new page is built, since it resets the m_count and m_review that the
    // branches below fill in.
    clearContent();
    QWidget *page = nullptr;
    if (countShown) {
        QPointer<PhysicalInventoryDetailScreen> self(this);
        // Left empty for the counting-only body, which has no review tab to jump to.
        std::function<void()> onRevisar;
        if (body == Body::tabs)
            onRevisar = [this] { showTab(1); };
        m_count = new CountTab(
            m_state, m_uid, contados(), [this] { _cargar(); }, onRevisar);
        page = m_count;
    } else if (reviewShown) {
        // This callback hands the load task back to the tab, while the one given to the counting
        // tab starts a load and drops the task.
        m_review = new ReviewTab(m_state, *m_inventario, [this] { return _cargar(); });
        page = m_review;
    } else if (body == Body::loading) {
        page = new AppPageLoader;
    } else if (body == Body::loadError) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        const int gutter = AppScaffold::gutter(this);
        column->setContentsMargins(gutter, 16, gutter, 16);
        auto *retry = kitButton(u"Reintentar"_s, KitButtonVariant::outlined);
        // The loader does not come back on a retry: m_error stays set until an answer arrives, so
        // this page remains until then.
        connect(retry, &QPushButton::clicked, this, [this] { _cargar(); });
        column->addWidget(new AppAlert(u"No se pudo cargar el inventario"_s,
                                       u"Revisa la conexión con el servidor."_s,
                                       AppBadgeVariant::destructive, retry));
        column->addStretch(1);
        page = box;
    } else {
        page = new EmptyStateWidget(AppIconName::lock,
                                    u"Este inventario ya no está abierto para contar."_s,
                                    u"Pide a un encargado el resultado del conteo."_s);
    }
    // Remembered so that the next call can keep this page or remove it.
    m_current = page;
    m_content->addWidget(page, 1);
}

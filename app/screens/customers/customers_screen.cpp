/*
 * Lists customers a window of rows at a time and runs the sheets and forms that show or change
 * them. A provider change or new search text restarts the search, which compares customers in
 * slices over several event loop turns and gathers matching ids in m_shown. showRows hands those
 * ids to the list, whose cells fetch the customer through customerOf when asked. Scrolling near
 * the end enlarges the window, and the search goes on from m_searched. Actions run as coroutines
 * that hold their customer by value; those that touch the screen or provider after a wait check a
 * QPointer first.
 */
#include "app/screens/customers/customers_screen.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/customer_provider.h"
#include "app/screens/customers/customer_details.h"
#include "app/screens/customers/customer_rules.h"
#include "app/screens/customers/customer_statement.h"
#include "app/screens/customers/wallet_recharge_sheet.h"
#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/window_menu.h"
#include "app/widgets/customers/customer_form_modal.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"
#include "platform/core/clock.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"Clientes"_s;

// A failed save reaches the user as a sentence and keeps the form open (the error goes on).
QCoro::Task<void> saveOrSay(QPointer<QWidget> screen, QCoro::Task<void> saving)
{
    // Awaiting inside the try turns a failure at any point of the save into the message below; a
    // save that succeeds says nothing here, and the caller adds its own notice.
    try {
        co_await std::move(saving);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Clientes] No se guardó:" << e.what();
        // The screen may be destroyed while the save is suspended. The log line above is written
        // either way; the snack needs a live widget.
        if (screen)
            showAppSnack(screen, u"No se pudo guardar el cliente: "_s + QString::fromUtf8(e.what()),
                         AppSnackKind::error);
        // Rethrowing also makes the caller's co_await throw, so its success notice is skipped.
        throw;
    }
}

} // namespace

CustomersScreen::CustomersScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(u"CustomersScreen"_s);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    m_search = new SearchField([this](const QString &text) { setSearchText(text); },
                               u"Buscar por nombre, teléfono o correo…"_s);
    auto *top = new QHBoxLayout;
    const int gutter = AppScaffold::gutter(this);
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->addWidget(m_search);
    column->addLayout(top);
    // Starts with blank texts. showRows compares them with the state it wants and swaps this
    // widget for a real one on the first pass.
    m_empty = new EmptyStateWidget(AppIconName::person, QString(), QString());
    m_list = new DataListView(m_empty);
    column->addWidget(m_list, 1);

    AppScaffold::Inputs inputs;
    inputs.title = kTitle;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Queued: the bar also moves while the list takes new rows.
    connect(m_list->canvas()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { m_growQueue.schedule(); });
    connect(&state.customers(), &CustomerProvider::changed, this, [this] {
        // A search slice would walk a list that has just moved: the rebuild starts it again.
        m_searchQueue.cancel();
        m_rebuildQueue.schedule();
    });
    // Called directly, not through the queue, so the screen has its header and first rows before
    // the event loop turns.
    rebuild();
}

QString CustomersScreen::subtitle(const std::vector<Customer> &customers, const DateTime &now)
{
    return AppFormat::count(qint64(customers.size()), u"cliente"_s, u"clientes"_s) + u", "_s +
           QString::number(customer_rules::recentBuyers(customers, now)) +
           u" con compras en los últimos 30 días."_s;
}

bool CustomersScreen::mayEdit() const
{
    return m_state.auth().can(PermissionAction::editCustomers);
}

void CustomersScreen::setSearchText(const QString &text)
{
    // Compares the text as typed, before folding, because the empty state quotes m_searchText to
    // the user.
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The counts above the list are the whole list's: a keystroke leaves them.
    m_query = normalizar(text);
    // A new search goes back to the first 120 rows, even if scrolling had grown the window to 360.
    // A rebuild after a provider change leaves m_window alone, so a list already scrolled far
    // keeps its length.
    m_window = kWindow;
    restartSearch();
}

void CustomersScreen::run(QCoro::Task<void> task, const QString &where)
{
    posguard::guard(this, std::move(task), where);
}

// Brings the header, the stored first rows and the search in line with the provider. The edit
// right is asked for again on each pass, so the create button follows it.
void CustomersScreen::rebuild()
{
    const CustomerProvider &provider = m_state.customers();
    std::optional<AppAction> create;
    if (mayEdit())
        create = AppAction{u"Nuevo cliente"_s, AppIcons::icon(AppIconName::add),
                           [this] { run(_create(), u"Nuevo cliente"_s); }};
    // The counts are the whole list's: they wait for it.
    m_scaffold->setHeader(
        kTitle, provider.loaded() ? subtitle(provider.customers(), DateTime::now()) : QString(),
        create);
    // Until the list is loaded, the first customers straight from the store.
    if (provider.loaded())
        m_firstStored.clear();
    else if (m_firstStored.empty())
        m_firstStored = provider.firstStored(kWindow);
    // The search must start over: m_searched is an index into the provider's vector, and after a
    // change the same index may stand for another customer.
    restartSearch();
}

// The pointer leads into the provider's list or m_firstStored and holds only until that one
// changes. Callers copy the customer before anything is awaited or deferred.
const Customer *CustomersScreen::customerOf(const qint64 id) const
{
    if (const Customer *held = m_state.customers().customerById(id))
        return held;
    // The binary search needs m_firstStored in ascending id order. It stops at the first id not
    // below the wanted one: with ids 3, 7 and 9, asking for 8 lands on 9, which the equality test
    // below turns into null.
    const auto at =
        std::lower_bound(m_firstStored.begin(), m_firstStored.end(), id,
                         [](const Customer &c, const qint64 wanted) { return c.id < wanted; });
    return at != m_firstStored.end() && at->id == id ? &*at : nullptr;
}

// Rows found and position are reset together; keeping either one would repeat or skip customers.
// The first slice runs at once, so a match near the top of the list shows without waiting for a
// queued turn.
void CustomersScreen::restartSearch()
{
    m_shown.clear();
    m_searched = 0;
    searchOn();
    showRows();
}

bool CustomersScreen::searchComplete() const
{
    // An empty provider list counts as complete (0 >= 0), also before the first load. That is why
    // showRows tests loaded() as well before it calls the search finished.
    return m_searched >= m_state.customers().customers().size();
}

// Resumable: m_searched is the next customer to compare and m_shown the matches so far. With
// 10,000 customers and 30 matches, the slices end at 4,000, 8,000 and 10,000, the last two from
// the queue.
void CustomersScreen::searchOn()
{
    // This call does the work of any slice still queued; leaving that one scheduled would only run
    // an extra turn.
    m_searchQueue.cancel();
    if (!m_state.customers().loaded()) {
        // The first customers read from the store stand for the list; a search waits for it.
        if (m_query.isEmpty() && m_shown.empty()) {
            for (const Customer &customer : m_firstStored)
                m_shown.push_back(customer.id);
        }
        // m_searched stays at 0 here, so the whole list is compared from its start once it has
        // loaded.
        return;
    }
    // The keys were folded when the customers were read: a keystroke only compares, a slice at
    // a time, and only until the window is full.
    const CustomerProvider &provider = m_state.customers();
    const std::vector<Customer> &customers = provider.customers();
    // Keys and customers are parallel vectors: the same index must mean the same customer in both.
    const std::vector<CustomerSearchKey> &keys = provider.searchKeys();
    // The last slice is cut at the list's end: from 8,000 of 9,500 customers it stops at 9,500,
    // not 12,000.
    const std::size_t end = std::min(customers.size(), m_searched + kSearchSlice);
    while (m_searched < end && m_shown.size() < std::size_t(m_window)) {
        if (customer_rules::matches(customers[m_searched], keys[m_searched], m_query))
            m_shown.push_back(customers[m_searched].id);
        // Moves on after a match too. When the window fills, m_searched is just past the last row
        // found, so a grown window resumes there without repeating or missing anyone.
        ++m_searched;
    }
    // A full window queues nothing; growWindow takes the search up again when the user scrolls.
    if (!searchComplete() && m_shown.size() < std::size_t(m_window))
        m_searchQueue.schedule();
}

void CustomersScreen::growWindow()
{
    // The window's end in view, and more customers behind it.
    const QScrollBar *bar = m_list->canvas()->verticalScrollBar();
    // The end counts as in view one page early: with a maximum of 5,000 and a page step of 600,
    // from 4,400 on. A window that is not yet full needs no growing, since its search is either
    // still running or has run out of customers.
    if (bar->value() < bar->maximum() - bar->pageStep() || m_shown.size() < std::size_t(m_window) ||
        searchComplete())
        return;
    // The limit goes from 120 to 360, then 600. Rows already found stay, and searchOn only adds to
    // them.
    m_window += kWindowStep;
    searchOn();
    showRows();
}

QList<Customer> CustomersScreen::visible() const
{
    QList<Customer> out;
    out.reserve(qsizetype(m_shown.size()));
    for (const qint64 id : m_shown) {
        // An id whose customer is gone is skipped, so the result can be shorter than m_shown.
        if (const Customer *customer = customerOf(id))
            out.append(*customer);
    }
    return out;
}

namespace {

// A row's value read from the customer the screen holds now; empty once it is gone.
template <typename R>
std::function<R(const qint64 &)> ofCustomer(const CustomersScreen *screen,
                                            std::function<R(const Customer &)> read)
{
    // The closure keeps the id lookup, not a customer, so a repaint shows current values without
    // new columns. A missing customer gives a default R: an empty text or a plain look.
    return [screen, read = std::move(read)](const qint64 &id) -> R {
        const Customer *customer = screen->customerOf(id);
        return customer ? read(*customer) : R{};
    };
}

} // namespace

// Builds columns, options and the empty state afresh and hands them over with the ids in m_shown.
// It runs after each search step, so rows appear while later slices are still queued.
void CustomersScreen::showRows()
{
    const CustomerProvider *provider = &m_state.customers();
    const CustomersScreen *screen = this;
    const bool edit = mayEdit();

    DataColumnDef<qint64> name;
    name.label = u"Cliente"_s;
    name.flex = 3;
    name.thumbnail = true;
    name.cell = ofCustomer<QString>(screen, [](const Customer &c) { return c.name; });
    name.look = ofCustomer<DataCellLook>(screen, [](const Customer &c) {
        DataCellLook look;
        look.image = customerAvatar(c.name);
        if (!c.isActive)
            look.tag = DataCellTag{u"Inactivo"_s, AppBadgeVariant::secondary};
        return look;
    });
    DataColumnDef<qint64> phone;
    phone.label = u"Teléfono"_s;
    phone.flex = 2;
    phone.cell = ofCustomer<QString>(screen, [](const Customer &c) { return c.phone; });
    // The look is the same for each row, so it needs no customer lookup.
    phone.look = [](const qint64 &) {
        DataCellLook look;
        look.mono = true;
        return look;
    };
    DataColumnDef<qint64> tier;
    tier.label = u"Nivel"_s;
    tier.flex = 1;
    tier.cell = ofCustomer<QString>(screen, &customer_rules::tier);
    tier.look = [](const qint64 &) {
        DataCellLook look;
        look.badge = AppBadgeVariant::outline;
        return look;
    };
    DataColumnDef<qint64> balance;
    balance.label = u"Saldo"_s;
    balance.flex = 2;
    balance.numeric = true;
    balance.cell = ofCustomer<QString>(
        screen, [](const Customer &c) { return AppFormat::money(c.creditBalance); });

    DataListOptions<qint64> options;
    // Until the search has found a row or compared everyone it has nothing to say.
    // A reload shows the loader; the first load shows the first rows read from the store while
    // it runs (the loader only when there are none).
    options.loading = (provider->isLoading() && provider->loaded()) ||
                      (m_shown.empty() && (!provider->loaded() || !searchComplete()));
    options.onTap = [this](const qint64 &id) {
        if (const Customer *c = customerOf(id))
            run(_showDetails(*c), u"Detalle de cliente"_s);
    };
    options.trailing = [this, edit](const qint64 &id) -> std::optional<AppAction> {
        return AppAction{
            u"Acciones"_s, AppIcons::icon(AppIconName::moreVert), [this, id, edit] {
                // Looked up at the click, not when the row was built; if the customer has gone
                // since, no menu opens.
                const Customer *found = customerOf(id);
                if (!found)
                    return;
                // The menu's actions fire later, when the pointer may no longer hold, so they
                // capture this copy.
                const Customer c = *found;
                auto *menu = new QMenu(this);
                menu->setObjectName(u"customerActions"_s);
                // Each click makes a new menu with the screen as parent; without this flag closed
                // menus would pile up until the screen is destroyed.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                QList<std::pair<QString, QString>> items;
                if (edit)
                    items.append({u"Editar"_s, u"edit"_s});
                items.append({u"Estado de cuenta"_s, u"statement"_s});
                if (edit)
                    items.append({c.isActive ? u"Desactivar"_s : u"Activar"_s, u"toggle"_s});
                // The second text is the key runRowAction matches. It stays "toggle" while the
                // label changes between "Desactivar" and "Activar".
                for (const auto &[label, value] : items) {
                    QAction *action = menu->addAction(label);
                    connect(action, &QAction::triggered, this,
                            [this, c, value] { runRowAction(c, value); });
                }
                popUpInsideWindow(menu, QCursor::pos(), this);
            }};
    };

    EmptyStateWidget *empty =
        m_searchText.isEmpty()
            ? new EmptyStateWidget(
                  AppIconName::person, u"Aún no hay clientes"_s,
                  u"Agrega clientes para darles crédito y llevar sus abonos."_s,
                  edit ? u"Nuevo cliente"_s : QString(),
                  edit ? std::function<void()>([this] { run(_create(), u"Nuevo cliente"_s); })
                       : std::function<void()>())
            : new EmptyStateWidget(AppIconName::searchOff, u"Sin resultados"_s,
                                   u"Ningún cliente coincide con \""_s + m_searchText + u"\"."_s);
    // The widget is replaced only when its texts differ, so repeated passes during a search leave
    // the one on display in place.
    if (m_empty->title() != empty->title() || m_empty->message() != empty->message()) {
        m_list->setEmptyState(empty);
        // m_empty has to follow the widget now in the list, because the next pass reads its title
        // and message.
        m_empty = empty;
    } else {
        // The unused candidate was given no parent, so nothing else would free it.
        delete empty;
    }
    m_list->setItems(QList<qint64>(m_shown.begin(), m_shown.end()), {name, phone, tier, balance},
                     options);
}

// The key picks the task; an unknown key does nothing. The tasks take the customer by value, so
// the reference need not outlive this call.
void CustomersScreen::runRowAction(const Customer &customer, const QString &action)
{
    if (action == u"edit"_s)
        run(_edit(customer), u"Editar cliente"_s);
    else if (action == u"statement"_s)
        run(_showStatement(customer), u"Estado de cuenta"_s);
    else if (action == u"toggle"_s)
        run(_toggleActive(customer), u"Activar cliente"_s);
}

// The customer is a by-value parameter, so the copy lives in the coroutine frame while the sheet
// is open; a reference could dangle across the wait.
QCoro::Task<void> CustomersScreen::_showDetails(const Customer customer)
{
    // The sheet's buttons call back later, so each action checks that the screen still exists
    // before using it.
    QPointer<CustomersScreen> self(this);
    CustomerDetailActions actions;
    actions.statement = [self, customer] {
        if (self)
            self->run(self->_showStatement(customer), u"Estado de cuenta"_s);
    };
    // Without the right the action stays unset, as do edit and toggle below.
    if (m_state.auth().can(PermissionAction::walletRecharge))
        actions.recharge = [self, customer] {
            if (self)
                self->run(self->_recharge(customer), u"Recargar monedero"_s);
        };
    if (mayEdit()) {
        actions.edit = [self, customer] {
            if (self)
                self->run(self->_edit(customer), u"Editar cliente"_s);
        };
        actions.toggle = [self, customer] {
            if (self)
                self->run(self->_toggleActive(customer), u"Activar cliente"_s);
        };
    }
    EntitySheetOptions options;
    options.description = u"Cliente desde el registro local."_s;
    options.actions = [customer, actions](AppOverlay &overlay) -> QWidget * {
        return customerDetailButtons(overlay, customer, actions);
    };
    // The sheet shows the customer as it was when it opened.
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, customer.name,
        [customer](AppOverlay &) -> QWidget * { return customerDetailContent(customer); }, options);
    co_await std::move(sheet);
}

QCoro::Task<void> CustomersScreen::_create()
{
    QPointer<CustomersScreen> self(this);
    QPointer<CustomerProvider> provider(&m_state.customers());
    CustomerFormSave onSave = [self, provider](QString name, QString email, QString phone,
                                               double creditLimit,
                                               double creditBalance) -> QCoro::Task<void> {
        Customer customer;
        customer.uid = QString::number(UniqueClockIds::nextMillis());
        customer.name = name;
        customer.email = email;
        customer.phone = phone;
        customer.lastPurchase = DateTime::now();
        customer.creditLimit = creditLimit;
        customer.creditBalance = creditBalance;
        customer.isActive = true;
        customer.syncStatus = u"pendiente"_s;
        // The save coroutine takes all it needs as parameters, which are copied into its frame.
        // Captures would live in this temporary lambda, gone once the return ends, while the save
        // may still be suspended.
        return [](QPointer<CustomersScreen> screen, QPointer<CustomerProvider> customers,
                  Customer made) -> QCoro::Task<void> {
            // With the provider gone there is nothing to save to, and the task ends without a
            // notice.
            if (!customers)
                co_return;
            co_await saveOrSay(screen.data(), customers->addCustomer(made));
            if (screen)
                showAppSnack(screen, made.name + u" agregado"_s, AppSnackKind::success);
        }(self, provider, std::move(customer));
    };
    QCoro::Task<bool> shown = showCustomerForm(this, onSave);
    co_await std::move(shown);
}

// Merges three versions of the customer: the one the form showed, what the user typed, and what
// the provider holds at the moment of saving. Only fields the user changed replace the provider's
// values.
QCoro::Task<void> CustomersScreen::_edit(const Customer customer)
{
    QPointer<CustomersScreen> self(this);
    QPointer<CustomerProvider> provider(&m_state.customers());
    CustomerFormSave onSave =
        [self, provider, customer](QString name, QString email, QString phone, double creditLimit,
                                   double creditBalance) -> QCoro::Task<void> {
        // The balances the sale screen may have moved since the form opened are kept.
        const Customer base = provider && provider->getCustomerByUid(customer.uid)
                                  ? *provider->getCustomerByUid(customer.uid)
                                  : customer;
        // A field left as the form showed it keeps the stored value: a pull may have brought
        // another till's payment or contact change while the form was open.
        const auto typedText = [](const QString &typed, const QString &shown) {
            // The shown text is trimmed so that stray spaces in the stored value do not count as
            // an edit. If the form showed phone 555-1, a pull brought 555-2 and the user changed
            // only the name, 555-2 stays. A cleared field differs from a filled one and is saved
            // as empty.
            return typed == shown.trimmed() ? std::nullopt : std::optional<QString>(typed);
        };
        const auto typedAmount = [](const double typed, const double shown) {
            // Amounts are compared at two decimals, so 99.999 shown and 100.00 typed are the same.
            // A balance shown as 250.00 and left alone keeps the 310.00 a sale has made of it
            // since; typing 200.00 replaces that 310.00.
            return toStringAsFixed(typed, 2) == toStringAsFixed(shown, 2)
                       ? std::nullopt
                       : std::optional<double>(typed);
        };
        Customer changed =
            base.copyWith({.name = typedText(name, customer.name),
                           .email = typedText(email, customer.email),
                           .phone = typedText(phone, customer.phone),
                           .creditBalance = typedAmount(creditBalance, customer.creditBalance),
                           .creditLimit = typedAmount(creditLimit, customer.creditLimit),
                           .syncStatus = u"pendiente"_s});
        // Passed as parameters for the same reason as in _create: the frame must own them, not the
        // lambda.
        return [](QPointer<CustomersScreen> screen, QPointer<CustomerProvider> customers,
                  Customer edited) -> QCoro::Task<void> {
            if (!customers)
                co_return;
            co_await saveOrSay(screen.data(), customers->updateCustomer(edited));
            if (screen)
                showAppSnack(screen, edited.name + u" actualizado"_s, AppSnackKind::success);
        }(self, provider, std::move(changed));
    };
    QCoro::Task<bool> shown = showCustomerForm(this, onSave, customer);
    co_await std::move(shown);
}

QCoro::Task<void> CustomersScreen::_toggleActive(const Customer customer)
{
    QPointer<CustomersScreen> self(this);
    // Only switching off asks first; switching on goes straight to the save.
    if (customer.isActive) {
        AppConfirmOptions options;
        options.note = u"Puedes volver a activarlo cuando quieras."_s;
        options.style = AppConfirmStyle::warning;
        QCoro::Task<bool> asked = showAppConfirmDialog(
            this, u"Desactivar cliente"_s, customer.name + u" quedará marcado como inactivo."_s,
            u"Desactivar"_s, options);
        const bool confirmed = co_await std::move(asked);
        // The screen may have closed behind the dialog, so self is checked before m_state, a
        // member, is read below.
        if (!confirmed || !self)
            co_return;
    }
    QPointer<CustomerProvider> provider(&m_state.customers());
    if (!self || !provider)
        co_return;
    // Read again after the dialog, so a balance or contact change made meanwhile is not
    // overwritten by the older copy.
    const std::optional<Customer> current = provider->getCustomerByUid(customer.uid);
    const Customer base = current ? *current : customer;
    // The new state is the opposite of what the user saw, not of what is stored now. If the
    // customer was shown active and has been switched off meanwhile, it stays off, as the user
    // confirmed.
    const Customer changed =
        base.copyWith({.isActive = !customer.isActive, .syncStatus = u"pendiente"_s});
    // Unlike saveOrSay, a failure ends here with the message: no form is open that would need the
    // error to stay so.
    try {
        QCoro::Task<void> saving = provider->updateCustomer(changed);
        co_await std::move(saving);
    } catch (const std::exception &e) {
        if (self)
            showAppSnack(this, u"No se pudo guardar el cliente: "_s + QString::fromUtf8(e.what()),
                         AppSnackKind::error);
        co_return;
    }
    if (self)
        showAppSnack(this,
                     customer.name + u' ' + (customer.isActive ? u"desactivado"_s : u"activado"_s),
                     AppSnackKind::success);
}

// Suspended until the statement closes; it reads its own figures, so the customer given here may
// be the row's older copy.
QCoro::Task<void> CustomersScreen::_showStatement(const Customer customer)
{
    QCoro::Task<void> shown = showCustomerStatement(this, m_state, customer);
    co_await std::move(shown);
}

QCoro::Task<void> CustomersScreen::_recharge(const Customer customer)
{
    QCoro::Task<void> shown = showWalletRechargeSheet(this, m_state, customer);
    co_await std::move(shown);
}

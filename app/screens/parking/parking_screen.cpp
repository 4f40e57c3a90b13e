/*
 * Shows a branch's parking tickets in two lists, cars inside and exits ready to close, and starts
 * the actions on them. A branch change goes through checkBranch to _loadTickets, which awaits
 * _cargarTickets, where the answer is put in m_tickets. rebuild draws the header and both lists
 * anew from m_tickets, m_busqueda, m_loading and the catalogue, so a change to these shows after a
 * call to it. The loading and action coroutines keep a QPointer to the screen, since it can be
 * destroyed while they wait. The plate and button lookups at the end read the rows that rebuild
 * made.
 */
#include "app/screens/parking/parking_screen.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/permission_action.h"
#include "app/providers/branch_provider.h"
#include "app/providers/product_provider.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/parking/parking_rules.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/row_group.h"
#include "app/widgets/ui/search_field.h"

using namespace Qt::StringLiterals;

namespace {

KitLabel *sectionTitle(const QString &text)
{
    auto *title = new KitLabel(text, &AppTextTheme::titleMedium, &AppColors::foreground);
    title->setWeight(600);
    return title;
}

// A bordered box with a muted note.
QWidget *emptyBox(const QString &text)
{
    auto *box =
        new KitSurface(KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, 12}, nullptr);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *label = new KitLabel(text, &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    label->setWordWrap(true);
    layout->addWidget(label);
    return box;
}

} // namespace

ParkingScreen::ParkingScreen(AppState &state, QWidget *parent)
    : ParkingScreen(state, installedHooks(), parent)
{}

// Takes the hooks from the caller, so the sale page can be opened in another way than
// installedHooks() does. The api service is dereferenced in the initializers, so it must be set
// before a screen is made.
ParkingScreen::ParkingScreen(AppState &state, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_state(state), m_hooks(std::move(hooks)), m_api(*state.services().api)
{
    setObjectName(u"ParkingScreen"_s);
    m_progress = new QProgressBar;
    // A range of 0 to 0 makes QProgressBar a moving busy bar, as the length of an action is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->hide();
    m_search = new SearchField(
        [this](const QString &text) {
            // The same text again would rebuild the rows for nothing.
            if (m_busqueda == text)
                return;
            m_busqueda = text;
            rebuild();
        },
        u"Buscar por placa, tarifa o nota"_s, std::chrono::milliseconds(250));

    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 8, 24, 24);
    m_column->setSpacing(12);
    m_column->addWidget(m_progress);
    m_column->addWidget(m_search);
    m_column->addWidget(sectionTitle(u"Entradas activas"_s));
    m_active = new QVBoxLayout;
    m_column->addLayout(m_active);
    m_column->addWidget(sectionTitle(u"Salidas listas para cerrar"_s));
    m_pending = new QVBoxLayout;
    m_column->addLayout(m_pending);
    m_column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    AppScaffold::Inputs inputs;
    inputs.title = u"Estacionamiento"_s;
    inputs.body = scroll;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Connected once the layout is complete, because rebuild() writes to m_scaffold, m_active and
    // m_pending. The product signal matters too: the tariffs decide whether an entry can be
    // registered.
    connect(&m_state.branches(), &BranchProvider::changed, this, [this] { checkBranch(); });
    connect(&m_state.products(), &ProductProvider::changed, this, [this] { rebuild(); });
    rebuild();
    checkBranch();
}

ParkingScreen::Hooks ParkingScreen::installedHooks()
{
    Hooks hooks;
    // A car park's menu has no sale screen of its own, yet its exits are paid there: the page
    // is opened for whoever may sell, as "/parking" itself is.
    hooks.openPos = [](ParkingScreen &screen) -> QWidget * {
        // Answers null when the screen is in no page stack or the user may not sell, so a caller
        // has to handle a page that did not open.
        PageStack *stack = PageStack::of(&screen);
        if (!stack || !screen.m_state.auth().can(PermissionAction::sell))
            return nullptr;
        auto *pos = new PosScreen(screen.m_state);
        stack->push(pos, RouteSettings{u"/pos"_s, {}, {}});
        return pos;
    };
    return hooks;
}

void ParkingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Worked out again at each resize; the margins set in the constructor hold until the first
    // one.
    const int gutter = AppScaffold::gutter(this);
    m_column->setContentsMargins(gutter, 8, gutter, rentalui::bottomClearance(this));
}

QString ParkingScreen::branchUid() const
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    return branch ? branch->uid : QString();
}

void ParkingScreen::checkBranch()
{
    const QString uid = branchUid();
    // Having no branch gets a key of its own, "global", so it is compared like a branch uid. A
    // changed signal that leaves the current branch as it was then starts no load.
    const QString key = uid.isEmpty() ? u"global"_s : uid;
    if (m_branchKey == key)
        return;
    m_branchKey = key;
    // Not awaited: a QCoro task starts at once and runs on after its handle is dropped.
    _loadTickets();
}

QCoro::Task<void> ParkingScreen::_loadTickets()
{
    QPointer<ParkingScreen> self(this);
    // Set before the rebuild so that the loader shows during the wait. _cargarTickets catches its
    // own failures, so the flag is cleared after a failed load as well.
    m_loading = true;
    rebuild();
    QCoro::Task<void> loading = _cargarTickets();
    co_await std::move(loading);
    if (!self)
        co_return;
    m_loading = false;
    rebuild();
}

QCoro::Task<void> ParkingScreen::_cargarTickets()
{
    const QString sucursal = branchUid();
    // Without a branch no request is sent, and m_loads and m_generation stay as they are.
    if (sucursal.isEmpty())
        co_return;
    QPointer<ParkingScreen> self(this);
    ++m_loads;
    // Only the last load started may replace the list: an earlier answer is stale.
    const int generation = ++m_generation;
    try {
        QCoro::Task<std::vector<ParkingTicket>> request =
            m_api.list({ParkingTicketStatus::activo, ParkingTicketStatus::porCobrar}, sucursal);
        std::vector<ParkingTicket> tickets = co_await std::move(request);
        // If load 1 is waiting when load 2 starts, m_generation is 2 and the answer to load 1 is
        // dropped here. The handlers below make the same test, so a stale load shows no error
        // either. self comes first, as m_generation is a member and cannot be read once the screen
        // is gone.
        if (!self || generation != m_generation)
            co_return;
        m_tickets = std::move(tickets);
        // When _loadTickets is the caller, m_loading is still set, so this call updates the
        // header's counts and leaves the loader; the rows come with the rebuild after the await.
        rebuild();
    } catch (const ApiException &e) {
        if (self && generation == m_generation)
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
    } catch (...) {
        if (self && generation == m_generation)
            rentalFormFailed(this, u"Estacionamiento"_s);
    }
}

void ParkingScreen::setBusy(const bool busy)
{
    // The flag is what makes _accion refuse a second action; the bar just shows it, so the two
    // change together here.
    m_busy = busy;
    m_progress->setVisible(busy);
}

// Runs one action at a time and answers true when it finished and the screen still exists. A call
// made while another action runs answers false without starting it. An ApiException is shown as a
// snack and answers false; other exceptions reach the caller. The function is taken by value, so
// it and its captures live in this coroutine's frame until the await is over.
QCoro::Task<bool> ParkingScreen::_accion(std::function<QCoro::Task<void>()> action)
{
    if (m_busy)
        co_return false;
    QPointer<ParkingScreen> self(this);
    setBusy(true);
    std::exception_ptr other;
    bool done = false;
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
        done = true;
    } catch (const ApiException &e) {
        if (self)
            showAppSnack(this, e.mensaje(), AppSnackKind::error);
    } catch (...) {
        // Kept rather than thrown on from here, so that the busy state is cleared before the
        // caller sees the exception.
        other = std::current_exception();
    }
    if (self)
        setBusy(false);
    if (other)
        std::rethrow_exception(other);
    co_return done &&self;
}

void ParkingScreen::rebuild()
{
    // Counted over the whole of m_tickets, before the search is applied: with 5 cars inside and 1
    // matching the search, the header still says 5.
    int activos = 0;
    int listos = 0;
    for (const ParkingTicket &t : m_tickets)
        (t.estado == ParkingTicketStatus::porCobrar ? listos : activos) += 1;
    const std::vector<Product> tarifas =
        parking::tarifasDeEntrada(parking::Catalogo::of(m_state.products()));
    // Stays empty when the catalogue offers no tariff, which leaves the header's action without a
    // callback.
    std::function<void()> onEntry;
    if (!tarifas.empty()) {
        // A copy, because the tarifas list ends with this call while the callback is kept for a
        // later click.
        Product primera = tarifas.front();
        onEntry = [this, primera] { _registerEntry(primera); };
    }
    m_scaffold->setHeader(
        u"Estacionamiento"_s,
        AppFormat::count(activos, u"activa"_s, u"activas"_s) + u", "_s +
            AppFormat::count(listos, u"lista"_s, u"listas"_s) + u" para salida."_s,
        AppAction{u"Registrar entrada"_s,
                  MaterialIcons::icon(u"add"_s, &AppColors::primaryForeground), onEntry, false});

    // Both lists are emptied before the loading test, so no rows from the previous load stay
    // beside the loader.
    rentalui::clear(m_active);
    rentalui::clear(m_pending);
    // Trimmed as in coincide, so a search of spaces alone counts as none and the empty boxes show
    // their usual hint instead of the "no results" text.
    const bool buscando = !m_busqueda.trimmed().isEmpty();
    if (m_loading) {
        m_active->addWidget(new AppPageLoader);
        return;
    }
    QList<QWidget *> activeRows;
    QList<QWidget *> pendingRows;
    for (const ParkingTicket &t : m_tickets) {
        if (!parking::coincide(t, m_busqueda))
            continue;
        // The same split as in the counts above: a ticket that is not porCobrar is listed as
        // active. _cargarTickets asks for activo and porCobrar alone.
        if (t.estado == ParkingTicketStatus::porCobrar)
            pendingRows.append(pendingRow(t));
        else
            activeRows.append(activeRow(t));
    }
    if (!activeRows.isEmpty())
        m_active->addWidget(new RowGroup(activeRows));
    else
        m_active->addWidget(emptyBox(
            buscando ? u"No se encontraron entradas activas con ese criterio."_s
                     : u"No hay vehículos dentro. Usa \"Registrar entrada\" para comenzar."_s));
    if (!pendingRows.isEmpty())
        m_pending->addWidget(new RowGroup(pendingRows));
    else
        m_pending->addWidget(
            emptyBox(buscando ? u"No se encontraron salidas pendientes con ese criterio."_s
                              : u"Aquí aparecerán los tickets cuyo cobro ya fue preparado."_s));
}

namespace {

// A ticket's row: the plate over its muted lines, the amount at the right; the caller adds its
// buttons to the answered column.
QVBoxLayout *ticketRow(QWidget *row, const char *name, const ParkingTicket &ticket,
                       const QStringList &lines, double amount)
{
    // The object name and the "placa" property are how platesIn and rowButton find a row and its
    // plate later; a change to either must be made there as well.
    row->setObjectName(QString::fromLatin1(name));
    row->setProperty("placa", ticket.placa);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *plate = new KitLabel(ticket.placa, &AppTextTheme::titleMedium, &AppColors::foreground);
    plate->setWeight(600);
    texts->addWidget(plate);
    for (const QString &line : lines)
        texts->addWidget(rentalui::muted(line));
    top->addLayout(texts, 1);
    auto *price =
        new KitLabel(AppFormat::money(amount), &AppTextTheme::titleMedium, &AppColors::foreground);
    price->setTabular(true);
    top->addWidget(price, 0, Qt::AlignTop);
    column->addLayout(top);
    return column;
}

} // namespace

QWidget *ParkingScreen::activeRow(const ParkingTicket &ticket)
{
    // The time inside is measured when the row is built and is plain text from then on, so it
    // moves on at the next rebuild. A car that entered 65 minutes before reads "Tiempo 1 h 05
    // min".
    QStringList lines = {ticket.tarifaNombre + u" · "_s + AppFormat::dateTime(ticket.entradaEn),
                         u"Tiempo "_s + parking::duracion(ticket.entradaEn, DateTime::now())};
    if (!ticket.notas.trimmed().isEmpty())
        lines.append(ticket.notas);
    auto *row = new QWidget;
    // Shows the base price, unlike a pending row, which shows the estimated total when there is
    // one.
    QVBoxLayout *column = ticketRow(row, "ParkingActiveRow", ticket, lines, ticket.tarifaPrecio);
    QPushButton *exit =
        rentalui::button(u"Preparar salida y cobro"_s, KitButtonVariant::outlined, u"logout"_s);
    // The handler keeps its own copy of the ticket, since a load can replace m_tickets while this
    // row is on screen.
    connect(exit, &QPushButton::clicked, this, [this, ticket] { _showExitSheet(ticket); });
    column->addWidget(exit);
    return row;
}

QWidget *ParkingScreen::pendingRow(const ParkingTicket &ticket)
{
    auto *row = new QWidget;
    // The preparation time is optional and is left out when absent. An empty ventaUid reads as not
    // yet charged; it changes this line alone, and both buttons are offered either way.
    QVBoxLayout *column = ticketRow(
        row, "ParkingPendingRow", ticket,
        {(ticket.cobroPreparadoEn ? u"Preparado "_s + AppFormat::dateTime(*ticket.cobroPreparadoEn)
                                  : u"Preparado"_s) +
         (ticket.ventaUid.isEmpty() ? u" · Sin cobrar"_s : u" · Cobrada"_s)},
        parking::importe(ticket));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton *reopen = rentalui::button(u"Reabrir"_s, KitButtonVariant::outlined);
    QPushButton *complete = rentalui::button(u"Completar salida"_s, KitButtonVariant::filled);
    connect(reopen, &QPushButton::clicked, this, [this, ticket] { _reopenTicket(ticket); });
    connect(complete, &QPushButton::clicked, this,
            [this, ticket] { _markTicketCompleted(ticket); });
    buttons->addWidget(reopen, 1);
    buttons->addWidget(complete, 1);
    column->addLayout(buttons);
    return row;
}

namespace {

// Collects the plates of the rows with the given object name. The rows sit inside a RowGroup, so
// the search goes down through the children of each widget in the layout; an empty box has no such
// rows and adds nothing.
QStringList platesIn(const QLayout *layout, const char *rowName)
{
    QStringList plates;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        // Layout items such as spacers or nested layouts have no widget.
        if (!w)
            continue;
        for (QWidget *row : w->findChildren<QWidget *>(QString::fromLatin1(rowName)))
            plates.append(row->property("placa").toString());
    }
    return plates;
}

} // namespace

QStringList ParkingScreen::activePlates() const
{
    return platesIn(m_active, "ParkingActiveRow");
}

QStringList ParkingScreen::pendingPlates() const
{
    return platesIn(m_pending, "ParkingPendingRow");
}

// Finds a button by its row's plate and its exact text, such as "Reabrir", looking through the
// active list before the pending one. The first match wins, and null means there is none. placa
// should not be empty, because a widget without the property also reads as an empty string.
QWidget *ParkingScreen::rowButton(const QString &placa, const QString &text) const
{
    // The lists' current rows only: an earlier list's rows wait, hidden, to be deleted.
    for (const QLayout *list :
         {static_cast<const QLayout *>(m_active), static_cast<const QLayout *>(m_pending)}) {
        for (int i = 0; i < list->count(); ++i) {
            QWidget *group = list->itemAt(i)->widget();
            if (!group)
                continue;
            // Goes through all the descendants without a name filter, since rows of both kinds are
            // wanted; the "placa" property picks out the row.
            for (QWidget *row : group->findChildren<QWidget *>()) {
                if (row->property("placa").toString() != placa)
                    continue;
                for (QPushButton *b : row->findChildren<QPushButton *>()) {
                    if (b->text() == text)
                        return b;
                }
            }
        }
    }
    return nullptr;
}

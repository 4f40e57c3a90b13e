/*
 * Shows the server's counts in a searchable table and starts the opening, creating and cancelling
 * of one. Rows come in through _cargar(), and a new count, an accepted cancellation or a closed
 * detail leads back to it. A change to m_inventarios, m_error or m_busqueda is followed by
 * rebuild(), which derives the header, failure box, columns, empty state and rows from them and
 * the permission. The coroutines can outlive the page, so after a wait they test a QPointer before
 * using its members. The constructor must create the scaffold, failure box and list before the
 * first rebuild().
 */
#include "app/screens/physical_inventory/physical_inventory_screen.h"

#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/screens/physical_inventory/new_physical_inventory_sheet.h"
#include "app/screens/physical_inventory/physical_inventory_detail_screen.h"
#include "app/screens/physical_inventory/count_shared.h"
#include "app/services/api_exception.h"
#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/utils/physical_inventory_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/window_menu.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"

using namespace Qt::StringLiterals;
using namespace physinv;

namespace {

// The pointer goes into `inventario` itself, so it is good only while that row lives. Null covers
// both a missing summary and one that is not an object, and the cells then show a dash instead of
// a figure.
const Json *summaryOf(const Json &inventario)
{
    const Json *resumen = json::firstPresent(inventario, {"resumen"});
    return resumen && resumen->is_object() ? resumen : nullptr;
}

// Matches two closed states by their exact word; any other text, an empty one included, falls
// through to "Contando". The row menu makes its own test for "contando" and does not go by this
// badge.
std::pair<QString, AppBadgeVariant> estadoBadge(const QString &estado)
{
    if (estado == u"aplicado"_s)
        return {u"Aplicado"_s, AppBadgeVariant::success};
    if (estado == u"cancelado"_s)
        return {u"Cancelado"_s, AppBadgeVariant::secondary};
    return {u"Contando"_s, AppBadgeVariant::warning};
}

// The two value columns differ in label, key and colour. The lambdas keep `key` as a bare pointer,
// so it must outlive the table: pass a string literal.
DataColumnDef<Json> moneyColumn(const QString &label, const char *key, const DataCellTone nonZero)
{
    DataColumnDef<Json> column;
    column.label = label;
    column.numeric = true;
    column.showInCompact = false;
    column.cell = [key](const Json &row) {
        const Json *resumen = summaryOf(row);
        return resumen ? AppFormat::money(rNum(json::firstPresent(*resumen, {key}))) : u"\u2014"_s;
    };
    // A zero is muted so that real differences stand out: a faltante_valor of 0 is grey, one of
    // 150 takes `nonZero`. A row without a summary keeps the default look under its dash.
    column.look = [key, nonZero](const Json &row) {
        DataCellLook look;
        if (const Json *resumen = summaryOf(row))
            look.tone =
                rNum(json::firstPresent(*resumen, {key})) == 0 ? DataCellTone::muted : nonZero;
        return look;
    };
    return column;
}

} // namespace

PhysicalInventoryScreen::PhysicalInventoryScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_api(*state.services().api)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    const int gutter = AppScaffold::gutter(this);

    // The failure box sits above the table instead of replacing it, so rows from an earlier load
    // stay readable when a later one fails.
    m_failure = new QWidget;
    auto *failureRow = new QVBoxLayout(m_failure);
    failureRow->setContentsMargins(gutter, 0, gutter, 0);
    auto *retry = kitButton(u"Reintentar"_s, KitButtonVariant::outlined);
    connect(retry, &QPushButton::clicked, this, [this] { _cargar(); });
    failureRow->addWidget(new AppAlert(u"No se pudieron cargar los inventarios físicos"_s,
                                       u"Revisa la conexión con el servidor."_s,
                                       AppBadgeVariant::destructive, retry));
    m_failure->hide();
    column->addWidget(m_failure);

    m_search = new SearchField([this](const QString &text) { setSearchText(text); },
                               u"Buscar por nombre o almacén…"_s);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->addWidget(m_search);
    column->addLayout(top);
    m_list = new DataListView(new EmptyStateWidget(AppIconName::checklist, QString(), QString()));
    column->addWidget(m_list, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Inventario físico"_s;
    inputs.subtitle = u"Cuenta lo que hay en el anaquel y cuadra solo las diferencias. No "
                      "reinicia nada a cero."_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // The permission decides the header button, the cancel entry of the row menu and the button of
    // the empty state, so a change of session has to redraw them.
    connect(&state.auth(), &AuthProvider::changed, this, &PhysicalInventoryScreen::rebuild);
    // Drawn once before the request so that the table shows its loading state while the first
    // answer is on its way.
    rebuild();
    _cargar();
}

PhysicalInventoryScreen::~PhysicalInventoryScreen() = default;

// One permission covers both creating and cancelling a count; viewing the list and opening a
// detail do not ask for it here.
bool PhysicalInventoryScreen::puede() const
{
    return m_state.auth().can(PermissionAction::createAdjustment);
}

// A good answer replaces the rows and clears the error. A failure sets the error and leaves
// m_inventarios as it was, so old rows survive a failed refresh. Both ways end in the same
// rebuild().
QCoro::Task<void> PhysicalInventoryScreen::_cargar()
{
    // The page may be closed while the request runs. The QPointer turns null then, and each path
    // after the wait leaves before it touches a member.
    QPointer<PhysicalInventoryScreen> self(this);
    try {
        QCoro::Task<std::vector<Json>> loading = m_api.list();
        std::vector<Json> list = co_await std::move(loading);
        if (!self)
            co_return;
        m_inventarios = std::move(list);
        m_error.reset();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        // The server's own message is kept here; other exceptions, such as a reply of the wrong
        // shape, go to the log and get a general text below.
        m_error = e.mensaje();
    } catch (const std::exception &e) {
        qWarning().noquote() << u"[Inventario físico] Lista: "_s + QString::fromUtf8(e.what());
        if (!self)
            co_return;
        m_error = u"El servidor respondió algo que no entendimos."_s;
    }
    rebuild();
}

void PhysicalInventoryScreen::_abrir(const QString &uid)
{
    PhysicalInventoryDetailScreen *detail = PhysicalInventoryDetailScreen::open(this, m_state, uid);
    if (!detail)
        return;
    // Back on the list: states, progress and values as the server has them now.
    QPointer<PhysicalInventoryScreen> self(this);
    // `destroyed` fires however the detail went away, so the reload does not depend on which
    // button closed it or on whether anything changed there.
    connect(detail, &QObject::destroyed, this, [self] {
        if (self)
            self->_cargar();
    });
}

// The sheet's answer has three meanings: no value is a sheet that created nothing, an empty uid is
// a count created without a known id, and a uid is one that can be opened.
QCoro::Task<void> PhysicalInventoryScreen::_nuevo()
{
    QPointer<PhysicalInventoryScreen> self(this);
    // The header button and the empty state's button both lead here; the flag keeps a second sheet
    // from opening while the first still waits.
    if (m_creating)
        co_return;
    m_creating = true;
    QCoro::Task<std::optional<QString>> sheet = showNewPhysicalInventorySheet(this, m_state);
    const std::optional<QString> created = co_await std::move(sheet);
    if (!self)
        co_return;
    m_creating = false;
    if (!created)
        co_return;
    showAppSnack(this, u"Inventario físico abierto."_s, AppSnackKind::success);
    // Without a uid there is no detail to open, so the list is reloaded to show the new count.
    // Otherwise the reload comes later, when the detail opened here is destroyed.
    if (created->isEmpty())
        _cargar();
    else
        _abrir(*created);
}

// `uid` is taken by value because runRowAction() passes a local that is gone by the time this
// coroutine resumes.
QCoro::Task<void> PhysicalInventoryScreen::_cancelar(const QString uid)
{
    QPointer<PhysicalInventoryScreen> self(this);
    QCoro::Task<bool> cancelling = cancelPhysicalInventory(this, *m_state.services().api, uid);
    const bool cancelled = co_await std::move(cancelling);
    // A refused or abandoned cancellation leaves the rows as they are and costs no request.
    if (self && cancelled)
        _cargar();
}

// Searching filters the rows already in memory and sends nothing. An unchanged text returns early,
// which spares a full rebuild.
void PhysicalInventoryScreen::setSearchText(const QString &text)
{
    if (text == m_busqueda)
        return;
    m_busqueda = text;
    rebuild();
}

// Values other than "open" and "cancel" are ignored. The permission is asked again for "cancel",
// since it may have changed after the menu was built.
void PhysicalInventoryScreen::runRowAction(const Json &inventario, const QString &value)
{
    const QString uid = texto(json::firstPresent(inventario, {"uid"}));
    if (value == u"open"_s)
        _abrir(uid);
    else if (value == u"cancel"_s && puede())
        _cancelar(uid);
}

// Gives copies in the server's order, or nothing before the first good load. Both sides go through
// normalizar(), and a row stays if its name or its warehouse contains the text; an empty search
// keeps all rows.
std::vector<Json> PhysicalInventoryScreen::visible() const
{
    std::vector<Json> out;
    if (!m_inventarios)
        return out;
    const QString needle = normalizar(m_busqueda);
    for (const Json &row : *m_inventarios) {
        if (needle.isEmpty() || normalizar(textAt(row, "nombre")).contains(needle) ||
            normalizar(textAt(row, "almacen_nombre")).contains(needle))
            out.push_back(row);
    }
    return out;
}

// Rebuilds everything from the current state, so it can be called after any change and in any
// order. The widgets stay; their contents are replaced.
void PhysicalInventoryScreen::rebuild()
{
    const bool manage = puede();
    std::optional<AppAction> primary;
    if (manage)
        primary = AppAction{u"Nuevo inventario físico"_s, AppIcons::icon(AppIconName::add),
                            [this] { _nuevo(); }};
    // Title and subtitle are read back from the scaffold so that only the action changes; an empty
    // `primary` leaves the header without a button.
    m_scaffold->setHeader(m_scaffold->inputs().title, m_scaffold->inputs().subtitle, primary);
    m_failure->setVisible(m_error.has_value());

    QList<DataColumnDef<Json>> columns;
    DataColumnDef<Json> inventario;
    inventario.label = u"Inventario"_s;
    inventario.flex = 3;
    inventario.twoLines = true;
    // Folio 12 without a name reads "#12 · Sin nombre", so the row can still be told apart.
    inventario.cell = [](const Json &row) {
        const QString nombre = textAt(row, "nombre");
        return u"#"_s + textAt(row, "folio") + u" · "_s +
               (nombre.isEmpty() ? u"Sin nombre"_s : nombre);
    };
    inventario.look = [](const Json &row) {
        DataCellLook look;
        const Json *created = json::firstPresent(row, {"creado_en"});
        look.subtitle =
            (textAt(row, "alcance") == u"todo"_s ? u"Todo el almacén"_s : u"Por categorías"_s) +
            u" · "_s + fechaHora(created ? *created : Json());
        return look;
    };
    columns.append(inventario);
    DataColumnDef<Json> almacen;
    almacen.label = u"Almacén"_s;
    almacen.flex = 2;
    almacen.twoLines = true;
    almacen.cell = [](const Json &row) { return textAt(row, "almacen_nombre"); };
    almacen.look = [](const Json &row) {
        DataCellLook look;
        look.subtitle = textAt(row, "sucursal_nombre");
        return look;
    };
    columns.append(almacen);
    DataColumnDef<Json> estado;
    estado.label = u"Estado"_s;
    estado.cell = [](const Json &row) { return estadoBadge(textAt(row, "estado")).first; };
    estado.look = [](const Json &row) {
        DataCellLook look;
        look.badge = estadoBadge(textAt(row, "estado")).second;
        return look;
    };
    columns.append(estado);
    DataColumnDef<Json> contados;
    contados.label = u"Contados"_s;
    contados.numeric = true;
    // With 12 counted of 40 in scope this reads "12 / 40"; without a summary, a dash.
    contados.cell = [](const Json &row) {
        const Json *resumen = summaryOf(row);
        return resumen ? textAt(*resumen, "contados") + u" / "_s + textAt(*resumen, "en_alcance")
                       : u"\u2014"_s;
    };
    columns.append(contados);
    columns.append(moneyColumn(u"Faltante"_s, "faltante_valor", DataCellTone::destructive));
    columns.append(moneyColumn(u"Sobrante"_s, "sobrante_valor", DataCellTone::warning));

    DataListOptions<Json> options;
    // True only until the first answer of either kind. Later refreshes keep the rows in view, and
    // after a first failure the alert takes over.
    options.loading = !m_inventarios && !m_error;
    options.onTap = [this](const Json &row) { _abrir(texto(json::firstPresent(row, {"uid"}))); };
    options.onRefresh = [this] { return _cargar(); };
    // The action captures the row by value, because the menu can be opened long after this call
    // and its row argument are gone.
    options.trailing = [this, manage](const Json &row) -> std::optional<AppAction> {
        return AppAction{u"Acciones del inventario #"_s + textAt(row, "folio"),
                         AppIcons::icon(AppIconName::moreVert), [this, row, manage] {
                             const bool open = textAt(row, "estado") == u"contando"_s;
                             auto *menu = new QMenu(this);
                             // A menu is created at each press; deleting it on close keeps them
                             // from piling up as children of the page.
                             menu->setAttribute(Qt::WA_DeleteOnClose);
                             QAction *see =
                                 menu->addAction(open ? u"Contar y revisar"_s : u"Ver detalle"_s);
                             connect(see, &QAction::triggered, this,
                                     [this, row] { runRowAction(row, u"open"_s); });
                             // Cancelling needs both a count still in progress and the permission;
                             // a closed count offers just its detail.
                             if (open && manage) {
                                 QAction *cancel = menu->addAction(
                                     AppIcons::icon(AppIconName::cancel, &AppColors::destructive),
                                     u"Cancelar inventario"_s);
                                 connect(cancel, &QAction::triggered, this,
                                         [this, row] { runRowAction(row, u"cancel"_s); });
                             }
                             popUpInsideWindow(menu, QCursor::pos(), this);
                         }};
    };

    // A search without matches and a company without counts need different texts, and only the
    // second offers to create one.
    auto *empty =
        !m_busqueda.isEmpty()
            ? new EmptyStateWidget(AppIconName::checklist, u"Sin resultados"_s,
                                   u"Ningún inventario coincide con \""_s + m_busqueda + u"\"."_s)
            : new EmptyStateWidget(
                  AppIconName::checklist, u"Aún no hay inventarios físicos"_s,
                  u"Cuenta lo que hay en el anaquel y el sistema calcula solo las diferencias. "
                  "No pone en cero lo que no cuentes."_s,
                  manage ? u"Nuevo inventario físico"_s : QString(),
                  manage ? std::function<void()>([this] { _nuevo(); }) : std::function<void()>());
    // The new widget is swapped in only if it would look different; otherwise it is deleted, as
    // nothing else owns it. The button is compared too, because gaining the permission changes it
    // while title and message stay equal.
    EmptyStateWidget *current = m_list->emptyState();
    if (current->title() != empty->title() || current->message() != empty->message() ||
        bool(current->actionButton()) != bool(empty->actionButton()))
        m_list->setEmptyState(empty);
    else
        delete empty;

    const std::vector<Json> rows = visible();
    m_list->setItems(QList<Json>(rows.cbegin(), rows.cend()), columns, options);
}

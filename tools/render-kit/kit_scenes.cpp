/*
 * Builds the named scenes of the kit and the window each one is shown in. A scene pairs a function
 * that creates its page with an optional action that opens a dialog, sheet or panel over it; four
 * functions make the pages, and most scenes share the plain one. kitSceneWindow() installs the
 * stage's demo services on a new window, then creates the page and lays it out inside. It doesn't
 * run the scene's action, so that is left to the caller, after the window has been built.
 */
#include "tools/render-kit/kit_scenes.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/app_update_banner.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/filters_sheet.h"
#include "app/widgets/navigation/app_search_sheet.h"
#include "app/widgets/navigation/notification_bell.h"
#include "app/widgets/pos/pos_date_picker.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/item_chips_strip.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/row_group.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "app/widgets/ui/status_dot.h"
#include "app/widgets/navigation/app_logo_tile.h"
#include "tools/render-kit/demo_sources.h"

namespace {

// One row of the demo catalogue. sku is the identity, because names repeat across the list.
struct Product
{
    QString sku;
    QString name;
    QString category;
    double stock;
    double price;
};

// Derives every row from its index, so each call gives the same 36 products. The 12 names come
// round three times while the SKUs run from SKU-1000 to SKU-1035 without repeats. For i = 2 the
// row is SKU-1002, "Aceite 1 L", Abarrotes, stock 14, price 19.00.
QList<Product> products()
{
    const char *names[] = {
        "Arroz 1 kg",        "Frijol negro 900 g",       "Aceite 1 L",    "Azúcar 2 kg",
        "Café molido 400 g", "Leche entera 1 L",         "Huevo 18 pzas", "Tortillas 1 kg",
        "Jabón de barra",    "Papel higiénico 4 rollos", "Refresco 2 L",  "Galletas surtidas"};
    QList<Product> out;
    // Every third row, starting with the first, is Lácteos. Stock wraps at 40, so i = 6 gives 42 %
    // 40 = 2, and row 0 has none; prices climb from 12.50 to 126.25.
    for (int i = 0; i < 36; ++i)
        out.append({QStringLiteral("SKU-%1").arg(1000 + i), QString::fromUtf8(names[i % 12]),
                    i % 3 ? QStringLiteral("Abarrotes") : QStringLiteral("Lácteos"),
                    double((i * 7) % 40), 12.5 + i * 3.25});
    return out;
}

// The callback is empty, so buttons made from this can be drawn and pressed without doing
// anything.
AppAction action(const QString &label, AppIconName icon, bool destructive = false)
{
    return AppAction{label, AppIcons::icon(icon), [] {}, destructive};
}

// Fills the list with options first, then sets its header, and hands it to a scaffold as the body.
QWidget *listPage()
{
    auto *list = new DataListView(
        new EmptyStateWidget(AppIconName::inventory, QStringLiteral("Sin productos"),
                             QStringLiteral("Agrega tu primer producto.")));
    DataListOptions<Product> options;
    options.onTap = [](const Product &) {};
    // Keyed by SKU, as a name would match three different rows.
    options.selectionKey = [](const Product &p) { return p.sku; };
    // Ignores both the selected rows and the callback it is given; a new button is made on each
    // call because the widgets are handed over to the caller.
    options.bulkActions = [](const QList<Product> &, const std::function<void()> &) {
        return QList<QWidget *>{new QPushButton(QStringLiteral("Borrar"))};
    };
    // Must name a SKU that products() generates, or no row is highlighted; this one is the third
    // row.
    options.isHighlighted = [](const Product &p) { return p.sku == QStringLiteral("SKU-1002"); };
    // Each column turns a product into text. Row 1 has stock 7 and price 15.75, shown as "7" and
    // "$15.75"; the fixed two decimals keep a price of 19 as "$19.00".
    list->setItems(
        products(),
        {{QStringLiteral("Producto"), [](const Product &p) { return p.name; }, 3, false, true},
         {QStringLiteral("Categoría"), [](const Product &p) { return p.category; }, 2, false,
          false},
         {QStringLiteral("Existencia"), [](const Product &p) { return QString::number(p.stock); },
          1, true, true},
         {QStringLiteral("Precio"),
          [](const Product &p) { return QStringLiteral("$%1").arg(p.price, 0, 'f', 2); }, 1, true,
          true}},
        options);
    list->setHeader(new SearchFiltersBar(
        new SearchField([](const QString &) {}, QStringLiteral("Buscar producto")), [] {}, 2));
    AppScaffold::Inputs inputs;
    inputs.title = QStringLiteral("Productos");
    inputs.subtitle = QStringLiteral("Catálogo y existencias de tu negocio.");
    inputs.actions = {action(QStringLiteral("Importar"), AppIconName::cloudUpload),
                      action(QStringLiteral("Borrar todo"), AppIconName::close, true)};
    inputs.primaryAction = action(QStringLiteral("Nuevo producto"), AppIconName::add);
    inputs.body = list;
    return new AppScaffold(inputs);
}

// Composes a product form with three sections and leaves it in the state of having unsaved
// changes.
QWidget *formPage()
{
    // Created ahead of the sections because both money helpers have to work on the same line edit
    // that the Precio field then receives.
    auto *price = new QLineEdit;
    moneyInputFormatters(price);
    moneyInputDecoration(price);
    FormPage::Inputs inputs;
    inputs.title = QStringLiteral("Nuevo producto");
    inputs.saveLabel = QStringLiteral("Guardar cambios");
    inputs.cancelLabel = QStringLiteral("Cancelar");
    // The select starts on value 1, which is the Abarrotes option; the null QVariant stands for no
    // category. The inventory figures are typed in by hand but agree: 24 × $18.40 = $441.60, so
    // change them together.
    inputs.sections = {
        {QStringLiteral("Datos generales"),
         QStringLiteral("Cómo se ve el producto en la venta."),
         {new AppField(QStringLiteral("Nombre"), new QLineEdit(QStringLiteral("Arroz 1 kg"))),
          new FieldRow({new AppField(QStringLiteral("Precio"), price),
                        new AppField(QStringLiteral("Código de barras"), new QLineEdit, {}, true)}),
          new AppSelect(
              QStringLiteral("Categoría"), 1,
              {{QVariant(), QStringLiteral("Sin categoría")}, {1, QStringLiteral("Abarrotes")}},
              [](const QVariant &) {}, QStringLiteral("Agrupa productos en reportes."))}},
        {QStringLiteral("Inventario"),
         {},
         {new AppSwitchField(QStringLiteral("Controlar existencias"),
                             QStringLiteral("Descuenta stock en cada venta."), true, [](bool) {}),
          new RowGroup(
              {new DetailRow(QStringLiteral("Existencia"), QStringLiteral("24"), true),
               new DetailRow(QStringLiteral("Costo promedio"), QStringLiteral("$18.40"), true),
               new DetailRow(QStringLiteral("Total"), QStringLiteral("$441.60"), true, true)})}},
        {QStringLiteral("Impuestos"), {}, {new AppField(QStringLiteral("IVA"), new QLineEdit)}},
    };
    auto *page = new FormPage(inputs);
    // Set by hand, since nobody has typed in the form; without it the page would be drawn as
    // untouched.
    page->setDirty(true);
    return page;
}

// Stacks the small status widgets in one column: a row of badges, three alerts, the chips, the
// filters button, then an empty state beside the loader.
QWidget *statusPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    // Has no parent yet; adding it to the column further down gives its widgets to the page.
    auto *badges = new QHBoxLayout;
    for (auto [label, variant] : {std::pair{"Outline", AppBadgeVariant::outline},
                                  std::pair{"Crédito", AppBadgeVariant::secondary},
                                  std::pair{"Pagada", AppBadgeVariant::success},
                                  std::pair{"Por sincronizar", AppBadgeVariant::warning},
                                  std::pair{"Agotado", AppBadgeVariant::destructive}})
        badges->addWidget(new AppBadge(QString::fromUtf8(label), variant));
    badges->addWidget(new StatusDot(&AppColors::success));
    // Takes the spare width, so the badges keep their size at the left.
    badges->addStretch();
    column->addLayout(badges);
    column->addWidget(new AppAlert(QStringLiteral("Venta guardada"),
                                   QStringLiteral("Se subirá al volver la conexión."),
                                   AppBadgeVariant::success));
    column->addWidget(new AppAlert(QStringLiteral("No se pudo sincronizar todo"),
                                   QStringLiteral("Entraste sin conexión."),
                                   AppBadgeVariant::warning));
    column->addWidget(new AppAlert(QStringLiteral("Aviso"),
                                   QStringLiteral("Mensaje en tono outline."),
                                   AppBadgeVariant::outline));
    // The callbacks receive indexes from zero and the label adds one, so index 4, the one the last
    // callback picks out, reads "Línea 5".
    column->addWidget(new ItemChipsStrip(
        8, 2, [](int i) { return QStringLiteral("Línea %1").arg(i + 1); }, [](int) {},
        [](int i) { return i == 4; }));
    // The alignment keeps the button at its natural width instead of stretching it across the
    // column.
    column->addWidget(new FiltersButton([] {}, 3), 0, Qt::AlignLeft);
    auto *row = new QHBoxLayout;
    row->addWidget(new EmptyStateWidget(AppIconName::checklist,
                                        QStringLiteral("Sin ventas suspendidas"),
                                        QStringLiteral("Las ventas que suspendas aparecen aquí."),
                                        QStringLiteral("Nueva venta"), [] {}));
    row->addWidget(new AppPageLoader);
    column->addLayout(row);
    // Absorbs the leftover height so the content stays at the top.
    column->addStretch();
    return page;
}

// A nearly empty Ventas page, used as the backdrop for the scenes whose subject opens on top of
// it.
QWidget *plainPage()
{
    // Values are matched to the scaffold's inputs by position, unlike the named assignments in
    // listPage(); a change in the order of those fields has to be repeated here.
    auto *page = new AppScaffold({QStringLiteral("Ventas"),
                                  QStringLiteral("Hoy"),
                                  {},
                                  {},
                                  new QWidget,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  true,
                                  {}});
    return page;
}

} // namespace

// Lists the scenes in order. The first three have an empty action because the page itself is the
// subject. The others receive a widget that must contain the page, not be it: findChild() searches
// descendants only, so passing the scaffold directly would not find it. Names matter too, as
// kitSceneWindow() compares against one of them.
QList<KitScene> kitScenes()
{
    return {
        {"scaffold-list", listPage, {}},
        {"form-page", formPage, {}},
        {"status-elements", statusPage, {}},
        {"confirm-dialog", plainPage,
         [](QWidget *w) {
             // The options have to be complete before the call, which takes them as its last
             // argument.
             AppConfirmOptions options;
             options.style = AppConfirmStyle::danger;
             options.icon = AppIconName::logout;
             options.note = QStringLiteral("Tus ventas pendientes se conservan.");
             showAppConfirmDialog(
                 w, QStringLiteral("¿Cerrar sesión?"),
                 QStringLiteral("Tendrás que volver a iniciar sesión para usar la app."),
                 QStringLiteral("Cerrar sesión"), options);
         }},
        {"entity-sheet", plainPage,
         [](QWidget *w) {
             EntitySheetOptions options;
             options.description = QStringLiteral("Las ventas suben solas al haber internet.");
             options.primaryLabel = QStringLiteral("Guardar");
             // A coroutine that completes at once with true, so the primary button has a handler
             // but nothing is saved.
             options.onPrimary = []() -> QCoro::Task<bool> { co_return true; };
             // The sheet's content comes from a function that receives the overlay; this one has
             // no use for it and returns two fixed rows. The 3 repeats the count DemoSync emits,
             // but isn't read from it.
             showEntitySheet(
                 w, QStringLiteral("Sincronización"),
                 [](AppOverlay &) -> QWidget * {
                     return new RowGroup(
                         {new DetailRow(QStringLiteral("Conexión"), QStringLiteral("En línea")),
                          new DetailRow(QStringLiteral("Ventas por subir"), QStringLiteral("3"),
                                        true)});
                 },
                 options);
         }},
        // A half-filled form asked to close: the question over the sheet.
        {"discard-changes", plainPage,
         [](QWidget *w) {
             EntitySheetOptions options;
             options.primaryLabel = QStringLiteral("Crear cliente");
             options.onPrimary = []() -> QCoro::Task<bool> { co_return true; };
             // Turns on the guard for edited fields, which the closing question of this scene
             // depends on.
             options.guardFields = true;
             showEntitySheet(
                 w, QStringLiteral("Nuevo cliente"),
                 [](AppOverlay &) -> QWidget * {
                     auto *name = new QLineEdit;
                     return new AppField(QStringLiteral("Nombre"), name);
                 },
                 options);
             // Looks the sheet up after opening it, because the content function alone doesn't
             // give this code a handle on it.
             AppOverlay *sheet = AppOverlay::topmostIn(w);
             // A null sheet gives a null name, so the text is set only when both exist. The edit
             // must come before dismiss(): closing first would meet a form nobody had changed, and
             // there would be nothing to ask about.
             if (auto *name = sheet ? sheet->findChild<QLineEdit *>() : nullptr)
                 name->setText(QStringLiteral("Rosa Martínez"));
             if (sheet)
                 sheet->dismiss();
         }},
        {"cancel-reason", plainPage,
         [](QWidget *w) {
             // Shown with its own pair of labels: the first confirms the cancellation, the second
             // keeps the sale.
             showCancelReasonDialog(w, CancelKind::venta, QStringLiteral("Cancelar venta"),
                                    QStringLiteral("Esta acción cancelará la venta y devolverá el "
                                                   "stock al inventario."),
                                    QStringLiteral("Cancelar venta"),
                                    QStringLiteral("Conservar venta"));
         }},
        {"filters-sheet", plainPage,
         [](QWidget *w) {
             showFiltersSheet(
                 w,
                 [](const FiltersRefresh &) -> QWidget * {
                     return new AppSwitchField(QStringLiteral("Solo con existencia"), {}, true,
                                               [](bool) {});
                 },
                 [] {});
         }},
        // Today ringed, the chosen day filled, the days before the first allowed one dimmed.
        {"date-picker", plainPage,
         [](QWidget *w) {
             // All dates hang on the current day. On 15 June the chosen day is 18 June, the first
             // allowed 9 June, and the last 15 June of the next year. The picture therefore
             // differs from day to day, and on the 30th the chosen day already falls in the
             // following month.
             const QDate today = QDate::currentDate();
             showPosDatePicker(w, today.addDays(3), today.addDays(-6), today.addYears(1));
         }},
        {"snack-bar", plainPage,
         [](QWidget *w) {
             showAppSnack(w, QStringLiteral("No se pudo guardar la venta."), AppSnackKind::error);
         }},
        {"alert-panel", plainPage,
         [](QWidget *w) {
             // Opens the panel from the bell found under the widget; when there is none, the scene
             // stays a plain page.
             if (auto *bell = w->findChild<NotificationBell *>())
                 bell->showPanel();
         }},
        {"module-search", plainPage,
         [](QWidget *w) { showAppSearchSheet(w->findChild<AppScaffold *>()); }},
        // The compact frame's drawer (the wide frame shows the side navigation itself).
        {"nav-drawer", plainPage,
         [](QWidget *w) {
             // Clicks the scaffold's own menu button, so the drawer opens the way it does for a
             // user. The cast gives null for a missing button or one of another type, and then no
             // click happens.
             auto *scaffold = w->findChild<AppScaffold *>();
             if (auto *menu = qobject_cast<QAbstractButton *>(scaffold->menuButton()))
                 menu->click();
         }},
        {"diagnostic-log", plainPage,
         [](QWidget *w) { AppLogoTile::mostrarRegistro(w->findChild<AppScaffold *>()); }},
    };
}

// Returns a window the caller owns, with a fresh page from the scene's function. The stage is
// passed by reference and its members are installed by address, so it should outlive the window.
std::unique_ptr<QWidget> kitSceneWindow(const KitScene &scene, KitStage &stage)
{
    auto window = std::make_unique<QWidget>();
    // Installed before the page joins the window, so that widgets looking for their services from
    // there on can find them.
    AppNavigator::install(window.get(), &stage.navigator);
    SyncStatusSource::install(window.get(), &stage.sync);
    StockAlertSource::install(window.get(), &stage.alerts);
    auto *layout = new QVBoxLayout(window.get());
    // Without margins the page reaches the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = scene.content();
    // The update card rides on the list page.
    if (QString::fromUtf8(scene.name) == QStringLiteral("scaffold-list")) {
        // Starts without a parent: it gets one only after the banner is in the window.
        auto *updates = new DemoUpdates;
        // The banner wraps the page and takes its place as the content, so only the banner goes
        // into the layout.
        content = new AppUpdateBanner(content, updates, true);
        // Makes the banner a child of the window before the update source becomes one. Qt deletes
        // children in the order they were added, so the banner goes first and doesn't outlive the
        // source it was given; swapping the two steps would reverse that.
        layout->addWidget(content);
        // Owned by the window, and gone after the banner that follows it.
        updates->setParent(window.get());
    } else {
        layout->addWidget(content);
    }
    return window;
}

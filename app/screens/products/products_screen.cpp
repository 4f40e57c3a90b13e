/*
 * Shows the catalogue as a searchable list and lets those who may manage it add, edit, hide and
 * label products. Provider signals and search input lead to rebuild(), which checks the rights,
 * filters into m_visible and hands columns, options and items to the list. Row taps, row menus and
 * bulk buttons start the coroutines further down, which store through the product provider, whose
 * changed signal is connected back to the rebuild. After a wait, a coroutine must test a QPointer
 * before touching the screen, since the screen may be gone by then.
 */
#include "app/screens/products/products_screen.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/products/product_form_modal.h"
#include "app/screens/products/product_labels.h"
#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/window_menu.h"
#include "app/widgets/pos/product_picture.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"

using namespace Qt::StringLiterals;

namespace {

QString categoryText(const Product &product)
{
    return product.category.isEmpty() ? u"Sin categoría"_s : product.category;
}

// A missing presentation and one without a barcode both give the placeholder; the dereference is
// reached only when both exist.
QString skuText(const std::optional<ProductPresentation> &presentation)
{
    return presentation && presentation->barcode ? *presentation->barcode : u"Sin código"_s;
}

// No presentation or no price counts as 0, so the price is shown as a zero amount instead of a
// blank.
double priceOf(const std::optional<ProductPresentation> &presentation)
{
    return presentation ? presentation->precio.value_or(0) : 0;
}

QString countText(const int n, const bool active)
{
    return QString::number(n) + (n == 1 ? u" producto "_s : u" productos "_s) +
           (active ? u"visibles en caja"_s : u"ocultos de caja"_s);
}

// The editor's `onSave`: stores through the catalogue and says how it went; a product that was
// not stored keeps the editor open. Parameters by value: the editor may go while it waits.
QCoro::Task<void> storeEditedProduct(QPointer<ProductsScreen> self, AppState *state,
                                     const bool editing, Product saved,
                                     std::vector<ProductPresentation> presentations)
{
    // Only the chosen branch runs. saved is passed without a move because its name is still needed
    // for the messages below, while presentations is not used again and can be moved.
    QCoro::Task<bool> storing =
        editing ? state->products().updateProduct(saved, std::move(presentations))
                : state->products().addProduct(saved, std::move(presentations));
    const bool stored = co_await std::move(storing);
    if (!stored) {
        if (self)
            showAppSnack(self, u"No se pudo guardar "_s + saved.name + u". Intenta de nuevo."_s,
                         AppSnackKind::error);
        throw std::runtime_error("the product was not stored");
    }
    if (self)
        showAppSnack(self,
                     saved.name +
                         (editing ? u" actualizado exitosamente"_s : u" agregado exitosamente"_s),
                     AppSnackKind::success);
}

} // namespace

// Builds both pages once and leaves the choice between them to rebuild(). The connections come
// after the widgets because the slots use them, and the direct rebuild() at the end fills the
// screen without waiting for a signal.
ProductsScreen::ProductsScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    m_body = new QWidget;
    m_stack = new QStackedLayout(m_body);

    m_lock = new EmptyStateWidget(AppIconName::lock, u"Sin permiso para gestionar productos"_s,
                                  u"Pide acceso a un administrador."_s);
    m_stack->addWidget(m_lock);

    m_listPage = new QWidget;
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    m_search = new SearchField([this](const QString &text) { setSearchText(text); },
                               u"Buscar producto…"_s);
    auto *top = new QHBoxLayout;
    const int gutter = AppScaffold::gutter(this);
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->addWidget(m_search);
    column->addLayout(top);
    // A blank one to start with, because the list takes an empty state at construction; the first
    // rebuild that shows the list finds a different title and replaces it.
    m_empty = new EmptyStateWidget(AppIconName::inventory, QString(), QString());
    m_list = new DataListView(m_empty);
    column->addWidget(m_list, 1);
    m_stack->addWidget(m_listPage);

    AppScaffold::Inputs inputs;
    inputs.title = u"Productos"_s;
    inputs.body = m_body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    connect(&state.products(), &ProductProvider::changed, this, &ProductsScreen::scheduleRebuild);
    connect(&state.auth(), &AuthProvider::changed, this, &ProductsScreen::scheduleRebuild);
    connect(&state.enterprise(), &EnterpriseProvider::changed, this,
            &ProductsScreen::scheduleRebuild);
    // Pictures arrive after the rows are drawn.
    connect(&ProductPictureCache::shared(), &ProductPictureCache::pictureReady, this,
            [this] { m_list->canvas()->viewport()->update(); });
    rebuild();
}

bool ProductsScreen::canManage() const
{
    return m_state.auth().canManageProducts();
}

// Either is enough: easy mode opens the list even without the right to manage, and rebuild() then
// leaves out the actions that change products.
bool ProductsScreen::listShown() const
{
    return canManage() || m_state.enterprise().easyModeEnabled();
}

// Reads the page the last rebuild chose, not the rights themselves, so it can lag behind them
// until the scheduled rebuild has run.
bool ProductsScreen::showsLockPanel() const
{
    return m_stack->currentWidget() == m_lock;
}

// Rebuilds directly instead of through the queue, so visible() already matches the new text on
// return when the list is shown.
void ProductsScreen::setSearchText(const QString &text)
{
    m_searchText = text;
    rebuild();
}

void ProductsScreen::scheduleRebuild()
{
    m_rebuildQueue.schedule();
}

// Recomputes the screen from the providers and the search text. The handlers made here keep the
// rights as they are now, so a change of rights has to lead to another run.
void ProductsScreen::rebuild()
{
    ProductProvider &products = m_state.products();
    const bool manage = canManage();
    if (!listShown()) {
        // The header is set on this path too, with no action, so that a user who loses the right
        // does not keep the button of an earlier run.
        m_scaffold->setHeader(u"Productos"_s, QString(), std::nullopt);
        m_stack->setCurrentWidget(m_lock);
        return;
    }
    m_stack->setCurrentWidget(m_listPage);
    std::optional<AppAction> primary;
    if (manage)
        primary = AppAction{u"Nuevo producto"_s, AppIcons::icon(AppIconName::add),
                            [this] { _openForm(); }};
    // The full catalogue, not the matches: 40 products of which 3 match the search still count as
    // 40.
    const qint64 count = qint64(products.products().size());
    m_subtitle = AppFormat::count(count, u"producto registrado."_s, u"productos registrados."_s);
    m_scaffold->setHeader(u"Productos"_s, m_subtitle, primary);

    // A plain substring of the name, without case or accents; the provider's order.
    const QString needle = normalizar(m_searchText);
    // folded and products() are walked with one index, so both must have the same length and
    // order. An empty needle is contained in each name and lets the whole catalogue through.
    const std::vector<QString> &folded = m_foldedNames.of(products);
    m_visible.clear();
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (folded[i].contains(needle))
            m_visible.push_back(products.products()[i]);
    }

    // The cell functions are handed to the list for later calls, so they hold a guarded pointer;
    // once the provider is gone they give the placeholder code and a price of 0.
    auto provider = QPointer<ProductProvider>(&products);
    const auto presentation = [provider](const Product &p) -> std::optional<ProductPresentation> {
        return provider ? provider->defaultPresentationFor(p.uid) : std::nullopt;
    };
    QList<DataColumnDef<Product>> columns;
    DataColumnDef<Product> name;
    name.label = u"Producto"_s;
    name.flex = 3;
    name.thumbnail = true;
    name.cell = [](const Product &p) { return p.name; };
    name.look = [](const Product &p) {
        DataCellLook look;
        look.image = QPixmap::fromImage(
            ProductPictureCache::shared().picture(ProductPictureSource::of(p.image)));
        look.placeholder = AppIconName::imageOff;
        if (!p.isActive)
            look.tag = DataCellTag{u"Inactivo"_s, AppBadgeVariant::secondary};
        return look;
    };
    columns.append(name);
    DataColumnDef<Product> category;
    category.label = u"Categoría"_s;
    category.flex = 2;
    category.cell = categoryText;
    columns.append(category);
    DataColumnDef<Product> sku;
    sku.label = u"SKU"_s;
    sku.flex = 2;
    sku.showInCompact = false;
    sku.cell = [presentation](const Product &p) { return skuText(presentation(p)); };
    sku.look = [](const Product &) {
        DataCellLook look;
        look.mono = true;
        return look;
    };
    columns.append(sku);
    DataColumnDef<Product> price;
    price.label = u"Precio"_s;
    price.flex = 2;
    price.numeric = true;
    price.cell = [presentation](const Product &p) {
        return AppFormat::money(priceOf(presentation(p)));
    };
    columns.append(price);

    DataListOptions<Product> options;
    options.loading = products.isLoading();
    // Set for everybody: without the right to manage, the sheet still opens but gets no action
    // bar. The returned task is dropped, which does not stop a QCoro task that has started.
    options.onTap = [this, manage](const Product &p) { _showDetail(p, manage); };
    if (manage) {
        options.trailing = [this](const Product &p) -> std::optional<AppAction> {
            // p is copied into the action, because the menu opens after this call has returned.
            return AppAction{u"Acciones"_s, AppIcons::icon(AppIconName::moreVert), [this, p] {
                                 auto *menu = new QMenu(this);
                                 // The screen is the parent, so without this each opened menu
                                 // would stay in memory until the screen goes.
                                 menu->setAttribute(Qt::WA_DeleteOnClose);
                                 // The second text is the key runRowAction() compares, apart from
                                 // the label the user reads.
                                 const std::pair<QString, QString> items[] = {
                                     {u"Editar"_s, u"edit"_s},
                                     {u"Imprimir etiquetas"_s, u"labels"_s},
                                     {p.isActive ? u"Desactivar"_s : u"Activar"_s, u"toggle"_s}};
                                 for (const auto &[label, value] : items) {
                                     QAction *action = menu->addAction(label);
                                     action->setEnabled(value != u"labels"_s ||
                                                        productLabelsAvailable());
                                     connect(action, &QAction::triggered, this,
                                             [this, p, value] { runRowAction(p, value); });
                                 }
                                 popUpInsideWindow(menu, QCursor::pos(), this);
                             }};
        };
        options.selectionKey = [](const Product &p) { return p.uid; };
        options.bulkActions = [this](const QList<Product> &selected,
                                     const std::function<void()> &clear) {
            QList<QWidget *> buttons;
            // A copy for the click handlers, since selected is only a reference for the length of
            // this call.
            std::vector<Product> chosen(selected.cbegin(), selected.cend());
            const bool anyInactive = std::any_of(chosen.begin(), chosen.end(),
                                                 [](const Product &p) { return !p.isActive; });
            const bool anyActive = std::any_of(chosen.begin(), chosen.end(),
                                               [](const Product &p) { return p.isActive; });
            // A mixed selection gets both buttons. With two active products and one inactive, this
            // one stores only the inactive product and the next only the two active ones, because
            // _setActive() skips the rest.
            if (anyInactive) {
                auto *show = kitButton(u"Mostrar en caja"_s, KitButtonVariant::text);
                show->setIcon(AppIcons::icon(AppIconName::eye));
                connect(show, &QPushButton::clicked, this,
                        [this, chosen, clear] { _setActive(chosen, true, clear); });
                buttons.append(show);
            }
            if (anyActive) {
                auto *hide = kitButton(u"Ocultar de caja"_s, KitButtonVariant::text);
                hide->setIcon(AppIcons::icon(AppIconName::eyeOff));
                connect(hide, &QPushButton::clicked, this,
                        [this, chosen, clear] { _setActive(chosen, false, clear); });
                buttons.append(hide);
            }
            auto *labels = kitButton(u"Etiquetas"_s, KitButtonVariant::text);
            labels->setIcon(AppIcons::icon(AppIconName::label));
            labels->setEnabled(productLabelsAvailable());
            // clear is not passed on here, so opening the labels does not clear the selection.
            connect(labels, &QPushButton::clicked, this,
                    [this, chosen] { openProductLabels(this, chosen); });
            buttons.append(labels);
            return buttons;
        };
    }

    // The empty state of this search.
    auto *empty =
        m_searchText.isEmpty()
            ? new EmptyStateWidget(AppIconName::inventory, u"Aún no hay productos"_s,
                                   u"Agrega tu primer producto para empezar a vender."_s,
                                   manage ? u"Nuevo producto"_s : QString(),
                                   manage ? std::function<void()>([this] { _openForm(); })
                                          : std::function<void()>())
            : new EmptyStateWidget(AppIconName::inventory, u"Sin resultados"_s,
                                   u"Ningún producto coincide con \""_s + m_searchText + u"\"."_s);
    // Keeps the widget already in place when title, message and presence of a button are equal, so
    // a rebuild caused by new stock does not swap it. Another search text changes the message and
    // does swap it.
    if (m_empty->title() != empty->title() || m_empty->message() != empty->message() ||
        bool(m_empty->actionButton()) != bool(empty->actionButton())) {
        m_list->setEmptyState(empty);
        m_empty = empty;
    } else {
        delete empty;
    }
    m_list->setItems(QList<Product>(m_visible.cbegin(), m_visible.cend()), columns, options);
}

// The product comes by value because the coroutine outlives the caller's reference. The action
// bar, made only with manage, works through callbacks, so nothing is left to do once the sheet
// closes.
QCoro::Task<void> ProductsScreen::_showDetail(const Product product, const bool manage)
{
    QPointer<ProductsScreen> self(this);
    // Looked up once before the sheet opens, so SKU and price inside it do not follow later
    // changes.
    const std::optional<ProductPresentation> presentation =
        m_state.products().defaultPresentationFor(product.uid);
    EntitySheetOptions options;
    if (manage) {
        options.actions = [self, product](AppOverlay &overlay) -> QWidget * {
            auto *bar = new QWidget;
            auto *row = new QHBoxLayout(bar);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            QPointer<AppOverlay> sheet(&overlay);
            // Capturing by reference works because the helper runs only inside this factory; the
            // click handler below outlives it and therefore copies sheet and then.
            const auto button = [&](const QString &label, std::function<void()> then,
                                    const bool enabled = true) {
                auto *b = kitButton(label, KitButtonVariant::outlined);
                b->setEnabled(enabled);
                QObject::connect(b, &QPushButton::clicked, b, [sheet, then] {
                    // The sheet closes first.
                    if (sheet)
                        sheet->finish();
                    then();
                });
                row->addWidget(b, 1);
            };
            button(u"Editar"_s, [self, product] {
                if (self)
                    self->_openForm(product);
            });
            button(
                u"Etiquetas"_s,
                [self, product] {
                    if (self)
                        openProductLabels(self, {product});
                },
                productLabelsAvailable());
            button(product.isActive ? u"Desactivar"_s : u"Activar"_s, [self, product] {
                if (self)
                    self->_toggleActive(product);
            });
            return bar;
        };
    }
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, product.name,
        [product, presentation](AppOverlay &) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new DetailRow(u"Categoría"_s, categoryText(product)));
            column->addWidget(new DetailRow(u"SKU"_s, skuText(presentation)));
            column->addWidget(
                new DetailRow(u"Precio"_s, AppFormat::money(priceOf(presentation)), true));
            return box;
        },
        options);
    co_await std::move(sheet);
}

// Without a product the editor is for a new one. The save callback holds the AppState and a
// guarded screen pointer, so storing does not depend on the screen still being there.
ProductFormModal *ProductsScreen::_openForm(std::optional<Product> product)
{
    // Read before product is moved into the editor below.
    const bool editing = product.has_value();
    QPointer<ProductsScreen> self(this);
    AppState *state = &m_state;
    return ProductFormModal::open(
        this, m_state, std::move(product),
        [self, state, editing](Product saved, std::vector<ProductPresentation> presentations) {
            return storeEditedProduct(self, state, editing, std::move(saved),
                                      std::move(presentations));
        });
}

// Any value other than "edit" and "labels" falls to the toggle, so a new menu entry needs its own
// branch here.
void ProductsScreen::runRowAction(const Product &product, const QString &value)
{
    if (value == u"edit"_s)
        _openForm(product);
    else if (value == u"labels"_s)
        openProductLabels(this, {product});
    else
        _toggleActive(product);
}

// Flips the flag, asking first only when the product would disappear from the till. The new state
// is the opposite of the copy passed in, not of what is stored by then.
QCoro::Task<void> ProductsScreen::_toggleActive(const Product product)
{
    QPointer<ProductsScreen> self(this);
    if (product.isActive) {
        AppConfirmOptions options;
        options.note = u"Puedes volver a activarlo cuando quieras."_s;
        QCoro::Task<bool> asked = showAppConfirmDialog(
            this, u"Desactivar producto"_s, product.name + u" dejará de aparecer en caja."_s,
            u"Desactivar"_s, options);
        const bool yes = co_await std::move(asked);
        if (!yes || !self)
            co_return;
    }
    QCoro::Task<int> setting = _setActive({product}, !product.isActive, [] {});
    co_await std::move(setting);
}

// Saves one product at a time, waiting for each. The vector and the callback come by value,
// because whatever supplied them may be gone while a save is pending.
QCoro::Task<int> ProductsScreen::_setActive(const std::vector<Product> products, const bool active,
                                            const std::function<void()> done)
{
    QPointer<ProductsScreen> self(this);
    ProductProvider *provider = &m_state.products();
    QPointer<ProductProvider> alive(provider);
    int stored = 0;
    int failed = 0;
    for (const Product &product : products) {
        if (product.isActive == active)
            continue;
        // Checked on every round, as the provider may have gone during the previous wait.
        if (!alive)
            break;
        // As stored now: the question may have stayed open while a pull brought new stock.
        const Product *current = provider->productByUid(product.uid);
        // Copied before the wait, so the pointer into the provider is not used after it. A product
        // no longer found is saved from the copy the caller gave.
        Product changed = current ? *current : product;
        changed.isActive = active;
        changed.syncStatus = u"pendiente"_s;
        QCoro::Task<bool> saving = provider->updateProduct(changed);
        if (co_await std::move(saving))
            ++stored;
        else
            ++failed;
    }
    // Runs after failures too; the bulk buttons pass the list's clear here.
    if (done)
        done();
    if (self) {
        // With 2 stored and 1 failed both messages appear; with 0 stored and 3 failed only the
        // error; with nothing to change, the success message counts 0.
        if (stored > 0 || failed == 0)
            showAppSnack(self, countText(stored, active), AppSnackKind::success);
        if (failed > 0)
            showAppSnack(self,
                         u"No se pudieron guardar "_s + QString::number(failed) +
                             (failed == 1 ? u" producto."_s : u" productos."_s),
                         AppSnackKind::error);
    }
    co_return stored;
}

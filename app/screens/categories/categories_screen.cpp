/*
 * Shows the product categories and runs their create, rename and delete flows. Provider changes
 * and edits of the search text all end in rebuild(), which filters the categories into m_visible
 * and hands the list its columns, options and empty state. The flows are coroutines that wait on a
 * sheet or a dialog, so they hold a QPointer to the screen and check it before touching the screen
 * again. They never rebuild the list themselves; it follows the enterprise provider's changed
 * signal.
 */
#include "app/screens/categories/categories_screen.h"

#include <memory>

#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/services/api_exception.h"
#include "app/theme/app_theme.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/window_menu.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by the sheet's builder, which fills in the pointers, the save handler, which reads them,
// and _openForm(), which reads `saved` after the sheet ends. The shared_ptr keeps it alive for
// whichever finishes last.
struct CategoryFormState
{
    // Both pointers turn null when the sheet's widgets are destroyed, so a late save can tell that
    // the form is gone.
    QPointer<QLineEdit> edit;
    QPointer<AppField> field;
    // Set only after the provider call returns without throwing; a dismissed sheet leaves it
    // false, and no success message follows.
    bool saved = false;
};

// "Guardar" of the category sheet. Parameters by value: the sheet may go while it waits.
QCoro::Task<bool> saveCategoryForm(std::shared_ptr<CategoryFormState> form,
                                   std::optional<Category> category, AppState *state)
{
    if (!form->edit || !form->field)
        co_return false;
    const QString name = form->edit->text().trimmed();
    if (name.isEmpty()) {
        form->field->setError(u"El nombre de la categoría es obligatorio."_s);
        co_return false;
    }
    // The duplicate test ignores case but not accents: "bebidas" collides with "Bebidas", while
    // "Lacteos" and "Lácteos" count as two names.
    const QString lower = name.toLower();
    for (const Category &other : state->enterprise().categories()) {
        // Skipping its own uid lets a category be saved unchanged or with only its case altered,
        // such as "bebidas" to "Bebidas".
        if (category && other.uid == category->uid)
            continue;
        if (other.name.toLower() == lower) {
            form->field->setError(u"Ya existe una categoría con ese nombre."_s);
            co_return false;
        }
    }
    if (category) {
        // The category is named by its current name, not its uid, and the products provider goes
        // along because products carry the category's name.
        QCoro::Task<void> renaming =
            state->enterprise().updateCategory(category->name, name, state->products());
        co_await std::move(renaming);
    } else {
        QCoro::Task<void> adding = state->enterprise().addCategory(name);
        co_await std::move(adding);
    }
    // After the await the sheet's widgets may be gone, so only the shared state is touched from
    // here on.
    form->saved = true;
    co_return true;
}

} // namespace

// rebuild() uses m_scaffold, m_list and m_empty without null checks, so its first call has to stay
// after all three are created.
CategoriesScreen::CategoriesScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    m_search = new SearchField([this](const QString &text) { setSearchText(text); },
                               u"Buscar categoría…"_s);
    auto *top = new QHBoxLayout;
    const int gutter = AppScaffold::gutter(this);
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->addWidget(m_search);
    column->addLayout(top);
    // A blank placeholder: the first rebuild() finds its title different from the real one and
    // replaces it.
    m_empty = new EmptyStateWidget(AppIconName::priceTag, QString(), QString());
    m_list = new DataListView(m_empty);
    column->addWidget(m_list, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Categorías"_s;
    inputs.subtitle = u"Organiza y clasifica tus productos."_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    connect(&state.enterprise(), &EnterpriseProvider::changed, this,
            &CategoriesScreen::scheduleRebuild);
    connect(&state.auth(), &AuthProvider::changed, this, &CategoriesScreen::scheduleRebuild);
    rebuild();
}

// Rebuilds directly instead of through the queue, so visible() already holds the filtered
// categories when this returns.
void CategoriesScreen::setSearchText(const QString &text)
{
    m_searchText = text;
    rebuild();
}

void CategoriesScreen::scheduleRebuild()
{
    m_rebuildQueue.schedule();
}

void CategoriesScreen::rebuild()
{
    EnterpriseProvider &enterprise = m_state.enterprise();
    // This one permission decides every way to edit: without it the header has no action, the rows
    // have no tap or menu, there are no bulk actions and the empty state has no button.
    const bool manage = m_state.auth().canManageProducts();
    std::optional<AppAction> primary;
    if (manage)
        primary = AppAction{u"Nueva categoría"_s, AppIcons::icon(AppIconName::add),
                            [this] { _openForm(); }};
    m_scaffold->setHeader(u"Categorías"_s, u"Organiza y clasifica tus productos."_s, primary);

    // Query and names are folded by the same function so they compare alike; an empty search
    // matches every category, since any string contains the empty one.
    const QString needle = normalizar(m_searchText);
    m_visible.clear();
    for (const Category &category : enterprise.categories()) {
        if (normalizar(category.name).contains(needle))
            m_visible.append(category);
    }

    DataColumnDef<Category> name;
    name.label = u"Nombre"_s;
    name.cell = [](const Category &c) { return c.name; };
    name.look = [](const Category &) {
        DataCellLook look;
        look.icon = AppIconName::priceTag;
        return look;
    };
    DataListOptions<Category> options;
    options.loading = enterprise.isLoading();
    if (manage) {
        options.onTap = [this](const Category &c) { _openForm(c); };
        options.trailing = [this](const Category &c) -> std::optional<AppAction> {
            // The category is captured by value because the action can run after m_visible has
            // been refilled.
            return AppAction{
                u"Acciones de "_s + c.name, AppIcons::icon(AppIconName::moreVert), [this, c] {
                    auto *menu = new QMenu(this);
                    // Without this each opening would leave another menu behind as a child of the
                    // screen until the screen itself goes.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    QAction *edit = menu->addAction(AppIcons::icon(AppIconName::edit), u"Editar"_s);
                    QAction *remove = menu->addAction(
                        AppIcons::icon(AppIconName::trash, &AppColors::destructive), u"Eliminar"_s);
                    connect(edit, &QAction::triggered, this,
                            [this, c] { runRowAction(c, u"edit"_s); });
                    connect(remove, &QAction::triggered, this,
                            [this, c] { runRowAction(c, u"delete"_s); });
                    popUpInsideWindow(menu, QCursor::pos(), this);
                }};
        };
        // Keyed by uid, so a renamed category keeps the same key.
        options.selectionKey = [](const Category &c) { return c.uid; };
        options.bulkActions = [this](const QList<Category> &selected,
                                     const std::function<void()> &clear) {
            auto *remove = kitButton(u"Eliminar"_s, KitButtonVariant::destructive);
            connect(remove, &QPushButton::clicked, this, [this, selected, clear]() -> void {
                // The coroutine lambda captures nothing and takes what it needs as parameters:
                // those are copied into the coroutine's frame, while captures would die with the
                // temporary lambda at the first suspension.
                [](QPointer<CategoriesScreen> self, QList<Category> chosen,
                   std::function<void()> done) -> QCoro::Task<void> {
                    if (!self)
                        co_return;
                    QCoro::Task<bool> removing = self->_remove(chosen);
                    // The selection is cleared only after a real deletion; a refused dialog or a
                    // server error leaves it as it was.
                    if (co_await std::move(removing) && done)
                        done();
                }(this, selected, clear);
            });
            return QList<QWidget *>{remove};
        };
    }
    auto *empty = m_searchText.isEmpty()
                      ? new EmptyStateWidget(AppIconName::priceTag, u"Aún no hay categorías"_s,
                                             u"Crea la primera para clasificar tus productos."_s,
                                             manage ? u"Nueva categoría"_s : QString(),
                                             manage ? std::function<void()>([this] { _openForm(); })
                                                    : std::function<void()>())
                      : new EmptyStateWidget(AppIconName::priceTag, u"Sin resultados"_s,
                                             u"Ninguna categoría coincide con \""_s + m_searchText +
                                                 u"\"."_s);
    // The widget is swapped only when its title, message or button differs. Typing "ab" and then
    // "abc" changes the message and swaps it; a provider change with the same text and permission
    // keeps the current widget and drops the new one.
    if (m_empty->title() != empty->title() || m_empty->message() != empty->message() ||
        bool(m_empty->actionButton()) != bool(empty->actionButton())) {
        m_list->setEmptyState(empty);
        m_empty = empty;
    } else {
        delete empty;
    }
    m_list->setItems(m_visible, {name}, options);
}

// Any value other than "edit" leads to deletion. The tasks are not awaited: a QCoro task starts at
// once and runs on after its handle is dropped. Passing the category as `single` too selects the
// singular wording.
void CategoriesScreen::runRowAction(const Category &category, const QString &value)
{
    if (value == u"edit"_s)
        _openForm(category);
    else
        _remove({category}, category);
}

// The category is taken by value because the coroutine outlives the caller's arguments. The
// sheet's own result is ignored; form->saved tells whether anything was stored.
QCoro::Task<void> CategoriesScreen::_openForm(const std::optional<Category> category)
{
    QPointer<CategoriesScreen> self(this);
    auto form = std::make_shared<CategoryFormState>();
    AppState *state = &m_state;
    EntitySheetOptions options;
    options.primaryLabel = u"Guardar"_s;
    options.onPrimary = [form, category, state] { return saveCategoryForm(form, category, state); };
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, category ? u"Editar categoría"_s : u"Nueva categoría"_s,
        [form, category](AppOverlay &) -> QWidget * {
            auto *edit = new QLineEdit(category ? category->name : QString());
            edit->setPlaceholderText(u"Ej. Bebidas, Farmacia, Abarrotes"_s);
            auto *field = new AppField(u"Nombre de la categoría"_s, edit);
            // A validation error disappears as soon as the user types. textEdited does not fire
            // for text set from code.
            QObject::connect(edit, &QLineEdit::textEdited, field, [field] { field->setError({}); });
            form->edit = edit;
            form->field = field;
            // The field is not yet in the sheet while the builder runs, so focus waits for the
            // next turn of the event loop; with `edit` as context the call is dropped if the field
            // is destroyed first.
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
            return field;
        },
        options);
    co_await std::move(sheet);
    if (self && form->saved)
        showAppSnack(this,
                     category ? u"Categoría actualizada correctamente"_s
                              : u"Categoría creada correctamente"_s,
                     AppSnackKind::success);
}

// Both parameters are copies, since the list behind them may be rebuilt while the dialog is open.
// `single` changes only the texts; what gets deleted is `categories`.
QCoro::Task<bool> CategoriesScreen::_remove(const QList<Category> categories,
                                            const std::optional<Category> single)
{
    QPointer<CategoriesScreen> self(this);
    AppConfirmOptions options;
    options.style = AppConfirmStyle::danger;
    options.icon = AppIconName::trash;
    const QString title = single ? u"Eliminar categoría"_s : u"Eliminar categorías"_s;
    const QString message =
        single ? u"¿Estás seguro de que deseas eliminar la categoría \""_s + single->name + u"\"?"_s
               : u"¿Estás seguro de que deseas eliminar las "_s +
                     QString::number(categories.size()) + u" categorías seleccionadas?"_s;
    QCoro::Task<bool> asked = showAppConfirmDialog(this, title, message, u"Eliminar"_s, options);
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self)
        co_return false;
    QStringList uids;
    for (const Category &category : categories)
        uids.append(category.uid);
    // Only ApiException becomes a message and a false result; any other exception travels on to
    // whoever awaits the task.
    try {
        QCoro::Task<void> deleting = m_state.enterprise().deleteCategories(uids);
        co_await std::move(deleting);
    } catch (const ApiException &error) {
        if (self)
            showAppSnack(this, error.mensaje(), AppSnackKind::error);
        co_return false;
    }
    if (self)
        showAppSnack(this,
                     single ? u"Categoría eliminada correctamente"_s
                            : u"Categorías seleccionadas eliminadas correctamente"_s,
                     AppSnackKind::success);
    // Reached even if the screen closed during the request: the answer reports the deletion, not
    // whether a message was shown.
    co_return true;
}

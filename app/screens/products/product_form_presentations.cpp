// The product editor's presentations (exactly one of them the default, a stored product's
// loaded at the start) and its production recipe lines.
#include <algorithm>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/products/product_form_modal.h"
#include "app/services/app_log.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"

using namespace Qt::StringLiterals;

namespace {

// Gives `box` a margin-free column with 12 px between items. Both sections nest one such column
// inside another, so any margin here would indent the rows from the button below them.
QVBoxLayout *presentationsColumn(QWidget *box)
{
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    return column;
}

} // namespace

// Builds the fixed frame once: spinner, error line, rows and add button. Rows live in a widget of
// their own, so drafts appended later still land above the button. What is visible is decided in
// `rebuildPresentations`.
QWidget *ProductFormModal::buildPresentationsSection()
{
    m_presentationsBox = new QWidget;
    auto *column = presentationsColumn(m_presentationsBox);
    m_presentationsSpinner = new AppSpinner(20, 2);
    column->addWidget(m_presentationsSpinner, 0, Qt::AlignLeft);
    m_presentationsError =
        new KitLabel(u"No se pudieron cargar las presentaciones guardadas; el producto no se puede "
                     u"guardar hasta volver a abrirlo."_s,
                     &AppTextTheme::bodyMedium, &AppColors::destructive);
    m_presentationsError->setWordWrap(true);
    column->addWidget(m_presentationsError);
    auto *rows = new QWidget;
    m_presentationsLayout = presentationsColumn(rows);
    column->addWidget(rows);
    m_addPresentation = kitButton(u"Agregar presentación"_s, KitButtonVariant::outlined);
    m_addPresentation->setIcon(AppIcons::icon(AppIconName::add));
    connect(m_addPresentation, &QPushButton::clicked, this, &ProductFormModal::addPresentation);
    column->addWidget(m_addPresentation, 0, Qt::AlignLeft);
    return m_presentationsBox;
}

// Adds the draft and its row at the same position of `m_presentations` and `m_rows`;
// `_removePresentation` relies on that match to find the row. It does not refresh the other rows,
// so callers run `rebuildPresentations` once they are done adding.
PresentationDraft *ProductFormModal::appendDraft(const PresentationDraft::Values &values)
{
    m_presentations.push_back(std::make_unique<PresentationDraft>(values));
    PresentationDraft *draft = m_presentations.back().get();
    PresentationRow::Actions actions;
    // The captured pointer stays good while the vector grows, because each draft sits on the heap
    // behind a `unique_ptr` and only the pointers to it move.
    actions.onRemove = [this, draft] { _change([&] { _removePresentation(draft); }); };
    actions.onSetDefault = [this, draft] { _change([&] { _setDefaultPresentation(draft); }); };
    actions.onChanged = [this] { _change({}); };
    auto *row = new PresentationRow(*draft, values, std::move(actions));
    // Edits of rows added after the page was built mark the form changed too.
    for (QLineEdit *edit : row->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textEdited, this, &ProductFormModal::markDirty);
    m_rows.append(row);
    m_presentationsLayout->addWidget(row);
    return draft;
}

// Brings the section in line with the flags and the number of rows, so it has to run after either
// changes. While loading or after a failed load the add button is hidden, which keeps new drafts
// out of a list that was never read.
void ProductFormModal::rebuildPresentations()
{
    m_presentationsSpinner->setVisible(m_loadingPresentations);
    m_presentationsError->setVisible(m_presentationsFailed);
    m_addPresentation->setVisible(!m_loadingPresentations && !m_presentationsFailed);
    // The last row cannot be removed. With two rows both offer removal; once one goes, the size is
    // 1 and the remaining row loses it.
    const bool canRemove = m_rows.size() > 1;
    for (PresentationRow *row : std::as_const(m_rows)) {
        row->setCanRemove(canRemove);
        row->refresh();
    }
    refreshSaveGuard();
}

void ProductFormModal::addPresentation()
{
    _change([this] { appendDraft(PresentationDraft::Values{}); });
    // A second row makes the first one removable too, so the existing rows need the refresh as
    // well as the new one.
    rebuildPresentations();
}

void ProductFormModal::_setDefaultPresentation(PresentationDraft *draft)
{
    // One pass sets the chosen draft and clears the rest, so the earlier default need not be
    // looked up. Drafts are compared by address, which also works for new ones that have no uid
    // yet.
    for (const auto &each : m_presentations)
        each->setEsPredeterminada(each.get() == draft);
    rebuildPresentations();
}

void ProductFormModal::_removePresentation(PresentationDraft *draft)
{
    const auto it = std::find_if(m_presentations.begin(), m_presentations.end(),
                                 [draft](const auto &each) { return each.get() == draft; });
    if (it == m_presentations.end())
        return;
    // Read before the erase below, which destroys the draft.
    const bool wasDefault = draft->esPredeterminada();
    const qsizetype index = qsizetype(it - m_presentations.begin());
    PresentationRow *row = m_rows.takeAt(index);
    // The row holds the draft's editors: they go with it.
    row->hide();
    // Removal can start from a control inside this very row, so the row must outlive the running
    // click handler. Deletion waits for the event loop, and hiding it first takes it off the page
    // at once.
    row->deleteLater();
    m_presentations.erase(it);
    // Keeps one default: with A (default), B and C, removing A makes B the default, while removing
    // C leaves A as it was.
    if (wasDefault && !m_presentations.empty())
        m_presentations.front()->setEsPredeterminada(true);
    rebuildPresentations();
}

// Fills the drafts of a stored product; `m_product` must be set, since its uid is read unchecked.
// A failed read is logged and kept as a flag instead of being thrown, and that flag makes
// `_submit` refuse to save.
QCoro::Task<void> ProductFormModal::_loadExistingPresentations()
{
    QPointer<ProductFormModal> self(this);
    std::vector<ProductPresentation> stored;
    bool failed = false;
    try {
        QCoro::Task<std::vector<ProductPresentation>> reading =
            m_state.products().getPresentationsForProduct(m_product->uid);
        stored = co_await std::move(reading);
    } catch (...) {
        AppLog::noAtrapadoActual();
        failed = true;
    }
    // The editor may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    m_loadingPresentations = false;
    m_presentationsFailed = failed;
    if (!failed) {
        // Kept as read, apart from the drafts: `_submit` uses it to carry over what the form does
        // not edit and to tell a presentation the user removed from one that arrived later.
        m_storedPresentations = stored;
        if (stored.empty()) {
            // A stored product without presentations still gets one row to fill in.
            appendDraft(PresentationDraft::defaultDraft());
        } else {
            for (const ProductPresentation &presentation : stored)
                appendDraft(PresentationDraft::fromPresentation(presentation));
        }
    }
    rebuildPresentations();
}

QWidget *ProductFormModal::buildRecipeSection()
{
    m_recipeBox = new QWidget;
    auto *column = presentationsColumn(m_recipeBox);
    // The lines get their own widget so that `rebuildRecipe` can empty its layout without touching
    // the add button.
    auto *lines = new QWidget;
    m_recipeLayout = presentationsColumn(lines);
    column->addWidget(lines);
    auto *add = kitButton(u"Agregar ingrediente"_s, KitButtonVariant::outlined);
    add->setIcon(AppIcons::icon(AppIconName::add));
    connect(add, &QPushButton::clicked, this, &ProductFormModal::addRecipeLine);
    column->addWidget(add, 0, Qt::AlignLeft);
    return m_recipeBox;
}

void ProductFormModal::rebuildRecipe()
{
    // Taking an item out of a layout deletes neither the item nor its widget, so both are released
    // here. The widget goes through `deleteLater` because the click being handled may come from a
    // button inside it.
    while (QLayoutItem *item = m_recipeLayout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    m_recipeRows.clear();
    // These pointers lead to widgets about to be deleted; `refreshRecipeOptions` would otherwise
    // still use them.
    m_recipeSelects.clear();
    if (m_recipeDrafts.empty()) {
        m_recipeLayout->addWidget(new KitLabel(u"Todavía no hay ingredientes en esta receta."_s,
                                               &AppTextTheme::bodyMedium,
                                               &AppColors::mutedForeground));
        return;
    }
    const QList<AppSelect::Option> options = ingredientOptions();
    for (int line = 0; line < int(m_recipeDrafts.size()); ++line) {
        const RecipeIngredientDraft &draft = m_recipeDrafts[std::size_t(line)];
        auto *box = new KitSurface(KitSurface::Look{nullptr, &AppColors::border, 1.0, 10}, nullptr);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto *top = new QHBoxLayout;
        auto *ingredient = new AppSelect(
            u"Ingrediente"_s, draft.productId ? QVariant(*draft.productId) : QVariant(), options,
            [this, line](const QVariant &value) {
                setRecipeIngredient(line, value.isValid() ? std::optional<QString>(value.toString())
                                                          : std::nullopt);
            });
        m_recipeSelects.append(ingredient);
        top->addWidget(ingredient, 1);
        // Same limit as in `removeRecipeLine`: a single line has no remove button.
        if (m_recipeDrafts.size() >= 2) {
            auto *remove = kitIconButton(AppIconName::close, 18, u"Quitar ingrediente"_s);
            connect(remove, &QToolButton::clicked, this, [this, line] { removeRecipeLine(line); });
            top->addWidget(remove, 0, Qt::AlignBottom);
        }
        column->addLayout(top);
        auto *quantity = new QLineEdit(QString::number(draft.quantity));
        quantity->setPlaceholderText(u"Ej. 2"_s);
        quantity->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(quantity, &QLineEdit::textEdited, this, [this, line](const QString &text) {
            bool ok = false;
            // "3" gives 3, while blank, "0", "-2" and "2.5" all give 1. Only the draft falls back
            // to 1; the field keeps the text as typed.
            const int value = text.trimmed().toInt(&ok);
            if (line < int(m_recipeDrafts.size()))
                m_recipeDrafts[std::size_t(line)].quantity = ok && value > 0 ? value : 1;
            markDirty();
        });
        column->addWidget(new AppField(u"Cantidad por unidad"_s, quantity));
        m_recipeLayout->addWidget(box);
        m_recipeRows.append(box);
    }
}

QList<AppSelect::Option> ProductFormModal::ingredientOptions() const
{
    // Every product but the one being edited, by lower-cased name.
    std::vector<const Product *> candidates;
    for (const Product &product : m_state.products().products()) {
        if (!m_product || product.uid != m_product->uid)
            candidates.push_back(&product);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Product *a, const Product *b) {
        // Names that differ only in case compare equal, and the stable sort leaves them in the
        // provider's order.
        return a->name.toLower() < b->name.toLower();
    });
    // The first entry carries an invalid value, which the line's handler turns into "no
    // ingredient".
    QList<AppSelect::Option> options{{QVariant(), u"Seleccionar ingrediente"_s}};
    for (const Product *product : candidates)
        options.append(
            {product->uid, product->name + u" ("_s + product->kind->unitSymbol + u")"_s});
    return options;
}

void ProductFormModal::refreshRecipeOptions()
{
    // The catalogue changed (a pull, another screen's edit): the lines being typed in keep their
    // fields, text and focus; only what each list offers is read again.
    if (m_recipeSelects.isEmpty())
        return;
    const QList<AppSelect::Option> options = ingredientOptions();
    for (AppSelect *select : std::as_const(m_recipeSelects))
        select->setOptions(options);
}

void ProductFormModal::addRecipeLine()
{
    // A new line starts with no ingredient and quantity 1, and `_submit` leaves it out until an
    // ingredient is chosen.
    _change([this] { m_recipeDrafts.push_back({}); });
    rebuildRecipe();
}

void ProductFormModal::setRecipeIngredient(const int line, const std::optional<QString> &productId)
{
    if (line < 0 || line >= int(m_recipeDrafts.size()))
        return;
    // No rebuild follows: the number of lines is the same, and a rebuild would replace the select
    // whose callback is running.
    _change([&] { m_recipeDrafts[std::size_t(line)].productId = productId; });
}

void ProductFormModal::removeRecipeLine(const int line)
{
    // The last line stays; clearing its ingredient is how a recipe is emptied, since `_submit`
    // skips lines without one.
    if (line < 0 || line >= int(m_recipeDrafts.size()) || m_recipeDrafts.size() < 2)
        return;
    _change([&] { m_recipeDrafts.erase(m_recipeDrafts.begin() + line); });
    rebuildRecipe();
}

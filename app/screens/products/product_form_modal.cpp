/*
 * Builds the product editor as a FormPage of six sections and keeps most of what is edited in
 * members beside the widgets. The constructor copies a stored product into those members, builds
 * the sections, connects the page and the providers, and then fills the selects, presentations and
 * recipe. The setters pass through _change, which applies the edit, marks the form dirty and
 * redraws the widgets from the members. The provider's signals redraw the same widgets, so the
 * members, not the widgets, hold the choices. refreshSaveGuard holds back the save button while
 * the stored presentations are not loaded.
 */
#include "app/screens/products/product_form_modal.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/product_thumbnail.h"
#include "app/widgets/products/product_text.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/bounded_text_edit.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/form_page.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Adding a child to the column gives it to the box, so whoever takes the returned box owns them
// all.
QWidget *formColumn(const QList<QWidget *> &children, const int spacing = 20)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget *child : children)
        column->addWidget(child);
    return box;
}

// No value gives an empty field and not "0", which keeps "not set" apart from zero. The input hint
// only steers on-screen keyboards; it does not reject letters.
QLineEdit *thresholdEdit(const std::optional<double> value, const QString &hint = {})
{
    auto *edit = new QLineEdit(value ? ProductText::decimal(*value) : QString());
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setPlaceholderText(hint);
    return edit;
}

// A button beside a labelled select, level with its box (under the label).
QVBoxLayout *besideSelect(QWidget *button, const QWidget *context)
{
    // The gap on top is the label's line height plus 8: a line of 20 pixels puts the button 28
    // pixels down. The layout has no parent until the caller adds it to a row.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(AppThemeContext::text(context).labelLarge.lineHeightPx() + 8);
    column->addWidget(button);
    column->addStretch();
    return column;
}

} // namespace

// The order matters: members first, then the edits, the sections that place them, the page, the
// connections and at last the content.
ProductFormModal::ProductFormModal(AppState &state, std::optional<Product> product, OnSave onSave,
                                   QWidget *parent)
    : QWidget(parent), m_state(state), m_product(std::move(product)), m_onSave(std::move(onSave))
{
    EnterpriseProvider &enterprise = state.enterprise();
    // A new product starts with a low stock of 5 and the other three thresholds empty. A stored
    // product replaces all four.
    std::optional<double> lowStock = 5.0;
    std::optional<double> minStock;
    std::optional<double> reorderPoint;
    std::optional<double> maxStock;
    if (m_product) {
        const Product &p = *m_product;
        m_selectedCategory = p.category;
        // Any type other than "insumo" is read as "producto", so the select has an option for it.
        m_selectedProductType = p.kind->productType == u"insumo"_s ? u"insumo"_s : u"producto"_s;
        m_unitKey = p.kind->unitKey;
        m_taxId = p.taxId;
        m_supplierId = p.supplierId;
        m_isActive = p.isActive;
        m_trackLots = p.trackLots;
        m_trackExpiry = p.trackExpiry;
        m_imagePath = _isLikelyEmoji(p.image) ? QString() : p.image.trimmed();
        lowStock = p.lowStockThreshold;
        minStock = p.detail->minStock;
        reorderPoint = p.detail->reorderPoint;
        maxStock = p.detail->maxStock;
        // The ingredients are copied into drafts, so editing them does not touch the provider's
        // recipe. Without a recipe the drafts stay empty.
        if (const auto recipe = enterprise.productionRecipeFor(p.uid)) {
            for (const EnterpriseRecipeIngredient &ingredient : recipe->ingredients)
                m_recipeDrafts.push_back({ingredient.productId, ingredient.quantity});
        }
        // Only a stored product has presentations to read; this flag drives both the deferred load
        // at the end and refreshSaveGuard.
        m_loadingPresentations = true;
    }

    // These edits must exist before the sections are built, since buildGeneralSection and
    // buildAlertsSection put them into their fields.
    m_nameEdit = new QLineEdit(m_product ? m_product->name : QString());
    m_lowStock = thresholdEdit(lowStock, u"Ej. 5"_s);
    m_minStock = thresholdEdit(minStock);
    m_reorderPoint = thresholdEdit(reorderPoint);
    m_maxStock = thresholdEdit(maxStock);

    FormPage::Inputs inputs;
    inputs.title = m_product ? u"Editar producto"_s : u"Nuevo producto"_s;
    inputs.saveLabel = m_product ? u"Guardar cambios"_s : u"Crear producto"_s;
    inputs.cancelLabel = u"Cancelar"_s;
    inputs.sections = {
        {u"General"_s, {}, {buildGeneralSection()}},
        {u"Presentaciones"_s,
         u"Formas en las que se compra o vende este producto (ej. \"Bulto 20kg\", \"Bolsa "
         u"1.5kg\", \"Granel\"). Cada una tiene su propio código de barras y precio."_s,
         {buildPresentationsSection()}},
        {u"Receta de producción"_s,
         u"Se carga automáticamente en producción. Las cantidades son por 1 unidad producida."_s,
         {buildRecipeSection()}},
        {u"Alertas de inventario"_s, {}, {buildAlertsSection()}},
        {u"Entidad y tributación"_s, {}, {buildEntitySection()}},
        {u"Configuración"_s, {}, {buildConfigSection()}},
    };
    // Positions in the list above, counted from 0: the recipe is the third section, the alerts the
    // fourth and the configuration the sixth. Adding or moving a section means changing these, or
    // refreshGeneral would hide the wrong one.
    m_recipeSectionIndex = 2;
    m_alertsSectionIndex = 3;
    m_configSectionIndex = 5;
    inputs.validate = [this] { return validate(); };
    inputs.onSave = [this]() -> QCoro::Task<void> { return _submit(); };
    // Until m_page is set, refreshGeneral returns at once, because it needs the page's sections.
    m_page = new FormPage(std::move(inputs));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // Typing in the page's fields does not pass through _change; it marks the form dirty through
    // this signal.
    connect(m_page, &FormPage::changed, this, &ProductFormModal::markDirty);
    connect(m_page, &FormPage::closeAccepted, this, [this] {
        if (PageStack *stack = PageStack::of(this))
            stack->pop();
    });
    // The selects are made again first, then refreshGeneral sets their values and applies the easy
    // mode, which the same provider holds. With the editor as context, the connection ends with
    // it.
    connect(&enterprise, &EnterpriseProvider::changed, this, [this] {
        rebuildCatalogSelects();
        refreshGeneral();
    });
    connect(&state.products(), &ProductProvider::changed, this,
            &ProductFormModal::refreshRecipeOptions);

    rebuildCatalogSelects();
    // The default draft goes in before rebuildPresentations, so that a new product opens with one
    // row.
    if (!m_product)
        appendDraft(PresentationDraft::defaultDraft());
    rebuildPresentations();
    rebuildRecipe();
    refreshGeneral();
    refreshSwitches();
    // The stored presentations are read once the page is shown; until then the save waits.
    if (m_loadingPresentations)
        QTimer::singleShot(0, this, [this] { _loadExistingPresentations(); });
}

ProductFormModal::~ProductFormModal() = default;

// Gives null, with no editor made, when the context is not inside a page stack, so callers must
// check the result.
ProductFormModal *ProductFormModal::open(QWidget *context, AppState &state,
                                         std::optional<Product> product, OnSave onSave)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto *editor = new ProductFormModal(state, std::move(product), std::move(onSave));
    // The new page is pushed with the settings of the page it was opened from.
    RouteSettings settings = PageStack::settingsOf(context);
    stack->push(editor, settings);
    return editor;
}

QWidget *ProductFormModal::buildGeneralSection()
{
    // "Nombre", with the AI fill at its end.
    m_nameEdit->setPlaceholderText(u"Ej. Café arábica orgánico"_s);
    auto *nameBox = new QWidget;
    auto *nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(6);
    nameRow->addWidget(m_nameEdit, 1);
    // Without the permission neither the button nor the spinner is made, which is why
    // setGeneratingAi checks the button first.
    if (m_state.auth().can(PermissionAction::useAi)) {
        m_aiButton = kitIconButton(AppIconName::sparkle, 20, u"Autocompletar con IA"_s);
        // Offered only where this build has the AI client.
        m_aiButton->setEnabled(bool(m_state.services().generarProducto));
        connect(m_aiButton, &QToolButton::clicked, this, [this] { _generateWithAi(); });
        m_aiSpinner = new AppSpinner(18, 2);
        m_aiSpinner->hide();
        nameRow->addWidget(m_aiButton);
        nameRow->addWidget(m_aiSpinner);
    }
    m_nameField = new AppField(u"Nombre"_s, nameBox);
    // textEdited is sent for the user's typing only, so a text set by code leaves the error in
    // place.
    connect(m_nameEdit, &QLineEdit::textEdited, this, [this] { m_nameField->setError({}); });
    // No more than a product's name keeps when read back (a sale's or a quote's line too).
    holdToLimit(m_nameEdit, kShownTextLimit, m_nameField, u"El nombre"_s);

    // "Imagen".
    auto *imageBox = new QWidget;
    auto *imageRow = new QHBoxLayout(imageBox);
    imageRow->setContentsMargins(0, 0, 0, 0);
    imageRow->setSpacing(12);
    m_preview = new ProductThumbnail(24, 8);
    m_preview->setFixedSize(48, 48);
    m_imageText = new KitLabel(QString(), &AppTextTheme::bodyMedium);
    // With its width ignored, a long path cannot widen the form; refreshGeneral puts the whole
    // path in the tooltip.
    m_imageText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *upload = kitIconButton(AppIconName::upload, 20, u"Subir imagen"_s);
    connect(upload, &QToolButton::clicked, this, [this] { _pickProductImage(); });
    m_clearImage = kitIconButton(AppIconName::close, 20, u"Quitar imagen"_s);
    connect(m_clearImage, &QToolButton::clicked, this, &ProductFormModal::clearImage);
    imageRow->addWidget(m_preview);
    imageRow->addWidget(m_imageText, 1);
    imageRow->addWidget(upload);
    imageRow->addWidget(m_clearImage);
    auto *imageField = new AppField(u"Imagen"_s, imageBox, {}, true);

    // "Categoría" with its "+", and "Tipo".
    auto *categoryBox = new QWidget;
    auto *categoryRow = new QHBoxLayout(categoryBox);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    categoryRow->setSpacing(8);
    // The holder keeps the select's place in the row. It needs a layout from the start because
    // replaceIn works on it, and it stays empty until rebuildCatalogSelects.
    m_categoryHolder = new QWidget;
    new QVBoxLayout(m_categoryHolder);
    m_categoryHolder->layout()->setContentsMargins(0, 0, 0, 0);
    categoryRow->addWidget(m_categoryHolder, 1);
    auto *newCategory = kitButton(u"+"_s, KitButtonVariant::outlined);
    newCategory->setToolTip(u"Nueva categoría"_s);
    newCategory->setAccessibleName(u"Nueva categoría"_s);
    newCategory->setFixedWidth(44);
    connect(newCategory, &QPushButton::clicked, this, [this] { _nuevaCategoria(); });
    categoryRow->addLayout(besideSelect(newCategory, this));
    // The two types are fixed, so this select is made once and needs no holder.
    m_typeSelect =
        new AppSelect(u"Tipo"_s, m_selectedProductType,
                      {{u"producto"_s, u"Producto"_s}, {u"insumo"_s, u"Insumo"_s}},
                      [this](const QVariant &value) { setProductType(value.toString()); });

    // The AI's suggestion of a new category.
    m_suggestion = new QWidget;
    auto *suggestionRow = new QHBoxLayout(m_suggestion);
    suggestionRow->setContentsMargins(0, 0, 0, 0);
    suggestionRow->setSpacing(8);
    auto *sparkle = kitIconButton(AppIconName::sparkle, 16, QString(), &AppColors::mutedForeground);
    // Serves as a plain icon here: it has no action and cannot be pressed.
    sparkle->setEnabled(false);
    m_suggestionText =
        new KitLabel(QString(), &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    // The suggestion is shown with bold tags, so refreshGeneral must escape the name it puts in.
    m_suggestionText->setTextFormat(Qt::RichText);
    auto *create = kitButton(u"Crear"_s, KitButtonVariant::text);
    // The check matters because the suggestion is an optional that _crearCategoria empties when it
    // finishes.
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_suggestedCategory)
            _crearCategoria(*m_suggestedCategory);
    });
    suggestionRow->addWidget(sparkle);
    suggestionRow->addWidget(m_suggestionText, 1);
    suggestionRow->addWidget(create);

    // "Unidad" with its "+".
    auto *unitBox = new QWidget;
    auto *unitRow = new QHBoxLayout(unitBox);
    unitRow->setContentsMargins(0, 0, 0, 0);
    unitRow->setSpacing(8);
    m_unitHolder = new QWidget;
    new QVBoxLayout(m_unitHolder);
    m_unitHolder->layout()->setContentsMargins(0, 0, 0, 0);
    unitRow->addWidget(m_unitHolder, 1);
    auto *newUnit = kitButton(u"+"_s, KitButtonVariant::outlined);
    newUnit->setToolTip(u"Nueva unidad"_s);
    newUnit->setAccessibleName(u"Nueva unidad"_s);
    newUnit->setFixedWidth(44);
    connect(newUnit, &QPushButton::clicked, this, [this] { _nuevaUnidad(); });
    unitRow->addLayout(besideSelect(newUnit, this));

    return formColumn({m_nameField, imageField, new FieldRow({categoryBox, m_typeSelect}),
                       m_suggestion, unitBox});
}

// The constructor has already filled these four edits; this step only labels them and pairs them
// in two rows.
QWidget *ProductFormModal::buildAlertsSection()
{
    return formColumn({new FieldRow({new AppField(u"Stock bajo"_s, m_lowStock),
                                     new AppField(u"Mínimo"_s, m_minStock, {}, true)}),
                       new FieldRow({new AppField(u"Punto de reorden"_s, m_reorderPoint, {}, true),
                                     new AppField(u"Máximo"_s, m_maxStock, {}, true)})});
}

// Both holders start empty and get their selects from rebuildCatalogSelects.
QWidget *ProductFormModal::buildEntitySection()
{
    m_taxHolder = new QWidget;
    new QVBoxLayout(m_taxHolder);
    m_taxHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_supplierHolder = new QWidget;
    new QVBoxLayout(m_supplierHolder);
    m_supplierHolder->layout()->setContentsMargins(0, 0, 0, 0);
    return new FieldRow({m_taxHolder, m_supplierHolder});
}

// The expiry switch gets its action here even when lots are off; refreshSwitches, called at the
// end of the constructor, corrects that.
QWidget *ProductFormModal::buildConfigSection()
{
    m_lotsSwitch = new AppSwitchField(u"Maneja lotes"_s, u"Control por lote en compras y ventas"_s,
                                      m_trackLots, [this](const bool on) { setTrackLots(on); });
    m_expirySwitch =
        new AppSwitchField(u"Maneja caducidad"_s, u"Activa FEFO por fecha de vencimiento"_s,
                           m_trackExpiry, [this](const bool on) { setTrackExpiry(on); });
    m_activeSwitch = new AppSwitchField(u"Estado activo"_s, u"Mostrar en el punto de venta"_s,
                                        m_isActive, [this](const bool on) { setActive(on); });
    return formColumn({m_lotsSwitch, m_expirySwitch, m_activeSwitch}, 8);
}

// Empties the holder, puts the new content in and returns it, so the caller can keep the pointer
// in one statement. The holder must have a layout.
QWidget *ProductFormModal::replaceIn(QWidget *holder, QWidget *content)
{
    QLayout *layout = holder->layout();
    // takeAt hands over the layout item, which must be deleted here, but not its widget. The
    // widget is hidden at once, as it stays a child of the holder until deleteLater runs, and the
    // delay lets a signal it is still handling finish.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    layout->addWidget(content);
    return content;
}

// The page is told once; later edits return at the first check.
void ProductFormModal::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    m_page->setDirty(true);
}

// The change runs before the refreshes because they read the members it writes. It runs at once,
// within this call, so callers may capture their locals by reference. An empty function is
// accepted and only marks and redraws.
void ProductFormModal::_change(const std::function<void()> &change)
{
    if (change)
        change();
    markDirty();
    refreshGeneral();
    refreshSwitches();
}

void ProductFormModal::setCategory(const QString &name)
{
    _change([&] { m_selectedCategory = name; });
}

// The refresh in _change also shows or hides the recipe section, which belongs to "producto"
// alone.
void ProductFormModal::setProductType(const QString &type)
{
    _change([&] { m_selectedProductType = type; });
}

// Expiry needs lots: turning lots off clears expiry as well, and turning them on again does not
// bring it back.
void ProductFormModal::setTrackLots(const bool on)
{
    _change([&] {
        m_trackLots = on;
        if (!on)
            m_trackExpiry = false;
    });
}

// Returns before _change while lots are off, so an ignored call does not mark the form dirty.
void ProductFormModal::setTrackExpiry(const bool on)
{
    if (!m_trackLots)
        return;
    _change([&] { m_trackExpiry = on; });
}

void ProductFormModal::setActive(const bool on)
{
    _change([&] { m_isActive = on; });
}

// Redraws the general section, and which sections are visible, from the members; it marks nothing
// as dirty, so a catalog change can call it too.
void ProductFormModal::refreshGeneral()
{
    if (!m_page)
        return;
    // Easy mode only hides the alerts and the configuration; their values stay in the edits and
    // members.
    const bool easy = m_state.enterprise().easyModeEnabled();
    if (QWidget *recipe = m_page->sectionWidget(m_recipeSectionIndex))
        recipe->setVisible(m_selectedProductType == u"producto"_s);
    if (QWidget *alerts = m_page->sectionWidget(m_alertsSectionIndex))
        alerts->setVisible(!easy);
    if (QWidget *config = m_page->sectionWidget(m_configSectionIndex))
        config->setVisible(!easy);

    m_preview->setImage(m_imagePath);
    m_imageText->setText(m_imagePath.trimmed().isEmpty() ? u"Sin imagen seleccionada"_s
                                                         : m_imagePath);
    m_imageText->setToolTip(m_imagePath);
    m_clearImage->setVisible(!m_imagePath.trimmed().isEmpty());

    // The suggestion shows only while no category is chosen. Choosing one hides it without
    // forgetting it, so going back to "Sin categoría" shows it again.
    const bool suggest = m_suggestedCategory && m_selectedCategory.isEmpty();
    m_suggestion->setVisible(suggest);
    if (suggest)
        m_suggestionText->setText(u"Sugerencia: crear la categoría <b>"_s +
                                  m_suggestedCategory->toHtmlEscaped() + u"</b>"_s);
    if (m_categorySelect) {
        // The same exact comparison as in rebuildCatalogSelects: a name that the catalog lacks
        // shows as no category.
        const QStringList names = _nombresCategoria(m_state.enterprise());
        m_categorySelect->setValue(names.contains(m_selectedCategory) ? QVariant(m_selectedCategory)
                                                                      : QVariant());
    }
    if (m_typeSelect)
        m_typeSelect->setValue(m_selectedProductType);
    if (m_unitSelect) {
        // Goes through the same fallback as the rebuild, so both show the same unit for a key that
        // is not in the list.
        const std::optional<EnterpriseUnit> unit = _unidadElegida(_unidades(m_state.enterprise()));
        m_unitSelect->setValue(unit ? QVariant(unit->key) : QVariant());
    }
}

void ProductFormModal::refreshSwitches()
{
    m_lotsSwitch->setValue(m_trackLots);
    m_activeSwitch->setValue(m_isActive);
    // "Maneja caducidad" cannot be switched while lots are off: the field is made again without
    // its action.
    const bool interactive = m_expirySwitch->interactive();
    // The field is made again only when its state differs from the lots switch, not at each
    // refresh. For example, turning lots on finds a field without an action and replaces it with
    // one that calls setTrackExpiry.
    if (interactive != m_trackLots) {
        auto *replacement = new AppSwitchField(
            u"Maneja caducidad"_s, u"Activa FEFO por fecha de vencimiento"_s,
            m_trackLots && m_trackExpiry,
            m_trackLots ? std::function<void(bool)>([this](const bool on) { setTrackExpiry(on); })
                        : std::function<void(bool)>());
        QLayout *column = m_expirySwitch->parentWidget()->layout();
        column->replaceWidget(m_expirySwitch, replacement);
        m_expirySwitch->hide();
        m_expirySwitch->deleteLater();
        m_expirySwitch = replacement;
    }
    // Expiry shows as off while lots are off, even if a stored product has it set.
    m_expirySwitch->setValue(m_trackLots && m_trackExpiry);
}

// Checks the name and each presentation row without stopping at the first fault, so all the
// messages show together.
bool ProductFormModal::validate()
{
    bool valid = true;
    // A name of blanks only is no name either.
    if (m_nameEdit->text().trimmed().isEmpty()) {
        m_nameField->setError(u"Escribe el nombre del producto"_s);
        valid = false;
    } else {
        m_nameField->setError({});
    }
    // The row's check stands on the left of && on purpose: the other way round, once one check had
    // failed the remaining rows would be skipped and show no messages.
    for (PresentationRow *row : std::as_const(m_rows))
        valid = row->validate() && valid;
    return valid;
}

QList<PresentationRow *> ProductFormModal::presentationRows() const
{
    return m_rows;
}

// Null while the page has not been made yet.
QWidget *ProductFormModal::recipeSection() const
{
    return m_page ? m_page->sectionWidget(m_recipeSectionIndex) : nullptr;
}

QString ProductFormModal::imageText() const
{
    return m_imageText->text();
}

// m_saving must be set before the guard runs, as the guard reads it: when a save ends, the button
// is enabled only if the presentations are loaded.
void ProductFormModal::setSaving(const bool saving)
{
    m_saving = saving;
    m_page->setSaving(saving);
    refreshSaveGuard();
}

// Does nothing during a save, leaving the button to the page. A failed load keeps it disabled just
// as a pending one does.
void ProductFormModal::refreshSaveGuard()
{
    // While the stored presentations are not in the drafts, a save would replace them with
    // nothing: it waits.
    if (!m_saving)
        m_page->saveButton()->setEnabled(!m_loadingPresentations && !m_presentationsFailed);
}

// The flag is kept even without the AI button; the button and the spinner then take turns in the
// same place.
void ProductFormModal::setGeneratingAi(const bool generating)
{
    m_generatingAi = generating;
    if (!m_aiButton)
        return;
    m_aiButton->setVisible(!generating);
    m_aiSpinner->setVisible(generating);
}

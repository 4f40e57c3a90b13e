#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/enterprise/enterprise_records.h"
#include "app/screens/products/presentation_draft.h"
#include "app/widgets/ui/app_select.h"

class AppField;
class AppState;
class AppSwitchField;
class EnterpriseProvider;
class FormPage;
class KitLabel;
class ProductThumbnail;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One line of the production recipe being edited.
struct RecipeIngredientDraft
{
    std::optional<QString> productId;
    int quantity = 1;
};

// The product editor: a full page that creates a product or edits a stored one, with its
// presentations, production recipe, stock thresholds, tax, supplier, lots, expiry and active
// settings. It stores no product itself: the save hands the product and its presentations to
// `onSave` (the caller stores them) and then stores only the recipe.
class ProductFormModal final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductFormModal)

public:
    using OnSave = std::function<QCoro::Task<void>(Product, std::vector<ProductPresentation>)>;

    ProductFormModal(AppState &state, std::optional<Product> product, OnSave onSave,
                     QWidget *parent = nullptr);
    ~ProductFormModal() override;

    // Pushes an editor over the page holding `context`.
    static ProductFormModal *open(QWidget *context, AppState &state, std::optional<Product> product,
                                  OnSave onSave);

    FormPage *page() const { return m_page; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    AppField *nameField() const { return m_nameField; }
    // Null for a user without the AI permission.
    QToolButton *aiButton() const { return m_aiButton; }
    QLineEdit *lowStockEdit() const { return m_lowStock; }
    QLineEdit *minStockEdit() const { return m_minStock; }
    QLineEdit *reorderPointEdit() const { return m_reorderPoint; }
    QLineEdit *maxStockEdit() const { return m_maxStock; }
    AppSelect *categorySelect() const { return m_categorySelect; }
    AppSelect *typeSelect() const { return m_typeSelect; }
    AppSelect *unitSelect() const { return m_unitSelect; }
    AppSelect *taxSelect() const { return m_taxSelect; }
    AppSelect *supplierSelect() const { return m_supplierSelect; }
    AppSwitchField *lotsSwitch() const { return m_lotsSwitch; }
    AppSwitchField *expirySwitch() const { return m_expirySwitch; }
    AppSwitchField *activeSwitch() const { return m_activeSwitch; }
    QWidget *suggestionLine() const { return m_suggestion; }
    QPushButton *addPresentationButton() const { return m_addPresentation; }
    QWidget *recipeSection() const;
    QList<PresentationRow *> presentationRows() const;
    QList<QWidget *> recipeRows() const { return m_recipeRows; }
    ProductThumbnail *imagePreview() const { return m_preview; }
    QString imageText() const;

    const QString &selectedCategory() const { return m_selectedCategory; }
    const std::optional<QString> &suggestedCategory() const { return m_suggestedCategory; }
    const QString &selectedProductType() const { return m_selectedProductType; }
    const QString &unitKey() const { return m_unitKey; }
    const std::optional<QString> &taxId() const { return m_taxId; }
    const std::optional<QString> &supplierId() const { return m_supplierId; }
    bool isActive() const { return m_isActive; }
    bool trackLots() const { return m_trackLots; }
    bool trackExpiry() const { return m_trackExpiry; }
    const QString &imagePath() const { return m_imagePath; }
    const std::vector<RecipeIngredientDraft> &recipeDrafts() const { return m_recipeDrafts; }
    bool loadingPresentations() const { return m_loadingPresentations; }
    bool presentationsFailed() const { return m_presentationsFailed; }
    bool saving() const { return m_saving; }
    bool generatingAi() const { return m_generatingAi; }
    bool dirty() const { return m_dirty; }

    // Form operations, as the controls run them.
    void _change(const std::function<void()> &change);
    void setCategory(const QString &name);
    void setProductType(const QString &type);
    void setTrackLots(bool on);
    void setTrackExpiry(bool on);
    void setActive(bool on);
    void addPresentation();
    void _setDefaultPresentation(PresentationDraft *draft);
    void _removePresentation(PresentationDraft *draft);
    void addRecipeLine();
    void setRecipeIngredient(int line, const std::optional<QString> &productId);
    void removeRecipeLine(int line);

    // Saving and the AI fill.
    QCoro::Task<void> _submit();
    QCoro::Task<void> _generateWithAi();
    // The text read as a number above zero; none otherwise (blank, unreadable, 0 or less).
    static std::optional<double> _parseOptionalStockValue(const QString &text);

    // Catalogs and image.
    static QStringList _nombresCategoria(const EnterpriseProvider &enterprise);
    std::vector<EnterpriseUnit> _unidades(const EnterpriseProvider &enterprise) const;
    std::optional<EnterpriseUnit> _unidadElegida(const std::vector<EnterpriseUnit> &units) const;
    QCoro::Task<void> _crearCategoria(QString name);
    QCoro::Task<void> _nuevaCategoria();
    QCoro::Task<void> _nuevaUnidad();
    QCoro::Task<void> _pickProductImage();
    void clearImage();
    static bool _isLikelyEmoji(const QString &text);

signals:
    // The editor's page closed after a good save.
    void saved();

private:
    QWidget *buildGeneralSection();
    QWidget *buildPresentationsSection();
    QWidget *buildRecipeSection();
    QWidget *buildAlertsSection();
    QWidget *buildEntitySection();
    QWidget *buildConfigSection();
    void rebuildCatalogSelects();
    void rebuildPresentations();
    // A draft with its row, appended to the list.
    PresentationDraft *appendDraft(const PresentationDraft::Values &values);
    void rebuildRecipe();
    QList<AppSelect::Option> ingredientOptions() const;
    void refreshRecipeOptions();
    void refreshGeneral();
    void refreshSwitches();
    void refreshSaveGuard();
    void markDirty();
    bool validate();
    QCoro::Task<void> _loadExistingPresentations();
    void _showImagePickerError(const QString &message);
    void setSaving(bool saving);
    void setGeneratingAi(bool generating);
    QWidget *replaceIn(QWidget *holder, QWidget *content);
    static QCoro::Task<bool> createCategoryFromSheet(QPointer<ProductFormModal> self,
                                                     std::shared_ptr<QPointer<QLineEdit>> edit);
    static QCoro::Task<bool>
    createUnitFromSheet(QPointer<ProductFormModal> self,
                        std::shared_ptr<QPointer<class NuevaUnidadForm>> form);

    AppState &m_state;
    std::optional<Product> m_product;
    OnSave m_onSave;
    FormPage *m_page = nullptr;

    QString m_selectedCategory;
    QString m_selectedProductType = QStringLiteral("producto");
    QString m_unitKey;
    std::optional<QString> m_taxId;
    std::optional<QString> m_supplierId;
    bool m_isActive = true;
    bool m_trackLots = false;
    bool m_trackExpiry = false;
    QString m_imagePath;
    std::optional<QString> m_suggestedCategory;
    std::vector<std::unique_ptr<PresentationDraft>> m_presentations;
    // The stored presentations as loaded, by uid: what the drafts do not edit is kept from them.
    std::vector<ProductPresentation> m_storedPresentations;
    bool m_loadingPresentations = false;
    bool m_presentationsFailed = false;
    std::vector<RecipeIngredientDraft> m_recipeDrafts;
    bool m_generatingAi = false;
    bool m_saving = false;
    bool m_dirty = false;
    // The uid a new product was stored under by a save that then failed.
    std::optional<QString> m_storedNewUid;

    QLineEdit *m_nameEdit = nullptr;
    AppField *m_nameField = nullptr;
    QToolButton *m_aiButton = nullptr;
    QWidget *m_aiSpinner = nullptr;
    ProductThumbnail *m_preview = nullptr;
    KitLabel *m_imageText = nullptr;
    QToolButton *m_clearImage = nullptr;
    QWidget *m_categoryHolder = nullptr;
    AppSelect *m_categorySelect = nullptr;
    AppSelect *m_typeSelect = nullptr;
    QWidget *m_suggestion = nullptr;
    KitLabel *m_suggestionText = nullptr;
    QWidget *m_unitHolder = nullptr;
    AppSelect *m_unitSelect = nullptr;
    QWidget *m_presentationsBox = nullptr;
    QVBoxLayout *m_presentationsLayout = nullptr;
    QWidget *m_presentationsSpinner = nullptr;
    KitLabel *m_presentationsError = nullptr;
    QPushButton *m_addPresentation = nullptr;
    QList<PresentationRow *> m_rows;
    QWidget *m_recipeBox = nullptr;
    QVBoxLayout *m_recipeLayout = nullptr;
    QList<QWidget *> m_recipeRows;
    QList<AppSelect *> m_recipeSelects;
    QLineEdit *m_lowStock = nullptr;
    QLineEdit *m_minStock = nullptr;
    QLineEdit *m_reorderPoint = nullptr;
    QLineEdit *m_maxStock = nullptr;
    QWidget *m_taxHolder = nullptr;
    AppSelect *m_taxSelect = nullptr;
    QWidget *m_supplierHolder = nullptr;
    AppSelect *m_supplierSelect = nullptr;
    AppSwitchField *m_lotsSwitch = nullptr;
    AppSwitchField *m_expirySwitch = nullptr;
    AppSwitchField *m_activeSwitch = nullptr;
    int m_recipeSectionIndex = -1;
    int m_alertsSectionIndex = -1;
    int m_configSectionIndex = -1;
};

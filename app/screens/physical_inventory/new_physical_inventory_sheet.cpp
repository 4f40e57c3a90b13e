/*
 * Shows the sheet that opens a new physical count, and defines the wrapping chip layout it uses
 * for the categories. One NewCountForm is shared by the input callbacks and the submit step: the
 * selects and chips write their choices into it, and openCount checks them, reads the name field,
 * sends the request and stores the new uid. The function that showed the sheet reads that uid
 * after the sheet has ended. The form lives in a shared_ptr and refers to its widgets through
 * QPointer, so a step that outlasts a widget finds null.
 */
#include "app/screens/physical_inventory/new_physical_inventory_sheet.h"

#include <memory>

#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/branch.h"
#include "app/models/category.h"
#include "app/models/warehouse.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/physical_inventory/count_shared.h"
#include "app/services/api_exception.h"
#include "app/services/physical_inventory_api.h"
#include "app/utils/physical_inventory_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kChipGap = 8;

// What the sheet holds while it is open.
struct NewCountForm
{
    // Dereferenced without a test in openCount, so it has to be set before the sheet is shown.
    ApiService *api = nullptr;
    QPointer<QWidget> context;
    std::optional<QString> warehouse;
    QString scope = u"todo"_s;
    QStringList categories; // in the order they were chosen
    // Filled only after the server has answered a create request; empty is how the caller learns
    // that nothing was opened.
    std::optional<QString> created;
    QPointer<AppSelect> warehouseSelect;
    QPointer<QWidget> categoriesBlock;
    QPointer<AppField> categoriesField;
    QPointer<QLineEdit> name;
};

// Answers true only when the count was opened. The form is taken by value so that the coroutine
// holds its own share of it while the request is pending.
QCoro::Task<bool> openCount(std::shared_ptr<NewCountForm> form)
{
    const QString warehouseError = form->warehouse ? QString() : u"Elige un almacén."_s;
    const bool noCategories = form->scope == u"categorias"_s && form->categories.isEmpty();
    const QString categoriesError = noCategories ? u"Elige al menos una categoría."_s : QString();
    // Both fields are updated before the early return, so the user sees both problems at once. An
    // empty text clears an error left by an earlier try.
    if (form->warehouseSelect)
        form->warehouseSelect->field()->setError(warehouseError);
    if (form->categoriesField)
        form->categoriesField->setError(categoriesError);
    if (!warehouseError.isEmpty() || !categoriesError.isEmpty())
        co_return false;

    std::optional<QStringList> categories;
    if (form->scope == u"categorias"_s)
        categories = form->categories;
    // A name of blanks only counts as no name, and others lose their outer spaces.
    std::optional<QString> name;
    if (form->name && !form->name->text().trimmed().isEmpty())
        name = form->name->text().trimmed();
    try {
        PhysicalInventoryApi api(*form->api);
        QCoro::Task<Json> creating = api.create(form->scope, *form->warehouse, categories, name);
        const Json answer = co_await std::move(creating);
        form->created = physinv::texto(json::firstPresent(answer, {"uid"}));
        co_return true;
    } catch (const ApiException &e) {
        // A conflict is shown on the warehouse field with the server's own words; other API errors
        // go to a snack, if the context widget still exists.
        if (e.statusCode() == 409) {
            if (form->warehouseSelect)
                form->warehouseSelect->field()->setError(e.mensaje());
        } else if (form->context) {
            showAppSnack(form->context,
                         physinv::esDeConexion(e)
                             ? u"No se pudo abrir el inventario físico. Revisa la conexión."_s
                             : e.mensaje(),
                         AppSnackKind::error);
        }
    } catch (const std::exception &e) {
        // This also catches an answer that could not be read after the server did its work, so the
        // text does not claim that the count was not opened.
        qWarning().noquote() << u"[Inventario físico] Abrir: "_s + QString::fromUtf8(e.what());
        if (form->context)
            showAppSnack(form->context,
                         u"No se pudo confirmar que se abrió el inventario. Revisa la lista."_s,
                         AppSnackKind::error);
    }
    co_return false;
}

// Builds the inputs and records in the form those that openCount and the callbacks need later.
QWidget *sheetContent(AppOverlay &overlay, AppState &state, std::shared_ptr<NewCountForm> form)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Read once: the catalogues as they stand when the sheet opens.
    const std::vector<Branch> &branches = state.branches().branches();
    QList<AppSelect::Option> warehouses;
    for (const Warehouse &warehouse : state.enterprise().warehouses()) {
        QString label = warehouse.name;
        // A warehouse "Central" whose branch is "Norte" is listed as "Central (Norte)". With no
        // branch id, or one that matches no branch, the plain name stays.
        for (const Branch &branch : branches) {
            if (!warehouse.branchId.isEmpty() && branch.uid == warehouse.branchId) {
                label += u" ("_s + branch.name + u")"_s;
                break;
            }
        }
        warehouses.append({warehouse.uid, label});
    }
    auto *warehouseSelect =
        new AppSelect(u"Almacén"_s, form->warehouse ? QVariant(*form->warehouse) : QVariant(),
                      warehouses, [form](const QVariant &value) {
                          // An invalid value means that nothing is selected and becomes an empty
                          // optional, which openCount turns into the field error.
                          form->warehouse =
                              value.isValid() ? std::optional(value.toString()) : std::nullopt;
                          if (form->warehouseSelect)
                              form->warehouseSelect->field()->setError({});
                      });
    // Set after construction, so a callback run from inside the constructor would find null and
    // skip the field.
    form->warehouseSelect = warehouseSelect;
    column->addWidget(warehouseSelect);

    auto *categoriesBlock = new QWidget;
    auto *flow = new ChipFlow;
    for (const Category &category : state.enterprise().categories()) {
        auto *chip = new CatalogChip(category.name, CatalogChip::Kind::filter);
        chip->setCheckable(true);
        QObject::connect(chip, &QPushButton::toggled, chip, [form, uid = category.uid](bool on) {
            // Removing first keeps each uid in the list once and puts a new choice last: A on, B
            // on, A off, A on leaves B, A.
            form->categories.removeAll(uid);
            if (on)
                form->categories.append(uid);
            if (form->categoriesField)
                form->categoriesField->setError({});
        });
        flow->addChip(chip);
    }
    auto *categoriesField = new AppField(u"Categorías"_s, flow);
    auto *blockColumn = new QVBoxLayout(categoriesBlock);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->addWidget(categoriesField);
    form->categoriesBlock = categoriesBlock;
    form->categoriesField = categoriesField;
    // Sets the starting state; afterwards the scope callback shows or hides the block.
    categoriesBlock->setVisible(form->scope == u"categorias"_s);

    auto *scope = new AppSelect(
        u"Alcance"_s, form->scope,
        {{u"todo"_s, u"Todo el almacén"_s}, {u"categorias"_s, u"Solo algunas categorías"_s}},
        [form](const QVariant &value) {
            form->scope = value.toString();
            if (form->categoriesBlock)
                form->categoriesBlock->setVisible(form->scope == u"categorias"_s);
        },
        u"Todo el almacén, o solo las categorías que elijas."_s);
    column->addWidget(scope);
    column->addWidget(categoriesBlock);

    auto *name = new QLineEdit;
    name->setPlaceholderText(u"Ej. Cierre de mes"_s);
    form->name = name;
    column->addWidget(new AppField(u"Nombre"_s, name, QString(), true));
    // Enter in the last field runs "Abrir inventario".
    QPointer<AppOverlay> sheet(&overlay);
    QObject::connect(name, &QLineEdit::returnPressed, name, [sheet] {
        if (!sheet)
            return;
        // Enter clicks the sheet's own button instead of calling openCount, so a disabled button
        // also stops the key. The panel is looked up at each press.
        if (auto *body = qobject_cast<EntitySheetBody *>(sheet->panel());
            body && body->primaryButton() && body->primaryButton()->isEnabled())
            body->primaryButton()->click();
    });

    QComboBox *first = warehouseSelect->comboBox();
    // Waits for the next turn of the event loop, when this function has returned its still
    // unparented box. With the combo box as context, the call is dropped if the box is destroyed
    // first.
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
    return box;
}

} // namespace

QCoro::Task<std::optional<QString>> showNewPhysicalInventorySheet(QWidget *context, AppState &state)
{
    auto form = std::make_shared<NewCountForm>();
    form->api = state.services().api;
    form->context = context;
    const std::vector<Warehouse> &warehouses = state.enterprise().warehouses();
    // The first warehouse is preselected. With no warehouses the choice stays empty and openCount
    // asks for one.
    if (!warehouses.empty())
        form->warehouse = warehouses.front().uid;

    EntitySheetOptions options;
    options.description = u"Cuenta lo que hay en el anaquel. Al final solo se ajustan las "
                          "diferencias."_s;
    options.primaryLabel = u"Abrir inventario"_s;
    options.onPrimary = [form] { return openCount(form); };
    // The builder keeps a plain pointer, so the state has to outlive the use of the sheet.
    AppState *tree = &state;
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        context, u"Nuevo inventario físico"_s,
        [form, tree](AppOverlay &overlay) { return sheetContent(overlay, *tree, form); }, options);
    // The sheet's own result is dropped; form->created carries the answer however the sheet was
    // closed.
    co_await std::move(sheet);
    co_return form->created;
}

namespace {

// The layout of a ChipFlow: items in rows, a new row when the next one does not fit; as tall
// as its rows at the width it is given.
class FlowLayout final : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A layout owns its items, and QLayout does not delete those of a subclass. This frees the
    // items, not the widgets they wrap, which belong to the parent widget.
    ~FlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // An index out of range gives null, as does takeAt, which is how Qt's loops over a layout find
    // the end.
    QLayoutItem *itemAt(const int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(const int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    // Makes the parent layout ask heightForWidth, so the chips get more height when the width
    // shrinks.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(const int width) const override { return arrange(width, nullptr); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        // The widest and the tallest item decide, each on its own: 60x30 and 90x28 give 90x30. One
        // chip per row is thus the narrowest arrangement.
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect.width(), &rect);
    }

private:
    // Places the items in `rect` (only measures without it); answers the height of the rows.
    int arrange(const int width, const QRect *rect) const
    {
        // At width 200, chips of 90, 80 and 70 by 30 go like this: the first at x 0, the second at
        // 98 (ends at 178), the third would start at 186 and end at 256, so it moves to x 0, y 38.
        // The height is 38 + 30 = 68.
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize size = item->sizeHint();
            // The test x > 0 keeps a chip wider than the row where it is; without it, such a chip
            // in first place would leave an empty gap above.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + kChipGap;
                rowHeight = 0;
            }
            if (rect)
                item->setGeometry(QRect(rect->topLeft() + QPoint(x, y), size));
            x += size.width() + kChipGap;
            rowHeight = std::max(rowHeight, size.height());
        }
        return m_items.isEmpty() ? 0 : y + rowHeight;
    }

    QList<QLayoutItem *> m_items;
};

} // namespace

ChipFlow::ChipFlow(QWidget *parent) : QWidget(parent)
{
    // Passing the widget to the constructor installs the layout on it and gives it ownership, so
    // no pointer is kept.
    new FlowLayout(this);
}

void ChipFlow::addChip(QWidget *chip)
{
    // addWidget also makes the chip a child of this widget; m_chips only lists the chips, in the
    // order they were added.
    layout()->addWidget(chip);
    m_chips.append(chip);
}

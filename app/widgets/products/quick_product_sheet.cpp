/*
 * Shows a short form that creates a product with one presentation and hands its uid back to the
 * caller. showQuickProductSheet() opens the sheet and waits; save() builds both records, stores
 * them through the product provider and finishes the overlay with the uid. fillWithAi() may run
 * before that: it fills the visible fields and leaves category and unit in members that only
 * save() turns into product data. Both coroutines are started from button clicks and can outlast
 * the form, so they check a QPointer after waiting.
 */
#include "app/widgets/products/quick_product_sheet.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/services/api_exception.h"
#include "app/services/app_log.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/products/product_text.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/bounded_text_edit.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/money_input.h"
#include "platform/core/clock.h"
#include "platform/core/double_text.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNoUnits =
    u"No hay unidades de medida. Sincroniza o agrégalas en Configuración › Unidades."_s;

} // namespace

// The name is taken by value because a reference could dangle once the coroutine is suspended.
// Without an AppState in scope it answers none and opens nothing.
QCoro::Task<std::optional<QString>> showQuickProductSheet(QWidget *context, const QString name,
                                                          const double cost)
{
    AppState *state = AppScope::of(context);
    if (!state)
        co_return std::nullopt;
    EntitySheetOptions options;
    options.description =
        u"Datos mínimos para registrarlo. Lo demás lo completas después en Productos."_s;
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        context, u"Agregar artículo"_s,
        [state, name, cost](AppOverlay &overlay) -> QWidget * {
            return new QuickProductForm(*state, overlay, name, cost);
        },
        options);
    const QVariant answer = co_await std::move(sheet);
    // Any answer other than a non-empty string counts as closed without storing.
    if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty())
        co_return answer.toString();
    co_return std::nullopt;
}

// Keeps a reference to the state, which must outlive the form, and only a weak pointer to the
// overlay. A cost of 0 or less leaves its field empty, so the user sees a blank instead of a
// figure nobody entered; 25 is shown as "25.0".
QuickProductForm::QuickProductForm(AppState &state, AppOverlay &overlay, const QString &initialName,
                                   const double initialCost, QWidget *parent)
    : QWidget(parent), m_state(state), m_overlay(&overlay), m_name(new QLineEdit(initialName)),
      m_cost(new QLineEdit(initialCost > 0 ? ProductText::decimal(initialCost) : QString())),
      m_price(new QLineEdit), m_barcode(new QLineEdit), m_tax(nullptr), m_save(nullptr)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *nameField = new AppField(u"Nombre"_s, m_name);
    // No more than a product's name keeps when read back (a sale's or a quote's line too).
    holdToLimit(m_name, kShownTextLimit, nameField, u"El nombre"_s);
    column->addWidget(nameField);

    // Without the permission both m_ai and m_aiSpinner stay null; code that touches them has to
    // test m_ai first, as setFillingAi() does.
    if (state.auth().can(PermissionAction::useAi)) {
        m_ai = kitButton(u"Rellenar con IA"_s, KitButtonVariant::outlined);
        m_ai->setIcon(AppIcons::icon(AppIconName::sparkle));
        // The spinner lies inside the button, at the left; setFillingAi() removes the icon while
        // it turns, so the two are not shown together.
        auto *spinnerRow = new QHBoxLayout(m_ai);
        spinnerRow->setContentsMargins(14, 0, 0, 0);
        m_aiSpinner = new AppSpinner(16, 2, m_ai);
        m_aiSpinner->hide();
        spinnerRow->addWidget(m_aiSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // Offered only where this build has the AI client.
        m_ai->setEnabled(bool(state.services().generarProducto));
        connect(m_ai, &QPushButton::clicked, this, [this] { fillWithAi(); });
        column->addWidget(m_ai, 0, Qt::AlignLeft);
    }

    for (QLineEdit *amount : {m_cost, m_price}) {
        amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        moneyInputFormatters(amount);
    }
    column->addWidget(new FieldRow(
        {new AppField(u"Costo"_s, m_cost), new AppField(u"Precio de venta"_s, m_price, {}, true)}));
    column->addWidget(new AppField(u"Código de barras"_s, m_barcode, {}, true));

    // The first option carries an invalid QVariant, which the callback below turns into an empty
    // m_taxId; this is how a chosen tax is taken back.
    QList<AppSelect::Option> taxes{{QVariant(), u"Sin impuesto"_s}};
    for (const Tax &tax : state.enterprise().taxes())
        taxes.append({tax.uid, tax.name});
    m_tax = new AppSelect(u"Impuesto"_s, QVariant(), taxes, [this](const QVariant &value) {
        m_taxId = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    });
    column->addWidget(m_tax);

    m_save = kitButton(u"Agregar y asignar"_s, KitButtonVariant::filled);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(m_save);
}

std::optional<double> QuickProductForm::_num(const QString &text)
{
    return ProductText::readDecimal(text);
}

// The flag is needed besides the disabled button, since save() is public and can be called without
// a click.
void QuickProductForm::setSaving(const bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? u"Guardando…"_s : u"Agregar y asignar"_s);
}

void QuickProductForm::setFillingAi(const bool filling)
{
    m_fillingAi = filling;
    if (!m_ai)
        return;
    // After a fill the button is enabled again only if the AI client is there, the same condition
    // as in the constructor.
    m_ai->setEnabled(!filling && bool(m_state.services().generarProducto));
    m_ai->setIcon(filling ? QIcon() : AppIcons::icon(AppIconName::sparkle));
    m_aiSpinner->setVisible(filling);
}

// Does nothing for a blank name or while an earlier save is waiting. A refused store leaves the
// sheet open with the fields as they were, so the user can press the button again.
QCoro::Task<void> QuickProductForm::save()
{
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        co_return;
    // Becomes null if the form is destroyed during the wait; from then on no member may be
    // touched.
    QPointer<QuickProductForm> self(this);
    EnterpriseProvider &enterprise = m_state.enterprise();
    ProductProvider &products = m_state.products();

    // The unit is chosen in three steps: the one the AI fill found, else the one with key "H87",
    // else the first in the list. With no AI unit, a list of "KGM" and "H87" gives "H87", and a
    // list of "KGM" alone gives "KGM". An empty list stops the save, because the product and its
    // presentation both copy the unit's fields.
    std::optional<EnterpriseUnit> unit = m_unit;
    if (!unit) {
        for (const EnterpriseUnit &candidate : enterprise.units()) {
            if (candidate.key == u"H87"_s) {
                unit = candidate;
                break;
            }
        }
    }
    if (!unit && !enterprise.units().empty())
        unit = enterprise.units().front();
    if (!unit) {
        showAppSnack(this, kNoUnits, AppSnackKind::error);
        co_return;
    }

    Product product;
    product.uid = QString::number(UniqueClockIds::nextMillis());
    product.name = name;
    product.category = m_categoryName.value_or(QString());
    product.categoryId = m_categoryId;
    product.taxId = m_taxId;
    product.kind.edit().unitKey = unit->key;
    product.kind.edit().unitName = unit->name;
    product.kind.edit().unitSymbol = unit->symbol;
    product.syncStatus = u"pendiente"_s;

    ProductPresentation presentation;
    // Derived from the product's uid, so "123" gives "pres-123"; the presentation has the
    // product's own unit, hence a factor of 1.
    presentation.uid = u"pres-"_s + product.uid;
    presentation.productUid = product.uid;
    presentation.nombre = u"Unidad"_s;
    presentation.unitKey = unit->key;
    presentation.unitName = unit->name;
    presentation.unitSymbol = unit->symbol;
    presentation.factorConversion = 1;
    const QString barcode = m_barcode->text().trimmed();
    presentation.barcode = barcode.isEmpty() ? std::nullopt : std::optional<QString>(barcode);
    // The two amounts treat unreadable text differently: a price stays absent, while a cost
    // becomes 0.
    presentation.precio = _num(m_price->text());
    presentation.costo = _num(m_cost->text()).value_or(0);
    presentation.esPredeterminada = true;
    presentation.syncStatus = u"pendiente"_s;

    // Set only after the checks above, so their early returns have no busy state to undo.
    setSaving(true);
    QCoro::Task<bool> adding = products.addProduct(product, {presentation});
    const bool stored = co_await std::move(adding);
    if (!self)
        co_return;
    setSaving(false);
    if (!stored) {
        showAppSnack(this, u"No se pudo guardar el producto. Intenta de nuevo."_s,
                     AppSnackKind::error);
        co_return;
    }
    showAppSnack(this, name + u" agregado a tu catálogo"_s, AppSnackKind::success);
    // The overlay may have gone while the product was being stored; the product is kept all the
    // same.
    if (m_overlay)
        m_overlay->finish(product.uid);
}

// Asks the AI service for a product matching the typed name and spreads the answer over the form.
// It needs at least two characters, no fill already running, and both the generator and the API
// client.
QCoro::Task<void> QuickProductForm::fillWithAi()
{
    const QString name = m_name->text().trimmed();
    // A copy held by the coroutine, so the callable stays alive through the wait.
    const auto generate = m_state.services().generarProducto;
    if (name.size() < 2 || m_fillingAi || !generate || !m_state.services().api)
        co_return;
    QPointer<QuickProductForm> self(this);
    EnterpriseProvider &enterprise = m_state.enterprise();
    setFillingAi(true);
    try {
        QCoro::Task<Json> asked = generate(*m_state.services().api, name);
        const Json answer = co_await std::move(asked);
        if (!self)
            co_return;
        // Treats a missing key and a JSON null alike, as nullptr, so each field below needs a
        // single test.
        const auto present = [&answer](const char *key) -> const Json * {
            const auto it = answer.find(key);
            return it == answer.end() || it->is_null() ? nullptr : &*it;
        };
        // The name bounded like every text shown from an answer; a price or cost longer than
        // any number is no figure to put in its field.
        if (const Json *value = present("nombre"))
            m_name->setText(shownText(json::textForm(*value)));
        // Price and cost are written only into empty fields, so figures typed by the user survive,
        // also those typed during the wait; the name is replaced whenever the answer has one.
        if (const Json *value = present("precio"); value && m_price->text().isEmpty()) {
            if (const QString text = json::textForm(*value); fitsNumberText(text))
                m_price->setText(text);
        }
        if (const Json *value = present("costo"); value && m_cost->text().isEmpty()) {
            if (const QString text = json::textForm(*value); fitsNumberText(text))
                m_cost->setText(text);
        }
        // A uid is accepted only if it belongs to one of the enterprise's taxes; otherwise the
        // user's choice stays.
        if (const Json *value = present("impuesto_uid")) {
            const QString uid = json::textForm(*value);
            for (const Tax &tax : enterprise.taxes()) {
                if (tax.uid == uid) {
                    m_taxId = uid;
                    m_tax->setValue(uid);
                    break;
                }
            }
        }
        // Category and unit have no field in the form, so they are cleared before matching;
        // otherwise a second fill could save values left from an earlier answer. An unmatched unit
        // falls back to the choice made in save().
        m_categoryId.reset();
        m_categoryName.reset();
        if (const Json *value = present("categoria_uid")) {
            const QString uid = json::textForm(*value);
            for (const Category &category : enterprise.categories()) {
                if (category.uid == uid) {
                    m_categoryId = category.uid;
                    m_categoryName = category.name;
                    break;
                }
            }
        }
        m_unit.reset();
        if (const Json *value = present("unidad")) {
            const QString key = json::textForm(*value);
            for (const EnterpriseUnit &unit : enterprise.units()) {
                if (unit.key == key) {
                    m_unit = unit;
                    break;
                }
            }
        }
    } catch (const ApiException &error) {
        // The form may be gone when the error arrives, and the message needs it as context. Errors
        // of other types are only logged.
        if (self)
            showAppSnack(this, error.mensaje(), AppSnackKind::error);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    // Reached after success and after either handler, so the button does not stay busy when the
    // request fails.
    if (self)
        setFillingAi(false);
}

// InitialSetupScreen: the four step pages.

#include "app/screens/initial_setup/initial_setup_screen.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app/screens/initial_setup/setup_catalog.h"
#include "app/screens/initial_setup/setup_parts.h"
#include "app/screens/registration/account_glyphs.h"
#include "app/screens/registration/registration_parts.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_currency.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"

namespace {

// Begins with a space because it is appended to a finished sentence: "...confirman por separado.
// No disponible en modo fácil."
const QString kNoDisponible = QStringLiteral(" No disponible en modo fácil.");

// A thin horizontal rule that brings its own space, so the column needs no extra spacing around
// it.
class SetupDivider final : public QWidget
{
public:
    explicit SetupDivider(QWidget *parent = nullptr) : QWidget(parent)
    {
        // 17 is 8 empty pixels, the 1 pixel line and 8 more, which centres the line drawn at y =
        // 8.
        setFixedHeight(17);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, so a repaint after a theme change uses the new
        // border colour.
        QPainter(this).fillRect(QRect(0, 8, width(), 1), AppThemeContext::colors(this).border);
    }
};

// Wrapping lets these paragraphs fit the narrow form; without it a label would ask for the width
// of its whole text.
KitLabel *setupText(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text, &AppTextTheme::bodyMedium, nullptr, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Creates the fields that validation, choices() and the summary read later, m_branchName above
// all, so it must run before any of them. The page has no parent here; the constructor hands it to
// m_pages.
QWidget *InitialSetupScreen::buildBaseStep()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_easySwitch = new AppSwitchField(
        QStringLiteral("Modo fácil"),
        QStringLiteral("Muestra una experiencia más simple para empezar rápido."), m_easyMode,
        [this](const bool on) { setEasyMode(on); }, page);
    column->addWidget(m_easySwitch);
    // A container of its own keeps the operating switches in place: rebuilt rows go into this
    // layout and so stay between the easy mode switch and the divider.
    m_operatingSlot = new QWidget(page);
    m_operatingLayout = new QVBoxLayout(m_operatingSlot);
    m_operatingLayout->setContentsMargins(0, 0, 0, 0);
    m_operatingLayout->setSpacing(4);
    column->addWidget(m_operatingSlot);
    // Needs m_operatingSlot and its layout, so it follows their creation.
    rebuildOperatingSwitches();

    column->addWidget(new SetupDivider(page));
    // The handler reads m_taxSwitch through this when pressed, by which time the assignment is
    // done. It stores the answer and then sets the switch to match.
    m_taxSwitch = new AppSwitchField(
        QStringLiteral("Precios con IVA"),
        QStringLiteral("Usa esta opción si ya capturas precios finales con impuesto."),
        m_pricesIncludeTax,
        [this](const bool on) {
            m_pricesIncludeTax = on;
            m_taxSwitch->setValue(on);
        },
        page);
    column->addWidget(m_taxSwitch);
    column->addWidget(new SetupDivider(page));
    column->addSpacing(4);

    // The value of an option is the currency code, which ends up in m_moneda and in the request;
    // the label is for display.
    QList<AppSelect::Option> currencies;
    for (const AppCurrency &currency : AppCurrency::all())
        currencies.append({currency.code, AppFormat::currencyLabel(currency.code)});
    m_currency = new AppSelect(
        QStringLiteral("Moneda"), m_moneda, currencies,
        [this](const QVariant &value) {
            // An empty choice keeps the currency.
            if (!value.toString().isEmpty())
                m_moneda = value.toString();
        },
        QStringLiteral("Es el símbolo que verás en precios, tickets y reportes. No convierte "
                       "montos."),
        {}, page);
    column->addWidget(m_currency);
    column->addSpacing(16);

    column->addWidget(new AppAlert(
        QStringLiteral("¿Por qué te pedimos este formulario?"),
        QStringLiteral("Con estos datos dejamos lista la base de tu operación. El nombre de la "
                       "sucursal crea tu primera sucursal, almacén y caja; el modo fácil "
                       "simplifica la captura para empezar más rápido; y la opción de IVA define "
                       "si venderás con precios finales ya impuestos incluidos."),
        AppBadgeVariant::secondary, nullptr, page));
    column->addSpacing(20);
    column->addWidget(new KitLabel(QStringLiteral("Sucursal principal"), &AppTextTheme::titleSmall,
                                   nullptr, page));
    column->addSpacing(4);
    column->addWidget(setupText(
        QStringLiteral("Usaremos este nombre para crear tu primera sucursal y su almacén "
                       "predeterminado. Ese es el punto de partida para tus ventas, inventario y "
                       "cortes. Después puedes agregar más sucursales o cambiar esta "
                       "configuración sin problema."),
        page));
    column->addSpacing(12);
    // Prefilled, so step 0 passes without typing and is refused only if the user clears the name
    // or leaves just spaces. No member mirrors the text: it is read from this field whenever it is
    // needed.
    m_branchName = new QLineEdit(QStringLiteral("Sucursal Principal"));
    m_branchName->addAction(
        AccountGlyphs::icon(QStringLiteral("storefront"), &AppColors::mutedForeground),
        QLineEdit::LeadingPosition);
    column->addWidget(new AppField(QStringLiteral("Nombre de la sucursal principal"), m_branchName,
                                   {}, false, page));
    return page;
}

// Recreates the three rows from the current fields. It runs when the page is built, when easy mode
// changes and when a business type is chosen, because a row receives its subtitle, value and
// handler at construction.
void InitialSetupScreen::rebuildOperatingSwitches()
{
    // A switch may be the one whose press brought us here: the old ones leave later.
    for (const QPointer<AppSwitchField> &old : std::as_const(m_operating)) {
        if (old) {
            // Hidden at once because deleteLater waits for the event loop; until then the old rows
            // would show beside the new ones.
            old->hide();
            old->deleteLater();
        }
    }
    // Must be emptied before the loop, since the handlers below find their row by its index in
    // this list.
    m_operating.clear();
    // Pairs each text with a pointer to the member it controls, so one loop serves all three
    // options. To add an option, add a row here and its field, and clear that field in
    // setEasyMode.
    const struct
    {
        const char *title;
        const char *subtitle;
        bool InitialSetupScreen::*value;
    } switches[] = {
        {"Transferencias en dos pasos", "Quien envía y quien recibe confirman por separado.",
         &InitialSetupScreen::m_transferenciasDosPasos},
        {"Compras con orden de compra", "Primero haces la orden y la compra carga sus productos.",
         &InitialSetupScreen::m_comprasConOrden},
        {"Tallas y colores", "Un producto con varias tallas o colores, cada uno con su existencia.",
         &InitialSetupScreen::m_variantes},
    };
    for (const auto &s : switches) {
        QString subtitle = QString::fromUtf8(s.subtitle);
        // Stays empty in easy mode, so the row is built without a handler that could turn the
        // option on.
        std::function<void(bool)> onChanged;
        if (m_easyMode) {
            subtitle += kNoDisponible;
        } else {
            // Copied out of the table because the handler outlives this call, while the table does
            // not.
            bool InitialSetupScreen::*value = s.value;
            // The size before the append is the position the new row will take: 0, 1, then 2. The
            // handler needs the index because the row does not exist yet when the lambda is made.
            const qsizetype index = m_operating.size();
            onChanged = [this, value, index](const bool on) {
                this->*value = on;
                // value() gives a null pointer for an index out of range, so a late call cannot
                // read past the list.
                if (const QPointer<AppSwitchField> &field = m_operating.value(index))
                    field->setValue(on);
            };
        }
        auto *field = new AppSwitchField(QString::fromUtf8(s.title), subtitle, this->*(s.value),
                                         std::move(onChanged), m_operatingSlot);
        m_operatingLayout->addWidget(field);
        m_operating.append(field);
    }
}

// Matches the accessible name exactly, for example "Tallas y colores", and returns null when
// nothing fits. An operating switch is replaced at the next rebuild, so look it up again after
// changing the mode or the business type.
AppSwitchField *InitialSetupScreen::switchFor(const QString &title) const
{
    if (m_easySwitch && m_easySwitch->accessibleName() == title)
        return m_easySwitch;
    if (m_taxSwitch && m_taxSwitch->accessibleName() == title)
        return m_taxSwitch;
    for (const QPointer<AppSwitchField> &field : m_operating) {
        if (field && field->accessibleName() == title)
            return field;
    }
    return nullptr;
}

// Clears the options before the rebuild, because the new rows take their values from the fields.
// With "Tallas y colores" on, turning easy mode on and off again leaves it off.
void InitialSetupScreen::setEasyMode(const bool on)
{
    m_easyMode = on;
    m_easySwitch->setValue(on);
    // Easy mode leaves the operating options off; leaving it changes nothing else.
    if (on) {
        m_transferenciasDosPasos = false;
        m_comprasConOrden = false;
        m_variantes = false;
    }
    rebuildOperatingSwitches();
}

// Chips are appended to m_chips in catalogue order, and togglePayment relies on that to match them
// by index.
QWidget *InitialSetupScreen::buildPaymentsStep()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(setupText(QStringLiteral("Selecciona las formas de cobro que quieres tener "
                                               "listas desde el inicio."),
                                page));
    auto *chips = new WrapRow(8, 8, page);
    for (const _SetupPaymentMethodOption &option : _SetupPaymentMethodOption::all()) {
        auto *chip = new SetupChip(option.icon, option.label);
        // Shows the selection prepared by the constructor: the defaults, or the methods saved by a
        // completed setup.
        chip->setChecked(m_selectedPaymentKeys.contains(option.key));
        chips->addItem(chip);
        m_chips.append(chip);
        // The handler keeps its own copy of the key and does not depend on the loop's reference.
        const QString key = option.key;
        connect(chip, &QAbstractButton::clicked, this, [this, key] { togglePayment(key); });
    }
    column->addWidget(chips);
    column->addStretch();
    return page;
}

// Allows the last method to be removed; an empty selection is refused later, by _validateStep.
void InitialSetupScreen::togglePayment(const QString &key)
{
    // erase returns how many keys it removed. With "efectivo" selected, the first press gets 1 and
    // stops there; the next gets 0 and inserts it again.
    if (!m_selectedPaymentKeys.erase(key))
        m_selectedPaymentKeys.insert(key);
    const QList<_SetupPaymentMethodOption> &options = _SetupPaymentMethodOption::all();
    // Sets all the chips from the set, so a chip that changed its own state on the click still
    // ends up agreeing with it. Both sizes bound the index.
    for (int i = 0; i < m_chips.size() && i < options.size(); ++i)
        m_chips.at(i)->setChecked(m_selectedPaymentKeys.contains(options.at(i).key));
}

QWidget *InitialSetupScreen::buildBusinessStep()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(setupText(QStringLiteral("Esto define la semilla inicial para que entres y "
                                               "ya veas productos cercanos a tu operación."),
                                page));
    auto *grid = new CardGrid(_BusinessTypeCard::kMinWidth, _BusinessTypeCard::kMaxWidth, 10, page);
    for (const EnterpriseBusinessType &type : EnterpriseBusinessType::all()) {
        auto *card = new _BusinessTypeCard(type.key, type.icon, type.label, type.description);
        // An optional without a value equals no key, so no card is marked until a type is known.
        card->setChosen(m_businessType == type.key);
        grid->addCard(card);
        m_cards.append(card);
        const QString key = type.key;
        connect(card, &QAbstractButton::clicked, this, [this, key] { chooseBusinessType(key); });
    }
    column->addWidget(grid);
    // The alert gets its own small container, so refreshSeedAlert can replace it without
    // disturbing the grid above.
    auto *slot = new QWidget(page);
    m_seedSlot = new QVBoxLayout(slot);
    m_seedSlot->setContentsMargins(0, 4, 0, 0);
    column->addWidget(slot);
    // Comes after m_seedSlot is set; before that the call would return without creating the alert.
    refreshSeedAlert();
    return page;
}

// Each choice sets the variants option anew: "ropa" outside easy mode turns it on, and any other
// type turns it off, even if the user had switched it on by hand.
void InitialSetupScreen::chooseBusinessType(const QString &key)
{
    m_businessType = key;
    // Sizes and colours suit a clothes shop, unless easy mode keeps things simple.
    m_variantes = key == QLatin1String("ropa") && !m_easyMode;
    for (_BusinessTypeCard *card : std::as_const(m_cards))
        card->setChosen(card->key() == key);
    // The variants field may have changed, and the switch on the first page learns its value only
    // when it is rebuilt.
    rebuildOperatingSwitches();
    refreshSeedAlert();
}

// Called when the page is built, when a type is chosen and when the samples arrive. Before they
// arrive the count is 0, and the later call puts the real number in the title.
void InitialSetupScreen::refreshSeedAlert()
{
    if (!m_seedSlot)
        return;
    QString title;
    QString text;
    if (!m_businessType) {
        title = QStringLiteral("Selecciona un giro para ver la semilla");
        text = QStringLiteral("Cuando elijas un giro, dejaremos listo un catálogo base para que "
                              "explores ventas, inventario y reportes.");
    } else {
        title = QStringLiteral("Se crearán ") +
                QString::number(GirosEjemplo::contar(m_samples, *m_businessType)) +
                QStringLiteral(" productos de ejemplo");
        text = QStringLiteral("Podrás editarlos después, pero ya tendrás un catálogo listo para "
                              "probar la app de inmediato.");
    }
    // The text depends only on which of the two cases applies, so an equal title means an equal
    // alert. Two types with the same count also share one.
    if (m_seedAlert && m_seedAlert->title() == title)
        return;
    // Deleting a widget takes it out of its layout, so the slot holds one alert at a time. On the
    // first call the pointer is null and delete does nothing.
    delete m_seedAlert;
    m_seedAlert = new AppAlert(title, text, AppBadgeVariant::secondary);
    m_seedSlot->addWidget(m_seedAlert);
}

// The summary starts without rows; refresh() fills them through refreshSummary when the last step
// opens.
QWidget *InitialSetupScreen::buildSummaryStep()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_summary = new _SetupSummary(page);
    column->addWidget(m_summary);
    column->addStretch();
    return page;
}

// Steps can be skipped, so an unanswered one must still give a row: it reads "Pendiente". The
// branch name is trimmed as it will be in the request, so a name of spaces counts as missing.
void InitialSetupScreen::refreshSummary()
{
    const QString pending = QStringLiteral("Pendiente");
    const QString branch = m_branchName->text().trimmed();
    QStringList methods;
    for (const _SetupPaymentMethodOption &option : _SetupPaymentMethodOption::all()) {
        if (m_selectedPaymentKeys.contains(option.key))
            methods.append(option.label);
    }
    // Null when nothing is chosen or the key is not in the catalogue. In the second case the row
    // below shows the key itself, so a stored type without an entry stays visible.
    const EnterpriseBusinessType *type =
        m_businessType ? EnterpriseBusinessType::find(*m_businessType) : nullptr;
    // Hands over the full set of rows each time, so a changed answer needs no update of a single
    // row.
    m_summary->setRows({
        {QStringLiteral("Sucursal principal"), branch.isEmpty() ? pending : branch},
        {QStringLiteral("Modo fácil"),
         m_easyMode ? QStringLiteral("Activo") : QStringLiteral("Inactivo")},
        {QStringLiteral("Precios con IVA"),
         m_pricesIncludeTax ? QStringLiteral("Sí") : QStringLiteral("No")},
        {QStringLiteral("Moneda"), AppFormat::currencyLabel(m_moneda)},
        {QStringLiteral("Métodos de pago"),
         methods.isEmpty() ? pending : methods.join(QStringLiteral(", "))},
        {QStringLiteral("Giro"), type ? type->label : (m_businessType ? *m_businessType : pending)},
        {QStringLiteral("Productos semilla"),
         m_businessType ? QString::number(GirosEjemplo::contar(m_samples, *m_businessType))
                        : QStringLiteral("0")},
    });
}

/*
 * Edits one presentation of a product, from stored record to form and back. Values carries the
 * starting data: PresentationDraft keeps its uid and flags, while PresentationRow puts its texts
 * into line edits that it creates and hands to the draft. From then on the texts live only in
 * those widgets, so a row must be built before toPresentation() reads them. Call validate() first,
 * since the conversion replaces missing input with defaults but does not reject a bad factor.
 */
#include "app/screens/products/presentation_draft.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/products/product_text.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/money_input.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

// Takes only the uid and the flags; the texts in values reach the draft through the row's line
// edits, so the same values must be given to both.
PresentationDraft::PresentationDraft(const Values &values)
    : m_uid(values.uid), m_esAGranel(values.esAGranel), m_esPredeterminada(values.esPredeterminada),
      m_esVendible(values.esVendible), m_esComprable(values.esComprable)
{}

PresentationDraft::Values PresentationDraft::fromPresentation(const ProductPresentation &p)
{
    Values values;
    values.uid = p.uid;
    values.nombre = p.nombre;
    values.barcode = p.barcode.value_or(QString());
    values.factor = ProductText::decimal(p.factorConversion);
    // A missing price becomes an empty field, which keeps "no price" distinct from a price of 0.
    values.precio = p.precio ? ProductText::decimal(*p.precio) : QString();
    values.costo = ProductText::decimal(p.costo);
    values.esAGranel = p.isBulk;
    values.esPredeterminada = p.esPredeterminada;
    values.esVendible = p.esVendible;
    values.esComprable = p.esComprable;
    return values;
}

// The uid stays unset, so the first toPresentation() call creates one.
PresentationDraft::Values PresentationDraft::defaultDraft()
{
    Values values;
    values.nombre = u"Unidad"_s;
    values.esPredeterminada = true;
    return values;
}

// Drawn once and then remembered, so repeated calls on a draft agree. bounded() excludes its
// limit, so the result runs from 1 to 1073741823 and is never 0.
quint32 PresentationDraft::number()
{
    if (!m_number)
        m_number = 1 + QRandomGenerator::global()->bounded(quint32((1u << 30) - 1));
    return *m_number;
}

ProductPresentation PresentationDraft::toPresentation(const QString &productUid,
                                                      const QString &unitKey,
                                                      const QString &unitName,
                                                      const QString &unitSymbol,
                                                      const ProductPresentation *stored)
{
    ProductPresentation p;
    // A draft keeps the uid it was first saved under: saving again replaces, never copies.
    if (!m_uid)
        m_uid = u"pres-"_s + QString::number(Clock::nowMicros()) + u'-' + QString::number(number());
    p.uid = *m_uid;
    p.productUid = productUid;
    const QString name = nombre->text().trimmed();
    p.nombre = name.isEmpty() ? u"Unidad"_s : name;
    p.unitKey = unitKey;
    p.unitName = unitName;
    p.unitSymbol = unitSymbol;
    // Text that can't be read as a number counts as one base unit, while a readable 0 or negative
    // value goes through unchanged; validate() is what stops those.
    p.factorConversion = ProductText::readDecimal(factor->text()).value_or(1);
    const QString code = barcode->text().trimmed();
    // A blank code is stored as absent rather than as an empty string.
    p.barcode = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    // An unreadable price stays absent, whereas an unreadable cost on the next line becomes 0.
    p.precio = ProductText::readDecimal(precio->text());
    p.costo = ProductText::readDecimal(costo->text()).value_or(0);
    p.isBulk = m_esAGranel;
    p.esVendible = m_esVendible;
    p.esComprable = m_esComprable;
    p.esPredeterminada = m_esPredeterminada;
    // The active state and the price list prices have no control in this row, so they are carried
    // over from the stored record; without it, saving an edit would reactivate an inactive
    // presentation and lose its list prices. A new presentation starts active.
    p.isActive = stored ? stored->isActive : true;
    if (stored)
        p.priceListPrices = stored->priceListPrices;
    // Set on each conversion, even when the stored record had another status.
    p.syncStatus = u"pendiente"_s;
    return p;
}

// Creates the line edits and publishes them through the draft, replacing any pointers it held. The
// row keeps a reference to the draft, so the draft must outlive it and must not move in memory, as
// elements of a growing vector do.
PresentationRow::PresentationRow(PresentationDraft &draft, const PresentationDraft::Values &values,
                                 Actions actions, QWidget *parent)
    : QWidget(parent), m_draft(draft), m_actions(std::move(actions))
{
    draft.nombre = new QLineEdit(values.nombre);
    draft.nombre->setPlaceholderText(u"Ej. Bolsa 1.5kg"_s);
    draft.barcode = new QLineEdit(values.barcode);
    draft.barcode->setPlaceholderText(u"Opcional en granel"_s);
    draft.barcode->setFont(AppThemeContext::text(this).bodyMedium.mono().font());
    draft.barcode->addAction(AppIcons::icon(AppIconName::barcode, &AppColors::mutedForeground),
                             QLineEdit::TrailingPosition);
    draft.factor = new QLineEdit(values.factor);
    draft.factor->setPlaceholderText(u"Ej. 20"_s);
    draft.factor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    draft.precio = new QLineEdit(values.precio);
    draft.costo = new QLineEdit(values.costo);
    // Price and cost share the same setup; the factor stays out of it and gets only the numeric
    // keyboard hint.
    for (QLineEdit *amount : {draft.precio, draft.costo}) {
        amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        amount->setFont(AppThemeContext::text(this).bodyMedium.tabular().font());
        moneyInputFormatters(amount);
        moneyInputDecoration(amount);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto *nameRow = new QHBoxLayout;
    m_nameField = new AppField(u"Nombre"_s, draft.nombre);
    nameRow->addWidget(m_nameField, 1);
    m_remove = kitIconButton(AppIconName::close, 18, u"Quitar presentación"_s);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_actions.onRemove)
            m_actions.onRemove();
    });
    nameRow->addWidget(m_remove, 0, Qt::AlignBottom);
    column->addLayout(nameRow);
    m_factorField = new AppField(u"Factor a unidad base"_s, draft.factor);
    column->addWidget(new FieldRow(
        {new AppField(u"Código de barras"_s, draft.barcode, {}, true), m_factorField}));
    column->addWidget(new FieldRow(
        {new AppField(u"Precio de venta"_s, draft.precio), new AppField(u"Costo"_s, draft.costo)}));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_bulk = new CatalogChip(u"Se vende a granel"_s, CatalogChip::Kind::filter);
    m_default = new CatalogChip(u"Predeterminada"_s, CatalogChip::Kind::filter);
    // This chip writes the draft before calling onChanged, so the callback already sees the new
    // value. The default chip below changes nothing itself and leaves the choice to onSetDefault.
    connect(m_bulk, &CatalogChip::clicked, this, [this](const bool on) {
        m_draft.setEsAGranel(on);
        if (m_actions.onChanged)
            m_actions.onChanged();
    });
    connect(m_default, &CatalogChip::clicked, this, [this] {
        // The chip stays as the draft says: tapping the default leaves it the default.
        refresh();
        if (m_actions.onSetDefault)
            m_actions.onSetDefault();
    });
    chips->addWidget(m_bulk);
    chips->addWidget(m_default);
    chips->addStretch();
    column->addLayout(chips);
    connect(draft.nombre, &QLineEdit::textEdited, this, [this] { m_nameField->setError({}); });
    connect(draft.factor, &QLineEdit::textEdited, this, [this] { m_factorField->setError({}); });
    // Gives the chips their first state from the draft, so it has to come after both exist.
    refresh();
}

void PresentationRow::setCanRemove(const bool canRemove)
{
    m_remove->setVisible(canRemove);
}

// Copies the flags from the draft to the chips; call it after changing the draft from outside, for
// instance when another presentation becomes the default.
void PresentationRow::refresh()
{
    m_bulk->setChecked(m_draft.esAGranel());
    m_default->setChecked(m_draft.esPredeterminada());
}

// Checks both fields before answering, so a missing name doesn't hide a bad factor. With factor
// "20" or an unreadable one it passes, with "0" it fails.
bool PresentationRow::validate()
{
    const bool named = !m_draft.nombre->text().trimmed().isEmpty();
    m_nameField->setError(named ? QString() : u"Escribe el nombre de la presentación"_s);
    // A factor that reads as 0 or less would turn every sale of this presentation into no stock
    // movement, or a negative one; an unreadable factor still counts as 1.
    const std::optional<double> factor = ProductText::readDecimal(m_draft.factor->text());
    const bool factorValid = !factor || *factor > 0;
    m_factorField->setError(factorValid ? QString()
                                        : u"El factor a unidad base debe ser mayor que 0"_s);
    return named && factorValid;
}

void PresentationRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppThemeContext::colors(this).border, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the border whole inside
    // the widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

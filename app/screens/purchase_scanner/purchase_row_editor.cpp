/*
 * Edits one scanned purchase row in a card, writing each change straight into the ScannedItem it
 * shares with its owner. Edits of quantity, cost, lot and expiry then call onEdited, while the
 * mapping and removal buttons only call their hooks and leave the work to the owner. The
 * constructor builds the fields from the row and ends in refresh, which sets what depends on the
 * mapped product. Call refresh again after the row's product or text changes; it does not reload
 * the quantity, cost, lot or expiry fields.
 */
#include "app/screens/purchase_scanner/purchase_row_editor.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/pos/pos_date_picker.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/money_input.h"

using namespace Qt::StringLiterals;

namespace {

const QString kQuantityCheck = u"Escribe una cantidad mayor a cero."_s;

// Day first: 5 March 2026 gives "05/03/2026". Without a date the button carries the invitation to
// choose one.
QString expiryText(const std::optional<QDate> &date)
{
    return date ? date->toString(u"dd/MM/yyyy"_s) : u"Elegir fecha"_s;
}

} // namespace

// The row is shared, not copied, so the owner sees edits at once. Either lookup may be empty:
// without lookup no tracking fields appear, and without whole no quantity is held to whole units.
PurchaseRowEditor::PurchaseRowEditor(std::shared_ptr<ScannedItem> row, ProductLookup lookup,
                                     const bool orderMode, Hooks hooks, QWidget *parent,
                                     WholeLookup whole)
    : QWidget(parent), m_row(std::move(row)), m_lookup(std::move(lookup)),
      m_whole(std::move(whole)), m_orderMode(orderMode), m_hooks(std::move(hooks))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new KitSurface(
        KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, 14, false, false}, nullptr);
    outer->addWidget(m_card);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    // The mapping button, the description and the removal.
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_mapButton = new QToolButton;
    m_mapButton->setAutoRaise(true);
    m_mapButton->setIconSize(QSize(24, 24));
    m_mapButton->setCursor(Qt::PointingHandCursor);
    connect(m_mapButton, &QToolButton::clicked, this, [this] {
        if (m_hooks.onMap)
            m_hooks.onMap();
    });
    top->addWidget(m_mapButton, 0, Qt::AlignTop);
    auto *description = new QVBoxLayout;
    description->setSpacing(6);
    m_descriptionLabel = new KitLabel(QString(), &AppTextTheme::labelLarge);
    m_description = new QLineEdit(m_row->text);
    // Setting a text leaves the cursor at its end, which would scroll a long description past its
    // beginning.
    m_description->setCursorPosition(0);
    m_note = new KitLabel(u"Toca el ícono de alerta para mapearlo."_s, &AppTextTheme::bodySmall,
                          &AppColors::mutedForeground);
    m_note->setWordWrap(true);
    description->addWidget(m_descriptionLabel);
    description->addWidget(m_description);
    description->addWidget(m_note);
    top->addLayout(description, 1);
    m_remove = kitIconButton(AppIconName::trash, 22, u"Quitar artículo"_s, &AppColors::destructive);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_hooks.onRemove)
            m_hooks.onRemove();
    });
    top->addWidget(m_remove, 0, Qt::AlignTop);
    column->addLayout(top);
    // textEdited fires for the user's typing only, so refresh can set the text without it being
    // written back. An unmapped row keeps the text as read.
    connect(m_description, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_row->mapped())
            m_row->text = text;
    });

    // Quantity and unit cost, side by side when there is room.
    m_quantity = new QLineEdit(purchasescan::quantityText(m_row->quantity));
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectsAllOnFocus(m_quantity);
    m_quantityField = new AppField(u"Cantidad"_s, m_quantity);
    connect(m_quantity, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Unreadable text is kept as such: the row cannot be saved until it reads.
        m_row->quantity = purchasescan::parseQuantity(text);
        // Must follow the assignment above, since the check reads the quantity from the row and
        // not from the field.
        showQuantityCheck();
        if (m_hooks.onEdited)
            m_hooks.onEdited();
    });
    m_cost = new QLineEdit(purchasescan::costText(m_row->unitCost));
    m_cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    moneyInputFormatters(m_cost);
    moneyInputDecoration(m_cost);
    // Connected after the field has its first text and formatting, so building the editor neither
    // rewrites the cost nor calls onEdited. Unlike textEdited, textChanged also reports texts set
    // by code.
    connect(m_cost, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_row->unitCost = purchasescan::parseCost(text);
        if (m_hooks.onEdited)
            m_hooks.onEdited();
    });
    column->addWidget(new FieldRow({m_quantityField, new AppField(u"Precio unitario"_s, m_cost)}));

    // The lot and the expiry the store asks of tracked products.
    m_tracking = new QWidget;
    auto *tracking = new QHBoxLayout(m_tracking);
    tracking->setContentsMargins(0, 0, 0, 0);
    m_lot = new QLineEdit(m_row->lotCode);
    m_lot->setPlaceholderText(u"Ej. L2406"_s);
    connect(m_lot, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_row->lotCode = text;
        if (m_hooks.onEdited)
            m_hooks.onEdited();
    });
    m_lotBox = new AppField(u"Lote"_s, m_lot);
    m_expiry = kitButton(expiryText(m_row->expiry), KitButtonVariant::outlined);
    m_expiry->setIcon(AppIcons::icon(AppIconName::calendar));
    connect(m_expiry, &QPushButton::clicked, this, [this] {
        // The editor may be destroyed while the picker is open; the QPointer then turns null and
        // the answer is dropped.
        QPointer<PurchaseRowEditor> self(this);
        // The injectable clock's today, as every date of the application.
        const QDate today = DateTime::now().toQDateTime().date();
        // Takes everything as parameters and captures nothing: parameters are copied into the
        // coroutine's frame, while captures would die with this temporary lambda at the first
        // suspension.
        [](QPointer<PurchaseRowEditor> editor, QDate initial, QDate first,
           QDate last) -> QCoro::Task<void> {
            try {
                QCoro::Task<std::optional<QDate>> asking =
                    showPosDatePicker(editor, initial, first, last);
                const std::optional<QDate> picked = co_await std::move(asking);
                // Closing the picker without a date leaves the current expiry as it is, so the
                // picker cannot clear one.
                if (editor && picked)
                    editor->setExpiry(picked);
            } catch (...) {
                // The picker reports nothing of its own; the date simply stays.
            }
        }(self, m_row->expiry.value_or(today.addMonths(6)), today.addYears(-1), today.addYears(10));
    });
    m_expiryBox = new AppField(u"Caducidad"_s, m_expiry);
    tracking->addWidget(new FieldRow({m_lotBox, m_expiryBox}));
    column->addWidget(m_tracking);

    // Comes last because it touches the widgets created above, from the mapping button to the
    // tracking boxes.
    refresh();
}

// Keeps row and button in step, then reports the edit. An empty date clears the expiry and brings
// back the button's invitation.
void PurchaseRowEditor::setExpiry(const std::optional<QDate> &date)
{
    m_row->expiry = date;
    m_expiry->setText(expiryText(date));
    if (m_hooks.onEdited)
        m_hooks.onEdited();
}

void PurchaseRowEditor::showQuantityCheck()
{
    // The whole-unit rule belongs to the mapped product, so an unmapped row is checked only for
    // being above zero.
    const bool whole = m_whole && m_row->productUid && m_whole(*m_row->productUid);
    QString error;
    // Written as !(x > 0) so that NaN fails as well. This test comes first: 0 gets the message
    // about zero, while 1.5 of a product sold whole gets the one about whole quantities. A good
    // value sets an empty error, which clears the last one.
    if (!(m_row->quantity > 0))
        error = kQuantityCheck;
    else if (!fitsUnit(m_row->quantity, whole))
        error = wholeQuantityMessage();
    m_quantityField->setError(error);
}

// Brings the card in line with the row's mapping: border, icon, labels, note and tracking fields.
// Unmapped, the description is read-only and the note says what to tap.
void PurchaseRowEditor::refresh()
{
    const bool mapped = m_row->mapped();
    m_card->setLook(KitSurface::Look{&AppColors::card,
                                     mapped ? &AppColors::border : &AppColors::destructive, 1.0, 14,
                                     false, false});
    m_mapButton->setIcon(mapped ? MaterialIcons::icon(u"check_circle"_s, &AppColors::success)
                                : AppIcons::icon(AppIconName::warning, &AppColors::destructive));
    const QString tip = mapped ? u"Cambiar mapeo"_s : u"Mapear producto"_s;
    m_mapButton->setToolTip(tip);
    m_mapButton->setAccessibleName(tip);
    m_descriptionLabel->setText(mapped ? u"Descripción"_s : u"Artículo sin mapear"_s);
    m_description->setReadOnly(!mapped);
    // Compared first, because setting the same text again would still move the cursor to the start
    // under someone typing.
    if (m_description->text() != m_row->text) {
        m_description->setText(m_row->text);
        // A long name shows its start, not its end.
        m_description->setCursorPosition(0);
    }
    m_note->setVisible(!mapped);

    // The uid is dereferenced only for a mapped row. A product the lookup does not find counts as
    // one without lot or expiry tracking.
    const Product *product =
        mapped && m_lookup ? m_lookup(*m_row->productUid) : static_cast<const Product *>(nullptr);
    // In order mode neither lot nor expiry is asked, whatever the product tracks.
    const bool lots = !m_orderMode && product && product->trackLots;
    const bool expiry = !m_orderMode && product && product->trackExpiry;
    m_lotBox->setVisible(lots);
    m_expiryBox->setVisible(expiry);
    // The container is hidden when both boxes are, so it takes no room in the column. Values
    // already typed stay in the row while hidden.
    m_tracking->setVisible(lots || expiry);
    // Mapped to a product counted in pieces, a fraction read from the ticket is told at once.
    showQuantityCheck();
}

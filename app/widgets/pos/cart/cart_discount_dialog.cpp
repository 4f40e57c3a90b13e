/*
 * Edits the ticket's discount in a dialog that starts from the cart's current kind and value.
 * Choosing another kind changes only the dialog: the one line edit is moved into a new labelled
 * field with a percent sign or the money decoration. The cart is written when Aplicar or Quitar is
 * clicked, and then the overlay finishes, which completes the task that opened it.
 */
#include "app/widgets/pos/cart/cart_discount_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/pos_amount_text.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/common/key_burst.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

// Waits until the dialog is closed and drops its answer, since the dialog writes to the cart
// itself.
QCoro::Task<void> _openDiscountDialog(QWidget *context, CartProvider &cart)
{
    QCoro::Task<QVariant> shown = showAppDialog(context, [&cart](AppOverlay &overlay) -> QWidget * {
        return new CartDiscountDialog(overlay, cart);
    });
    co_await std::move(shown);
}

CartDiscountDialog::CartDiscountDialog(AppOverlay &overlay, CartProvider &cart)
    : KitSurface(Look{}, nullptr), m_cart(&cart), m_kind(cart.discountType())
{
    setObjectName(u"CartDiscountDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(
        new KitLabel(u"Aplicar descuento"_s, &AppTextTheme::titleLarge, nullptr, this));
    m_type =
        new AppSelect(u"Tipo de descuento"_s, int(m_kind),
                      {{int(CartDiscountType::percent), u"Porcentaje"_s},
                       {int(CartDiscountType::fixed), u"Monto fijo"_s}},
                      [this](const QVariant &value) { setType(CartDiscountType(value.toInt())); });
    column->addWidget(m_type);
    m_value = new QLineEdit;
    m_value->setObjectName(u"discountValue"_s);
    moneyInputFormatters(m_value);
    // A discount of 0 leaves the field empty so that its placeholder shows; 15 is filled in as
    // "15.00".
    if (cart.discountValue() > 0)
        m_value->setText(toStringAsFixed(cart.discountValue(), 2));
    m_valueSlot = new QVBoxLayout;
    m_valueSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_valueSlot);
    // Needs the line edit and its slot, so it comes after both are made.
    placeValueField();

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_remove = kitButton(u"Quitar"_s, KitButtonVariant::text, this);
    m_cancel = kitButton(u"Cancelar"_s, KitButtonVariant::text, this);
    m_apply = kitButton(u"Aplicar"_s, KitButtonVariant::filled, this);
    actions->addWidget(m_remove);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_apply);
    column->addLayout(actions);
    setMinimumWidth(340);
    setMaximumWidth(440);

    AppOverlay *host = &overlay;
    // If the cart is already gone, the dialog still closes and nothing is written.
    connect(m_remove, &QPushButton::clicked, host, [this, host] {
        if (m_cart)
            m_cart->clearDiscount();
        host->finish(true);
    });
    connect(m_cancel, &QPushButton::clicked, host, [host] { host->finish(); });
    connect(m_apply, &QPushButton::clicked, host, [this, host] {
        // The kind is the one chosen last in the dialog; until this call the cart keeps its
        // earlier discount.
        if (m_cart)
            m_cart->setDiscount(m_kind, posamount::orZero(m_value->text()));
        host->finish(true);
    });
    ignoresScannerEnter(m_value);
    // Enter goes through the button's click, so both ways of applying share one handler.
    connect(m_value, &QLineEdit::returnPressed, m_apply, &QPushButton::click);
}

QString CartDiscountDialog::valueLabel() const
{
    return m_valueField ? m_valueField->labelText() : QString();
}

// The kind is stored before the select is updated, so if that update calls back here, the call
// ends at the comparison.
void CartDiscountDialog::setType(const CartDiscountType type)
{
    if (type == m_kind)
        return;
    m_kind = type;
    m_type->setValue(int(type));
    // The field is drawn again for the new kind; what was typed stays.
    placeValueField();
}

// Puts the line edit into a new AppField labelled for the current kind. The same line edit is used
// throughout, which keeps its text and its connections.
void CartDiscountDialog::placeValueField()
{
    if (m_valueField) {
        // Taken out of the old field first, because deleting a widget also deletes its children.
        m_value->setParent(nullptr);
        m_valueSlot->removeWidget(m_valueField);
        delete m_valueField;
        m_valueField = nullptr;
    }
    // The decorations are children of the line edit and outlive the old field. Deleting a null
    // pointer does nothing, so a missing one needs no check.
    delete m_value->findChild<QWidget *>(u"moneyPrefix"_s);
    delete m_value->findChild<QWidget *>(u"percentSuffix"_s);
    m_value->setTextMargins(0, 0, 0, 0);
    const bool percent = m_kind == CartDiscountType::percent;
    if (percent) {
        m_value->setPlaceholderText(u"0"_s);
        auto *suffix =
            new KitLabel(u"%"_s, &AppTextTheme::bodyLarge, &AppColors::mutedForeground, m_value);
        suffix->setObjectName(u"percentSuffix"_s);
        suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
        suffix->adjustSize();
        // Reserves room on the right so that the typed text does not run under the percent sign.
        m_value->setTextMargins(0, 0, suffix->width() + 4, 0);
        // Kept at the right edge whatever the field's width.
        struct SuffixPlacer final : QObject
        {
            using QObject::QObject;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Resize) {
                    auto *edit = static_cast<QWidget *>(watched);
                    // In a field 300 wide and 48 high, a 14 by 20 label goes to x = 300 - 14 - 12
                    // = 274 and y = 14.
                    if (auto *label = edit->findChild<QWidget *>(u"percentSuffix"_s))
                        label->move(edit->width() - label->width() - 12,
                                    (edit->height() - label->height()) / 2);
                }
                return false;
            }
        };
        // The filter belongs to the suffix, so it goes away with it when the kind changes, and Qt
        // drops a destroyed filter from the line edit.
        m_value->installEventFilter(new SuffixPlacer(suffix));
    } else {
        moneyInputDecoration(m_value);
    }
    m_valueField = new AppField(percent ? u"Porcentaje"_s : u"Monto"_s, m_value);
    m_valueSlot->addWidget(m_valueField);
    m_value->setFocus();
}

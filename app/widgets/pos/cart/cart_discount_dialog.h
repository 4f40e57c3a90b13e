/*
 * Declares the discount dialog and the coroutine that shows it. The dialog keeps the chosen kind
 * to itself until it is applied, and its accessors expose the controls.
 */
#pragma once

#include <QCoro/QCoroTask>

#include "app/providers/cart_provider.h"
#include "app/widgets/common/kit_surface.h"

class AppField;
class AppOverlay;
class AppSelect;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Aplicar descuento": the kind and value of the ticket discount.
QCoro::Task<void> _openDiscountDialog(QWidget *context, CartProvider &cart);

// The dialog's content.
class CartDiscountDialog final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartDiscountDialog)

public:
    CartDiscountDialog(AppOverlay &overlay, CartProvider &cart);

    AppSelect *typeSelect() const { return m_type; }
    QLineEdit *valueField() const { return m_value; }
    // The label of the value field as shown.
    QString valueLabel() const;
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *cancelButton() const { return m_cancel; }
    void setType(CartDiscountType type);

private:
    // Called on construction and on each change of kind.
    void placeValueField();

    // Null once the cart is destroyed; the buttons then only close the dialog.
    QPointer<CartProvider> m_cart;
    // The kind chosen in the dialog, which may differ from the cart's.
    CartDiscountType m_kind;
    AppSelect *m_type = nullptr;
    QLineEdit *m_value = nullptr;
    // Holds the current AppField, so replacing it keeps its place in the column.
    QVBoxLayout *m_valueSlot = nullptr;
    AppField *m_valueField = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_cancel = nullptr;
};

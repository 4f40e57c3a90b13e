/*
 * Builds the card that shows how far the ticket's prescription is captured, as an alert over a row
 * of buttons. The cart's state is read once, while the card is built, so a later change shows only
 * when the card is built again. The buttons change nothing on the card itself: one opens the
 * prescription form over the ticket sheet, the other clears the data in the cart.
 */
#include "app/widgets/pos/cart/cart_prescription.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/pos/prescription_form.h"
#include "app/widgets/ui/app_alert.h"

using namespace Qt::StringLiterals;

QWidget *buildPrescriptionCard(CartModal &modal, QWidget *parent)
{
    CartProvider &cart = modal.state().cart();
    // This one answer picks the text, the colour of the alert and the label of the capture button,
    // so the three agree.
    const bool complete = cart.isPrescriptionComplete(modal.state().products().products());
    QString text = QString::number(cart.prescriptionItems().size()) +
                   u" producto(s) requieren receta en esta venta. "_s;
    if (complete) {
        text += u"Médico: "_s + cart.selectedDoctorName().value_or(u"Sin nombre"_s) +
                u" · Folio: "_s + cart.prescriptionNumber().value_or(QString());
    } else {
        text += u"Aún falta capturar médico y folio para poder cerrar correctamente la venta."_s;
    }
    auto *card = new QWidget(parent);
    card->setObjectName(u"prescriptionCard"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *alert =
        new AppAlert(u"Control de receta"_s, text,
                     complete ? AppBadgeVariant::success : AppBadgeVariant::warning, nullptr, card);
    alert->setObjectName(u"prescriptionAlert"_s);
    column->addWidget(alert);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *capture = kitButton(complete ? u"Editar receta"_s : u"Capturar receta"_s,
                              KitButtonVariant::outlined, card);
    capture->setObjectName(u"capturePrescription"_s);
    // The click comes after this function has returned, so the sheet is held weakly and tested
    // again before the form opens over it.
    QPointer<CartModal> shown(&modal);
    QObject::connect(capture, &QPushButton::clicked, card, [shown] {
        if (shown)
            posguard::guard(shown, showPrescriptionSheet(shown), u"Receta"_s);
    });
    buttons->addWidget(capture);
    if (!modal.state().enterprise().doctors().empty()) {
        auto *clear = kitButton(u"Limpiar"_s, KitButtonVariant::text, card);
        clear->setObjectName(u"clearPrescription"_s);
        // Needs only the cart, not the sheet; the connection ends with the card.
        QObject::connect(clear, &QPushButton::clicked, card,
                         [target = &cart] { target->clearPrescriptionData(); });
        buttons->addWidget(clear);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return card;
}

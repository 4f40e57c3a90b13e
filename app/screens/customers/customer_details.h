#pragma once

#include <functional>

#include <QPixmap>

#include "app/models/customer.h"

class AppOverlay;
class QWidget;

// What the details sheet's buttons do; an empty one is not offered (a permission is missing).
struct CustomerDetailActions
{
    std::function<void()> statement;
    std::function<void()> recharge;
    std::function<void()> edit;
    std::function<void()> toggle;
};

// The customer's contact data, tier and balances as detail rows.
QWidget *customerDetailContent(const Customer &customer);
// "Estado de cuenta y abonos", "Recargar monedero", "Editar" and "Desactivar"/"Activar"; each
// closes the sheet before it acts.
QWidget *customerDetailButtons(AppOverlay &overlay, const Customer &customer,
                               const CustomerDetailActions &actions);
// A round picture with the initials of the name on its colour, for the list's rows.
QPixmap customerAvatar(const QString &name);

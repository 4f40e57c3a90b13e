#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "app/models/customer.h"

class AppState;
class QWidget;

// "Recargar monedero": money into the customer's wallet on the server, received by the open turn
// of this device's register. Completes when the sheet has closed, or at once (with a warning)
// when no turn is open. Every attempt from one sheet sends the same recharge uid, so a repeated
// press after a failure never charges twice.
QCoro::Task<void> showWalletRechargeSheet(QWidget *context, AppState &state, Customer customer);

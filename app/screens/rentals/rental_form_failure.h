#pragma once

#include <QString>

class QWidget;

// The catch block at the boundary of a rental screen's handler: the exception being handled goes
// to the log as "[Rentas] " + `where` + ": " + its text and, while `context` still exists, an
// error snack tells the user what failed. Only inside a catch block.
void rentalFormFailed(QWidget *context, const QString &where);

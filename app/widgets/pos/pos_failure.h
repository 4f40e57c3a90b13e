#pragma once

#include <QString>

class QWidget;

// The catch block at the boundary of an awaited handler of the point of sale: the exception being
// handled goes to the log as "[POS] " + `where` + ": " + its text, and, while `context` still
// exists, a generic error snack tells the user. Only inside a catch block.
void posHandlerFailed(QWidget *context, const QString &where);

inline const QString kPosGenericError =
    QStringLiteral("Ocurrió un error inesperado. Intenta de nuevo.");

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace posguard {

inline const QString kUnexpectedError =
    QStringLiteral("Ocurrió un error inesperado. Intenta de nuevo.");

// Awaits a handler started by a tap. Whatever it throws stops here: it is logged under `where`
// and, while `context` is still shown, reported with the generic error snack. Never throws.
QCoro::Task<void> guard(QWidget *context, QCoro::Task<void> handler, QString where);

} // namespace posguard

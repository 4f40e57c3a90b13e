#pragma once

#include <optional>

#include <QString>
#include <QStringList>

enum class CancelKind {
    venta,
    compra,
    transferencia,
    ajuste,
    inventarioFisico,
    renta,
    apartado,
    devolucion
};

// The preset reasons offered for cancelling a document of this kind, in display order
// (the picker adds "Otro" after them).
QStringList cancelKindReasons(CancelKind kind);
// "CancelKind.venta" …
QString cancelKindText(CancelKind kind);

// The reason the picker reports: nothing chosen, the empty text; a preset (index into
// `reasons`), its text; "Otro" (index == reasons.size()), "Otro: " and the trimmed free text,
// or the empty text while that is shorter than 3 characters.
QString pickedCancelReason(const QStringList &reasons, std::optional<int> selected,
                           const QString &otherText);

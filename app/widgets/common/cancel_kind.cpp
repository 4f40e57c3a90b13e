/*
 * Holds the wording for cancelling documents: the preset reasons of each kind, the text name of a
 * kind, and the rule that turns a choice into the final reason. The list from cancelKindReasons()
 * is also the index space of pickedCancelReason(), so both must work with the same list. An empty
 * result stands for "no usable reason yet".
 */
#include "app/widgets/common/cancel_kind.h"

QStringList cancelKindReasons(const CancelKind kind)
{
    const QString captura = QStringLiteral("Error de captura");
    switch (kind) {
    case CancelKind::venta:
        return {captura, QStringLiteral("El cliente se arrepintió"),
                QStringLiteral("Cobro duplicado"), QStringLiteral("Precio incorrecto"),
                QStringLiteral("Método de pago incorrecto")};
    case CancelKind::compra:
        return {captura, QStringLiteral("Proveedor equivocado"),
                QStringLiteral("La mercancía no llegó"), QStringLiteral("Mercancía dañada"),
                QStringLiteral("Compra duplicada")};
    case CancelKind::transferencia:
        return {captura, QStringLiteral("Almacén equivocado"), QStringLiteral("Ya no se necesita"),
                QStringLiteral("La mercancía no salió")};
    case CancelKind::ajuste:
        return {captura, QStringLiteral("Conteo equivocado"),
                QStringLiteral("Producto equivocado")};
    case CancelKind::inventarioFisico:
        return {captura, QStringLiteral("Inventario duplicado"),
                QStringLiteral("Almacén equivocado"), QStringLiteral("Ya no se va a contar")};
    case CancelKind::renta:
        return {QStringLiteral("El cliente canceló"), captura, QStringLiteral("Sin disponibilidad"),
                QStringLiteral("Fechas equivocadas")};
    case CancelKind::apartado:
        return {QStringLiteral("El cliente ya no lo quiere"), QStringLiteral("Venció sin liquidar"),
                captura};
    case CancelKind::devolucion:
        return {captura, QStringLiteral("Producto equivocado"),
                QStringLiteral("Cantidad equivocada"),
                QStringLiteral("El cliente se quedó con el producto")};
    }
    // Only a value outside the enumerators gets here; with no presets, index 0 would already mean
    // "Otro".
    return {};
}

QString cancelKindText(const CancelKind kind)
{
    // Indexed by the enum value, so the order must match CancelKind exactly: renta is 5 and gives
    // "CancelKind.renta". A new kind needs its name at the same position, or the lookup goes wrong
    // or past the end.
    static const char *const names[] = {"venta",    "compra",           "transferencia",
                                        "ajuste",   "inventarioFisico", "renta",
                                        "apartado", "devolucion"};
    return QStringLiteral("CancelKind.") + QLatin1String(names[int(kind)]);
}

QString pickedCancelReason(const QStringList &reasons, const std::optional<int> selected,
                           const QString &otherText)
{
    // The index equal to the size is allowed, as it stands for "Otro": with the three ajuste
    // reasons, 0 to 2 are presets, 3 is "Otro" and 4 gives the empty text.
    if (!selected || *selected < 0 || *selected > reasons.size())
        return {};
    if (*selected < reasons.size())
        return reasons.at(*selected);
    const QString trimmed = otherText.trimmed();
    // Measured after trimming, so " ok " counts as 2 and is refused, while " roto " becomes "Otro:
    // roto".
    if (trimmed.size() < 3)
        return {};
    return QStringLiteral("Otro: ") + trimmed;
}

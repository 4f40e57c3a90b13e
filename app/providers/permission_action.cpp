/*
 * Maps each PermissionAction to its server code and to its printable name through one constant
 * table. Both public functions go through entry(), which uses the enum's numeric value as the row
 * number.
 */
#include "app/providers/permission_action.h"

namespace {

struct Entry
{
    const char *name;
    const char *code;
};

// Rows stand in the enum's order. A value added to or moved in PermissionAction needs its row at
// the same position, or later actions would take their neighbour's code.
constexpr Entry kEntries[] = {
    {"sell", "pos_vender"},
    {"viewSales", "ventas_ver"},
    {"viewCustomers", "clientes_ver"},
    {"viewProducts", "productos_ver"},
    {"viewInventory", "inventario_ver"},
    {"viewPurchases", "compras_ver"},
    {"viewReports", "reportes_ver"},
    {"manageSettings", "configuracion_editar"},
    {"manageProducts", "productos_editar"},
    {"manageUsers", "usuarios_administrar"},
    {"createPurchase", "compras_editar"},
    {"createTransfer", "inventario_traspasar"},
    {"createAdjustment", "inventario_ajustar"},
    {"countInventory", "inventario_contar"},
    {"manageCashRegisters", "sucursales_editar"},
    {"openCashCut", "caja_turno"},
    {"closeCashCut", "caja_turno"},
    {"cashMovements", "caja_movimientos"},
    {"viewCashHistory", "caja_historial"},
    {"useOthersRegister", "caja_ajena"},
    {"cancelSales", "ventas_cancelar"},
    {"returnSales", "ventas_devolver"},
    {"registerPayments", "clientes_abonos"},
    {"editCustomers", "clientes_editar"},
    {"viewCosts", "productos_costos"},
    {"useAi", "ia_usar"},
    {"layaway", "pos_apartar"},
    {"walletRecharge", "clientes_monedero"},
    {"asistenciaChecador", "asistencia_checador"},
};

const Entry &entry(const PermissionAction action)
{
    // For example, sell is 0 and gives "pos_vender"; openCashCut is 15 and closeCashCut 16, two
    // rows with one code. The action must be a declared enumerator, as the index is not checked.
    return kEntries[static_cast<int>(action)];
}

} // namespace

QString permissionCode(const PermissionAction action)
{
    // The bare code, without the "usuarios." prefix that the server's list carries.
    return QString::fromLatin1(entry(action).code);
}

QString permissionText(const PermissionAction action)
{
    return QStringLiteral("PermissionAction.") + QString::fromLatin1(entry(action).name);
}

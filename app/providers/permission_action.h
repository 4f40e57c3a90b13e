#pragma once

#include <QString>

// What a user may do. A server permission list grants an action when it holds "usuarios."
// followed by the action's code.
enum class PermissionAction {
    sell,
    viewSales,
    viewCustomers,
    viewProducts,
    viewInventory,
    viewPurchases,
    viewReports,
    manageSettings,
    manageProducts,
    manageUsers,
    createPurchase,
    createTransfer,
    createAdjustment,
    countInventory,
    manageCashRegisters,
    openCashCut,
    closeCashCut,
    cashMovements,
    viewCashHistory,
    useOthersRegister,
    cancelSales,
    returnSales,
    registerPayments,
    editCustomers,
    viewCosts,
    useAi,
    layaway,
    walletRecharge,
    asistenciaChecador,
};

// The server code ("pos_vender"); openCashCut and closeCashCut share "caja_turno".
QString permissionCode(PermissionAction action);
// "PermissionAction." followed by the value's name.
QString permissionText(PermissionAction action);

/*
 * Builds a stock movement from named arguments and sets returnSynced to true unless the reason has
 * the sale-return prefix and the caller left the flag false.
 */
#include "app/models/stock_movement.h"

using namespace Qt::StringLiterals;

const QString StockMovement::kSaleReturnReasonPrefix = u"Devolución de Venta:"_s;

StockMovement::StockMovement(const Args &args)
    : id(args.id), productId(args.productId), warehouseId(args.warehouseId), type(args.type),
      quantity(args.quantity), balanceAfter(args.balanceAfter), referenceId(args.referenceId),
      reason(args.reason), date(args.date), returnUid(args.returnUid),
      returnSynced(args.returnSynced || !args.reason.startsWith(kSaleReturnReasonPrefix))
{}

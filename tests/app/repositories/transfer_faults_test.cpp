// The ledger of a transfer across its life, and the stock a receipt or a cancellation takes:
// it is checked, so stock never goes negative through a transfer by accident.

#include <gtest/gtest.h>

#include "app/models/product_schema.h"
#include "app/models/transfer_schema.h"
#include "app/repositories/inventory_repository.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFrom = u"alm-a"_s;
const QString kTo = u"alm-b"_s;

Transfer sentTransfer(const QString &uid, std::vector<std::pair<QString, double>> lines,
                      const std::optional<QString> &state)
{
    Transfer t;
    t.uid = uid;
    t.fromWarehouseId = kFrom;
    t.toWarehouseId = kTo;
    t.date = DateTime::local(2025, 6, 9, 9, 0);
    for (const auto &[product, quantity] : lines) {
        TransferItem line;
        line.productId = product;
        line.quantity = quantity;
        t.items.push_back(line);
    }
    t.workflowState = state;
    return t;
}

class TransferLedger : public stocktest::InventoryStoreTest
{
protected:
    double at(const QString &warehouse, const QString &uid = u"jabon"_s)
    {
        return product(uid).getStockForWarehouse(warehouse);
    }
    Transfer stored(const QString &uid) { return stocktest::byUid(m_repo->getTransfers(), uid); }
};

TEST_F(TransferLedger, SendReceiveShortAndCancelKeepEveryUnitAccounted)
{
    putProduct(u"jabon"_s, u"Jabón"_s, {{kFrom, 20}});
    Transfer t = sentTransfer(u"t1"_s, {{u"jabon"_s, 10}}, u"en_transito"_s);
    m_repo->saveTransfer(t);
    EXPECT_EQ(at(kFrom), 10);
    EXPECT_EQ(at(kTo), 0);

    t.items[0].receivedQuantity = 8;
    t.items[0].incidencia = u"faltante"_s;
    t.workflowState = transferEstadoRecibido(t.items);
    ASSERT_EQ(*t.workflowState, u"recibido_parcial"_s);
    m_repo->updateTransfer(t);
    // The two missing units left the origin and never arrived.
    EXPECT_EQ(at(kFrom), 10);
    EXPECT_EQ(at(kTo), 8);

    m_repo->cancelTransfer(u"t1"_s, u"Error de captura"_s);
    EXPECT_EQ(at(kFrom), 20);
    EXPECT_EQ(at(kTo), 0);
    double net = 0;
    for (const StockMovement &movement : movementsOf(u"t1"_s))
        net += movement.quantity;
    EXPECT_EQ(net, 0);
}

// Fault mended: a synchronised transfer that is cancelled goes up again.
TEST_F(TransferLedger, ASynchronisedTransferCancelledIsPendingAgain)
{
    putProduct(u"jabon"_s, u"Jabón"_s, {{kFrom, 20}});
    Transfer t = sentTransfer(u"t1"_s, {{u"jabon"_s, 5}}, std::nullopt);
    t.syncStatus = u"sincronizado"_s;
    m_repo->saveTransfer(t);
    ASSERT_EQ(stored(u"t1"_s).syncStatus, u"sincronizado"_s);
    m_repo->cancelTransfer(u"t1"_s, u"Ya no se necesita"_s);
    EXPECT_EQ(stored(u"t1"_s).syncStatus, u"pendiente"_s);
    EXPECT_EQ(stored(u"t1"_s).effectiveState(), u"cancelado"_s);
}

// Fault mended: receiving more than was sent takes the extra units from the origin, which must
// hold them; within what was sent nothing more is checked.
TEST_F(TransferLedger, ReceivingMoreThanTheOriginHoldsIsRefused)
{
    putProduct(u"jabon"_s, u"Jabón"_s, {{kFrom, 10}});
    Transfer t = sentTransfer(u"t1"_s, {{u"jabon"_s, 10}}, u"en_transito"_s);
    m_repo->saveTransfer(t);
    t.items[0].receivedQuantity = 12;
    t.items[0].incidencia = u"sobrante"_s;
    t.workflowState = u"con_diferencias"_s;
    expectRefused([&] { m_repo->updateTransfer(t); },
                  u"Stock insuficiente para Jabón en almacén origen. Disponible: 10.00."_s);
    EXPECT_EQ(stored(u"t1"_s).effectiveState(), u"en_transito"_s);

    t.items[0].receivedQuantity = 10;
    t.workflowState = u"con_diferencias"_s;
    m_repo->updateTransfer(t);
    EXPECT_EQ(at(kFrom), 0);
    EXPECT_EQ(at(kTo), 10);
}

// Fault mended: cancelling takes back from the destination what arrived there; when it was
// sold meanwhile the cancellation is refused and nothing changes.
TEST_F(TransferLedger, CancellingWhatTheDestinationNoLongerHoldsIsRefused)
{
    struct Case
    {
        const char *name;
        std::optional<QString> state;
        double received;
    };
    const Case cases[] = {{"applied at once", std::nullopt, 0},
                          {"received", u"recibido"_s, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = u"jabon-"_s + QLatin1String(c.name).left(3);
        putProduct(uid, u"Jabón"_s, {{kFrom, 6}});
        Transfer t = sentTransfer(u"t-"_s + uid, {{uid, 6}},
                                  c.state ? std::optional<QString>(u"en_transito"_s)
                                          : std::nullopt);
        m_repo->saveTransfer(t);
        if (c.state) {
            t.items[0].receivedQuantity = c.received;
            t.workflowState = c.state;
            m_repo->updateTransfer(t);
        }
        ASSERT_EQ(at(kTo, uid), 6);
        // Four of them were sold at the destination.
        Product sold = product(uid);
        for (WarehouseStock &balance : sold.stockBalances) {
            if (balance.warehouseId == kTo)
                balance.quantity = 2;
        }
        products(db()).put(sold);
        expectRefused([&] { m_repo->cancelTransfer(t.uid, u"x"_s); },
                      u"Stock insuficiente para Jabón en almacén destino. Disponible: 2.00."_s);
        EXPECT_NE(stored(t.uid).status, TransactionStatus::cancelled);
    }
}

} // namespace

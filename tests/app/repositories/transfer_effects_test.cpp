/*
 * Checks what transfers between two warehouses do to balances, lots and ledger as they are saved,
 * edited and cancelled through the inventory repository. A transfer without a workflow state moves
 * both sides on saving. With one, "borrador" moves nothing, "en_transito" takes the units from the
 * origin, and a receipt state brings the received quantities into the destination. Tests store
 * their products directly, run these steps and read the result back from the store; refusals go
 * through expectRefused, which also compares the data before and after.
 */
#include <gtest/gtest.h>

#include "app/models/product_schema.h"
#include "app/models/transfer_schema.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;
using stocktest::lot;

namespace {

const QString kOrigin = u"alm-origen"_s;
const QString kDestination = u"alm-destino"_s;

TransferItem transferLine(const std::optional<QString> &productId, const double quantity,
                          const std::optional<QString> &lotCode = std::nullopt,
                          const std::optional<DateTime> &expiry = std::nullopt)
{
    TransferItem item;
    item.productId = productId;
    item.quantity = quantity;
    item.lotCode = lotCode;
    item.expirationDate = expiry;
    return item;
}

// Without a workflow state the transfer is done in one step on saving. The date lies six days
// before the fixed clock, which lets the tests tell the document's date from the current time in
// the ledger.
Transfer transfer(const QString &uid, std::vector<TransferItem> items,
                  const std::optional<QString> &workflowState = std::nullopt)
{
    Transfer t;
    t.uid = uid;
    t.fromWarehouseId = kOrigin;
    t.toWarehouseId = kDestination;
    t.date = DateTime::local(2025, 6, 4, 8, 0);
    t.items = std::move(items);
    t.workflowState = workflowState;
    return t;
}

// `receivedQuantities` needs an entry for each line, in line order, as the index is not checked.
// Works on a copy, so the caller's transfer stays as sent.
Transfer received(Transfer t, const std::vector<double> &receivedQuantities, const QString &state)
{
    for (std::size_t i = 0; i < t.items.size(); ++i)
        t.items[i].receivedQuantity = receivedQuantities[i];
    t.workflowState = state;
    return t;
}

class TransferEffects : public stocktest::InventoryStoreTest
{
protected:
    Transfer stored(const QString &uid) { return stocktest::byUid(m_repo->getTransfers(), uid); }
    double origin(const QString &uid) { return product(uid).getStockForWarehouse(kOrigin); }
    double destination(const QString &uid)
    {
        return product(uid).getStockForWarehouse(kDestination);
    }
    // The value of the product's lots in a warehouse: units by unit cost.
    double lotValue(const QString &uid, const QString &warehouse)
    {
        double value = 0;
        for (const ProductLot &l : product(uid).lots) {
            if (l.warehouseId == warehouse)
                value += l.quantity * l.unitCost;
        }
        return value;
    }
};

} // namespace

TEST_F(TransferEffects, OneStepTransferMovesTheUnits)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 4}});
    m_repo->saveTransfer(transfer(u"t1"_s, {transferLine(u"p1"_s, 4)}));
    EXPECT_EQ(origin(u"p1"_s), 0);
    EXPECT_EQ(destination(u"p1"_s), 4);
    const std::vector<StockMovement> moves = movementsOf(u"t1"_s);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].type, MovementType::transferOut);
    EXPECT_EQ(moves[0].warehouseId, kOrigin);
    EXPECT_EQ(moves[0].quantity, -4);
    EXPECT_EQ(moves[0].reason, u"Transferencia salida: t1"_s);
    EXPECT_EQ(moves[1].type, MovementType::transferIn);
    EXPECT_EQ(moves[1].quantity, 4);
    EXPECT_EQ(moves[1].balanceAfter, 4);
    EXPECT_EQ(moves[1].reason, u"Transferencia entrada: t1"_s);
    EXPECT_TRUE(moves[1].date.isAtSameMomentAs(DateTime::local(2025, 6, 4, 8, 0)));

    expectRefused([&] { m_repo->saveTransfer(transfer(u"t2"_s, {transferLine(u"p1"_s, 1)})); },
                  u"Stock insuficiente para Jabón en almacén origen. Disponible: 0.00."_s);
}

TEST_F(TransferEffects, ChecksRefuseBeforeAnythingIsWritten)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 4}});
    // The balance of 5 covers the 3 units asked for in the last case below while the lots hold
    // 2.5, so that case passes the warehouse check and fails on the lot. The request for "a" finds
    // lot "A", so case does not count.
    putProduct(u"lotes"_s, u"Suero"_s, {{kOrigin, 5}}, true, false,
               {lot(kOrigin, u"A"_s, 2.5), lot(kOrigin, u"a "_s, 0)});
    putProduct(u"caduca"_s, u"Leche"_s, {{kOrigin, 5}}, false, true);
    // Returns a closure holding its own copy of the transfer: the save has to run inside
    // expectRefused, between the two snapshots, and not while the argument is built. The uid "t"
    // can serve in each case because none of them is stored.
    const auto save = [&](Transfer t) { return [this, t] { m_repo->saveTransfer(t); }; };

    expectRefused(save(transfer(u"t"_s, {})), u"La transferencia no tiene artículos."_s);
    Transfer same = transfer(u"t"_s, {transferLine(u"p1"_s, 1)});
    same.toWarehouseId = kOrigin;
    expectRefused(save(same), u"El almacén de origen y destino deben ser diferentes."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(std::nullopt, 1)})),
                  u"La transferencia contiene un artículo sin producto."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(u"p1"_s, 0)})),
                  u"La cantidad de transferencia debe ser mayor a cero."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(u"p1"_s, -1)})),
                  u"La cantidad de transferencia debe ser mayor a cero."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(u"nada"_s, 1)})),
                  u"No se encontró un producto en la transferencia."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(u"lotes"_s, 1, u" "_s)})),
                  u"El producto Suero requiere un lote en la transferencia."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(u"caduca"_s, 1)})),
                  u"El producto Leche requiere fecha de caducidad."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(u"p1"_s, 5)})),
                  u"Stock insuficiente para Jabón en almacén origen. Disponible: 4.00."_s);
    expectRefused(save(transfer(u"t"_s, {transferLine(u"lotes"_s, 3, u"a"_s)})),
                  u"Stock insuficiente en lote A para Suero. Disponible: 2.5."_s);
}

// The goods keep what they cost wherever they go: the destination lot takes the origin lot's
// cost even when the whole lot leaves (and its origin entry disappears), and a cancellation
// puts it back at that cost.
TEST_F(TransferEffects, TheLotCostTravelsWithTheUnits)
{
    // One lot leaves whole and one in part, so a single transfer covers an origin entry that
    // disappears and one that shrinks. The second line writes the code as "l" and still finds "L".
    putProduct(u"todo"_s, u"Suero"_s, {{kOrigin, 3}}, true, false, {lot(kOrigin, u"L"_s, 3, 8.5)});
    putProduct(u"parte"_s, u"Vacuna"_s, {{kOrigin, 3}}, true, false, {lot(kOrigin, u"L"_s, 3, 8)});
    m_repo->saveTransfer(transfer(
        u"t1"_s, {transferLine(u"todo"_s, 3, u"L"_s), transferLine(u"parte"_s, 1, u"l"_s)}));
    // By hand: 3 x 8.50 = 25.50 moved whole; 1 x 8 = 8 moved and 2 x 8 = 16 stayed.
    EXPECT_EQ(lotValue(u"todo"_s, kOrigin), 0);
    EXPECT_EQ(lotValue(u"todo"_s, kDestination), 25.5);
    EXPECT_EQ(lotValue(u"parte"_s, kOrigin), 16);
    EXPECT_EQ(lotValue(u"parte"_s, kDestination), 8);
    const Product whole = product(u"todo"_s);
    ASSERT_EQ(whole.lots.size(), 1u);
    EXPECT_EQ(whole.lots[0].receivedAt, stocktest::fixedNow());

    m_repo->cancelTransfer(u"t1"_s, u"Error de captura"_s);
    EXPECT_EQ(lotValue(u"todo"_s, kOrigin), 25.5);
    EXPECT_EQ(lotValue(u"todo"_s, kDestination), 0);
    EXPECT_EQ(lotValue(u"parte"_s, kOrigin), 24);
    EXPECT_EQ(lotValue(u"parte"_s, kDestination), 0);
}

// Sent whole in two steps, the lot is in neither warehouse while in transit; received, it
// still arrives at what its purchase paid.
TEST_F(TransferEffects, ALotSentWholeInTwoStepsArrivesAtItsPurchaseCost)
{
    putWarehouse(kOrigin, u"suc-01"_s);
    putProduct(u"suero"_s, u"Suero"_s, {}, true);
    m_repo->savePurchase(stocktest::lotPurchase(kOrigin, u"suero"_s, 4, 12.25, u"L9"_s));
    EXPECT_EQ(lotValue(u"suero"_s, kOrigin), 49);

    Transfer t = transfer(u"t1"_s, {transferLine(u"suero"_s, 4, u"L9"_s)}, u"en_transito"_s);
    m_repo->saveTransfer(t);
    EXPECT_EQ(lotValue(u"suero"_s, kOrigin), 0);
    // With the lot gone from the product and no cost set in the transfer handed back, the cost on
    // arrival has to come from what was stored earlier.
    m_repo->updateTransfer(received(t, {3}, u"recibido_parcial"_s));
    // By hand: 3 received x 12.25 = 36.75; the missing one left the origin and arrived nowhere.
    EXPECT_EQ(lotValue(u"suero"_s, kOrigin), 0);
    EXPECT_EQ(lotValue(u"suero"_s, kDestination), 36.75);
    EXPECT_EQ(origin(u"suero"_s), 0);
    EXPECT_EQ(destination(u"suero"_s), 3);
}

TEST_F(TransferEffects, ExpiryWithATimeOfDayFindsTheLotOfThatDay)
{
    // Expiry dates match by calendar day: the line says 15:00 and the lot midnight of 1 September.
    // The new lot takes over the midnight of the origin lot.
    const DateTime day = DateTime::local(2025, 9, 1);
    putProduct(u"p1"_s, u"Suero"_s, {{kOrigin, 4}}, true, true, {lot(kOrigin, u"A"_s, 4, 2, day)});
    m_repo->saveTransfer(
        transfer(u"t1"_s, {transferLine(u"p1"_s, 3, u"A"_s, DateTime::local(2025, 9, 1, 15, 0))}));
    const Product p = product(u"p1"_s);
    ASSERT_EQ(p.lots.size(), 2u);
    EXPECT_EQ(p.lots[0].quantity, 1);
    EXPECT_TRUE(p.lots[1].expirationDate->isAtSameMomentAs(day));
    EXPECT_EQ(p.lots[1].unitCost, 2);

    // One unit of lot A is still in the origin, so the balance would do; 2 September is another
    // day, though, and for that expiry the lot has 0.
    expectRefused(
        [&] {
            m_repo->saveTransfer(transfer(
                u"t2"_s, {transferLine(u"p1"_s, 1, u"A"_s, DateTime::local(2025, 9, 2, 0, 0))}));
        },
        u"Stock insuficiente en lote A para Suero. Disponible: 0.0."_s);
}

TEST_F(TransferEffects, DraftMovesNothingAndSendingTakesFromTheOrigin)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 10}});
    // A draft is saved without a stock check: 11 units are asked for and 10 exist. The check comes
    // when an edit moves the state to "en_transito".
    const Transfer draft = transfer(u"t1"_s, {transferLine(u"p1"_s, 11)}, u"borrador"_s);
    m_repo->saveTransfer(draft);
    EXPECT_EQ(origin(u"p1"_s), 10);
    EXPECT_TRUE(movementsOf(u"t1"_s).empty());

    Transfer sent = draft;
    sent.workflowState = u"en_transito"_s;
    expectRefused([&] { m_repo->updateTransfer(sent); },
                  u"Stock insuficiente para Jabón en almacén origen. Disponible: 10.00."_s);
    sent.items[0].quantity = 10;
    m_repo->updateTransfer(sent);
    EXPECT_EQ(origin(u"p1"_s), 0);
    EXPECT_EQ(destination(u"p1"_s), 0);

    // A receipt is not checked for availability: 8 of 10 arrived.
    m_repo->updateTransfer(received(sent, {8}, u"recibido_parcial"_s));
    EXPECT_EQ(origin(u"p1"_s), 0);
    EXPECT_EQ(destination(u"p1"_s), 8);
    // One movement comes from sending and one from receiving, and none from the draft. Both
    // reasons say "editada" because both steps went through updateTransfer. The ledger adds up to
    // -2, the units that did not arrive.
    const std::vector<StockMovement> kardex = movementsOf(u"t1"_s);
    ASSERT_EQ(kardex.size(), 2u);
    EXPECT_EQ(kardex[0].type, MovementType::transferOut);
    EXPECT_EQ(kardex[0].quantity, -10);
    EXPECT_EQ(kardex[0].reason, u"Transferencia editada salida: t1"_s);
    EXPECT_EQ(kardex[1].quantity, 8);
    EXPECT_EQ(kardex[1].reason, u"Transferencia editada entrada: t1"_s);
    EXPECT_EQ(stored(u"t1"_s).status, TransactionStatus::active);
}

TEST_F(TransferEffects, ReceivingMoreThanSentTakesItFromTheOrigin)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 20}});
    putProduct(u"extra"_s, u"Cloro"_s, {{kOrigin, 5}});
    Transfer sent = transfer(u"t1"_s, {transferLine(u"p1"_s, 10)}, u"en_transito"_s);
    m_repo->saveTransfer(sent);
    // An unsent received line passes the checks and is taken from the origin on receipt.
    sent.items.push_back(transferLine(u"extra"_s, 0));
    m_repo->updateTransfer(received(sent, {12, 3}, u"con_diferencias"_s));
    // 20 - 10 sent - 2 more on receipt leaves 8, and 5 - 3 leaves 2 of the product that was not
    // sent. A quantity of 0 is accepted on receipt although a one-step save refuses it.
    EXPECT_EQ(origin(u"p1"_s), 8);
    EXPECT_EQ(destination(u"p1"_s), 12);
    EXPECT_EQ(origin(u"extra"_s), 2);
    EXPECT_EQ(destination(u"extra"_s), 3);
}

TEST_F(TransferEffects, ReceivingAnUnsentLotTrackedLineNeedsItsLotInTheOrigin)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 20}});
    putProduct(u"lotes"_s, u"Suero"_s, {{kOrigin, 5}}, true, false, {lot(kOrigin, u"A"_s, 5)});
    Transfer sent = transfer(u"t1"_s, {transferLine(u"p1"_s, 2)}, u"en_transito"_s);
    m_repo->saveTransfer(sent);
    // No lot code is given, so the receipt looks for a lot named LEGACY, which the origin does not
    // have; the 5 units of lot A are not used instead.
    sent.items.push_back(transferLine(u"lotes"_s, 0));
    expectRefused(
        [&] {
            m_repo->updateTransfer(received(sent, {2, 3}, u"con_diferencias"_s));
        },
        u"No existe el lote LEGACY para revertir movimiento."_s);
}

TEST_F(TransferEffects, EditingRequiresAStoredActiveTransfer)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 20}});
    expectRefused([&] { m_repo->updateTransfer(transfer(u"nada"_s, {transferLine(u"p1"_s, 1)})); },
                  u"No se encontró la transferencia a editar."_s);
    const Transfer t = transfer(u"t1"_s, {transferLine(u"p1"_s, 5)});
    m_repo->saveTransfer(t);
    m_repo->cancelTransfer(u"t1"_s, u"x"_s);
    expectRefused([&] { m_repo->updateTransfer(t); },
                  u"No se puede editar una transferencia cancelada."_s);
    // Cancelling a transfer that is cancelled already, or one that does not exist, changes nothing
    // and raises no error; the first reason "x" stays.
    const stocktest::Snapshot before = snapshot();
    m_repo->cancelTransfer(u"t1"_s, u"otra"_s);
    m_repo->cancelTransfer(u"nada"_s, u"x"_s);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(TransferEffects, CancellingUndoesTheStoredStateAndKeepsTheLedger)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 20}});
    Transfer sent = transfer(u"t1"_s, {transferLine(u"p1"_s, 10)}, u"en_transito"_s);
    sent.syncStatus = u"sincronizado"_s;
    m_repo->saveTransfer(sent);
    m_repo->updateTransfer(received(sent, {8}, u"recibido_parcial"_s));

    // Cancelling goes by what is stored: the origin gets all 10 sent back, 10 + 10 = 20, and the
    // destination gives up the 8 it received, so the 2 units missing on arrival return to the
    // origin too.
    m_repo->cancelTransfer(u"t1"_s, u"Mal capturada"_s);

    EXPECT_EQ(origin(u"p1"_s), 20);
    EXPECT_EQ(destination(u"p1"_s), 0);
    const Transfer cancelled = stored(u"t1"_s);
    EXPECT_EQ(cancelled.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelled.motivoCancelacion, u"Mal capturada"_s);
    EXPECT_EQ(cancelled.workflowState, u"recibido_parcial"_s);
    EXPECT_EQ(cancelled.syncStatus, u"pendiente"_s);
    // The two old rows stay and two reversals follow, of the same types with the opposite sign, so
    // the four add up to -10 + 8 + 10 - 8 = 0.
    const std::vector<StockMovement> kardex = movementsOf(u"t1"_s);
    ASSERT_EQ(kardex.size(), 4u);
    EXPECT_EQ(kardex[2].type, MovementType::transferOut);
    EXPECT_EQ(kardex[2].quantity, 10);
    EXPECT_EQ(kardex[2].reason, u"Cancelación transferencia salida: t1"_s);
    EXPECT_EQ(kardex[3].type, MovementType::transferIn);
    EXPECT_EQ(kardex[3].quantity, -8);
    EXPECT_EQ(kardex[3].reason, u"Cancelación transferencia entrada: t1"_s);
    EXPECT_TRUE(kardex[3].date.isAtSameMomentAs(stocktest::fixedNow()));
}

TEST_F(TransferEffects, CancellingWhenTheDestinationLotWasUsedFails)
{
    putProduct(u"p1"_s, u"Suero"_s, {{kOrigin, 5}}, true, false, {lot(kOrigin, u"A"_s, 5, 1)});
    m_repo->saveTransfer(transfer(u"t1"_s, {transferLine(u"p1"_s, 4, u"A"_s)}));
    // After the transfer the origin lot holds 1 and the destination lot, second in the list, holds
    // 4. Lowering it to 2 stands for use elsewhere; the balance stays at 4, so the lot is what
    // stops the cancellation from taking 4 back.
    Product p = product(u"p1"_s);
    p.lots[1].quantity = 2;
    products(db()).put(p);
    expectRefused([&] { m_repo->cancelTransfer(u"t1"_s, u"x"_s); },
                  u"Stock insuficiente en lote A para completar la operación."_s);
    EXPECT_EQ(stored(u"t1"_s).status, TransactionStatus::active);
}

TEST_F(TransferEffects, FailingThirdLineLeavesTheFirstTwoUntouched)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kOrigin, 4}});
    // Line two takes 3 of the 5 in lot A and leaves 2, which is less than the 3 of line three. No
    // change of the first two lines may remain after that failure.
    putProduct(u"lotes"_s, u"Suero"_s, {{kOrigin, 5}}, true, false, {lot(kOrigin, u"A"_s, 5, 2)});
    // Each line alone finds its lot holding enough; together they take more than it holds.
    expectRefused(
        [&] {
            m_repo->saveTransfer(
                transfer(u"t1"_s, {transferLine(u"p1"_s, 2), transferLine(u"lotes"_s, 3, u"A"_s),
                                   transferLine(u"lotes"_s, 3, u"a"_s)}));
        },
        u"Stock insuficiente en lote A para completar la operación."_s);
    EXPECT_TRUE(m_repo->getTransfers().empty());
}

#include "app/repositories/cash_repository.h"

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/repositories/record_writes.h"
#include "platform/store/database.h"

std::vector<CashRegister> LocalCashRepository::getRegisters()
{
    auto query = cashRegisters(m_db).query();
    return CashRegisterQuerySortBy::sortByName(query).findAll();
}

std::vector<CashCut> LocalCashRepository::getCuts()
{
    auto query = cashCuts(m_db).query();
    return CashCutQuerySortBy::sortByOpenedAtDesc(query).findAll();
}

std::vector<CashMovement> LocalCashRepository::getMovements()
{
    auto query = cashMovements(m_db).query();
    return CashMovementQuerySortBy::sortByCreatedAtDesc(query).findAll();
}

void LocalCashRepository::saveRegister(const CashRegister &cashRegister)
{
    record_writes::putOne(m_db, cashRegister);
}

void LocalCashRepository::saveCut(const CashCut &cut)
{
    record_writes::putOne(m_db, cut);
}

void LocalCashRepository::saveMovement(const CashMovement &movement)
{
    record_writes::putOne(m_db, movement);
}

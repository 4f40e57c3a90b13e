#pragma once

#include <vector>

#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"

namespace store {
class Database;
}

// Cash registers, their turns (cuts) and the cash put in or taken out, stored as given.
class ICashRepository
{
public:
    virtual ~ICashRepository() = default;

    // By name, as plain text ("Caja 10" before "Caja 2").
    virtual std::vector<CashRegister> getRegisters() = 0;
    // Latest opening first.
    virtual std::vector<CashCut> getCuts() = 0;
    // Latest first.
    virtual std::vector<CashMovement> getMovements() = 0;
    virtual void saveRegister(const CashRegister &cashRegister) = 0;
    virtual void saveCut(const CashCut &cut) = 0;
    virtual void saveMovement(const CashMovement &movement) = 0;
};

class LocalCashRepository final : public ICashRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalCashRepository(store::Database &db) : m_db(db) {}

    std::vector<CashRegister> getRegisters() override;
    std::vector<CashCut> getCuts() override;
    std::vector<CashMovement> getMovements() override;
    void saveRegister(const CashRegister &cashRegister) override;
    void saveCut(const CashCut &cut) override;
    void saveMovement(const CashMovement &movement) override;

private:
    store::Database &m_db;
};

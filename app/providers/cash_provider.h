#pragma once

#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"

namespace store {
class Database;
}

// Registers, cash cuts and cash movements of the active company. One per company epoch; the
// cash operations join it with the cash module.
class CashProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashProvider)

public:
    // Starts loadAll().
    explicit CashProvider(store::Database &db, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const std::vector<CashRegister> &registers() const { return m_registers; }
    const std::vector<CashCut> &cuts() const { return m_cuts; }
    const std::vector<CashMovement> &movements() const { return m_movements; }

    QCoro::Task<void> loadAll();

signals:
    void changed();

private:
    store::Database &m_db;
    bool m_isLoading = false;
    std::vector<CashRegister> m_registers;
    std::vector<CashCut> m_cuts;
    std::vector<CashMovement> m_movements;
};

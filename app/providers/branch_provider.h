#pragma once

#include <vector>

#include <QObject>

#include "app/models/branch.h"

namespace store {
class Database;
}

// The branches of the active company, kept in step with the branch collection. One per
// company epoch; the branch selection joins it with the accounts module.
class BranchProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BranchProvider)

public:
    // Loads the branches and watches the collection.
    explicit BranchProvider(store::Database &db, QObject *parent = nullptr);

    const std::vector<Branch> &branches() const { return m_branches; }
    std::vector<Branch> activeBranches() const;

    void loadBranches();

signals:
    void changed();

private:
    store::Database &m_db;
    std::vector<Branch> m_branches;
};

#include "app/providers/branch_provider.h"

#include <QDebug>

#include "app/repositories/catalog_repositories.h"
#include "platform/store/database.h"

BranchProvider::BranchProvider(store::Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    loadBranches();
    connect(&m_db, &store::Database::collectionChanged, this, [this](const QString &name) {
        if (name == QStringLiteral("Branch"))
            loadBranches();
    });
}

std::vector<Branch> BranchProvider::activeBranches() const
{
    std::vector<Branch> active;
    for (const Branch &branch : m_branches) {
        if (branch.isActive)
            active.push_back(branch);
    }
    return active;
}

void BranchProvider::loadBranches()
{
    try {
        m_branches = LocalBranchRepository(m_db).getBranches();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Sucursales] No se pudieron cargar:" << e.what();
    }
    emit changed();
}

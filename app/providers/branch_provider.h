#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "app/models/branch.h"
#include "app/models/ticket_settings.h"

class Preferences;

namespace store {
class Database;
}

// The branches of the active company and the branch selected on this device, kept in step with
// the branch collection. One per company epoch.
class BranchProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BranchProvider)

public:
    static inline const QString kSelectedBranchKey = QStringLiteral("selected_branch_id");
    static inline const QString kSelectedRegisterKey = QStringLiteral("selected_register_id");
    static inline const QString kDefaultFarewell = QStringLiteral("GRACIAS POR SU COMPRA");

    // Starts loading and watches the branch collection.
    BranchProvider(store::Database &db, Preferences &preferences, QObject *parent = nullptr);

    const std::vector<Branch> &branches() const { return m_branches; }
    std::vector<Branch> activeBranches() const;
    // None before the first load and while the company has no branch.
    const std::optional<Branch> &currentBranch() const { return m_currentBranch; }
    // Whether the first load has ended (read or failed).
    bool hasLoaded() const { return m_loaded; }

    // Notifies at once, then stores the choice.
    QCoro::Task<void> selectBranch(Branch branch);
    // The register this device sells on, kept across logins and restarts; none until one is
    // chosen, and after "Sin caja" or once it left the device's branch.
    std::optional<QString> rememberedRegisterId() const;
    // Stores `uid` (none forgets it); nothing is written when it is already so.
    void rememberRegister(const std::optional<QString> &uid);
    // A uid of no loaded branch gives the settings of an empty branch.
    TicketSettings getTicketSettingsForBranch(const QString &branchUid) const;

signals:
    void changed();

private:
    QCoro::Task<void> _loadBranches();
    void _loadSelectedBranch();

    store::Database &m_db;
    Preferences &m_preferences;
    std::vector<Branch> m_branches;
    std::optional<Branch> m_currentBranch;
    bool m_loaded = false;
};

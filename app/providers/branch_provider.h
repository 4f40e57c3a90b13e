#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "app/models/branch.h"

class Preferences;

namespace store {
class Database;
}

// The ticket options of one branch: texts by key, in the fixed order of the 13 keys
// ("businessName", "logoPath", "rfc", "address", "phone", "farewell", "slogan", "paperWidth",
// "showAddress", "showPhone", "showRfc", "showTax", "showPaymentDetails"); flags are "true" or
// "false". Built on demand, never stored.
class TicketSettings final
{
public:
    using Entries = QList<std::pair<QString, QString>>;

    TicketSettings() = default;
    explicit TicketSettings(Entries entries) : m_entries(std::move(entries)) {}

    // The text of `key`; empty when the key is not one of the 13.
    QString value(const QString &key) const;
    bool contains(const QString &key) const;
    const Entries &entries() const { return m_entries; }
    bool operator==(const TicketSettings &) const = default;

private:
    Entries m_entries;
};

// The branches of the active company and the branch selected on this device, kept in step with
// the branch collection. One per company epoch.
class BranchProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BranchProvider)

public:
    static inline const QString kSelectedBranchKey = QStringLiteral("selected_branch_id");
    static inline const QString kDefaultFarewell = QStringLiteral("GRACIAS POR SU COMPRA");

    // Starts loading and watches the branch collection.
    BranchProvider(store::Database &db, Preferences &preferences, QObject *parent = nullptr);

    const std::vector<Branch> &branches() const { return m_branches; }
    std::vector<Branch> activeBranches() const;
    // None before the first load and while the company has no branch.
    const std::optional<Branch> &currentBranch() const { return m_currentBranch; }

    // Notifies at once, then stores the choice.
    QCoro::Task<void> selectBranch(Branch branch);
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
};

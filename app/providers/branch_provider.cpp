/*
 * Keeps the branches read from the local store and decides which of them this device works with.
 * The constructor loads the list, and a change to the Branch collection loads it again; a
 * successful load waits for the ticket logo, settles the current branch against the remembered uid
 * and then announces the result. The remembered branch and register are kept in the preferences,
 * while ticket settings are worked out on request from the loaded list.
 */
#include "app/providers/branch_provider.h"

#include <QDebug>
#include <QPointer>

#include "app/repositories/catalog_repositories.h"
#include "app/services/ticket_logo.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

BranchProvider::BranchProvider(store::Database &db, Preferences &preferences, QObject *parent)
    : QObject(parent), m_db(db), m_preferences(preferences)
{
    // The returned task is dropped: a QCoro task starts at once and goes on by itself, so the list
    // has already been read when the constructor returns.
    _loadBranches();
    connect(&m_db, &store::Database::collectionChanged, this, [this](const QString &name) {
        if (name == u"Branch"_s)
            _loadBranches();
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

QCoro::Task<void> BranchProvider::selectBranch(const Branch branch)
{
    m_currentBranch = branch;
    emit changed();
    m_preferences.setString(kSelectedBranchKey, branch.uid);
    co_return;
}

std::optional<QString> BranchProvider::rememberedRegisterId() const
{
    std::optional<QString> uid = m_preferences.getString(kSelectedRegisterKey);
    // An empty stored value is turned into none, so callers have one form of "no register" to
    // test.
    if (uid && uid->isEmpty())
        uid.reset();
    return uid;
}

void BranchProvider::rememberRegister(const std::optional<QString> &uid)
{
    if (uid == rememberedRegisterId())
        return;
    if (uid && !uid->isEmpty())
        m_preferences.setString(kSelectedRegisterKey, *uid);
    else
        m_preferences.remove(kSelectedRegisterKey);
}

QCoro::Task<void> BranchProvider::_loadBranches()
{
    // The provider may be destroyed while the logo loads, so no member may be touched after the
    // co_await until this pointer has been checked.
    QPointer<BranchProvider> self(this);
    try {
        m_branches = LocalBranchRepository(m_db).getBranches();
    } catch (const std::exception &e) {
        // Started without being awaited: the previous list stays.
        qWarning().noquote() << "[Sucursales] No se pudieron cargar:" << e.what();
        m_loaded = true;
        co_return;
    }
    // Awaited before changed() because getTicketSettingsForBranch reads the current logo path
    // without waiting for a load.
    QCoro::Task<void> logo = TicketLogo::load(m_preferences);
    co_await logo;
    if (!self)
        co_return;
    _loadSelectedBranch();
    m_loaded = true;
    emit changed();
}

void BranchProvider::_loadSelectedBranch()
{
    const std::optional<QString> stored = m_preferences.getString(kSelectedBranchKey);
    // With nothing remembered, the first branch is taken and stored as the choice. With no
    // branches, the selection is emptied but the remembered uid stays stored.
    if (!stored || m_branches.empty()) {
        if (m_branches.empty()) {
            m_currentBranch.reset();
            return;
        }
        m_currentBranch = m_branches.front();
        m_preferences.setString(kSelectedBranchKey, m_currentBranch->uid);
        return;
    }
    // Fallback for a remembered branch that is inactive or gone. With A inactive and B and C
    // active, a stored A selects B, while a stored C selects C.
    const Branch *firstActive = nullptr;
    for (const Branch &branch : m_branches) {
        if (!branch.isActive)
            continue;
        if (branch.uid == *stored) {
            m_currentBranch = branch;
            return;
        }
        if (!firstActive)
            firstActive = &branch;
    }
    // The stored id is left as it is: the branch may become active again.
    m_currentBranch = firstActive ? *firstActive : m_branches.front();
}

TicketSettings BranchProvider::getTicketSettingsForBranch(const QString &branchUid) const
{
    Branch branch;
    for (const Branch &loaded : m_branches) {
        if (loaded.uid == branchUid) {
            branch = loaded;
            break;
        }
    }
    // A flag without a value counts as on.
    const auto flag = [](const std::optional<bool> &value) {
        return value.value_or(true) ? u"true"_s : u"false"_s;
    };
    // Blank text counts as missing, but filled text is returned with its spaces untouched.
    const auto filledOr = [](const std::optional<QString> &value, const QString &fallback) {
        return value && !value->trimmed().isEmpty() ? *value : fallback;
    };
    const QString logoPath = branch.ticketShowLogo.value_or(true)
                                 ? TicketLogo::currentPath().value_or(QString())
                                 : QString();
    return TicketSettings({
        {u"businessName"_s, filledOr(branch.ticketBusinessName, branch.name)},
        {u"logoPath"_s, logoPath},
        {u"rfc"_s, branch.ticketRfc.value_or(QString())},
        {u"address"_s, branch.address},
        {u"phone"_s, branch.phone},
        {u"farewell"_s, filledOr(branch.ticketFarewell, kDefaultFarewell)},
        {u"slogan"_s, branch.ticketSlogan.value_or(QString())},
        {u"paperWidth"_s, filledOr(branch.ticketPaperWidth, u"80"_s)},
        {u"showAddress"_s, flag(branch.ticketShowAddress)},
        {u"showPhone"_s, flag(branch.ticketShowPhone)},
        {u"showRfc"_s, flag(branch.ticketShowRfc)},
        {u"showTax"_s, flag(branch.ticketShowTax)},
        {u"showPaymentDetails"_s, flag(branch.ticketShowPayment)},
    });
}

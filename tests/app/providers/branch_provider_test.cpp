/*
 * Checks how BranchProvider loads branches from the local store, chooses the current one and turns
 * a branch into ticket settings. A test first puts its branches and, where needed, a stored
 * selection in place; make() then builds the provider and waits for its asynchronous load, which
 * is when the selection is decided. Later changes reach the provider through the store or
 * selectBranch. The last test covers TicketLogo alone, whose current path is static and so shared
 * between the tests.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/providers/branch_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/ticket_logo.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/support/run_task.h"

namespace {

Branch branch(const QString &uid, const QString &name, const bool active)
{
    Branch b;
    b.uid = uid;
    b.name = name;
    b.isActive = active;
    return b;
}

class BranchProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        store = std::make_unique<LocalStoreService>(*preferences, dir.path());
        store->init();
    }
    void TearDown() override
    {
        // The current logo path outlives the fixture. Loading once more without the key empties
        // it, so the next test doesn't see a path into a deleted directory.
        preferences->remove(TicketLogo::kPathKey);
        runTask(TicketLogo::load(*preferences));
    }

    void put(Branch b)
    {
        auto collection = branchs(*store->store());
        collection.put(b);
    }
    std::unique_ptr<BranchProvider> make()
    {
        auto provider = std::make_unique<BranchProvider>(*store->store(), *preferences);
        // Waits for a branch to appear, so at least one must be put before make() is called. With
        // an empty store this would run into the two second limit; such a test builds its own
        // provider and waits for hasLoaded().
        EXPECT_TRUE(
            waitUntil([&] { return !provider->branches().empty(); }, std::chrono::seconds(2)))
            << "no branches loaded";
        return provider;
    }
    // A logo file on disk, recorded as downloaded.
    QString downloadedLogo()
    {
        const QString path = dir.filePath(QStringLiteral("ticket_logo_logo.png"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        preferences->setString(TicketLogo::kPathKey, path);
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStoreService> store;
};

TEST_F(BranchProviderTest, FirstStartSelectsTheFirstBranchEvenInactiveAndStoresIt)
{
    put(branch("A", "Centro", false));
    put(branch("B", "Norte", true));
    const auto provider = make();
    ASSERT_TRUE(provider->currentBranch());
    // With nothing stored the first branch wins even though "B" is the only active one, and the
    // choice is written to the preferences.
    EXPECT_EQ(provider->currentBranch()->uid, "A");
    EXPECT_EQ(preferences->getString(BranchProvider::kSelectedBranchKey), "A");
    ASSERT_EQ(provider->activeBranches().size(), 1u);
    EXPECT_EQ(provider->activeBranches()[0].uid, "B");
}

TEST_F(BranchProviderTest, StoredSelectionFollowsActiveBranchesWithoutRewriting)
{
    put(branch("A", "Centro", false));
    put(branch("B", "Norte", false));
    put(branch("C", "Sur", true));
    put(branch("D", "Este", true));
    const struct
    {
        QString stored;
        QString expected;
    } cases[] = {
        {"D", "D"}, // stored and active
        {"A", "C"}, // stored but inactive: the first active one
        {"Z", "C"}, // unknown
    };
    for (const auto &c : cases) {
        preferences->setString(BranchProvider::kSelectedBranchKey, c.stored);
        // A new provider for each case, made after the key is written, since the stored selection
        // is applied on load.
        const auto provider = make();
        ASSERT_TRUE(provider->currentBranch());
        EXPECT_EQ(provider->currentBranch()->uid, c.expected) << qPrintable(c.stored);
        // The fallback is not written back: with "A" stored the current branch is "C", yet the key
        // still says "A". If "A" becomes active again, a later start can return to it.
        EXPECT_EQ(preferences->getString(BranchProvider::kSelectedBranchKey), c.stored);
    }
}

TEST_F(BranchProviderTest, NoActiveBranchFallsBackToTheFirst)
{
    put(branch("A", "Centro", false));
    put(branch("B", "Norte", false));
    preferences->setString(BranchProvider::kSelectedBranchKey, "B");
    // "B" is stored but inactive, and no active branch can replace it, so the first of the list is
    // taken instead of the stored one.
    EXPECT_EQ(make()->currentBranch()->uid, "A");
}

TEST_F(BranchProviderTest, NoBranchesSelectNothing)
{
    BranchProvider provider(*store->store(), *preferences);
    // The list stays empty here, so only hasLoaded() tells a finished load from one that is still
    // running.
    ASSERT_TRUE(waitUntil([&] { return provider.hasLoaded(); }));
    EXPECT_FALSE(provider.currentBranch());
    EXPECT_FALSE(preferences->containsKey(BranchProvider::kSelectedBranchKey));
}

TEST_F(BranchProviderTest, SelectBranchNotifiesAndStores)
{
    put(branch("A", "Centro", true));
    put(branch("B", "Norte", true));
    const auto provider = make();
    QSignalSpy spy(provider.get(), &BranchProvider::changed);
    runTask(provider->selectBranch(provider->branches()[1]));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(provider->currentBranch()->uid, "B");
    EXPECT_EQ(preferences->getString(BranchProvider::kSelectedBranchKey), "B");
}

TEST_F(BranchProviderTest, ACollectionChangeReloadsBranchesAndSelection)
{
    put(branch("A", "Centro", true));
    put(branch("B", "Norte", true));
    preferences->setString(BranchProvider::kSelectedBranchKey, "A");
    const auto provider = make();
    ASSERT_EQ(provider->currentBranch()->uid, "A");
    Branch a = provider->branches()[0];
    a.isActive = false;
    put(a);
    // The change arrives asynchronously, hence the wait. "A" is still the stored selection, but it
    // is inactive now, so the first active branch, "B", takes over. "A" remains in branches() at
    // index 0.
    ASSERT_TRUE(waitUntil([&] { return provider->currentBranch()->uid == "B"; }));
    EXPECT_FALSE(provider->branches()[0].isActive);
}

TEST_F(BranchProviderTest, TicketSettingsOfABranch)
{
    const QString logo = downloadedLogo();
    Branch full = branch("A", "Centro", true);
    full.address = "Av. Juárez 1";
    full.phone = "555";
    // Texts of blanks only count as not set: the business name falls back to the branch name
    // "Centro" and the farewell to the default sentence.
    full.ticketBusinessName = "  ";
    full.ticketFarewell = "   ";
    full.ticketPaperWidth = "58";
    full.ticketRfc = "XAXX010101000";
    full.ticketShowPhone = false;
    full.ticketShowTax = true;
    put(full);
    Branch noLogo = branch("B", "Norte", true);
    // The blank check trims, but the value itself is passed on with its outer spaces, as the
    // expectation below shows.
    noLogo.ticketBusinessName = " Tienda Norte ";
    noLogo.ticketFarewell = "Vuelva pronto";
    // A blank width gives the default of 80.
    noLogo.ticketPaperWidth = " ";
    noLogo.ticketSlogan = "Lo mejor";
    // Switching the logo off empties logoPath although the file exists and is recorded.
    noLogo.ticketShowLogo = false;
    put(noLogo);
    const auto provider = make();

    const TicketSettings a = provider->getTicketSettingsForBranch("A");
    const TicketSettings::Entries expectedA{
        {"businessName", "Centro"},
        {"logoPath", logo},
        {"rfc", "XAXX010101000"},
        {"address", "Av. Juárez 1"},
        {"phone", "555"},
        {"farewell", "GRACIAS POR SU COMPRA"},
        {"slogan", ""},
        {"paperWidth", "58"},
        {"showAddress", "true"},
        {"showPhone", "false"},
        {"showRfc", "true"},
        {"showTax", "true"},
        {"showPaymentDetails", "true"},
    };
    EXPECT_EQ(a.entries(), expectedA);

    const TicketSettings b = provider->getTicketSettingsForBranch("B");
    EXPECT_EQ(b.value("businessName"), " Tienda Norte ");
    EXPECT_EQ(b.value("logoPath"), "");
    EXPECT_EQ(b.value("farewell"), "Vuelva pronto");
    EXPECT_EQ(b.value("paperWidth"), "80");
    EXPECT_EQ(b.value("slogan"), "Lo mejor");

    // Uids are compared with case, so "a" does not find "A". An unknown branch gives the defaults:
    // empty texts, width 80 and all show flags on. The logo is still there because it belongs to
    // the device, not to a branch.
    const TicketSettings none = provider->getTicketSettingsForBranch("a");
    const TicketSettings::Entries expectedNone{
        {"businessName", ""},
        {"logoPath", logo},
        {"rfc", ""},
        {"address", ""},
        {"phone", ""},
        {"farewell", "GRACIAS POR SU COMPRA"},
        {"slogan", ""},
        {"paperWidth", "80"},
        {"showAddress", "true"},
        {"showPhone", "true"},
        {"showRfc", "true"},
        {"showTax", "true"},
        {"showPaymentDetails", "true"},
    };
    EXPECT_EQ(none.entries(), expectedNone);
}

TEST_F(BranchProviderTest, TicketLogoNeedsTheFileToExist)
{
    const QString logo = downloadedLogo();
    runTask(TicketLogo::load(*preferences));
    EXPECT_EQ(TicketLogo::currentPath(), logo);
    QFile::remove(logo);
    // The path is only refreshed by load(), which checks the disk, so it has to run again after
    // the file is removed.
    runTask(TicketLogo::load(*preferences));
    EXPECT_FALSE(TicketLogo::currentPath());
    // The key stays, so that the next download can restore the file.
    EXPECT_EQ(preferences->getString(TicketLogo::kPathKey), logo);
}

} // namespace

/*
 * Drives a new business through the real screens with mouse and keyboard, against a demo server:
 * login, registration wizard, creation scene, initial setup and home. Each stage is confirmed
 * before the next one is used, by the name the gate shows or by a step or button text.
 * Registration opens a new company, which replaces the application state, so state and screens are
 * looked up again after it. The end result is read from the local store and compared with the demo
 * samples for the chosen kind of business.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/initial_setup/initial_setup_screen.h"
#include "app/screens/initial_setup/setup_parts.h"
#include "app/screens/login_screen.h"
#include "app/screens/registration/creando_empresa_scene.h"
#include "app/screens/registration/registration_parts.h"
#include "app/screens/registration/registration_screen.h"
#include "app/widgets/navigation/page_stack.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_samples.h"

using namespace std::chrono_literals;

namespace {

SessionGate *accountsGate(const MyApp &root)
{
    // Null while another page is on top, as when the wizard covers the gate, so the waits test the
    // result before reading shown().
    return qobject_cast<SessionGate *>(root.pageStack()->currentPage());
}

// A new business on a fresh device: the registration wizard from the login, the creation
// scene, the initial setup of the new company and its sample catalogue in the local store.
TEST(AccountsRoad, ANewBusinessRegistersSetsUpAndFindsItsSampleProducts)
{
    DemoRoad road({1280, 720});
    road.demo.registrationDelay = 300ms;
    ASSERT_TRUE(road.start());
    MyApp &root = *road.root;
    ShellFixture &fixture = road.fixture;
    ASSERT_TRUE(waitUntil(
        [&] { return accountsGate(root) && accountsGate(root)->shown() == u"login"_qs; }));

    // The login leads to the wizard.
    auto *login = root.findChild<LoginScreen *>();
    ASSERT_NE(login, nullptr);
    QTest::mouseClick(login->registerButton(), Qt::LeftButton);
    // Taken straight after the click, without waiting: the wizard must already be the current
    // page.
    auto *wizard = qobject_cast<RegistrationScreen *>(root.pageStack()->currentPage());
    ASSERT_NE(wizard, nullptr);
    QTest::keyClicks(wizard->companyField(), u"Abarrotes La Esperanza"_qs);
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(wizard->emailTile(), Qt::LeftButton);
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    QTest::keyClicks(wizard->firstNamesField(), u"Esperanza"_qs);
    QTest::keyClicks(wizard->lastNamesField(), u"Ramirez Soto"_qs);
    QTest::keyClicks(wizard->emailField(), u"esperanza@tienda.mx"_qs);
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    QTest::keyClicks(wizard->passwordField(), u"Esperanza%24"_qs);
    QTest::keyClicks(wizard->confirmationField(), u"Esperanza%24"_qs);
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    // The same button moves the wizard on at each step, so its text is the proof that no earlier
    // step held the form back. Without this check, a rejected field would only show up later as a
    // missing scene.
    ASSERT_EQ(wizard->primaryButton()->text(), u"Crear cuenta"_qs);
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    ASSERT_NE(wizard->scene(), nullptr);

    // The scene plays out and the new company's administrator lands on its setup.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The epoch goes up by one when another company is opened, so 1 means that the new
            // company has replaced the initial one. Waiting for "setup" alone would not prove that
            // change.
            return root.epoca() == 1 && accountsGate(root) &&
                   accountsGate(root)->shown() == u"setup"_qs;
        },
        20s));
    // Fetched only now, because the state from before the company change is gone; a reference
    // taken earlier would dangle.
    const AuthProvider &auth = root.state()->auth();
    ASSERT_TRUE(auth.currentUser().has_value());
    EXPECT_EQ(auth.currentUser()->name, u"Esperanza Ramirez Soto"_qs);
    // The company is known by a key derived from the typed name: "Abarrotes La Esperanza" becomes
    // "abarrotes-la-esperanza".
    EXPECT_EQ(auth.currentUser()->companyName, u"abarrotes-la-esperanza"_qs);
    EXPECT_EQ(auth.currentUser()->role, UserRole::admin);

    auto *setup = root.findChild<InitialSetupScreen *>();
    ASSERT_NE(setup, nullptr);
    // The setup must have its samples before it is clicked through, since the home checks below
    // depend on them.
    ASSERT_TRUE(waitUntil([&] { return setup->samplesLoaded(); }));
    QTest::mouseClick(setup->mainButton(), Qt::LeftButton);
    QTest::mouseClick(setup->mainButton(), Qt::LeftButton);
    // If no card had this key, nothing would be clicked and the loop would end quietly; the
    // businessType() check at the end is what would tell.
    for (_BusinessTypeCard *card : setup->businessCards()) {
        if (card->key() == u"abarrotes"_qs)
            QTest::mouseClick(card, Qt::LeftButton);
    }
    QTest::mouseClick(setup->mainButton(), Qt::LeftButton);
    // Confirms that the three clicks on the main button were all accepted, before the one that
    // finishes the setup.
    ASSERT_EQ(setup->step(), 3);
    QTest::mouseClick(setup->mainButton(), Qt::LeftButton);

    // Home, with the new branch and register chosen and the samples on this device.
    AppState &state = *root.state();
    // The order of the conditions matters: the gate and the current branch are tested before being
    // dereferenced, as either may be missing while the home is still loading.
    ASSERT_TRUE(waitUntil(
        [&] {
            return accountsGate(root) && accountsGate(root)->shown().startsWith(u"home:"_qs) &&
                   state.branches().currentBranch() &&
                   state.branches().currentBranch()->uid == u"suc-principal"_qs &&
                   state.cart().selectedRegisterId() == u"caja-principal"_qs;
        },
        30s));
    EXPECT_TRUE(state.enterprise().initialSetupCompleted());
    EXPECT_EQ(state.enterprise().businessType(), u"abarrotes"_qs);
    QStringList stored;
    for (const Product &product :
         LocalProductRepository(*fixture.localStore->store()).getProducts())
        stored.append(product.name);
    QStringList samples;
    for (const DemoSample &sample : DemoSamples::of(u"abarrotes"_qs))
        samples.append(QString::fromUtf8(sample.name));
    // Both lists are sorted because only the contents matter, not the order of storage. Comparing
    // whole lists also catches a missing, extra or duplicated product.
    stored.sort();
    samples.sort();
    EXPECT_EQ(stored, samples);
    // None of the demo shop's products reached the new company.
    EXPECT_FALSE(stored.contains(u"Queso Oaxaca (por kilo)"_qs));
}

} // namespace

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/login_road.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"

namespace {

SessionGate *gateOf(const MyApp &root)
{
    return qobject_cast<SessionGate *>(root.pageStack()->currentPage());
}

// What a new user does with scripts/run: a fresh device, the demo server, the printed login,
// and the home page of the demo company's administrator.
TEST(DemoRun, ANewDeviceLogsIntoTheDemoCompanyAndLandsOnTheHomeRoute)
{
    AppTransitions::setAnimationsDisabled(true);
    FakeVendorServer server;
    DemoCompany demo;
    demo.password = QStringLiteral("Clave-Demo-9");
    demo.install(server);
    ASSERT_TRUE(server.listen());

    ShellFixture fixture;
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    MyApp root(fixture.services(true));
    root.resize(1280, 720);
    root.show();

    ASSERT_TRUE(logInThroughTheScreen(root, demo.schema, demo.email, demo.password));

    // The login opens the demo company's database: a new epoch, whose session check finds the
    // logged user and refreshes the profile.
    ASSERT_TRUE(waitUntil([&] {
        return root.epoca() == 1 && gateOf(root) && gateOf(root)->shown() == u"home:/inicio"_qs;
    }));
    const AuthProvider &auth = root.state()->auth();
    ASSERT_TRUE(auth.currentUser().has_value());
    EXPECT_EQ(auth.currentUser()->email, demo.email);
    EXPECT_EQ(auth.currentUser()->name, u"Ana Demo"_qs);
    EXPECT_EQ(auth.currentUser()->companyName, demo.schema);
    EXPECT_GE(server.count("GET", QStringLiteral("/api/auth/perfil/")), 1);
    EXPECT_EQ(fixture.preferences->getString(LoginScreen::kUltimaEmpresaKey), demo.schema);
    EXPECT_EQ(runTask(fixture.api->obtenerCompanyName()), demo.schema);
    AppTransitions::setAnimationsDisabled(false);
}

} // namespace

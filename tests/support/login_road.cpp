/*
 * Types a company, email and password into the login screen and submits with Return, first waiting
 * for the screen and then for the state it brings up.
 */
#include "tests/support/login_road.h"

#include <QLineEdit>
#include <QTest>

#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/widgets/navigation/page_stack.h"
#include "tests/support/run_task.h"

::testing::AssertionResult logInThroughTheScreen(MyApp &root, const QString &company,
                                                 const QString &email, const QString &password)
{
    const bool atLogin = waitUntil([&] {
        auto *gate = qobject_cast<SessionGate *>(root.pageStack()->currentPage());
        return gate && gate->shown() == QStringLiteral("login");
    });
    auto *login = root.findChild<LoginScreen *>();
    if (!atLogin || !login)
        return ::testing::AssertionFailure() << "the login screen did not show";
    // Read before typing, so the login's own step is what the last wait sees: from 4 it waits for
    // exactly 5 with a state in place.
    const int epoch = root.epoca();
    // keyClicks adds to the text already there, so the fields must start empty.
    login->companyField()->clear();
    login->userField()->clear();
    login->passwordField()->clear();
    QTest::keyClicks(login->companyField(), company);
    QTest::keyClicks(login->userField(), email);
    QTest::keyClicks(login->passwordField(), password);
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    if (!waitUntil([&] { return root.epoca() == epoch + 1 && root.state(); }))
        return ::testing::AssertionFailure() << "the company did not open after the login";
    return ::testing::AssertionSuccess();
}

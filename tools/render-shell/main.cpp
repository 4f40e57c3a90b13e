#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/recover_password_dialog.h"
#include "platform/preferences/preferences.h"
#include "tools/render-support/render_support.h"

// Usage: render-shell <output folder>
// Writes gate-wide.png and gate-compact.png (the login, nobody being logged in), the same two
// with "-dark", login-errors.png (the refusals of an empty attempt, compact), login-recover.png
// (the recovery dialog, wide), module-wide.png and module-compact.png.
namespace {

void settle(const int ms = 150)
{
    render::settle(ms);
}

bool save(QWidget *root, const QSize &size, const QString &path)
{
    return render::saveAt(root, size, path, 150);
}

LoginScreen *loginOf(const MyApp &root)
{
    auto *gate = qobject_cast<SessionGate *>(root.pageStack()->currentPage());
    return gate ? qobject_cast<LoginScreen *>(gate->content()) : nullptr;
}

// The login as the gate shows it, in the dark look.
bool saveDarkLogin(const StartupOptions &options, const QString &out)
{
    Preferences(options.preferencesPath).setBool(ThemeProvider::kPrefKey, true);
    std::unique_ptr<QWidget> root(startApplication(options));
    root->show();
    bool ok = save(root.get(), QSize(1280, 720), out + QStringLiteral("/gate-wide-dark.png"));
    ok &= save(root.get(), QSize(390, 780), out + QStringLiteral("/gate-compact-dark.png"));
    root.reset();
    Preferences(options.preferencesPath).setBool(ThemeProvider::kPrefKey, false);
    return ok;
}

// The refusals of an empty attempt (with the Google message over them) and the recovery
// dialog refusing an address.
bool saveLoginStates(QWidget *root, LoginScreen &screen, const QString &out)
{
    screen.googleButton()->click();
    screen.loginButton()->click();
    // The attempt cleared the Google message; show it again over the refusals.
    screen.googleButton()->click();
    bool ok = save(root, QSize(390, 780), out + QStringLiteral("/login-errors.png"));
    root->resize(1280, 720);
    settle();
    screen.forgotButton()->click();
    settle();
    if (RecoverPasswordDialog *dialog = screen.recoverDialog()) {
        dialog->emailField()->setText(QStringLiteral("ana.tienda.mx"));
        dialog->sendButton()->click();
    }
    ok &= save(root, QSize(1280, 720), out + QStringLiteral("/login-recover.png"));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    QTemporaryDir dir;
    const StartupOptions options = render::offlineOptions(dir);

    bool ok = saveDarkLogin(options, out);

    // Nobody logged in: the gate shows the login.
    std::unique_ptr<QWidget> root(startApplication(options));
    auto *shell = qobject_cast<MyApp *>(root.get());
    if (!shell || !loginOf(*shell)) {
        std::fprintf(stderr, "the login did not show\n");
        return 1;
    }
    root->show();
    ok &= save(root.get(), QSize(1280, 720), out + QStringLiteral("/gate-wide.png"));
    ok &= save(root.get(), QSize(390, 780), out + QStringLiteral("/gate-compact.png"));
    ok &= saveLoginStates(root.get(), *loginOf(*shell), out);

    // A local administrator of a grocery, logged in: a fresh root lands on the home module.
    AppServices services = shell->state()->services();
    services.preferences->setString(QStringLiteral("enterprise_business_type"),
                                    QStringLiteral("abarrotes"));
    render::logInAdmin(services);
    root.reset();
    auto module = std::make_unique<MyApp>(services);
    module->show();
    module->resize(1280, 720);
    settle();
    AppNav::go(module->pageStack()->currentPage(), QStringLiteral("/sales"));
    ok &= save(module.get(), QSize(1280, 720), out + QStringLiteral("/module-wide.png"));
    ok &= save(module.get(), QSize(390, 780), out + QStringLiteral("/module-compact.png"));
    return ok ? 0 : 1;
}

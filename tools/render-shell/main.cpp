#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/recover_password_dialog.h"
#include "app/utils/app_transitions.h"
#include "platform/preferences/preferences.h"

// Usage: render-shell <output folder>
// Writes gate-wide.png and gate-compact.png (the login, nobody being logged in), the same two
// with "-dark", login-errors.png (the refusals of an empty attempt, compact), login-recover.png
// (the recovery dialog, wide), module-wide.png and module-compact.png.
namespace {

void settle(const int ms = 150)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget *root, const QSize &size, const QString &path)
{
    root->resize(size);
    settle();
    const bool ok = root->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    AppTransitions::setAnimationsDisabled(true);

    QTemporaryDir dir;
    StartupOptions options;
    options.preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    options.databaseFolder = dir.path();
    options.secureStoreFolder = dir.path();
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");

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
    User admin;
    admin.uid = QStringLiteral("render-admin");
    admin.name = QStringLiteral("Ana López");
    admin.email = QStringLiteral("ana@tienda.mx");
    admin.role = UserRole::admin;
    LocalAuthRepository users(*services.localStore->store(), *services.preferences);
    users.saveUser(admin);
    users.setLoggedUser(admin.uid);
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

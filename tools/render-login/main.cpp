/*
 * Starts the whole application on a temporary folder, once per look, and grabs its login page into
 * PNG files. The look is chosen by writing the theme preference before the start, so each pass
 * builds a new window. The light pass then goes on to press buttons for the refusals and the
 * recovery dialog. A picture that fails to save does not stop the run but turns the exit code to
 * 1.
 */
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/recover_password_dialog.h"
#include "app/utils/app_transitions.h"
#include "platform/preferences/preferences.h"

// Usage: render-login <output folder>
// Writes login-wide.png (1280×800) and login-compact.png (420×800) in the light look, the same
// two with "-dark", login-errors.png (the refusals of an empty attempt, compact) and
// login-recover.png (the recovery dialog, wide).
namespace {

// Runs a local event loop for the given milliseconds, so queued layout and timer events are
// handled; a plain sleep would leave them waiting.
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

// Gives null when the current page is not the gate or the gate holds something other than the
// login.
LoginScreen *loginOf(const MyApp &root)
{
    auto *gate = qobject_cast<SessionGate *>(root.pageStack()->currentPage());
    return gate ? qobject_cast<LoginScreen *>(gate->content()) : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so this has to come first; a
    // platform already set in the environment is kept.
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

    bool ok = true;
    for (const bool dark : {false, true}) {
        {
            // The block ends this object before startApplication is given the same file.
            Preferences preferences(options.preferencesPath);
            preferences.setBool(ThemeProvider::kPrefKey, dark);
        }
        std::unique_ptr<QWidget> root(startApplication(options));
        auto *shell = qobject_cast<MyApp *>(root.get());
        if (!shell || !loginOf(*shell)) {
            std::fprintf(stderr, "the login did not show\n");
            return 1;
        }
        root->show();
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        // The & does not short-circuit, so later pictures are still written after a failure.
        ok &= save(root.get(), QSize(1280, 800),
                   out + QStringLiteral("/login-wide%1.png").arg(suffix));
        ok &= save(root.get(), QSize(420, 800),
                   out + QStringLiteral("/login-compact%1.png").arg(suffix));
        if (dark)
            continue;

        LoginScreen *screen = loginOf(*shell);
        screen->googleButton()->click();
        screen->loginButton()->click();
        // The Google message was cleared by the attempt; show it again over the refusals.
        screen->googleButton()->click();
        ok &= save(root.get(), QSize(420, 800), out + QStringLiteral("/login-errors.png"));

        root->resize(1280, 800);
        settle();
        screen->forgotButton()->click();
        settle();
        if (RecoverPasswordDialog *dialog = screen->recoverDialog()) {
            dialog->emailField()->setText(QStringLiteral("ana.tienda.mx"));
            // The text typed above has no @, so it is not a valid address.
            dialog->sendButton()->click();
        }
        ok &= save(root.get(), QSize(1280, 800), out + QStringLiteral("/login-recover.png"));
    }
    return ok ? 0 : 1;
}

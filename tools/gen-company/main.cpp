/*
 * Turns the command line into a CompanySize and a device folder, points this process at that
 * folder through the environment, and has CompanyGenerator fill it. The order matters: the folders
 * and the variables must be in place before the preferences and the store look up their paths, and
 * both paths are checked before either is opened. Progress and errors go to stderr, the final
 * summary to stdout. The exit code is 2 for a bad command line or a folder in use, and 1 for a
 * failure after that.
 */
#include <cstdio>
#include <exception>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"
#include "tools/gen-company/company_generator.h"

// Writes a generated company into a device folder. The program opens on it at its sale screen
// when started with that folder's environment:
//   XDG_DATA_HOME=<folder>/data XDG_CONFIG_HOME=<folder>/config Velmora
int main(int argc, char *argv[])
{
    // Under the program's own name: the folder look-ups below land where the program looks.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a generated company for Velmora."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QStringLiteral("Device folder to create (must be new or empty)."));
    const QCommandLineOption products(QStringLiteral("products"), QStringLiteral("Products."),
                                      QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption presentations(QStringLiteral("presentations"),
                                           QStringLiteral("Presentations per product (1-9)."),
                                           QStringLiteral("P"), QStringLiteral("3"));
    const QCommandLineOption sales(QStringLiteral("sales"), QStringLiteral("Sales."),
                                   QStringLiteral("M"), QStringLiteral("0"));
    const QCommandLineOption customers(QStringLiteral("customers"), QStringLiteral("Customers."),
                                       QStringLiteral("C"), QStringLiteral("0"));
    // The default comes from CompanySize itself, so it is written down in one place.
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("The users' password."),
                                      QStringLiteral("text"), CompanySize().password);
    parser.addOptions({products, presentations, sales, customers, password});
    // Ends the process itself on --help or an unknown option.
    parser.process(application);
    // showHelp does not return; it exits with the given code.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    CompanySize size;
    // toInt gives 0 for text that is no number, so only these flags tell "abc" from a real 0.
    // Ranges are not tested here: generate throws for them, and the catch below reports it.
    bool ok[4] = {};
    size.products = parser.value(products).toInt(&ok[0]);
    size.presentations = parser.value(presentations).toInt(&ok[1]);
    size.sales = parser.value(sales).toInt(&ok[2]);
    size.customers = parser.value(customers).toInt(&ok[3]);
    size.password = parser.value(password);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) {
        std::fprintf(stderr, "gen-company: N, P, M and C are whole numbers\n");
        return 2;
    }

    // Made absolute because the path ends up in the XDG variables and in user-dirs.dirs, where a
    // relative one would be ignored.
    const DeviceFolder device{QDir(parser.positionalArguments().front()).absolutePath()};
    // A missing folder is fine, as prepare makes it; one with contents is refused, so a new
    // company is not mixed with what is there.
    if (QDir(device.root).exists() && !QDir(device.root).isEmpty()) {
        std::fprintf(stderr, "gen-company: %s is not empty\n", qPrintable(device.root));
        return 2;
    }
    try {
        device.prepare();
        for (const auto &[name, value] : device.environment())
            qputenv(name.toUtf8().constData(), value.toUtf8());
        // Asked for after qputenv, or they would name the user's own folders. The slash in the
        // test below keeps a neighbour such as data2 from passing as data.
        const QString preferencesPath = Preferences::defaultPath();
        const QString databases = LocalStoreService::defaultFolder();
        // A look-up that missed the folder would write into the user's real data.
        if (!preferencesPath.startsWith(device.dataHome() + QLatin1Char('/')) ||
            QDir(databases) != QDir(device.documents())) {
            std::fprintf(stderr, "gen-company: the user folders did not follow the environment\n");
            return 1;
        }
        // prepare made the data folder itself, but not the folders below it that lead to the
        // preferences file.
        QDir().mkpath(QFileInfo(preferencesPath).absolutePath());
        Preferences preferences(preferencesPath);
        LocalStoreService localStore(preferences, databases);
        localStore.init();
        QElapsedTimer clock;
        clock.start();
        // The callback borrows clock, which is fine because generate calls it before returning.
        // Times count from the start of generation, not per batch.
        CompanyGenerator(preferences, localStore).generate(size, [&clock](const QString &step) {
            std::fprintf(stderr, "%s (%.1f s)\n", qPrintable(step), double(clock.elapsed()) / 1000);
        });
        std::printf("%s: %d productos × %d presentaciones, %d ventas, %d clientes en %s\n",
                    qPrintable(CompanyGenerator::kCompany), size.products, size.presentations,
                    size.sales, size.customers, qPrintable(device.root));
        std::printf("Sesión: %s\n", qPrintable(CompanyGenerator::kCashierEmail));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gen-company: %s\n", e.what());
        return 1;
    }
}

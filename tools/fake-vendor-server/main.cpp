// The fake vendor server as a program, so the application can be run against it locally:
//   fake-vendor-server --port 8765
// then start Velmora with --api-base-url=http://127.0.0.1:8765
// (scripts/run does both). What the demo holds (company, users, password, sessions, what was
// pushed) is kept in a folder of the user's data directory across restarts; --fresh starts
// again from the sample shop.

#include <cstdio>
#include <exception>
#include <utility>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_adjustments.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_parking.h"
#include "tools/fake-vendor-server/demo_purchases.h"
#include "tools/fake-vendor-server/demo_rentals.h"

namespace {

const QString kStateFile = QStringLiteral("estado.json");

// A new password for a new demo, kept with the demo's state from then on.
QString randomPassword()
{
    static const char letters[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString password = QStringLiteral("Demo-");
    for (int i = 0; i < 6; ++i) {
        const auto index = QRandomGenerator::system()->bounded(int(sizeof(letters) - 1));
        password.append(QLatin1Char(letters[index]));
    }
    return password;
}

// The saved state, or null when there is none or it cannot be read.
Json readState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        return json::parse(QString::fromUtf8(file.readAll()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fake-vendor-server: %s is not readable (%s); starting afresh\n",
                     qPrintable(path), e.what());
        return nullptr;
    }
}

bool writeState(const QString &path, const Json &state)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::fromStdString(state.dump()));
    // The demo's password and sessions are in it: for this user's eyes only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-demo-server"));

    DemoCompany demo;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the vendor API (127.0.0.1 only), with a demo company."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption companyOption(QStringLiteral("company"),
                                           QStringLiteral("Demo company name."),
                                           QStringLiteral("NAME"), demo.name);
    const QCommandLineOption schemaOption(QStringLiteral("schema"),
                                          QStringLiteral("Demo company identifier."),
                                          QStringLiteral("SCHEMA"), demo.schema);
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Demo e-mail."),
                                        QStringLiteral("EMAIL"), demo.email);
    const QCommandLineOption passwordOption(
        QStringLiteral("password"),
        QStringLiteral("Demo password (default: the saved one, or a new one for a new demo)."),
        QStringLiteral("PASSWORD"));
    const QCommandLineOption stateOption(
        QStringLiteral("state-dir"),
        QStringLiteral("Folder that keeps the demo's state across restarts."),
        QStringLiteral("DIR"), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QCommandLineOption freshOption(
        QStringLiteral("fresh"),
        QStringLiteral("Forget the saved state and start again from the sample shop."));
    parser.addOptions({portOption, companyOption, schemaOption, userOption, passwordOption,
                       stateOption, freshOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "fake-vendor-server: invalid port\n");
        return 2;
    }

    const QString stateDir = parser.value(stateOption);
    const QString statePath = QDir(stateDir).filePath(kStateFile);
    if (parser.isSet(freshOption))
        QFile::remove(statePath);

    FakeVendorServer server;
    const Json saved = readState(statePath);
    const bool restored = saved.is_object() && demo.fromJson(saved.value("empresa", Json()));
    if (!restored) {
        demo.name = parser.value(companyOption);
        demo.schema = parser.value(schemaOption);
        demo.email = parser.value(userOption);
        demo.password = randomPassword();
    }
    if (parser.isSet(passwordOption))
        demo.password = parser.value(passwordOption);
    // Creating a company's database takes the real server a while.
    demo.registrationDelay = std::chrono::seconds(4);
    demo.install(server, !restored);
    if (restored)
        server.importState(saved.value("servidor", Json::object()));

    // Written after every change, coalesced to one write per turn of the event loop.
    if (!QDir().mkpath(stateDir)) {
        std::fprintf(stderr, "fake-vendor-server: cannot create %s\n", qPrintable(stateDir));
        return 1;
    }
    bool writePending = false;
    const auto save = [&] {
        writePending = false;
        if (!writeState(statePath,
                        {{"empresa", demo.toJson()}, {"servidor", server.exportState()}}))
            std::fprintf(stderr, "fake-vendor-server: cannot write %s\n", qPrintable(statePath));
    };
    QObject::connect(&server, &FakeVendorServer::stateChanged, &server, [&] {
        if (writePending)
            return;
        writePending = true;
        QTimer::singleShot(0, &server, save);
    });
    save();

    if (!server.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "fake-vendor-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Supplier tickets the demo's reading understands (a QR code with their lines).
    const QString ticketsDir = QDir(stateDir).filePath(QStringLiteral("tickets"));
    DemoPurchases::writeSampleTickets(ticketsDir);
    DemoAdjustments::writeSampleSheets(ticketsDir);
    std::printf("Servidor de demostración en %s\n"
                "  Empresa:         %s\n"
                "  Usuario:         %s\n"
                "  Contraseña:      %s\n"
                "  Datos:           %s (%s)\n"
                "  Tickets:         %s\n",
                qPrintable(server.baseUrl()), demo.schema.toUtf8().constData(),
                demo.email.toUtf8().constData(), demo.password.toUtf8().constData(),
                QDir::toNativeSeparators(stateDir).toUtf8().constData(),
                restored ? "datos guardados" : "demostración nueva",
                QDir::toNativeSeparators(ticketsDir).toUtf8().constData());
    // The other demo companies take the same user and password.
    for (const auto &[label, schema] : {std::pair{"Alquiladora:", &DemoRentals::kShopSchema},
                                        std::pair{"Estacionamiento:", &DemoParking::kLotSchema}}) {
        if (server.hasCompany(*schema))
            std::printf("  %-16s %s (mismo usuario y contraseña)\n", label,
                        schema->toUtf8().constData());
    }
    std::fflush(stdout);
    return QCoreApplication::exec();
}

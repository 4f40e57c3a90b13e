// The fake vendor server as a program, so the application can be run against it locally:
//   fake-vendor-server --port 8765
// then start Velmora with --api-base-url=http://127.0.0.1:8765
// (scripts/run does both).

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_company.h"

namespace {

// A new password on every start unless one is given: the program prints it.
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-vendor-server"));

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
        QStringLiteral("password"), QStringLiteral("Demo password (default: a new one each start)."),
        QStringLiteral("PASSWORD"));
    parser.addOptions({portOption, companyOption, schemaOption, userOption, passwordOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "fake-vendor-server: invalid port\n");
        return 2;
    }

    demo.name = parser.value(companyOption);
    demo.schema = parser.value(schemaOption);
    demo.email = parser.value(userOption);
    demo.password =
        parser.isSet(passwordOption) ? parser.value(passwordOption) : randomPassword();

    FakeVendorServer server;
    demo.install(server);
    if (!server.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "fake-vendor-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Servidor de demostración en %s\n"
                "  Empresa:     %s\n"
                "  Usuario:     %s\n"
                "  Contraseña:  %s\n",
                qPrintable(server.baseUrl()), demo.schema.toUtf8().constData(),
                demo.email.toUtf8().constData(), demo.password.toUtf8().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

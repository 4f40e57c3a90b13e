// The fake vendor server as a program, so the application can be run against it locally:
//   fake-vendor-server --port 8765
// then start the application built with -DVELMORA_API_BASE_URL=http://127.0.0.1:8765.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "tests/support/fake_vendor_server.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-vendor-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the vendor API (127.0.0.1 only), with a demo login."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption companyOption(QStringLiteral("company"),
                                           QStringLiteral("Demo company name."),
                                           QStringLiteral("NAME"), QStringLiteral("Demo"));
    const QCommandLineOption schemaOption(QStringLiteral("schema"),
                                          QStringLiteral("Demo company schema."),
                                          QStringLiteral("SCHEMA"), QStringLiteral("demo"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Demo e-mail."),
                                        QStringLiteral("EMAIL"), QStringLiteral("demo@velmora.mx"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Demo password."),
                                            QStringLiteral("PASSWORD"), QStringLiteral("demo1234"));
    parser.addOptions({portOption, companyOption, schemaOption, userOption, passwordOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "fake-vendor-server: invalid port\n");
        return 2;
    }

    FakeVendorServer server;
    server.addUser(parser.value(companyOption), parser.value(schemaOption),
                   parser.value(userOption), parser.value(passwordOption));
    server.serveSalesPush();
    server.route("GET", QStringLiteral("/api/auth/perfil/"), [&](const FakeRequest &) {
        return FakeResponse::json(200, {{"id", 1},
                                        {"nombre", "Demo"},
                                        {"apellido", ""},
                                        {"email", parser.value(userOption).toStdString()},
                                        {"es_admin", true},
                                        {"permisos", Json::array()},
                                        {"rol", "Administrador"}});
    });
    if (!server.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "fake-vendor-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("fake-vendor-server on %s (company \"%s\", user %s)\n",
                qPrintable(server.baseUrl()), qPrintable(parser.value(companyOption)),
                qPrintable(parser.value(userOption)));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

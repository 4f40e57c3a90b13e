/*
 * Tests finding, downloading and naming an app update with two local servers, one answering the
 * list of builds and one handing out the files. `buscar` reads the list and gives an update or
 * nothing; `_descargarWindows` takes such an update, writes the installer into the temporary
 * folder and reports through signals. The static checks on version and address come first, because
 * search and download both turn away what those checks refuse: the version becomes part of a file
 * name, and the address decides where the file comes from.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/services/app_update_service.h"
#include "tests/support/fake_module_routes.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

// Versions are compared piece by piece as numbers, and a missing piece counts as 0, so 2.5 and
// 2.5.0 are equal and neither is newer. What follows a "-" or "+" is left out: 2.5.1-beta against
// 2.5.0+12 is 2.5.1 against 2.5.0, hence newer. Spaces around a piece do not matter, and an empty
// version equals 0.
TEST(AppUpdateVersions, NewerByDottedWholeNumbers)
{
    const struct
    {
        const char *candidate;
        const char *running;
        bool newer;
    } cases[] = {
        {"2.4.10", "2.4.9", true}, // numbers, not text
        {"2.4.9", "2.4.10", false},   {"2.5", "2.5.0", false},
        {"2.5.0", "2.5", false},      {"2.5.1-beta", "2.5.0+12", true},
        {"2.5.0", "2.5.0+12", false}, {"2.x", "2.0", false}, // a piece that is no number counts 0
        {"3", "2.99.99", true},       {"1.0.36", "1.0.35+38", true},
        {" 2 . 6 ", "2.5", true},     {"", "0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppUpdateService::esMasNueva(c.candidate, c.running), c.newer)
            << c.candidate << " vs " << c.running;
}

// This is stricter than the comparison because the accepted text goes into a file name. A piece
// may have nine digits but not ten, which keeps it within a 32-bit int. Slashes, spaces, suffixes,
// empty pieces and digits from other scripts are refused.
TEST(AppUpdateVersions, OnlyDigitsAndDotsUpToFourPieces)
{
    for (const char *good : {"2", "2.4", "2.4.10", "1.0.35.7", "10.0.0.123456789"})
        EXPECT_TRUE(AppUpdateService::versionAceptada(good)) << good;
    for (const char *bad : {"", "2.", ".2", "2..1", "1.2.3.4.5", "2.5.1-beta", "2.5+3", " 2.5",
                            "..\\..\\evil", "2/5", "2.5.exe", "1234567890", "٣.١"})
        EXPECT_FALSE(AppUpdateService::versionAceptada(bad)) << bad;
}

// Plain HTTP is accepted for the loopback addresses and localhost. The host has to match as a
// whole: 127.0.0.1.nip.io starts like a loopback address but is an ordinary name. An https address
// without a host is refused too.
TEST(AppUpdateVersions, DownloadsOnlyOverHttpsOrFromThisMachine)
{
    const struct
    {
        const char *url;
        bool accepted;
    } cases[] = {
        {"https://descargas.velmora.mx/Velmora-Setup-2.5.exe", true},
        {"http://127.0.0.1:8123/x.exe", true},
        {"http://localhost/x.exe", true},
        {"http://[::1]:9/x.exe", true},
        {"http://descargas.velmora.mx/x.exe", false},
        {"http://127.0.0.1.nip.io/x.exe", false},
        {"ftp://127.0.0.1/x.exe", false},
        {"file:///C:/x.exe", false},
        {"https:///x.exe", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppUpdateService::direccionAceptada(QUrl(QString::fromLatin1(c.url))), c.accepted)
            << c.url;
}

class AppUpdateServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(host.listen());
        server.makePublic(AppUpdateService::kDescargasPath);
        AppUpdateService::Config config;
        // The trailing slash checks the joining of base and path: the request must still arrive at
        // exactly kDescargasPath. The running version has a build suffix, so 2.4.9 in the list
        // must count as the same version.
        config.baseUrl = server.baseUrl() + u'/';
        config.runningVersion = QStringLiteral("2.4.9+31");
        config.tempFolder = dir.path();
        config.publisher = QStringLiteral("Velmora Pruebas");
        config.checkTimeout = 500ms;
        service = std::make_unique<AppUpdateService>(config);
    }

    void publish(const Json &descargas)
    {
        server.route("GET", AppUpdateService::kDescargasPath, [descargas](const FakeRequest &) {
            return FakeResponse::json(200, {{"descargas", descargas}});
        });
    }

    struct Outcome
    {
        // An entry without a value means that the server did not state the total size.
        QList<std::optional<int>> progress;
        std::optional<QString> failure;
        bool finished = false;
    };

    // Starts a download and collects its signals until it finishes or fails. The slots are
    // connected after the download is created, so even an immediate refusal has to be reported
    // later from the event loop, or it would be missed here. The slots write to the local
    // `outcome`, and the download is deleted before returning so that none can run afterwards.
    Outcome download(const AppUpdate &update)
    {
        Outcome outcome;
        AppUpdateDescarga *descarga = service->_descargarWindows(update);
        QObject::connect(descarga, &AppUpdateDescarga::progreso, descarga,
                         [&outcome](const std::optional<int> p) { outcome.progress.append(p); });
        QObject::connect(descarga, &AppUpdateDescarga::fallida, descarga,
                         [&outcome](const QString &message) { outcome.failure = message; });
        QObject::connect(descarga, &AppUpdateDescarga::terminada, descarga,
                         [&outcome] { outcome.finished = true; });
        EXPECT_TRUE(waitUntil([&outcome] { return outcome.finished || outcome.failure; }));
        runEventLoopFor(50ms); // nothing is reported after the end
        delete descarga;
        return outcome;
    }

    QByteArray installer(const QString &version) const
    {
        // A file that cannot be opened gives an empty array, which the comparisons with the served
        // body then report.
        QFile file(dir.filePath(QStringLiteral("Velmora-Setup-%1.exe").arg(version)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    FakeVendorServer server;
    FakeDownloadHost host;
    std::unique_ptr<AppUpdateService> service;
};

// The Android entry has the higher version and comes first, so picking by version or position
// alone would fail. The spaces around the Windows version and address must be gone from the
// result, as both are used as they stand later on.
TEST_F(AppUpdateServiceTest, FindsANewerWindowsBuild)
{
    publish({{{"plataforma", "android"}, {"version", "9.0.0"}, {"url", "https://x/a.apk"}},
             {{"plataforma", "windows"},
              {"version", " 2.4.10 "},
              {"url", " https://descargas.velmora.mx/Velmora-Setup-2.4.10.exe "}}});
    const std::optional<AppUpdate> update = runTask(service->buscar());
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, QStringLiteral("2.4.10"));
    EXPECT_EQ(update->url, QStringLiteral("https://descargas.velmora.mx/Velmora-Setup-2.4.10.exe"));
    const FakeRequest request = server.requestsTo("GET", AppUpdateService::kDescargasPath).last();
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_FALSE(request.hasHeader("x-company-name"));
}

// In each case `buscar` must give nothing rather than throw, since an exception would come out of
// runTask and fail the test. Rows about the version use an address on this machine that would be
// accepted, which leaves the version as the reason for the refusal. The late answer takes 2 s
// against the 500 ms limit set in SetUp.
TEST_F(AppUpdateServiceTest, OffersNothingOnAnyDoubt)
{
    const QString url = host.baseUrl() + QStringLiteral("/setup.exe");
    const struct
    {
        const char *name;
        FakeResponse answer;
    } cases[] = {
        {"same version",
         FakeResponse::json(
             200,
             {{"descargas",
               {{{"plataforma", "windows"}, {"version", "2.4.9"}, {"url", url.toStdString()}}}}})},
        {"empty url", FakeResponse::json(
                          200, {{"descargas", {{{"plataforma", "windows"}, {"version", "3.0"}}}}})},
        {"no windows entry",
         FakeResponse::json(200, {{"descargas", {{{"plataforma", "macos"}, {"version", "3.0"}}}}})},
        {"no list", FakeResponse::json(200, Json::object())},
        {"entry not an object", FakeResponse::json(200, {{"descargas", {"windows"}}})},
        {"version of another shape", FakeResponse::json(200, {{"descargas",
                                                               {{{"plataforma", "windows"},
                                                                 {"version", "3.0-rc1"},
                                                                 {"url", url.toStdString()}}}}})},
        {"version that names another file",
         FakeResponse::json(200, {{"descargas",
                                   {{{"plataforma", "windows"},
                                     {"version", "9\\..\\..\\Startup\\x"},
                                     {"url", url.toStdString()}}}}})},
        {"plain http download from elsewhere",
         FakeResponse::json(200, {{"descargas",
                                   {{{"plataforma", "windows"},
                                     {"version", "3.0"},
                                     {"url", "http://descargas.velmora.mx/s.exe"}}}}})},
        {"server error", FakeResponse::json(500, {{"detail", "x"}})},
        {"not JSON", FakeResponse::raw(200, "<html>")},
        {"no answer in time", FakeResponse::json(200, Json::object()).after(2s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("GET", AppUpdateService::kDescargasPath, c.answer);
        EXPECT_FALSE(runTask(service->buscar(), 5s));
    }
    AppUpdateService unreachable({QStringLiteral("http://127.0.0.1:1"), "1.0", dir.path(), "x"});
    EXPECT_FALSE(runTask(unreachable.buscar()));
}

TEST_F(AppUpdateServiceTest, DownloadOutcomes)
{
    // Multiplying by 7 runs through all 256 byte values before repeating, so the file holds zeros
    // and line-break bytes that a text-mode write could alter.
    QByteArray body(300 * 1024, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    host.serve("/stated.exe", {200, body, FakeDownloadHost::Framing::statedLength, {}});
    host.serve("/unstated.exe", {200, body, FakeDownloadHost::Framing::noLength, {}});
    host.serve("/cut.exe", {200, body, FakeDownloadHost::Framing::truncated, {}});
    host.serve("/gone.exe", {404, "no", FakeDownloadHost::Framing::statedLength, {}});
    host.serve("/moved.exe",
               {302, {}, FakeDownloadHost::Framing::statedLength, host.baseUrl() + "/stated.exe"});
    host.serve("/away.exe",
               {302, {}, FakeDownloadHost::Framing::statedLength, "http://example.com/x.exe"});
    const auto at = [this](const char *path) { return host.baseUrl() + QString::fromLatin1(path); };

    // A stated length: whole percentages up to 100, and the file as sent. An older, longer file
    // of the same version is replaced.
    QFile old(dir.filePath(QStringLiteral("Velmora-Setup-2.5.exe")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // This file is 100 KB longer than the new one. Written over without being cut first, it would
    // keep a tail of 'x' bytes and fail the comparison below.
    old.write(QByteArray(400 * 1024, 'x'));
    old.close();
    Outcome stated = download({QStringLiteral("2.5"), at("/stated.exe")});
    EXPECT_TRUE(stated.finished);
    // The streamed part is evaluated just when the check fails, that is, when `failure` has a
    // value, so the dereference is valid.
    EXPECT_FALSE(stated.failure) << stated.failure->toStdString();
    ASSERT_FALSE(stated.progress.isEmpty());
    EXPECT_EQ(stated.progress.last(), 100);
    // Equal neighbours are allowed; what may not happen is a percentage going down.
    for (qsizetype i = 1; i < stated.progress.size(); ++i)
        EXPECT_LE(*stated.progress[i - 1], *stated.progress[i]);
    EXPECT_EQ(installer(QStringLiteral("2.5")), body);

    // No stated length: progress unknown, no completeness check.
    Outcome unstated = download({QStringLiteral("2.6"), at("/unstated.exe")});
    EXPECT_TRUE(unstated.finished);
    ASSERT_FALSE(unstated.progress.isEmpty());
    for (const std::optional<int> &p : unstated.progress)
        EXPECT_FALSE(p);
    EXPECT_EQ(installer(QStringLiteral("2.6")), body);

    // Fewer bytes than stated.
    Outcome cut = download({QStringLiteral("2.7"), at("/cut.exe")});
    EXPECT_FALSE(cut.finished);
    EXPECT_EQ(cut.failure, QStringLiteral("La descarga quedó incompleta."));

    // Refused, or a redirect away from HTTPS: nothing is written.
    for (const char *path : {"/gone.exe", "/away.exe"}) {
        Outcome refused = download({QStringLiteral("2.8"), at(path)});
        EXPECT_EQ(refused.failure, QStringLiteral("No se pudo descargar la actualización."))
            << path;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Velmora-Setup-2.8.exe"))));
    }

    // A redirect on this machine is followed.
    EXPECT_TRUE(download({QStringLiteral("2.9"), at("/moved.exe")}).finished);
    EXPECT_EQ(installer(QStringLiteral("2.9")), body);
}

// The first download has a good version and a refused address, the second the reverse, so each
// check is seen to act alone. The second address would have worked, and the request count of 0
// shows that the refusal comes before anything is fetched. A refused version is reported by signal
// from the download but thrown by `_instaladorWindows`.
TEST_F(AppUpdateServiceTest, NothingLeavesForAnUnsafeAddressOrVersion)
{
    host.serve("/s.exe", {200, "MZ", FakeDownloadHost::Framing::statedLength, {}});
    const Outcome http =
        download({QStringLiteral("3.0"), QStringLiteral("http://example.com/s.exe")});
    EXPECT_EQ(http.failure, QStringLiteral("No se pudo descargar la actualización."));
    const Outcome version =
        download({QStringLiteral("..\\..\\x"), host.baseUrl() + QStringLiteral("/s.exe")});
    EXPECT_EQ(version.failure, QStringLiteral("No se pudo descargar la actualización."));
    EXPECT_EQ(host.requests(QStringLiteral("/s.exe")), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());

    EXPECT_EQ(service->_instaladorWindows({QStringLiteral("2.5.1"), {}}),
              QDir(dir.path()).filePath(QStringLiteral("Velmora-Setup-2.5.1.exe")));
    EXPECT_THROW(service->_instaladorWindows({QStringLiteral("2.5/../../x"), {}}),
                 AppUpdateException);
}

TEST_F(AppUpdateServiceTest, CancelledDownloadReportsNothing)
{
    QByteArray body(64 * 1024, 'a');
    host.serve("/s.exe", {200, body, FakeDownloadHost::Framing::statedLength, {}});
    AppUpdateDescarga *descarga =
        service->_descargarWindows({QStringLiteral("3.1"), host.baseUrl() + "/s.exe"});
    int reports = 0;
    QObject::connect(descarga, &AppUpdateDescarga::progreso, descarga, [&reports] { ++reports; });
    QObject::connect(descarga, &AppUpdateDescarga::terminada, descarga, [&reports] { ++reports; });
    QObject::connect(descarga, &AppUpdateDescarga::fallida, descarga, [&reports] { ++reports; });
    // Cancelling comes before the event loop has run, so no report can have been delivered yet.
    // The 300 ms that follow give a transfer still going on time to show itself; a cancelled
    // download must not report a failure either.
    descarga->cancelar();
    runEventLoopFor(300ms);
    EXPECT_EQ(reports, 0);
    delete descarga;
}

#ifndef Q_OS_WIN
TEST_F(AppUpdateServiceTest, InstallingIsForWindowsOnly)
{
    // The installer is put in place under the expected name, so a missing file cannot be the
    // reason for the exception.
    QFile file(dir.filePath(QStringLiteral("Velmora-Setup-3.0.exe")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ");
    file.close();
    EXPECT_THROW(runTask(service->instalarWindows({QStringLiteral("3.0"), {}})),
                 AppUpdateException);
}
#endif

} // namespace

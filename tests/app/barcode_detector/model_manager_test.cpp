/*
 * Tests where ModelManager stores the model, when it downloads it and what it leaves behind after
 * a failure. The fixture points the model source at a local HTTP host; a test chooses the answer
 * with serve(), and download() runs ensureModel, returning the failure text and collecting the
 * progress reports. The file on disk is then checked in the temporary data folder. Other servers
 * replace the source where a test needs a silent or a demo host.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/barcode_detector/detector_error.h"
#include "app/barcode_detector/model_manager.h"
#include "detector_test_helpers.h"
#include "tests/support/fake_module_routes.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_downloads.h"

namespace {

using namespace Qt::StringLiterals;
using Framing = FakeDownloadHost::Framing;
using Report = std::pair<double, QString>;

QByteArray modelBytes(const qint64 size)
{
    // The pattern repeats every 251 bytes: built once and repeated, which stays quick for the
    // 64 MiB answers under the sanitizers.
    QByteArray period(251, '\0');
    // 251 is prime, so the 251 bytes are all different, and a lost or shifted block shows up when
    // the stored file is compared.
    for (int i = 0; i < 251; ++i)
        period[i] = char(i * 31 % 251);
    // One period more than the whole ones, then cut: 502 bytes come from three periods, 753 bytes,
    // of which the first 502 are kept.
    return period.repeated(size / 251 + 1).left(size);
}

class ModelManagerTest : public ::testing::Test, public DetectorTestBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.listen());
        ModelManager::setSourceForTesting(
            ModelManager::Source{QUrl(host.baseUrl() + ModelManager::kModelUrlPath), u"hub"_s});
    }

    // Sets the answer for the model's path; a later call replaces it for the next download. The
    // last field, a redirect target, stays empty.
    void serve(QByteArray body, const Framing framing = Framing::statedLength, int status = 200)
    {
        host.serve(ModelManager::kModelUrlPath, {status, std::move(body), framing, std::nullopt});
    }

    // The download's failure message, or "" when it succeeded.
    QString download()
    {
        // Cleared first, so that the reports belong to this download alone when a test runs
        // several.
        reports.clear();
        try {
            runTask(
                ModelManager::ensureModel(modelPath(), [this](const double f, const QString &m) {
                    reports.emplace_back(f, m);
                }));
        } catch (const DetectorError &error) {
            return error.message();
        }
        return {};
    }

    // -1 means that no file exists, which an empty file's size of 0 could not tell.
    qint64 storedSize() const
    {
        return QFileInfo::exists(modelPath()) ? QFileInfo(modelPath()).size() : -1;
    }

    FakeDownloadHost host;
    std::vector<Report> reports;
};

TEST_F(ModelManagerTest, TheModelLivesInTheDataFolder)
{
    // The fixture's writeFile and modelPath() spell the path out themselves; this ties them to the
    // one ModelManager uses.
    EXPECT_EQ(runTask(ModelManager::getDefaultModelPath()), modelPath());
    EXPECT_TRUE(QFileInfo(runTask(ModelManager::getDefaultModelDirectory())).isDir());
}

TEST_F(ModelManagerTest, WithoutADataFolderTheModelGoesToAPrivateTemporaryFolder)
{
    // A file where the data folder should be: its folders cannot be made.
    const QString blocked = dir.filePath(u"blocked"_s);
    writeFile(blocked, 10);
    ModelManager::setDataFolderForTesting(blocked);
    const QString folder = runTask(ModelManager::getDefaultModelDirectory());
    EXPECT_TRUE(folder.startsWith(QDir::tempPath()));
    // Only the group and other bits are masked in, and all of them must be clear: no other user
    // may read or replace the model.
    EXPECT_EQ(QFileInfo(folder).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(ModelManagerTest, OnlyAFileLargerThanTheMinimumIsAModel)
{
    EXPECT_FALSE(ModelManager::modelExists(modelPath()));
    // The limit itself is still too small; one byte more makes the file count as a model.
    writeFile(modelPath(), ModelManager::kMinimumBytes);
    EXPECT_FALSE(ModelManager::modelExists(modelPath()));
    writeFile(modelPath(), ModelManager::kMinimumBytes + 1);
    EXPECT_TRUE(ModelManager::modelExists(modelPath()));

    EXPECT_EQ(download(), QString());
    // With a model present nothing is requested, and a single report at 1.0 is all the caller
    // sees.
    EXPECT_EQ(host.requests(ModelManager::kModelUrlPath), 0);
    EXPECT_EQ(reports, (std::vector<Report>{{1.0, u"Model already available"_s}}));
}

TEST_F(ModelManagerTest, DownloadsOnceWithProgress)
{
    // A model of exactly the minimum is accepted once downloaded, though it would not count as
    // present on disk: the file lying there is replaced.
    writeFile(modelPath(), ModelManager::kMinimumBytes);
    const QByteArray model = modelBytes(ModelManager::kMinimumBytes);
    serve(model);
    EXPECT_EQ(download(), QString());
    EXPECT_EQ(host.requests(ModelManager::kModelUrlPath), 1);
    QFile stored(modelPath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == model);

    // An assertion, because the first two and the last three reports are read by index below.
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports[0], Report(0.0, u"Connecting to hub..."_s));
    EXPECT_EQ(reports[1], Report(0.1, u"Starting download..."_s));
    // Stops before the last two reports, which are about saving. Adding to i avoids an unsigned
    // subtraction that could wrap.
    for (std::size_t i = 2; i + 2 < reports.size(); ++i) {
        EXPECT_TRUE(reports[i].second.startsWith(u"Downloading: "_s));
        // Each report must be further on than the one before, so a repeated fraction fails too.
        EXPECT_GT(reports[i].first, reports[i - 1].first);
    }
    // The transfer runs from 0.1 to 0.9 of the whole progress, so 100% of the bytes is reported as
    // 0.9.
    EXPECT_EQ(reports[reports.size() - 3], Report(0.9, u"Downloading: 9.8 MB / 9.8 MB (100%)"_s));
    EXPECT_EQ(reports[reports.size() - 2], Report(0.9, u"Saving model file..."_s));
    EXPECT_EQ(reports.back(), Report(1.0, u"Model ready!"_s));
}

TEST_F(ModelManagerTest, WithoutAStatedLengthProgressCountsAgainstTheUsualSize)
{
    serve(modelBytes(13'000'000), Framing::noLength);
    EXPECT_EQ(download(), QString());
    EXPECT_EQ(storedSize(), 13'000'000);
    // The third from the end is the last download report; saving and ready follow it.
    const Report last = reports[reports.size() - 3];
    // 13,000,000 bytes are 12.4 units of 1,048,576. The total is an assumed size, so the
    // percentage can pass 100 and the fraction 0.9.
    EXPECT_EQ(last.second, u"Downloading: 12.4 MB / 12.2 MB (101%)"_s);
    EXPECT_GT(last.first, 0.9);
}

TEST_F(ModelManagerTest, AFailedDownloadLeavesNoFile)
{
    struct Case
    {
        const char *name;
        qint64 size;
        Framing framing;
        int status;
        QString message; // empty: any message
        bool oldFile;    // a too-small file lay at the path before
    };
    // The status is judged before the size: a 100-byte 404 is reported as HTTP 404, not as a
    // corrupted model. The "too small" answers arrive complete and fail on their size alone.
    const std::vector<Case> cases = {
        {"not found", 100, Framing::statedLength, 404, u"Failed to download model: HTTP 404"_s,
         true},
        {"server error", 100, Framing::statedLength, 503, u"Failed to download model: HTTP 503"_s,
         false},
        {"too small", 5'000'000, Framing::statedLength, 200,
         u"Downloaded model appears corrupted (size: 5000000 bytes)"_s, true},
        {"too small without a length", 10'239'999, Framing::noLength, 200,
         u"Downloaded model appears corrupted (size: 10239999 bytes)"_s, false},
        // Cut short after 6.5 MB of 13: never written, whatever the size.
        {"cut short", 13'000'000, Framing::truncated, 200, QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.oldFile)
            writeFile(modelPath(), 1000);
        serve(modelBytes(c.size), c.framing, c.status);
        const QString failure = download();
        EXPECT_FALSE(failure.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(failure, c.message);
        }
        // Also holds where an old file was written first: a failed download does not leave the
        // earlier, too-small file behind.
        EXPECT_EQ(storedSize(), -1);
    }
}

TEST_F(ModelManagerTest, AnAnswerLargerThanTheLimitIsRefused)
{
    // Without a stated length the full size is unknown, so the message can only say that the limit
    // was passed.
    serve(modelBytes(ModelManager::kMaximumBytes + 1), Framing::noLength);
    EXPECT_EQ(download(),
              u"Model download too large (more than %1 bytes)"_s.arg(ModelManager::kMaximumBytes));
    EXPECT_EQ(storedSize(), -1);
    // With a stated length the message names the exact size, one byte over the limit.
    serve(modelBytes(ModelManager::kMaximumBytes + 1), Framing::statedLength);
    EXPECT_EQ(download(),
              u"Model download too large (%1 bytes)"_s.arg(ModelManager::kMaximumBytes + 1));
    EXPECT_EQ(storedSize(), -1);
}

TEST_F(ModelManagerTest, OnlySecureAddressesOrThisMachine)
{
    // Plain HTTP to another machine is refused before anything is sent.
    ModelManager::setSourceForTesting(
        ModelManager::Source{QUrl(u"http://192.0.2.10"_s + ModelManager::kModelUrlPath), u"hub"_s});
    EXPECT_EQ(download(), u"Refusing to download the model from http://192.0.2.10"_s +
                              ModelManager::kModelUrlPath);

    // A redirect is followed only to an address that passes the same rule.
    ModelManager::setSourceForTesting(
        ModelManager::Source{QUrl(host.baseUrl() + u"/hub/best.rten"_s), u"hub"_s});
    host.serve(u"/hub/best.rten"_s,
               {200, {}, Framing::statedLength, u"http://192.0.2.10/best.rten"_s});
    EXPECT_EQ(download(), u"Refusing a redirect to http://192.0.2.10/best.rten"_s);
    host.serve(u"/hub/best.rten"_s,
               {200, {}, Framing::statedLength, host.baseUrl() + ModelManager::kModelUrlPath});
    // The permitted case: a redirect to this machine is followed, and the model served there is
    // stored under the usual path.
    serve(modelBytes(ModelManager::kMinimumBytes + 5));
    EXPECT_EQ(download(), QString());
    EXPECT_EQ(storedSize(), ModelManager::kMinimumBytes + 5);
}

TEST_F(ModelManagerTest, AServerThatNeverAnswersTimesOut)
{
    FakeVendorServer silent;
    ASSERT_TRUE(silent.listen());
    silent.setAuthRequired(false);
    silent.enqueue("GET", ModelManager::kModelUrlPath,
                   FakeResponse::raw(200, "x").withFault(FakeResponse::Fault::noAnswer));
    ModelManager::setSourceForTesting(
        ModelManager::Source{QUrl(silent.baseUrl() + ModelManager::kModelUrlPath), u"hub"_s});
    // A short limit keeps the test quick; the base class puts the normal one back afterwards.
    ModelManager::setConnectTimeoutForTesting(std::chrono::milliseconds(300));
    // A file too small to count as a model, so the download is attempted; it must be gone after
    // the timeout as well.
    writeFile(modelPath(), 10);
    EXPECT_EQ(download(), u"Connection timed out"_s);
    EXPECT_EQ(storedSize(), -1);
}

TEST_F(ModelManagerTest, TheDemoServerServesAModel)
{
    FakeVendorServer demo;
    ASSERT_TRUE(demo.listen());
    DemoDownloads::install(demo);
    // A demo run downloads from the API's own address.
    ModelManager::setSourceForTesting(
        ModelManager::Source{QUrl(demo.baseUrl() + ModelManager::kModelUrlPath), u"demo"_s});
    // Both sides keep their own constant for the path; if they drifted apart, a demo run would ask
    // for a path the demo server does not serve.
    EXPECT_EQ(DemoDownloads::kModelPath, ModelManager::kModelUrlPath);
    EXPECT_EQ(download(), QString());
    EXPECT_EQ(storedSize(), DemoDownloads::kModelBytes);
    // The demo model must also be larger than the minimum, or each later start would download it
    // again.
    EXPECT_TRUE(ModelManager::modelExists(modelPath()));
}

} // namespace

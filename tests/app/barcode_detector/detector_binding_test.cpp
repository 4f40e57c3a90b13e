#include <gtest/gtest.h>

#include <QLibrary>

#include "app/barcode_detector/barcode_detector.h"
#include "app/barcode_detector/detector_error.h"
#include "detector_test_helpers.h"
#include "tests/support/fake_module_routes.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

// What the stand-in library handed out and got back.
struct FakeCounts
{
    // The fields stand in the order in which fake_qorvi_counts fills its array, because
    // fakeCounts() builds the struct by position.
    int handed = 0;
    int released = 0;
    // Frees of a pointer the library does not have out at that moment: a second free of one reply
    // or a free of null lands here.
    int foreign = 0;
    int inits = 0;
};

FakeCounts fakeCounts()
{
    // The same file the detector loads, so the loader gives the copy already in the process, with
    // its counters. QLibrary does not unload when destroyed, so the counts last from one call to
    // the next.
    QLibrary library(QStringLiteral(FAKE_QORVI_LIB_PATH));
    auto counts = reinterpret_cast<void (*)(int *)>(library.resolve("fake_qorvi_counts"));
    int values[4] = {};
    if (counts)
        counts(values);
    return {values[0], values[1], values[2], values[3]};
}

// The arguments of the latest process_image call as "format,length,a,b,c,flag". The text is copied
// into a QString, since the library overwrites its own string on the next call.
QString fakeLastCall()
{
    QLibrary library(QStringLiteral(FAKE_QORVI_LIB_PATH));
    auto last = reinterpret_cast<const char *(*)()>(library.resolve("fake_qorvi_last_call"));
    return last ? QString::fromUtf8(last()) : QString();
}

class DetectorBindingTest : public ::testing::Test, public DetectorTestBase
{
protected:
    void SetUp() override { BarcodeDetector::setLibraryPath(QStringLiteral(FAKE_QORVI_LIB_PATH)); }

    void start()
    {
        writeFile(modelPath(), ModelManager::kMinimumBytes + 1);
        ASSERT_TRUE(BarcodeDetector::initialize(modelPath()));
    }

    // Runs the start-up without a progress callback and returns its failure message. Success gives
    // a placeholder text, so that a comparison with an expected message fails readably.
    QString startUpFailure()
    {
        try {
            runTask(BarcodeDetector::initializeOrDownload({}));
        } catch (const DetectorError &error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    }
};

TEST_F(DetectorBindingTest, ReadingBeforeStartUpIsAStateError)
{
    // start() is not called here, and the base class has reset the detector, so no earlier test's
    // start-up can satisfy this call.
    try {
        BarcodeDetector::processImage("x");
        FAIL() << "no error";
    } catch (const DetectorStateError &error) {
        EXPECT_EQ(error.message(), u"BarcodeDetector not initialized. Call initialize() first."_s);
    }
}

// The library allocates each reply and must get it back exactly once, also when reading it throws.
// The counters are therefore checked after the failing cases as well.
TEST_F(DetectorBindingTest, RepliesAreReadAndEachIsHandedBackOnce)
{
    start();
    struct Case
    {
        const char *reply;
        int results;         // -1: the reply fails
        const char *message; // the failure's message, when it is a detector error
    };
    // A null error counts as none, and an error object is printed with unquoted keys. A missing or
    // null box is accepted, but a box without confidence, a numeric text, or barcodes that are
    // absent or no list fail the whole reply.
    const std::vector<Case> cases = {
        {R"({"barcodes": []})", 0, nullptr},
        {R"({"error": null, "barcodes": [{"text": "750", "format": "EAN-13"}]})", 1, nullptr},
        {R"({"barcodes": [{"text": "A", "format": "Code128", "detection": {"left": 1, "top": 2,
            "right": 30, "bottom": 40, "confidence": 0.5}}, {"text": "B", "format": "QRCode",
            "detection": null}]})",
         2, nullptr},
        {R"({"error": "sin licencia"})", -1, "Error from Qorvi library: sin licencia"},
        {R"({"error": {"code": 3}})", -1, "Error from Qorvi library: {code: 3}"},
        {R"({"barcodes": [{"text": "A", "format": "EAN-13", "detection": {"left": 1, "top": 2,
            "right": 3, "bottom": 4}}]})",
         -1, nullptr},
        {R"({"barcodes": [{"text": 7, "format": "EAN-13"}]})", -1, nullptr},
        {R"({"barcodes": {"text": "A"}})", -1, nullptr},
        {R"({})", -1, nullptr},
        {"no es json", -1, nullptr},
        {"NULL", -1, "Qorvi process_image function returned a null pointer."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const FakeCounts before = fakeCounts();
        const QByteArray picture(c.reply);
        if (c.results >= 0) {
            EXPECT_EQ(int(BarcodeDetector::processImage(picture).size()), c.results);
        } else {
            try {
                BarcodeDetector::processImage(picture);
                // ADD_FAILURE lets the loop go on to the counter checks and the remaining cases;
                // FAIL would leave the test.
                ADD_FAILURE() << "no error";
            } catch (const DetectorError &error) {
                // The table's message also tells the kind of exception: with one, a DetectorError
                // must arrive; without one, a malformed reply must surface as some other
                // exception.
                EXPECT_TRUE(c.message) << qPrintable(error.message());
                if (c.message) {
                    EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
                }
            } catch (const std::exception &) {
                EXPECT_FALSE(c.message);
            }
        }
        const FakeCounts after = fakeCounts();
        // For "NULL" the library allocates nothing, so nothing may be counted as handed out or
        // released.
        const int handed = std::string_view(c.reply) == "NULL" ? 0 : 1;
        EXPECT_EQ(after.handed - before.handed, handed);
        EXPECT_EQ(after.released - before.released, handed);
        // An absolute zero, not a difference: it also shows that the null reply was not passed to
        // the free function.
        EXPECT_EQ(after.foreign, 0);
        // The picture goes as an encoded file with the fixed parameters.
        EXPECT_EQ(fakeLastCall(), u"3,%1,0,0,0,true"_s.arg(picture.size()));
    }
}

TEST_F(DetectorBindingTest, AReadIsTheLibrarysTextFormatAndBox)
{
    start();
    const auto found = BarcodeDetector::processImage(
        R"({"barcodes": [{"text": "ñ 7", "format": "Code128", "detection": {"left": 1,
            "top": 2, "right": 30, "bottom": 40, "confidence": 0.91234}}]})");
    ASSERT_EQ(found.size(), 1u);
    // The printed form rounds the confidence to three decimals, 0.91234 to 0.912, while the JSON
    // below keeps it whole. The box is called "bounds" here and "detection" in the JSON.
    EXPECT_EQ(found[0].toString(),
              u"BarcodeResult(text: \"ñ 7\", format: \"Code128\", bounds: DetectionBounds(left: "
              "1, top: 2, right: 30, bottom: 40, confidence: 0.912))"_s);
    EXPECT_EQ(json::dump(found[0].toJson()),
              uR"({"text":"ñ 7","format":"Code128","detection":{"left":1,"top":2,"right":30,)"
              uR"("bottom":40,"confidence":0.91234}})"_s);
    EXPECT_EQ(DetectorBarcodeResult::fromJson(found[0].toJson()), found[0]);
    const DetectorBarcodeResult bare{u"x"_s, u"EAN-8"_s, std::nullopt};
    // Without a box the JSON leaves the key out, but the printed form says null.
    EXPECT_EQ(json::dump(bare.toJson()), uR"({"text":"x","format":"EAN-8"})"_s);
    EXPECT_EQ(bare.toString(), u"BarcodeResult(text: \"x\", format: \"EAN-8\", bounds: null)"_s);
}

TEST_F(DetectorBindingTest, StartUpRefusals)
{
    // A model that is not there: the library is opened and bound, sdk_init is never called.
    const int inits = fakeCounts().inits;
    EXPECT_FALSE(BarcodeDetector::initialize(dir.filePath(u"missing.rten"_s)));
    EXPECT_EQ(fakeCounts().inits, inits);
    // A library without one of the four functions.
    BarcodeDetector::setLibraryPath(QStringLiteral(FAKE_QORVI_INCOMPLETE_LIB_PATH));
    // The model file now exists, so the two refusals that follow come from the library and not
    // from a missing model.
    writeFile(modelPath(), 2048);
    EXPECT_FALSE(BarcodeDetector::initialize(modelPath()));
    // No library at all.
    BarcodeDetector::setLibraryPath(dir.filePath(u"qorvi_barcode_lib.so"_s));
    EXPECT_FALSE(BarcodeDetector::initialize(modelPath()));
    EXPECT_FALSE(BarcodeDetector::isInitialized());
}

TEST_F(DetectorBindingTest, AFailedStartUpSaysWhyAndTheNextOneTriesAgain)
{
    // sdk_init refuses this model.
    writeFile(modelPath(), ModelManager::kMinimumBytes + 1, "refuse");
    // Taken before both attempts, so the later checks count the refused and the accepted start-up
    // together.
    const int inits = fakeCounts().inits;
    EXPECT_EQ(startUpFailure(), u"Failed to initialize barcode detector: Exception: Failed to "
                                "initialize barcode SDK with model: "_s +
                                    modelPath());
    EXPECT_FALSE(BarcodeDetector::isInitialized());

    writeFile(modelPath(), ModelManager::kMinimumBytes + 1, "ok");
    std::vector<std::pair<double, QString>> reports;
    runTask(BarcodeDetector::initializeOrDownload(
        [&reports](const double f, const QString &m) { reports.emplace_back(f, m); }));
    EXPECT_TRUE(BarcodeDetector::isInitialized());
    // One refused call and one accepted: the failure was not remembered, and the second start-up
    // reached sdk_init again.
    EXPECT_EQ(fakeCounts().inits, inits + 2);
    // The file is larger than the minimum, so no download is reported and both steps stand at 1.0.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(1.0, u"Model already available"_s));
    EXPECT_EQ(reports[1], std::make_pair(1.0, u"Initializing barcode SDK..."_s));
    // Once ready it stays ready: nothing is asked again.
    runTask(BarcodeDetector::initializeOrDownload({}));
    EXPECT_EQ(fakeCounts().inits, inits + 2);
}

TEST_F(DetectorBindingTest, AModelThatCannotBeDownloadedEndsTheStartUp)
{
    // Nothing is served on this host, so the model request gets a 404. No model file is written
    // first, which is what makes the start-up download.
    FakeDownloadHost host;
    ASSERT_TRUE(host.listen());
    ModelManager::setSourceForTesting(
        ModelManager::Source{QUrl(host.baseUrl() + ModelManager::kModelUrlPath), u"hub"_s});
    EXPECT_EQ(startUpFailure(), u"Failed to initialize barcode detector: Exception: Failed to "
                                "download model: HTTP 404"_s);
    EXPECT_FALSE(QFileInfo::exists(modelPath()));
}

} // namespace

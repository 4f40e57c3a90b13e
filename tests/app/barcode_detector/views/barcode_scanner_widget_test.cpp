/*
 * Drives the scanner view through fake devices, from opening the camera over detector start-up to
 * the reads handed to a callback. The fixture's tests script a shared camera state and a fake
 * reader first, then show a view and run the event loop until the expected state appears. Since
 * the test shares that state, counters such as `disposals` can still be read once the view is
 * gone. Outside the fixture, one test reads a rendered still with the detector library and another
 * opens the device camera.
 */
#include <gtest/gtest.h>

#include <QCameraDevice>
#include <QMediaDevices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "app/barcode_detector/barcode_detector.h"
#include "app/barcode_detector/detector_error.h"
#include "app/barcode_detector/views/camera.h"
#include "app/barcode_detector/views/barcode_scanner_widget.h"
#include "app/barcode_detector/views/direct_barcode_overlay_painter.h"
#include "scanner_fakes.h"
#include "tests/app/barcode_detector/detector_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

// The view keeps a callback into this fixture and a pointer to `reader`, so it must be destroyed
// first. Tests hold it in a local, which ends before the fixture does.
class ScannerViewTest : public ::testing::Test
{
protected:
    // Set up `camera` and `reader` before calling this: the view starts the devices on its own.
    std::unique_ptr<BarcodeScannerWidget> makeView()
    {
        auto view = std::make_unique<BarcodeScannerWidget>(
            [this](const BarcodeResult &read) { reports.push_back(read); },
            ScannerConfig::standard(), fakeDevices(camera, reader));
        view->resize(480, 360);
        view->show();
        return view;
    }

    bool waitForScanning(BarcodeScannerWidget &view)
    {
        return waitUntil([&view] { return view.isScanning(); }, std::chrono::seconds(5));
    }

    std::shared_ptr<FakeCameraState> camera = std::make_shared<FakeCameraState>();
    FakeReader reader;
    std::vector<BarcodeResult> reports;
};

TEST_F(ScannerViewTest, StartsCameraThenDetectorThenReportsTheFirstCodeOfEachPicture)
{
    // The reader waits at the gate after reporting its progress steps, so start-up rests at the
    // last one, 0.5, during the checks below.
    reader.holdStartUp();
    // Once these three are used up, `repeat` is empty and later pictures report nothing, so the
    // count stays at 2.
    camera->queued = {fakePicture(u"7501"_s) + ";" + fakePicture(u"SEGUNDO"_s, u"Code128"_s),
                      QByteArray(), fakePicture(u"7501"_s)};
    auto view = makeView();
    ASSERT_TRUE(waitUntil([&] { return reader.starts == 1; }));
    // Camera open, detector downloading: progress past the camera's 30 %.
    EXPECT_TRUE(view->isInitializing());
    // The camera fills the first 0.3 and the detector the remaining 0.7, so half a download gives
    // 0.65.
    EXPECT_DOUBLE_EQ(view->progress(), 0.3 + 0.7 * 0.5);
    EXPECT_EQ(view->statusMessage(), u"Downloading: 5.0 MB / 10.0 MB (50%)"_s);
    EXPECT_EQ(view->statusLabel()->text(), u"Descargando: 5.0 MB / 10.0 MB (50%)"_s);
    EXPECT_TRUE(view->showsDownloadNote());
    EXPECT_FALSE(view->isScanning());
    reader.releaseGate();

    ASSERT_TRUE(waitForScanning(*view));
    EXPECT_FALSE(view->isInitializing());
    EXPECT_FALSE(view->showsDownloadNote());
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    // Only the first code of the first picture; the empty picture reports nothing; the same
    // code again is reported again (the view does not filter repeats).
    EXPECT_EQ(reports[0].text, u"7501"_s);
    EXPECT_EQ(reports[0].format, u"EAN-13"_s);
    EXPECT_EQ(reports[1].text, u"7501"_s);
    EXPECT_EQ(camera->opens, 1);
    EXPECT_EQ(view->lastResult(), reports[1]);
}

TEST_F(ScannerViewTest, WithoutACameraTheErrorShowsAndNoModelIsFetched)
{
    camera->openFailure = u"No cameras available"_s;
    auto view = makeView();
    ASSERT_TRUE(waitUntil([&] { return view->errorMessage().has_value(); }));
    EXPECT_EQ(*view->errorMessage(),
              u"Camera initialization failed: Exception: No cameras available"_s);
    EXPECT_FALSE(view->isInitializing());
    EXPECT_TRUE(view->retryButton()->isVisibleTo(view.get()));
    // The camera is opened before the detector is asked, so a failed opening never reaches the
    // reader.
    EXPECT_EQ(reader.starts, 0);

    camera->openFailure.reset();
    // Now initialize returns without throwing but leaves the camera closed, which the view reports
    // with a message of its own.
    camera->staysClosed = true;
    view->retryButton()->click();
    // `isInitializing` is already false from the first failure, so the second opening is counted
    // too; otherwise the wait could end before the retry has begun.
    ASSERT_TRUE(waitUntil([&] { return camera->opens == 2 && !view->isInitializing(); }));
    EXPECT_EQ(view->errorMessage(), u"Failed to initialize camera"_s);
}

// The user reads what went wrong and what to do, in Spanish; the English of the camera layer
// stays in the log.
TEST_F(ScannerViewTest, EachFailureIsShownAsASpanishSentenceWithReintentar)
{
    const QString checkCamera = u"Revisa que esté conectada y que ningún otro programa la esté "
                                u"usando."_s;
    struct Case
    {
        std::optional<QString> openFailure;
        bool staysClosed = false;
        std::optional<QString> detectorFailure;
        QString shown;
    };
    const Case cases[] = {
        {u"No cameras available"_s,
         false,
         {},
         u"Este equipo no tiene una cámara conectada. Puedes leer los códigos con un escáner USB "
         u"o escribirlos."_s},
        {u"Camera initialization timed out (15s)"_s,
         false,
         {},
         u"La cámara no respondió. "_s + checkCamera},
        {u"Device or resource busy"_s, false, {}, u"No se pudo abrir la cámara. "_s + checkCamera},
        {{}, true, {}, u"No se pudo abrir la cámara. "_s + checkCamera},
        {{},
         false,
         u"Exception: Failed to download model: HTTP 404"_s,
         u"No se pudo preparar la lectura de códigos. La primera vez se descarga un modelo: "
         u"revisa la conexión a internet y vuelve a intentarlo."_s},
    };
    for (const Case &c : cases) {
        // A fresh state keeps the previous case's counters and open flag out of this one. The
        // reader can be shared: a failing start-up throws before it sets `ready`.
        camera = std::make_shared<FakeCameraState>();
        camera->openFailure = c.openFailure;
        camera->staysClosed = c.staysClosed;
        reader.failure = c.detectorFailure;
        auto view = makeView();
        ASSERT_TRUE(waitUntil([&] { return view->errorMessage().has_value(); }));
        EXPECT_EQ(view->errorLabel()->text(), c.shown);
        EXPECT_TRUE(view->errorLabel()->isVisibleTo(view.get()));
        EXPECT_EQ(view->retryButton()->text(), u"Reintentar"_s);
        // The sentence wraps inside the view.
        const QRect label(view->errorLabel()->mapTo(view.get(), QPoint()),
                          view->errorLabel()->size());
        EXPECT_TRUE(view->rect().contains(label)) << c.shown.toStdString();
        // A label can lie inside the view and still cut off its last lines, so its height must
        // also cover the wrapped text.
        EXPECT_GE(label.height(), view->errorLabel()->heightForWidth(view->errorLabel()->width()));
    }
}

TEST_F(ScannerViewTest, RetryAfterAFailedDownloadKeepsTheCameraAndAsksTheDetectorAgain)
{
    reader.failure = u"Exception: Failed to download model: HTTP 404"_s;
    auto view = makeView();
    ASSERT_TRUE(waitUntil([&] { return view->errorMessage().has_value(); }));
    // Two layers add the same prefix: the fake reader puts it before `failure`, and the view puts
    // it before the reader's error in its `Exception: ` form.
    EXPECT_EQ(*view->errorMessage(),
              u"Failed to initialize barcode detector: Exception: Failed to initialize barcode "
              "detector: Exception: Failed to download model: HTTP 404"_s);
    EXPECT_FALSE(view->detectorReady());

    reader.failure.reset();
    view->retryButton()->click();
    ASSERT_TRUE(waitForScanning(*view));
    // The retry takes up at the step that failed: one opening in total, but two detector starts.
    EXPECT_EQ(camera->opens, 1);
    EXPECT_EQ(reader.starts, 2);
    EXPECT_FALSE(view->errorMessage());
}

TEST_F(ScannerViewTest, ADetectorReadyFromAnEarlierViewIsNotStartedAgain)
{
    reader.ready = true;
    auto view = makeView();
    ASSERT_TRUE(waitForScanning(*view));
    EXPECT_EQ(reader.starts, 0);
    EXPECT_EQ(view->statusMessage(), u"Model already loaded"_s);
}

TEST_F(ScannerViewTest, TheOverlayFramesTheCodeAndKeepsItsBoxForTheSameCode)
{
    reader.ready = true;
    // One picture at a time, so each read is looked at before the next one arrives.
    camera->holdPictures = true;
    auto view = makeView();
    // Waiting for `held` comes first because `releasePicture` does nothing when no capture is
    // pending. These checks do not stop the test, so the sizes are asserted again before `reports`
    // is indexed.
    const auto hand = [&](const QByteArray &picture, std::size_t readsAfter) {
        EXPECT_TRUE(waitUntil([&] { return camera->held != nullptr; }));
        camera->releasePicture(picture);
        EXPECT_TRUE(waitUntil([&] { return reports.size() == readsAfter; }));
    };
    hand(fakePicture(u"SIN-CAJA"_s, u"Code128"_s), 1);
    // A read without a box keeps the crosshair.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].bounds);
    EXPECT_TRUE(view->overlay()->boxRect().isNull());
    // The box lists edges while QRectF takes a size: 110 - 10 = 100 wide and 60 - 20 = 40 high.
    hand(fakePicture(u"7501"_s, u"EAN-13"_s, u"10,20,110,60"_s), 2);
    hand(fakePicture(u"7501"_s, u"EAN-13"_s, u"200,200,300,240"_s), 3);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].bounds->value(u"left"_s), 200);
    // The same text and format at another place does not move the drawn box.
    EXPECT_EQ(view->overlay()->boxRect(), QRectF(10, 20, 100, 40));
}

TEST_F(ScannerViewTest, PauseStopsThePicturesAndResumeStartsThemWithoutReopening)
{
    reader.ready = true;
    auto view = makeView();
    ASSERT_TRUE(waitForScanning(*view));
    view->onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(view->isScanning());
    const int taken = camera->pictures;
    // 120 ms spans four frame intervals of 30 ms, so a timer left running would show up in the
    // count.
    runEventLoopFor(std::chrono::milliseconds(120));
    EXPECT_EQ(camera->pictures, taken);

    view->onApplicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitForScanning(*view));
    ASSERT_TRUE(waitUntil([&] { return camera->pictures > taken; }));
    EXPECT_EQ(camera->opens, 1);
}

TEST_F(ScannerViewTest, AFailedFrameIsDroppedAndTheNextOneRead)
{
    reader.ready = true;
    camera->queued = {"!the library refused", fakePicture(u"7501"_s)};
    auto view = makeView();
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0].text, u"7501"_s);
    EXPECT_FALSE(view->errorMessage());
}

TEST_F(ScannerViewTest, ARemovedViewReportsNothingFromWorkStillRunning)
{
    reader.ready = true;
    camera->holdPictures = true;
    auto view = makeView();
    ASSERT_TRUE(waitUntil([&] { return camera->held != nullptr; }));
    view.reset();
    EXPECT_EQ(camera->disposals, 1);
    camera->releasePicture(fakePicture(u"7501"_s));
    runEventLoopFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(reports.empty());

    // A start-up still waiting for the detector.
    reader.ready = false;
    reader.holdStartUp();
    camera->holdPictures = false;
    auto second = makeView();
    // The first view found the reader ready and did not start it, so a count of 1 means the second
    // view's start-up has reached the gate.
    ASSERT_TRUE(waitUntil([&] { return reader.starts == 1; }));
    second.reset();
    reader.releaseGate();
    runEventLoopFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(reports.empty());
}

TEST(ScannerViewEndToEnd, ACameraStillOfAPrintedCodeIsReadByTheDetectorLibrary)
{
    const DetectorTestBase detector;
    BarcodeDetector::setLibraryPath(QStringLiteral(QORVI_LIB_PATH));
    DetectorTestBase::writeFile(detector.modelPath(), ModelManager::kMinimumBytes + 1);
    auto camera = std::make_shared<FakeCameraState>();
    // The code sits in the middle of the page: (1280 - 360) / 2 = 460 and (720 - 140) / 2 = 290.
    const QImage still = detector_pictures::onPage(
        detector_pictures::render(ZXing::BarcodeFormat::EAN13, "7501031311309", 360, 140),
        QSize(1280, 720), QPoint(460, 290));
    camera->repeat = detector_pictures::encoded(still, "JPG");
    ScannerDevices devices;
    // Only the camera is replaced; the reader and the timings keep their defaults.
    devices.camera = [camera] { return std::make_unique<FakeCamera>(camera); };
    std::vector<BarcodeResult> reports;
    BarcodeScannerWidget view([&reports](const BarcodeResult &r) { reports.push_back(r); },
                              ScannerConfig::standard(), devices);
    // Exactly half the still in both directions, so picture coordinates are simply divided by 2
    // and nothing is cropped.
    view.resize(640, 360);
    view.show();
    // The real waits: 200 ms to the first tick, then 500 ms to the first picture.
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(reports[0].text, u"7501031311309"_s);
    EXPECT_EQ(reports[0].format, u"EAN-13"_s);
    // The box is drawn over the code, fitted into the view as the preview shows the picture.
    const QRectF box = view.overlay()->boxRect();
    // The code spans x = 460 to 820 in the still, which is 230 to 410 in the view; with 10 pixels
    // of slack the box must stay between 220 and 420.
    EXPECT_GT(box.left(), 460 / 2 - 10);
    EXPECT_LT(box.right(), (460 + 360) / 2 + 10);
}

} // namespace

namespace {

TEST(DeviceCamera, ADeviceWithoutCamerasSaysSo)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    const std::unique_ptr<Camera> camera = Camera::create();
    // EXPECT_THROW checks only the type, so the error is caught here to compare its text.
    try {
        runTask(camera->initialize(ScannerConfig::standard()));
        FAIL() << "no error";
    } catch (const DetectorError &error) {
        EXPECT_EQ(error.textForm(), u"Exception: No cameras available"_s);
    }
    EXPECT_FALSE(camera->isInitialized());
    EXPECT_THROW(runTask(camera->takePicture()), DetectorError);
}

} // namespace

// The AI capture step: which files are pictures, what the step shows for a file and an error,
// and the photo taken with the camera sheet.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ia/ia_camera_sheet.h"
#include "app/widgets/ia/ia_capture_step.h"
#include "app/widgets/ia/ia_pickers.h"
#include "app/widgets/ui/app_alert.h"
#include "tests/app/barcode_detector/views/scanner_fakes.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Each action adds one to its own slot of pressed: 0 camera, 1 gallery, 2 file, 3 by hand. The
// array needs four places and must outlive the step, since the lambdas keep the bare pointer. With
// manual false, onManual stays unset and the step makes no button for it.
IaCaptureInputs inputs(int *pressed, bool manual)
{
    IaCaptureInputs in;
    in.title = u"Paso 1: sube la hoja"_s;
    in.help = u"Hoja de conteo, reporte de mermas o lo que tengas."_s;
    in.icon = AppIconName::checklist;
    in.onCamera = [pressed] { pressed[0]++; };
    in.onGallery = [pressed] { pressed[1]++; };
    in.onFile = [pressed] { pressed[2]++; };
    if (manual)
        in.onManual = [pressed] { pressed[3]++; };
    return in;
}

} // namespace

TEST(IaCaptureStep, WhichFilesArePictures)
{
    // The last extension decides, whatever its case, and it must match whole: "foto.jpg.pdf" is a
    // document, "foto.pngx" and "foto.jpe" are not pictures, and "jpg" without a dot has no
    // extension at all.
    const struct
    {
        const char *path;
        bool picture;
    } rows[] = {
        {"TICKET.JPG", true}, {"/tmp/hoja.Jpeg", true}, {"a.png", true},
        {"a.webp", true},     {"a.heic", true},         {"a.gif", true},
        {"a.bmp", true},      {"hoja.pdf", false},      {"conteo.xlsx", false},
        {"foto.tiff", false}, {"foto.jpg.pdf", false},  {"foto.jpe", false},
        {"foto.pngx", false}, {"jpg", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(esImagenIA(QString::fromUtf8(r.path)), r.picture) << r.path;
    EXPECT_FALSE(esImagenIA(std::nullopt));
}

TEST(IaCaptureStep, ShowsTheFileTheErrorAboveItAndItsButtons)
{
    int pressed[4] = {0, 0, 0, 0};
    IaCaptureStep bare(inputs(pressed, false));
    EXPECT_EQ(bare.manualButton(), nullptr);
    EXPECT_EQ(bare.findChildren<QPushButton *>().size(), 3);
    EXPECT_EQ(bare.preview()->shows(), u"empty"_s);

    IaCaptureStep step(inputs(pressed, true));
    step.resize(600, 700);
    step.show();
    ASSERT_NE(step.manualButton(), nullptr);
    EXPECT_EQ(step.manualButton()->text(), u"Capturar a mano, sin IA"_s);
    step.setState(u"/tmp/ticket.pdf"_s, u"La lectura con IA necesita internet."_s);
    ASSERT_NE(step.errorAlert(), nullptr);
    EXPECT_EQ(step.errorAlert()->title(), u"La lectura con IA necesita internet."_s);
    EXPECT_EQ(step.errorAlert()->variant(), AppBadgeVariant::destructive);
    EXPECT_EQ(step.preview()->shows(), u"document"_s);
    EXPECT_EQ(step.preview()->documentName(), u"ticket.pdf"_s);
    // The new alert pushes the preview down only when the layout runs, which happens in the event
    // loop, so positions are compared after it settles.
    settleEvents();
    // Both corners are mapped to the step's own coordinates, because y() alone is relative to each
    // widget's parent.
    EXPECT_LT(step.errorAlert()->mapTo(&step, QPoint()).y(),
              step.preview()->mapTo(&step, QPoint()).y());

    // Without an error the alert is gone, so errorAlert() has to be asked again after each
    // setState and an earlier pointer not reused.
    step.setState(u"/tmp/TICKET.JPG"_s, std::nullopt);
    EXPECT_EQ(step.errorAlert(), nullptr);
    EXPECT_EQ(step.preview()->shows(), u"picture"_s);
    // Every button stays enabled and runs the host's action.
    for (QPushButton *b :
         {step.cameraButton(), step.galleryButton(), step.fileButton(), step.manualButton()}) {
        EXPECT_TRUE(b->isEnabled());
        b->click();
    }
    EXPECT_EQ(pressed[0] + pressed[1] + pressed[2] + pressed[3], 4);
}

// The photo is taken with the device's camera (a stand-in here) and written as a file; a device
// without a camera says so in a sentence; closing the sheet takes nothing.
TEST(IaCameraSheet, TakesAPhotoOrSaysWhyNot)
{
    // This switch is global, not tied to the window, so the test turns it back on at its end for
    // the tests that follow.
    AppTransitions::setAnimationsDisabled(true);
    QWidget window;
    window.resize(800, 600);
    window.show();

    // The state is shared by the test and each camera the factory builds. The test can set what
    // the camera gives before it exists and read the disposal count after it has gone.
    auto camera = std::make_shared<FakeCameraState>();
    camera->repeat = QByteArrayLiteral("\xff\xd8 una foto del ticket");
    const auto factory = [camera] { return std::make_unique<FakeCamera>(camera); };
    {
        // The task starts at once and stops at the open sheet. It is kept unawaited so that the
        // test can press the sheet's buttons, and only then is run to its result.
        QCoro::Task<std::optional<QString>> taking = showIaCameraSheet(&window, factory);
        IaCameraSheet *sheet = nullptr;
        // The sheet is looked up again on each try, as it may not be there yet. The shutter must
        // be enabled too, since click() on a disabled button does nothing.
        ASSERT_TRUE(waitUntil([&] {
            sheet = window.findChild<IaCameraSheet *>();
            return sheet && sheet->shutterButton()->isEnabled();
        }));
        sheet->shutterButton()->click();
        const std::optional<QString> path = runTask(std::move(taking));
        ASSERT_TRUE(path);
        QFile photo(*path);
        ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
        // The bytes the camera gave are written unchanged, without being encoded again.
        EXPECT_EQ(photo.readAll(), camera->repeat);
        // A supplier's ticket is for this user only: not in the shared temporary folder, and
        // neither the file nor its folder open to anyone else.
        const QFileInfo info(*path);
        EXPECT_NE(QDir(info.absolutePath()), QDir(QDir::tempPath()));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(info.permissions() & others, 0) << "photo";
        EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & others, 0) << "its folder";
        photo.remove();
        EXPECT_TRUE(esImagenIA(*path));
        // The camera may be released after the path is returned, so the count is waited for.
        EXPECT_TRUE(waitUntil([&] { return camera->disposals >= 1; }));
    }
    {
        QCoro::Task<std::optional<QString>> taking = showIaCameraSheet(&window, factory);
        IaCameraSheet *sheet = nullptr;
        // The assignment inside the condition is intended: the wait ends as soon as a sheet is
        // found. The shutter is not waited for, so closing has to work whether or not the camera
        // is ready.
        ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<IaCameraSheet *>()); }));
        sheet->closeButton()->click();
        EXPECT_EQ(runTask(std::move(taking)), std::nullopt);
    }
    // Set only now because the state is shared: the cameras of the two rounds above had to open.
    camera->openFailure = u"No cameras available"_s;
    try {
        runTask(showIaCameraSheet(&window, factory));
        // Reached only if nothing was thrown. ADD_FAILURE records the failure and goes on, so the
        // animations are still turned back on below.
        ADD_FAILURE() << "a device without a camera took a photo";
    } catch (const IaPickError &e) {
        EXPECT_EQ(e.message(), u"este equipo no tiene una cámara disponible."_s);
    }
    EXPECT_TRUE(AppOverlay::openIn(&window).isEmpty() ||
                waitUntil([&] { return AppOverlay::openIn(&window).isEmpty(); }));
    AppTransitions::setAnimationsDisabled(false);
}

// The camera's photo goes when another choice replaces it or its keeper goes; a file of the
// user's is never removed.
TEST(IaTakenPhoto, RemovesOnlyTheCamerasPhotoOnceItIsDone)
{
    QTemporaryDir dir;
    // Makes an empty file and returns its path. The handle closes when the lambda ends, so the
    // file is not held open when it is to be removed.
    const auto file = [&dir](const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    };
    const QString first = file(u"foto-1.jpg"_s);
    const QString second = file(u"foto-2.jpg"_s);
    const QString users = file(u"ticket.jpg"_s);
    {
        IaTakenPhoto photo;
        photo.keep({first, std::nullopt, true});
        // The same path again must not count as a replacement, or the photo just kept would be
        // deleted.
        photo.keep({first, std::nullopt, true});
        EXPECT_TRUE(QFile::exists(first)) << "kept again, not replaced";
        // Replacing the camera's photo with the user's file deletes the photo. The last field,
        // false here, marks a file that is not the camera's, and so ticket.jpg survives the next
        // keep().
        photo.keep({users, std::nullopt, false});
        EXPECT_FALSE(QFile::exists(first));
        photo.keep({second, std::nullopt, true});
        EXPECT_TRUE(QFile::exists(second));
    }
    EXPECT_FALSE(QFile::exists(second)) << "the keeper went";
    EXPECT_TRUE(QFile::exists(users));
}

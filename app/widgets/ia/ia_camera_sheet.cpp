/*
 * Opens a full-screen overlay with a camera preview and turns one shot into the path of a file in
 * the scratch folder. The awaiting function builds the panel, and the panel ends that wait by
 * finishing the overlay, with a path after a good shot and with no value on close or failure. A
 * failure travels apart from the answer, as text kept in the panel, and is thrown as IaPickError
 * after the wait. The shutter stays disabled until the camera has opened.
 */
#include "app/widgets/ia/ia_camera_sheet.h"

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/barcode_detector/detector_error.h"
#include "app/barcode_detector/views/camera.h"
#include "app/barcode_detector/views/scanner_config.h"
#include "app/services/app_log.h"
#include "app/services/printing/pdf/shared_pdf.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ia/ia_pickers.h"
#include "app/widgets/ui/app_spinner.h"
#include "platform/core/clock.h"
#include "platform/files/private_files.h"

using namespace Qt::StringLiterals;

namespace {

// The camera layer speaks English; the user reads one Spanish sentence.
QString cameraFailureText(const QString &detail)
{
    qDebug().noquote() << u"[IA] Cámara: "_s + detail;
    // "No cameras available", thrown by start(), takes this branch; "Camera did not open" gets the
    // general sentence below. The detail itself goes to the log and not into the returned text.
    if (detail.contains(u"No cameras"_s, Qt::CaseInsensitive))
        return u"este equipo no tiene una cámara disponible."_s;
    return u"no se pudo usar la cámara."_s;
}

} // namespace

QCoro::Task<std::optional<QString>>
showIaCameraSheet(QWidget *context, std::function<std::unique_ptr<Camera>()> camera)
{
    auto *overlay = new AppOverlay(context, AppOverlay::Placement::fullScreen, 200);
    overlay->setBarrierDismissible(false);
    overlay->setBarrierLabel(u"Cerrar cámara"_s);
    auto *sheet = new IaCameraSheet(*overlay, camera ? camera() : Camera::create());
    overlay->setPanel(sheet);
    QPointer<IaCameraSheet> watched(sheet);
    // The failure is read before the overlay (and the sheet with it) goes.
    auto failure = std::make_shared<QString>();
    // Connected before open(), so that an early finish is not missed. The shared string outlives
    // both the panel and this handler, and the QPointer covers a panel that is already gone.
    QObject::connect(overlay, &AppOverlay::finished, overlay, [watched, failure] {
        if (watched)
            *failure = watched->failure();
    });
    QCoro::Task<QVariant> opened = overlay->open();
    const QVariant answer = co_await std::move(opened);
    // Tested before the answer: fail() finishes without a value, so a failure would otherwise pass
    // for a plain dismissal.
    if (!failure->isEmpty())
        throw IaPickError(*failure);
    // An answer of another type, or an empty string, counts as closed without a photo.
    if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty())
        co_return answer.toString();
    co_return std::nullopt;
}

// Takes ownership of the camera but only refers to the overlay, which must outlive the panel. The
// spinner is the first page of the stack and therefore shows until start() adds the preview.
IaCameraSheet::IaCameraSheet(AppOverlay &overlay, std::unique_ptr<Camera> camera)
    : m_overlay(overlay), m_camera(std::move(camera))
{
    setObjectName(u"IaCameraSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *surface = new QWidget;
    m_surface = new QStackedLayout(surface);
    auto *waiting = new QWidget;
    auto *waitingRow = new QHBoxLayout(waiting);
    waitingRow->addWidget(new AppSpinner(40, 3), 0, Qt::AlignCenter);
    m_surface->addWidget(waiting);
    column->addWidget(surface, 1);

    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 16, 24, 24);
    row->setSpacing(12);
    m_close = kitButton(u"Cerrar"_s, KitButtonVariant::outlined);
    m_shutter = kitButton(u"Tomar foto"_s, KitButtonVariant::filled);
    m_shutter->setIcon(MaterialIcons::icon(u"photo_camera"_s, &AppColors::primaryForeground));
    m_shutter->setEnabled(false);
    row->addStretch(1);
    row->addWidget(m_close);
    row->addWidget(m_shutter);
    row->addStretch(1);
    column->addWidget(bar);

    connect(m_close, &QPushButton::clicked, this, [this] { m_overlay.finish(); });
    connect(m_shutter, &QPushButton::clicked, this, [this] { takePhoto(); });
    // Opened once the sheet is on screen.
    QTimer::singleShot(0, this, [this] { start(); });
}

IaCameraSheet::~IaCameraSheet()
{
    // The camera may be null when the caller's function gave none; start() reports that case as a
    // missing camera.
    if (m_camera)
        m_camera->dispose();
}

void IaCameraSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(18, 18, 18));
}

void IaCameraSheet::fail(const QString &message)
{
    // Stored before finish(), because the handler of the overlay's finished signal reads it from
    // here.
    m_failure = message;
    m_overlay.finish();
}

// Brings the camera up and swaps the spinner for the preview. Its own checks throw DetectorError,
// so a missing camera, one that did not open and an error of the camera layer all end in fail().
QCoro::Task<void> IaCameraSheet::start()
{
    // The sheet can be closed and destroyed while the camera is opening; after the await, members
    // may be touched only if this pointer still holds.
    QPointer<IaCameraSheet> self(this);
    try {
        if (!m_camera)
            throw DetectorError(u"No cameras available"_s);
        QCoro::Task<void> opening = m_camera->initialize(ScannerConfig::standard());
        co_await std::move(opening);
        if (!self)
            co_return;
        // An initialize() that returns without throwing is not taken as proof that the camera is
        // open.
        if (!m_camera->isInitialized())
            throw DetectorError(u"Camera did not open"_s);
        QWidget *preview = m_camera->buildPreviewWidget(this);
        m_surface->addWidget(preview);
        m_surface->setCurrentWidget(preview);
        m_shutter->setEnabled(true);
        m_shutter->setFocus();
    } catch (const DetectorError &e) {
        if (self)
            fail(cameraFailureText(e.message()));
    } catch (const std::exception &e) {
        if (self)
            fail(cameraFailureText(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> IaCameraSheet::takePhoto()
{
    // The method is public, so the disabled button alone cannot keep out a second call. After a
    // successful shot m_taking stays true, and a further call while the overlay closes does
    // nothing.
    if (m_taking || !m_camera || !m_camera->isInitialized())
        co_return;
    QPointer<IaCameraSheet> self(this);
    m_taking = true;
    m_shutter->setEnabled(false);
    try {
        QCoro::Task<QByteArray> taking = m_camera->takePicture();
        const QByteArray bytes = co_await std::move(taking);
        if (!self)
            co_return;
        // A supplier's ticket is for this user only: 0600 in the application's own 0700 folder,
        // apart from the documents the user keeps.
        const QString folder = SharedPdf::scratchFolder();
        const QString path =
            QDir(folder).filePath(u"velmora-foto-%1.jpg"_s.arg(UniqueClockIds::nextMicros()));
        // The order matters: an empty shot stops before anything is created, and the folder must
        // exist with its own permissions before the file is written into it.
        if (bytes.isEmpty() || !private_files::makeOwnFolder(folder) ||
            !private_files::writeFile(path, bytes))
            throw DetectorError(u"The photo could not be written"_s);
        m_overlay.finish(path);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // A failed shot closes the whole sheet through fail(), so there is no second try in the
        // same sheet.
        m_taking = false;
        fail(cameraFailureText(QString::fromUtf8(e.what())));
    }
}

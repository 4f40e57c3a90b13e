/*
 * Plays the camera and the detector for the scanner view without hardware or a model. A picture is
 * plain text: `fakePicture` writes it, the camera hands it over from the queue or from `repeat`,
 * and the reader parses it back into results. Captures and detector start-up can each be suspended
 * on a promise that the test finishes later.
 */
#include "scanner_fakes.h"

#include <QCoro/QCoroFuture>
#include <QPainter>
#include <QWidget>

#include "app/barcode_detector/detector_error.h"

namespace {

class FakePreview final : public QWidget
{
public:
    FakePreview(QImage picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 40, 40));
        if (m_picture.isNull())
            return;
        // Fills the widget and crops the overhang evenly. A 1280x720 picture in a 480x360 widget
        // scales by 0.5 to 640x360 and is drawn from x = (480 - 640) / 2 = -80.
        const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect box(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, m_picture);
    }

private:
    QImage m_picture;
};

QCoro::Task<QByteArray> awaitHeldPicture(QFuture<QByteArray> picture)
{
    co_return co_await picture;
}

} // namespace

void FakeCameraState::releasePicture(const QByteArray &bytes)
{
    if (!held)
        return;
    // `held` is emptied before the promise finishes, because code resumed by it may take the next
    // picture, which is refused while `held` is set.
    const auto promise = std::move(held);
    held.reset();
    promise->addResult(bytes);
    promise->finish();
}

QCoro::Task<void> FakeCamera::initialize(const ScannerConfig &)
{
    ++m_state->opens;
    if (m_state->openFailure)
        throw DetectorError(*m_state->openFailure);
    m_state->open = !m_state->staysClosed;
    co_return;
}

// Not a coroutine itself: both errors are thrown at the call, not when the task is awaited.
QCoro::Task<QByteArray> FakeCamera::takePicture()
{
    if (!m_state->open)
        throw DetectorError(QStringLiteral("Camera not initialized"));
    if (m_state->held)
        throw DetectorError(QStringLiteral("Previous capture has not returned yet."));
    ++m_state->pictures;
    if (m_state->onPicture)
        m_state->onPicture();
    QByteArray bytes = m_state->repeat;
    if (!m_state->queued.empty()) {
        bytes = m_state->queued.front();
        m_state->queued.pop_front();
    }
    // A held capture ignores the bytes chosen above, even if they came off the queue;
    // `releasePicture` supplies them instead.
    if (m_state->holdPictures) {
        m_state->held = std::make_shared<QPromise<QByteArray>>();
        m_state->held->start();
        return awaitHeldPicture(m_state->held->future());
    }
    // The bytes go in as a parameter, which the coroutine copies into its frame; a capture would
    // die with the temporary lambda.
    return [](QByteArray b) -> QCoro::Task<QByteArray> { co_return b; }(bytes);
}

QWidget *FakeCamera::buildPreviewWidget(QWidget *parent)
{
    return new FakePreview(m_state->preview, parent);
}

void FakeCamera::dispose()
{
    ++m_state->disposals;
    // Closed before the held capture is released, so code resumed by it cannot start another one.
    m_state->open = false;
    m_state->releasePicture(QByteArray());
}

QCoro::Task<void> FakeReader::initializeOrDownload(DetectorProgress progress)
{
    ++starts;
    for (const auto &[fraction, message] : progressSteps)
        progress(fraction, message);
    if (gate) {
        // `releaseGate` drops the promise, so the wait runs on a future kept in this coroutine.
        QFuture<bool> waiting = gate->future();
        co_await waiting;
    }
    if (failure)
        throw DetectorError(QStringLiteral("Failed to initialize barcode detector: ") + *failure);
    ready = true;
}

void FakeReader::holdStartUp()
{
    gate = std::make_shared<QPromise<bool>>();
    gate->start();
}

void FakeReader::releaseGate()
{
    if (!gate)
        return;
    const auto promise = std::move(gate);
    gate.reset();
    promise->addResult(true);
    promise->finish();
}

std::vector<DetectorBarcodeResult> FakeReader::processImage(const QByteArray &bytes)
{
    ++reads;
    const QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QLatin1Char('!')))
        throw DetectorError(text.mid(1));
    std::vector<DetectorBarcodeResult> results;
    // An empty picture gives no parts and so no results. Missing fields read as empty text, and
    // missing or non-numeric edges as 0.
    for (const QString &code : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = code.split(QLatin1Char('|'));
        DetectorBarcodeResult result{parts.value(0), parts.value(1), std::nullopt};
        if (parts.size() > 2 && !parts[2].isEmpty()) {
            const QStringList box = parts[2].split(QLatin1Char(','));
            result.bounds =
                DetectionBounds{box.value(0).toLongLong(), box.value(1).toLongLong(),
                                box.value(2).toLongLong(), box.value(3).toLongLong(), 0.9};
        }
        results.push_back(result);
    }
    return results;
}

ScannerDevices fakeDevices(std::shared_ptr<FakeCameraState> camera, FakeReader &reader)
{
    ScannerDevices devices;
    devices.camera = [camera] { return std::make_unique<FakeCamera>(camera); };
    // Kept as a plain pointer: the reader must outlive the devices and the views using them.
    devices.reader = &reader;
    devices.timings.frameInterval = std::chrono::milliseconds(30);
    devices.timings.scanStartDelay = std::chrono::milliseconds(15);
    devices.timings.resumeDelay = std::chrono::milliseconds(30);
    return devices;
}

QByteArray fakePicture(const QString &text, const QString &format, const QString &box)
{
    return (text + QLatin1Char('|') + format + QLatin1Char('|') + box).toUtf8();
}

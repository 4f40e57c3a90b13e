/*
 * Reads an employee credential, from camera pictures or from digits typed by a USB scanner or the
 * keyboard, and answers once. The device camera opens in a coroutine; a timer then takes a picture
 * every 500 ms and hands it to the barcode reader, and codes of a fitting format travel to the
 * page in captured(). The page lets checador::credencial() judge both camera and typed codes. A
 * code, a camera error and Cancelar all end in _cerrar(), which emits finished() and then pops the
 * page.
 */
#include "app/screens/attendance/checador_scanner.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/barcode_detector/barcode_reader.h"
#include "app/barcode_detector/views/camera.h"
#include "app/barcode_detector/views/scanner_config.h"
#include "app/screens/attendance/checador_rules.h"
#include "app/screens/attendance/checador_views.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_scaffold.h"

using namespace Qt::StringLiterals;

namespace {

// A plain black area: the stage under the camera, and what stays when it cannot open.
class BlackArea final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// The hint on a translucent black box.
class HintBox final : public QWidget
{
public:
    explicit HintBox(QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        auto *hint = new QLabel(u"Acerca la credencial a la cámara"_s);
        QFont font = hint->font();
        // The look's fonts are sized in pixels (their point size reads -1).
        if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * 1.15));
        else
            font.setPointSizeF(font.pointSizeF() * 1.15);
        font.setWeight(QFont::Medium);
        hint->setFont(font);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        hint->setPalette(palette);
        layout->addWidget(hint);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(rect(), 8, 8);
    }
};

bool isCredentialFormat(const QString &format)
{
    // A loose match on the lower-cased format name: "QR_CODE" and "Code 128" pass, "EAN-13" does
    // not.
    const QString f = format.toLower();
    return f.contains(u"qr"_s) || f.contains(u"128"_s);
}

// The device's camera, a still picture every half second handed to the detector.
class DeviceCredentialCamera final : public CredentialCamera
{
public:
    DeviceCredentialCamera() : m_camera(Camera::create()) {}
    ~DeviceCredentialCamera() override
    {
        // Set before dispose(), so that a coroutine waking up during the teardown sees it and
        // stops. The QPointer alone would not do: it still points here until the QObject base is
        // destroyed.
        m_disposed = true;
        if (m_camera)
            m_camera->dispose();
    }

    void start() override { open(); }
    QWidget *preview(QWidget *parent) override
    {
        m_holder = new BlackArea(parent);
        auto *layout = new QVBoxLayout(m_holder);
        layout->setContentsMargins(0, 0, 0, 0);
        return m_holder;
    }

private:
    QCoro::Task<void> open()
    {
        QPointer<DeviceCredentialCamera> self(this);
        try {
            QCoro::Task<void> opening = m_camera->initialize(ScannerConfig::standard());
            co_await std::move(opening);
            // After a co_await the object may be gone. self is tested first because m_disposed is
            // a member and could not be read then.
            if (!self || m_disposed)
                co_return;
            BarcodeReader &reader = BarcodeReader::native();
            if (!reader.isReady()) {
                QCoro::Task<void> preparing = reader.initializeOrDownload({});
                co_await std::move(preparing);
                if (!self || m_disposed)
                    co_return;
            }
            // The holder is plain black until now, and stays so when the camera does not open. It
            // belongs to the page's widgets and may have gone during the wait.
            if (m_holder)
                m_holder->layout()->addWidget(m_camera->buildPreviewWidget(m_holder));
            auto *timer = new QTimer(this);
            // The task look() returns is dropped; QCoro lets the coroutine run on without it.
            // look() catches its own exceptions, so nobody has to wait for them.
            connect(timer, &QTimer::timeout, this, [this] { look(); });
            timer->start(500);
        } catch (const std::exception &e) {
            if (!self || m_disposed)
                co_return;
            // The camera layer says so in its message when the user refused the camera.
            const QString why = QString::fromUtf8(e.what()).toLower();
            emit failed(why.contains(u"permission"_s) || why.contains(u"denied"_s));
        } catch (...) {
            if (self && !m_disposed)
                emit failed(false);
        }
    }

    QCoro::Task<void> look()
    {
        // A picture may take longer than the 500 ms between ticks. Ticks that come meanwhile are
        // skipped, so one picture at most is being taken.
        if (m_looking || m_disposed)
            co_return;
        QPointer<DeviceCredentialCamera> self(this);
        m_looking = true;
        try {
            QCoro::Task<QByteArray> taking = m_camera->takePicture();
            const QByteArray picture = co_await std::move(taking);
            if (!self || m_disposed)
                co_return;
            CapturaCredencial captura;
            for (const DetectorBarcodeResult &read :
                 BarcodeReader::native().processImage(picture)) {
                if (isCredentialFormat(read.format))
                    captura.valores.append(read.text);
            }
            captura.foto = picture;
            // Cleared before the signal, because a receiver may close the page. After a normal
            // emit the object is not touched again.
            m_looking = false;
            if (!captura.valores.isEmpty())
                emit captured(captura);
        } catch (...) {
            // One picture that failed; the next one is taken at the next tick.
            if (self)
                m_looking = false;
        }
    }

    std::unique_ptr<Camera> m_camera;
    QPointer<QWidget> m_holder;
    bool m_looking = false;
    bool m_disposed = false;
};

} // namespace

std::unique_ptr<CredentialCamera> CredentialCamera::device()
{
    return std::make_unique<DeviceCredentialCamera>();
}

ChecadorScanner::ChecadorScanner(CredentialCamera::Factory camera, QWidget *parent)
    : QWidget(parent), m_camera(camera ? camera() : CredentialCamera::device())
{
    setObjectName(u"ChecadorScanner"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_stage = new BlackArea;
    auto *grid = new QGridLayout(m_stage);
    grid->setContentsMargins(0, 0, 0, 0);
    // The camera view and the overlay share cell 0, 0. The overlay is added later, so the hint and
    // the button lie over the picture.
    grid->addWidget(m_camera->preview(m_stage), 0, 0);
    auto *over = new QWidget;
    auto *column = new QVBoxLayout(over);
    column->setContentsMargins(16, 0, 16, 24);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new HintBox);
    m_cancel = kitButton(u"Cancelar"_s, KitButtonVariant::filled);
    checadorButtonSize(m_cancel, 44);
    connect(m_cancel, &QPushButton::clicked, this, [this] { _cerrar({}); });
    column->addWidget(m_cancel);
    grid->addWidget(over, 0, 0);

    AppScaffold::Inputs inputs;
    inputs.title = u"Credencial"_s;
    inputs.showHeader = false;
    inputs.body = m_stage;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));

    connect(m_camera.get(), &CredentialCamera::captured, this,
            [this](const CapturaCredencial &c) { _alDetectar(c); });
    connect(m_camera.get(), &CredentialCamera::failed, this,
            [this](const bool denied) { _errorCamara(denied); });
    // Started last: open() runs at once up to its first real wait, so a camera that fails
    // immediately emits failed() inside this call and the connections must already stand.
    m_camera->start();
}

ChecadorScanner::~ChecadorScanner() = default;

void ChecadorScanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void ChecadorScanner::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() == 1 && text.front() >= u'0' && text.front() <= u'9') {
        // Bounds the buffer. Digits past 64 are dropped, and a run that long is no 12-digit
        // credential anyway.
        if (m_tecleado.size() < 64)
            m_tecleado += text;
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Enter ends a read whatever it held. After 13 digits credencial() gives none, the buffer is
    // emptied, and the next 12 digits are judged on their own.
    const std::optional<QString> codigo = checador::credencial(m_tecleado);
    m_tecleado.clear();
    // Anything else typed is no credential: the page keeps reading.
    if (codigo)
        _cerrar({codigo, std::nullopt, std::nullopt});
}

void ChecadorScanner::_alDetectar(const CapturaCredencial &captura)
{
    // The first value that is a credential wins and takes its picture along. A missing value
    // becomes an empty string, which credencial() rejects.
    for (const std::optional<QString> &valor : captura.valores) {
        if (const std::optional<QString> codigo = checador::credencial(valor.value_or(QString()))) {
            _cerrar({codigo, captura.foto, std::nullopt});
            return;
        }
    }
}

void ChecadorScanner::_errorCamara(const bool permissionDenied)
{
    const QString message =
        permissionDenied ? u"Permite el uso de la cámara en Ajustes para leer la credencial."_s
                         : u"No se pudo abrir la cámara para leer la credencial."_s;
    // Not while the frame is being drawn: once the event loop is back.
    QPointer<ChecadorScanner> self(this);
    // A failure during the constructor comes before the caller can connect to finished().
    // Answering at once would lose the message; the zero timer lets the caller connect first.
    QTimer::singleShot(0, this, [self, message] {
        if (self)
            self->_cerrar({std::nullopt, std::nullopt, message});
    });
}

void ChecadorScanner::_cerrar(const ResultadoEscaneo &resultado)
{
    if (m_closed)
        return;
    // Set before the signal, so that a receiver leading back here finds the page closed. The page
    // is still used after the emit to find its stack, so a receiver must not delete it directly.
    m_closed = true;
    emit finished(resultado);
    if (PageStack *stack = PageStack::of(this))
        stack->pop();
}

/*
 * Renders the barcode scanner sheet to PNG files from staged inputs. One Shop, built once in a
 * temporary folder, supplies the preferences, local store and three products behind every picture.
 * For each look, size and scene, main builds a fresh AppState and window, opens the sheet with a
 * SceneCamera and, for the download scene, a DownloadingReader, lets the scene's `then` step drive
 * it, and grabs the window. Data folder, model file and products must be in place before the first
 * sheet opens. Two looks, two sizes and four scenes give 16 files.
 */
#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "app/barcode_detector/barcode_detector.h"
#include "app/barcode_detector/barcode_reader.h"
#include "app/barcode_detector/detector_error.h"
#include "app/barcode_detector/model_manager.h"
#include "app/barcode_detector/views/barcode_scanner_widget.h"
#include "app/barcode_detector/views/camera.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/pos/barcode_scanner/barcode_scanner_modal.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tools/render-support/render_support.h"

// Usage: render-scanner <output folder>
// Writes scan-sheet, scan-sheet-no-camera, scan-sheet-download and scan-sheet-recent, each
// -light/-dark and -wide/-compact.
namespace {

// What the camera sees: a soda's label with its EAN-13 on a counter.
QImage counterScene()
{
    // The image starts with undefined pixels; the gradient fill over the whole rectangle gives
    // each one a value.
    QImage scene(1280, 720, QImage::Format_RGB32);
    QPainter painter(&scene);
    QLinearGradient counter(0, 0, 0, 720);
    counter.setColorAt(0, QColor(92, 78, 64));
    counter.setColorAt(1, QColor(48, 40, 34));
    painter.fillRect(scene.rect(), counter);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect label(400, 170, 480, 380);
    painter.setBrush(QColor(245, 242, 235));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(label, 18, 18);
    painter.setBrush(QColor(200, 30, 45));
    painter.drawRoundedRect(QRect(label.left(), label.top(), label.width(), 96), 18, 18);
    // Squares off the lower corners of the red band: the rounded shape is 96 high with radius 18,
    // so its curve starts at 78, inside this strip from 60 to 96. Only the top corners stay round,
    // in line with the label's own.
    painter.fillRect(QRect(label.left(), label.top() + 60, label.width(), 36), QColor(200, 30, 45));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(label.left(), label.top(), label.width(), 96), Qt::AlignCenter,
                     QStringLiteral("REFRESCO 600 ml"));
    // The digits must be a valid EAN-13: the first twelve, weighted 1 and 3 in turn, sum to 75, so
    // the check digit is 5. They must also equal the barcode Shop gives "refresco", or the scan
    // would find no product.
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::EAN13);
    writer.setMargin(8);
    const ZXing::BitMatrix bars = writer.encode(std::string("7501055300075"), 340, 200);
    QImage code(bars.width(), bars.height(), QImage::Format_RGB32);
    // Light modules take the label's own background colour, so the quiet zone around the bars
    // blends into the label.
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x)
            code.setPixel(x, y, bars.get(x, y) ? qRgb(20, 20, 20) : qRgb(245, 242, 235));
    painter.drawImage(QPoint(label.center().x() - code.width() / 2, label.top() + 130), code);
    painter.setPen(QColor(40, 40, 40));
    font.setPixelSize(22);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(label.left(), label.top() + 340, label.width(), 30), Qt::AlignCenter,
                     QStringLiteral("7 501055 300075"));
    return scene;
}

// A camera that sees `scene` and hands it as a JPEG still; or none at all.
class SceneCamera final : public Camera
{
public:
    // An empty optional stands for a device without a camera.
    explicit SceneCamera(std::optional<QImage> scene) : m_scene(std::move(scene)) {}

    // As this is a coroutine, the error is stored in the task and reaches the caller when it
    // awaits, not at the call itself.
    QCoro::Task<void> initialize(const ScannerConfig &) override
    {
        if (!m_scene)
            throw DetectorError(QStringLiteral("No cameras available"));
        m_open = true;
        co_return;
    }
    bool isInitialized() const override { return m_open; }
    // Needs a scene, since m_scene is dereferenced unchecked; initialize() throws without one, so
    // call this only after it has succeeded.
    QCoro::Task<QByteArray> takePicture() override
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        m_scene->save(&buffer, "JPG", 90);
        co_return bytes;
    }
    // Also needs a scene. The widget holds its own QImage, so it does not depend on this camera
    // staying alive, and the parent owns it.
    QWidget *buildPreviewWidget(QWidget *parent) override
    {
        struct Preview final : QWidget
        {
            Preview(QImage image, QWidget *p) : QWidget(p), picture(std::move(image)) {}
            void paintEvent(QPaintEvent *) override
            {
                QPainter painter(this);
                painter.fillRect(rect(), Qt::black);
                // Fits the whole picture and centres it over black. In a 390x780 widget a 1280x720
                // scene becomes 390x219, drawn from y = 280.
                const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(
                    QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                          fitted),
                    picture);
            }
            QImage picture;
        };
        return new Preview(*m_scene, parent);
    }
    void dispose() override { m_open = false; }

private:
    std::optional<QImage> m_scene;
    bool m_open = false;
};

// A detector that is still downloading its model.
class DownloadingReader final : public BarcodeReader
{
public:
    bool isReady() const override { return false; }
    QCoro::Task<void> initializeOrDownload(DetectorProgress progress) override
    {
        progress(0.1, QStringLiteral("Starting download..."));
        // The value is 0.436: the 42% of the text laid over the span from 0.1 to 0.9.
        progress(0.1 + 0.8 * 0.42, QStringLiteral("Downloading: 5.2 MB / 12.2 MB (42%)"));
        // Never answered: kept for the life of the program, so the wait never ends.
        static std::vector<std::unique_ptr<QPromise<bool>>> waits;
        // Destroying an unfinished QPromise cancels and finishes its future, which would wake the
        // waiting coroutine. Each call adds one more promise to the list.
        waits.push_back(std::make_unique<QPromise<bool>>());
        waits.back()->start();
        QFuture<bool> never = waits.back()->future();
        co_await never;
    }
    std::vector<DetectorBarcodeResult> processImage(const QByteArray &) override { return {}; }
};

// Member order matters: destruction runs in reverse, so api and stockAlerts go before the
// preferences, secrets and store they were built with, and the folder is removed last.
struct Shop
{
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secrets;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;

    Shop()
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        secrets = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        // A loopback address, so requests stay on this machine.
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secrets,
                                           *preferences);
        store::Database &db = *localStore->store();
        // Stores a product and one presentation that points back to it through productUid. The
        // barcode and price sit on the presentation: "refresco" gets "refresco-pz" with its code
        // and 18.
        const auto add = [&db](const QString &uid, const QString &name, const QString &code,
                               const double price) {
            Product product;
            product.uid = uid;
            product.name = name;
            products(db).put(product);
            ProductPresentation unit;
            unit.uid = uid + QStringLiteral("-pz");
            unit.productUid = uid;
            unit.barcode = code;
            unit.precio = price;
            unit.esPredeterminada = true;
            productPresentations(db).put(unit);
        };
        add(QStringLiteral("refresco"), QStringLiteral("Refresco 600 ml"),
            QStringLiteral("7501055300075"), 18);
        add(QStringLiteral("galletas"), QStringLiteral("Galletas María 170 g"),
            QStringLiteral("7501000111206"), 21.5);
        add(QStringLiteral("leche"), QStringLiteral("Leche entera 1 l"),
            QStringLiteral("7501020515343"), 27);
    }

    // Hands out borrowed pointers, so the Shop must outlive each AppState made from them.
    AppServices services() const
    {
        AppServices s;
        s.preferences = preferences.get();
        s.localStore = localStore.get();
        s.api = api.get();
        s.stockAlerts = stockAlerts.get();
        return s;
    }
};

// Filled by position in main, so the field order must match the lists there. `then` runs once the
// sheet is open, before the picture is taken.
struct Scene
{
    const char *name;
    std::optional<QImage> camera;
    bool downloading = false;
    std::function<void(BarcodeScannerModal &)> then;
};

// Enters a code as if typed by hand. The task is not awaited; it stays alive in `scan` while the
// pump gives it time to finish.
void typeCode(BarcodeScannerModal &sheet, const QString &code)
{
    QCoro::Task<void> scan = sheet._handleScan(code, BarcodeScannerModal::ScanOrigin::manual);
    Q_UNUSED(scan)
    render::pump(50);
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv, QStringLiteral("render-scanner"));
    QTextStream log(stdout);

    Shop shop;
    // The real detector library with a model in the shop's data folder.
    BarcodeDetector::setLibraryPath(QStringLiteral(QORVI_LIB_PATH));
    ModelManager::setDataFolderForTesting(shop.dir.filePath(QStringLiteral("data")));
    {
        const QString model =
            shop.dir.filePath(QStringLiteral("data/kestro_barcode_scanner/models/best.rten"));
        QDir().mkpath(QFileInfo(model).absolutePath());
        QFile file(model);
        file.open(QIODevice::WriteOnly);
        // Filler bytes, one more than kMinimumBytes. The file closes at the end of this block, so
        // the content is written out before a sheet opens.
        file.write(QByteArray(ModelManager::kMinimumBytes + 1, 'm'));
    }

    const QImage scene = counterScene();
    const std::vector<Scene> scenes = {
        {"scan-sheet", scene, false,
         [](BarcodeScannerModal &sheet) {
             // Nothing is typed here: the product has to arrive through the camera, so wait for
             // the sheet to report it.
             render::pumpUntil([&sheet] { return !sheet.lastAddedText().isEmpty(); });
             render::pump(100);
         }},
        {"scan-sheet-no-camera", std::nullopt, false,
         [](BarcodeScannerModal &sheet) {
             // The same known code twice, then one that belongs to no product in the Shop.
             typeCode(sheet, QStringLiteral("7501000111206"));
             typeCode(sheet, QStringLiteral("7501000111206"));
             typeCode(sheet, QStringLiteral("7500000000000"));
             sheet.modeButton()->click();
             sheet.codeField()->setFocus();
         }},
        {"scan-sheet-download", scene, true, [](BarcodeScannerModal &) { render::pump(100); }},
        {"scan-sheet-recent", std::nullopt, false,
         [](BarcodeScannerModal &sheet) {
             typeCode(sheet, QStringLiteral("7501020515343"));
             typeCode(sheet, QStringLiteral("7501055300075"));
             typeCode(sheet, QStringLiteral("7500000000000"));
             sheet.recentButton()->click();
             render::pump(150);
         }},
    };

    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        for (const bool compact : {false, true}) {
            for (const Scene &s : scenes) {
                AppState state(shop.services(), 0);
                // Both tests are needed: a provider that has not begun loading is also not
                // loading, but its list is still empty. Scans need the products.
                render::pumpUntil([&state] {
                    return !state.products().isLoading() && !state.products().products().empty();
                });
                QWidget window;
                AppScope::install(&window, &state);
                window.resize(compact ? 390 : 1280, compact ? 780 : 720);
                window.show();
                DownloadingReader downloading;
                BarcodeScannerModalOptions options;
                // The capture copies the optional, and each call of the factory builds a new
                // camera from it.
                options.devices.camera = [camera = s.camera] {
                    return std::make_unique<SceneCamera>(camera);
                };
                if (s.downloading)
                    options.devices.reader = &downloading;
                // Not awaited, so the loop can go on while the sheet is open. QCoro tasks start
                // running at the call, which is why the sheet can be looked up right after it.
                QCoro::Task<void> opened = showBarcodeScannerModal(&window, std::move(options));
                auto *sheet = window.findChild<BarcodeScannerModal *>();
                render::pump(250);
                if (sheet && s.then)
                    s.then(*sheet);
                render::pump(150);
                if (QWidget *focused = QApplication::focusWidget(); focused && s.then == nullptr)
                    focused->clearFocus();
                // For example, scan-sheet-recent-dark-compact.png.
                const QString file =
                    QStringLiteral("%1/%2-%3-%4.png")
                        .arg(out, QString::fromUtf8(s.name),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             compact ? QStringLiteral("compact") : QStringLiteral("wide"));
                window.grab().save(file);
                log << file << Qt::endl;
                // Takes the state out of the window's scope before both are destroyed at the end
                // of this pass.
                AppScope::install(&window, nullptr);
            }
        }
    }
    return 0;
}

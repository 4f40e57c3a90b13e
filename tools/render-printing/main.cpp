/*
 * Photographs the printer settings, the label printer settings and the label sheet into PNG files,
 * at a wide and a compact size. A first shell is started just to fill the preferences and log an
 * administrator in; a second one, built over a copy of the same services, is the one drawn. The
 * print spooler is replaced before either shell exists, so the printers listed come from a fixed
 * set and not from the machine. Each picture's result is gathered into one flag, which decides the
 * exit code.
 */
#include <cstdio>
#include <map>

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>

#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/printing/print_labels_sheet.h"
#include "app/screens/printing/printer_settings_screen.h"
#include "app/routes/app_startup.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include <QScrollArea>
#include <QScrollBar>
#include "platform/preferences/preferences.h"
#include "platform/spooler/raw_print_spooler.h"
#include "tools/render-support/render_support.h"

namespace {

void settle(const int ms = 200)
{
    render::settle(ms);
}

// A false result stops nothing here: callers gather it with &=, so the remaining pictures are
// still taken.
bool save(QWidget *root, const QSize &size, const QString &path)
{
    return render::saveAt(root, size, path, 200);
}

// The queues a shop's computer would list.
class ShopQueues final : public RawPrintSpooler
{
public:
    // The first name is also the one main stores as the chosen receipt printer, so the choice is
    // found in this list; change both together.
    QStringList printers() override
    {
        return {QStringLiteral("EPSON TM-T20III"), QStringLiteral("Xprinter XP-420B"),
                QStringLiteral("Microsoft Print to PDF")};
    }
    // Drops the bytes and reports success, so printing through this instance reaches no real
    // queue.
    bool write(const QString &, const QByteArray &) override { return true; }
};

// Products, presentations and price lists are tied together by uid ("p1", "p2", "may"), so
// renaming one here means renaming it wherever it is repeated, main included. The preferences stay
// the caller's and have to outlive the sheet.
PrintLabelsInputs sampleInputs(Preferences *preferences)
{
    PrintLabelsInputs inputs;
    const auto product = [](const char *uid, const char *name, double stock) {
        Product p;
        p.uid = QString::fromLatin1(uid);
        p.name = QString::fromUtf8(name);
        p.stockBalances = {{QStringLiteral("w1"), stock}};
        return p;
    };
    Product shirt = product("p2", "Playera cuello redondo", 14);
    // The variant travels as JSON text, not as fields. The other product has none, so the sheet
    // shows both kinds.
    shirt.detail.edit().varianteJson = QStringLiteral(R"({"Talla":"M","Color":"Azul"})");
    inputs.products = {product("p1", "Refresco de cola 2 L", 36), shirt};
    const auto presentation = [](const char *product, const char *name, double price,
                                 const char *barcode) {
        ProductPresentation p;
        p.productUid = QString::fromLatin1(product);
        p.nombre = QString::fromUtf8(name);
        p.precio = price;
        p.barcode = QString::fromLatin1(barcode);
        // The "may" list gets nine tenths of the base price: 38.5 becomes 34.65 and 189 becomes
        // 170.1. "soc" gets no price here, so it is a list without prices.
        p.priceListPrices = {{QStringLiteral("may"), price * 0.9, 6}};
        return p;
    };
    std::map<QString, std::vector<ProductPresentation>> catalogue = {
        {QStringLiteral("p1"),
         {presentation("p1", "Pieza", 38.5, "750105530007"),
          presentation("p1", "Paquete 6", 215, "7501055300143")}},
        {QStringLiteral("p2"), {presentation("p2", "Pieza", 189, "PLY-M-AZ")}},
    };
    // The map is captured by copy because the function outlives this call; a reference would point
    // to a dead local. A uid that is not in the map gives an empty vector.
    inputs.presentations = [catalogue](const QString &uid) {
        const auto found = catalogue.find(uid);
        return found == catalogue.end() ? std::vector<ProductPresentation>{} : found->second;
    };
    PriceList mayoreo;
    mayoreo.uid = QStringLiteral("may");
    mayoreo.name = QStringLiteral("Mayoreo");
    PriceList socios;
    socios.uid = QStringLiteral("soc");
    socios.name = QStringLiteral("Socios");
    inputs.pricing.priceLists = {mayoreo, socios};
    inputs.activePriceLists = {mayoreo, socios};
    inputs.preferences = preferences;
    // A coroutine that ends at once, so asking for the printer's configuration from the sheet goes
    // nowhere.
    inputs.configurePrinter = []() -> QCoro::Task<void> { co_return; };
    return inputs;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is being
    // constructed.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);
    // Registered by address, so it is declared before the shells and outlives them.
    ShopQueues queues;
    RawPrintSpooler::setInstance(&queues);

    QTemporaryDir dir;
    const StartupOptions options = render::offlineOptions(dir);
    std::unique_ptr<QWidget> first(startApplication(options));
    // Null when the start gave no widget or one that is not the shell; nothing below could work
    // without it.
    auto *shell = qobject_cast<MyApp *>(first.get());
    if (!shell) {
        std::fprintf(stderr, "the shell did not start\n");
        return 1;
    }
    // Copied by value so that it survives the first shell, which is destroyed before the second is
    // built from it.
    AppServices services = shell->state()->services();
    Preferences &preferences = *services.preferences;
    preferences.setString(QStringLiteral("enterprise_business_type"), QStringLiteral("abarrotes"));
    // A receipt printer already chosen; no label printer yet.
    preferences.setString(QStringLiteral("printer_connection_type"), QStringLiteral("windows"));
    preferences.setString(QStringLiteral("printer_bt_name"), QStringLiteral("EPSON TM-T20III"));
    render::logInAdmin(services);
    // From here on `shell` dangles; only `services` and `preferences` may be used.
    first.reset();

    auto root = std::make_unique<MyApp>(services);
    root->show();
    root->resize(1280, 800);
    settle();
    bool ok = true;
    // Takes four pictures of whatever page is open: "printer-settings" gives -wide, -compact,
    // -wide-dark and -compact-dark. It leaves the dark theme set, so code that needs light has to
    // ask for it.
    const auto both = [&](const QString &name) {
        for (const bool dark : {false, true}) {
            root->state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            const QString look = dark ? QStringLiteral("-dark") : QString();
            ok &= save(root.get(), QSize(1280, 800), out + "/" + name + "-wide" + look + ".png");
            ok &= save(root.get(), QSize(390, 844), out + "/" + name + "-compact" + look + ".png");
        }
    };
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/printer-settings"));
    settle(400);
    both(QStringLiteral("printer-settings"));
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/label-printer-settings"));
    settle(400);
    both(QStringLiteral("label-printer-settings"));
    if (auto *screen = root->findChild<PrinterSettingsScreen *>()) {
        root->state()->theme().setTheme(ThemeMode::light);
        screen->tabBar()->setCurrentIndex(PrinterSettingsScreen::kNetworkTab);
        screen->hostField()->setText(QStringLiteral("192.168.1.120"));
        ok &= save(root.get(), QSize(1280, 800), out + "/label-printer-settings-network-wide.png");
        ok &=
            save(root.get(), QSize(390, 844), out + "/label-printer-settings-network-compact.png");
    }

    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/products"));
    settle();
    for (const bool dark : {false, true}) {
        root->state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        const QString look = dark ? QStringLiteral("-dark") : QString();
        // The window gets its size before the sheet is opened, so the sheet is laid out for that
        // size from the start.
        for (const QSize size : {QSize(1280, 900), QSize(390, 844)}) {
            root->resize(size);
            settle();
            auto sheet =
                showPrintLabelsSheet(root->pageStack()->currentPage(), sampleInputs(&preferences));
            settle(400);
            const QString form =
                size.width() < 600 ? QStringLiteral("compact") : QStringLiteral("wide");
            ok &= save(root.get(), size, out + "/print-labels-sheet-" + form + look + ".png");
            // Further down: a price list chosen, copies set and the preview of a label.
            const auto overlays = AppOverlay::openIn(root.get());
            // Any step of this chain may give null, and then just the preview picture is left out.
            auto *entity = overlays.isEmpty()
                               ? nullptr
                               : qobject_cast<EntitySheetBody *>(overlays.last()->panel());
            auto *body = entity ? qobject_cast<PrintLabelsBody *>(entity->content()) : nullptr;
            if (body && body->settings()) {
                // A copy is changed and handed back whole through _update; "may" is the uid given
                // in sampleInputs.
                LabelSettings settings = *body->settings();
                settings.content.listas = true;
                settings.priceListIds = {QStringLiteral("may")};
                body->_update(settings);
                body->_fillFromStock();
                body->_setCopies(2, 3);
                body->showPreview(1);
                settle();
                // The scroll bar's maximum is read after settling, once the layout has counted in
                // the preview.
                if (auto *scroll = entity->findChild<QScrollArea *>())
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                settle();
                const QString path =
                    out + "/print-labels-sheet-" + form + "-preview" + look + ".png";
                ok &= render::savePicture(root->grab(), path);
            }
            // Closed before the next pass, so that the last overlay is again the sheet just
            // opened.
            render::closeOverlays(root.get(), 200);
        }
    }
    // Unregistered while `queues` is still alive, as the spooler holds its address.
    RawPrintSpooler::setInstance(nullptr);
    return ok ? 0 : 1;
}

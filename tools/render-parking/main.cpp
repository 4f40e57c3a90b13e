// Usage: render-parking <screenshots folder>
// Writes, each -wide/-compact and -light/-dark: parking/parking, parking/entry-sheet,
// parking/exit-sheet, parking/stats; attendance/keypad, attendance/options,
// attendance/result, attendance/error, attendance/credential-typed, attendance/credential.
// Drawn over the demo server's car park with the clock at 10 June 2025, 12:00.

#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/attendance/checador_scanner.h"
#include "app/screens/attendance/checador_screen.h"
#include "app/screens/attendance/checador_views.h"
#include "app/screens/parking/parking_entry_form.h"
#include "app/screens/parking/parking_screen.h"
#include "app/screens/parking/parking_stats_screen.h"
#include "app/services/api_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_scaffold.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_attendance.h"
#include "tools/fake-vendor-server/demo_parking.h"
#include "tools/render-support/render_support.h"

using namespace Qt::StringLiterals;

namespace {

const QSize kWide(1280, 860);
const QSize kCompact(420, 844);

// A still of a camera in place of the live one.
class StillCamera final : public CredentialCamera
{
public:
    // Opens no device: the preview paints the same picture each time.
    void start() override {}
    QWidget *preview(QWidget *parent) override
    {
        struct Still final : QWidget
        {
            using QWidget::QWidget;
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                QLinearGradient g(0, 0, 0, height());
                g.setColorAt(0, QColor(0x3a, 0x40, 0x48));
                g.setColorAt(1, QColor(0x16, 0x18, 0x1c));
                p.fillRect(rect(), g);
                // Centred across and set a little above the middle: in a 400 x 400 preview the
                // card starts at (90, 50) and ends 150 short of the bottom edge.
                const QRect card(width() / 2 - 110, height() / 2 - 150, 220, 200);
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(QColor(0xf2, 0xf2, 0xf2));
                p.setPen(Qt::NoPen);
                p.drawRoundedRect(card, 12, 12);
                p.setBrush(Qt::black);
                // Squares of 16 at a step of 20, so seven of them span 136 and fit the 220 x 200
                // card from the offset (40, 30). A cell stays blank when i * 3 + j * 5 divides by
                // 4: (0, 0) gives 0 and (1, 1) gives 8, both blank, while (1, 0) gives 3 and is
                // drawn. The blanks therefore run along diagonals.
                for (int i = 0; i < 7; ++i)
                    for (int j = 0; j < 7; ++j)
                        if ((i * 3 + j * 5) % 4 != 0)
                            p.drawRect(card.left() + 40 + i * 20, card.top() + 30 + j * 20, 16, 16);
            }
        };
        return new Still(parent);
    }
};

// Asks each open overlay to finish, then lets events run until none is left. Without the wait the
// next picture could still show the old sheet.
void closeOverlays(MyApp &root)
{
    for (AppOverlay *overlay : AppOverlay::openIn(&root))
        overlay->finish();
    render::pumpUntil([&root] { return AppOverlay::openIn(&root).isEmpty(); });
}

// Puts the shop straight into the device's store, with no synchronisation: the branch and the
// products are read from the server's records, the register and its turn are made here. The branch
// record is dereferenced unchecked, so it must be on the server before this is called.
void seedDevice(ShellFixture &fixture, const FakeVendorServer &server)
{
    store::Database &db = *fixture.localStore->store();
    Branch branch = Branch::fromJson(*server.record(u"sucursales"_s, DemoParking::kLotBranch));
    branchs(db).put(branch);
    LocalProductRepository products(db);
    for (const Json &json : server.records(u"productos"_s)) {
        const Product product = Product::fromJson(json);
        products.saveProduct(product);
        std::vector<ProductPresentation> units;
        // A product without this key yields an empty list and so no units.
        for (const Json &unit : json.value("presentaciones", Json::array()))
            units.push_back(ProductPresentation::fromJson(product.uid, unit));
        products.replacePresentationsForProduct(product.uid, units);
    }
    // The turn and the register name each other: the cut carries the register's uid, and the
    // register's currentCutId carries the cut's. Change one and the other has to follow.
    CashCut cut;
    cut.uid = u"corte-caseta"_s;
    cut.registerId = DemoParking::kLotRegister;
    cut.branchId = DemoParking::kLotBranch;
    cut.openedAt = DateTime::now();
    cashCuts(db).put(cut);
    CashRegister caja;
    caja.uid = DemoParking::kLotRegister;
    caja.name = u"Caja caseta"_s;
    caja.branchId = DemoParking::kLotBranch;
    caja.currentCutId = cut.uid;
    cashRegisters(db).put(caja);
    // Written before MyApp is built in main, which then waits for a current branch.
    fixture.preferences->setString(BranchProvider::kSelectedBranchKey, DemoParking::kLotBranch);
}

} // namespace

// Sets up in a fixed order: time zone and clock, server and its records, device store, then the
// window. That one window serves all four passes, so each pass has to leave it as it found it:
// overlays closed, the kiosk page popped and the attendance log emptied.
int main(int argc, char **argv)
{
    render::preferOffscreen();
    // Set before the local time below is worked out, so that noon means the same instant whatever
    // the machine's own zone; tzset makes the C library read the variable again.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);
    QDir(out).mkpath(u"parking"_s);
    QDir(out).mkpath(u"attendance"_s);
    const DateTime now = DateTime::local(2025, 6, 10, 12, 0);
    const qint64 micros = now.microsecondsSinceEpoch();
    // The lambda holds the number by value and returns it on each call, so this clock stands still
    // during the run.
    Clock::setForTesting([micros] { return micros; });

    FakeVendorServer server;
    if (!server.listen())
        return 1;
    server.setAuthRequired(false);
    // The distance from the real clock to the fixed one, in whole seconds: if the real time were
    // one hour past the fixed one, this would be -3600. It is handed over before the demo data is
    // installed and seeded.
    DemoParking::setClockOffset(std::chrono::seconds(now.millisecondsSinceEpoch() / 1000 -
                                                     QDateTime::currentSecsSinceEpoch()));
    DemoParking::install(server);
    DemoAttendance::install(server);
    // seedDevice looks this record up by the same uid, so it has to be seeded first.
    server.seedRecord(u"sucursales"_s, {{"uid", DemoParking::kLotBranch.toStdString()},
                                        {"nombre", "Plaza Norte"},
                                        {"es_activa", true}});
    DemoParking::seedTariffs(server.store());
    DemoParking::seedSampleTickets(server.store(), DemoParking::kLotBranch);
    DemoAttendance::seedStaff(server.store());

    ShellFixture fixture;
    // Built after listen() has succeeded, from the server's own address, and before services()
    // hands the fixture's parts to MyApp.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    fixture.setBusiness(u"estacionamiento"_s);
    seedDevice(fixture, server);
    fixture.addLoggedUser(UserRole::admin);

    // Declared after the server and the fixture, so it is destroyed before them, while what it was
    // given still exists.
    MyApp root(fixture.services(true));
    root.resize(kWide);
    root.show();
    // Both the branch and the products seeded above must have reached the providers before a page
    // is opened.
    render::pumpUntil([&root] {
        return root.state() && root.state()->branches().currentBranch() &&
               !root.state()->products().products().empty();
    });
    int failures = 0;
    for (const bool dark : {false, true}) {
        root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        for (const bool compact : {false, true}) {
            // The size comes before the look: the third pass writes parking/stats-wide-dark.png,
            // for example.
            const QString suffix =
                (compact ? u"-compact"_s : u"-wide"_s) + (dark ? u"-dark"_s : u"-light"_s);
            // Counts a failed picture instead of stopping, so the others are still written and the
            // exit code tells of it at the end.
            const auto save = [&](const QString &name) {
                failures +=
                    render::saveStill(&root, out + u'/' + name + suffix + u".png"_s, 200) ? 0 : 1;
            };
            root.resize(compact ? kCompact : kWide);
            render::pump(300);

            AppNav::go(root.pageStack()->currentPage(), u"/parking"_s);
            ParkingScreen *parking = nullptr;
            // Looked up on each poll, because the screen may appear only once events have run;
            // null after the wait means none was found.
            render::pumpUntil([&] {
                parking = root.findChild<ParkingScreen *>();
                return parking && !parking->loading();
            });
            if (!parking) {
                std::fprintf(stderr, "render-parking: no parking screen\n");
                return 1;
            }
            save(u"parking/parking"_s);
            // Calls the action's own callback, with no mouse event aimed at a button.
            parking->scaffold()->inputs().primaryAction->onPressed();
            render::pumpUntil([&] { return root.findChild<ParkingEntryForm *>() != nullptr; });
            if (auto *form = root.findChild<ParkingEntryForm *>())
                form->plateEdit()->setText(u"VMR-482-K"_s);
            save(u"parking/entry-sheet"_s);
            closeOverlays(root);
            // Takes the second ticket of the list, so the seeded sample has to hold at least two.
            parking->_showExitSheet(parking->tickets().at(1));
            render::pump(300);
            save(u"parking/exit-sheet"_s);
            closeOverlays(root);

            AppNav::go(root.pageStack()->currentPage(), u"/parking-stats"_s);
            render::pumpUntil([&] {
                auto *stats = root.findChild<ParkingStatsScreen *>();
                return stats && !stats->loading();
            });
            save(u"parking/stats"_s);

            // The time clock, on its own page so its credential page can be pushed over it.
            ChecadorScreen::Hooks hooks = ChecadorScreen::installedHooks(
                [] { return std::unique_ptr<CredentialCamera>(new StillCamera); });
            auto *kiosk = new ChecadorScreen(*root.state(), hooks);
            root.pageStack()->push(kiosk, RouteSettings{u"/checador"_s, {}, {}});
            render::pump(300);
            // Two digits, so that the picture shows a PIN still being typed.
            for (const QString &d : {u"2"_s, u"5"_s})
                kiosk->_tecla(d);
            save(u"attendance/keypad"_s);
            // The refusal text is passed in directly; no PIN is sent for this picture.
            kiosk->_volverAlTeclado(u"PIN no reconocido."_s);
            save(u"attendance/error"_s);
            // These digits have to belong to one of the seeded staff, or the options step awaited
            // below is not reached.
            for (const QString &d : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
                kiosk->_tecla(d);
            kiosk->_continuar();
            render::pumpUntil([&] { return kiosk->paso() == ChecadorScreen::Paso::opciones; });
            save(u"attendance/options"_s);
            kiosk->_registrar(u"entrada"_s);
            render::pumpUntil([&] { return kiosk->paso() == ChecadorScreen::Paso::listo; });
            save(u"attendance/result"_s);
            kiosk->_volverAlTeclado();
            // A credential typed at the desk keyboard, nine of its twelve digits in.
            for (const QChar d : u"100000000"_s) {
                // Key_0 plus the digit gives the key code, so '1' becomes Key_1, and the character
                // goes along as the event's text. sendEvent delivers at once and does not take
                // ownership, so the event can live on the stack; naming the kiosk as receiver
                // makes keyboard focus irrelevant.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + d.digitValue(), Qt::NoModifier, d);
                QApplication::sendEvent(kiosk, &key);
            }
            save(u"attendance/credential-typed"_s);
            kiosk->_volverAlTeclado();
            kiosk->_usarCredencial();
            render::pumpUntil([&] { return root.findChild<ChecadorScanner *>() != nullptr; });
            render::pump(300);
            save(u"attendance/credential"_s);
            // The credential page lies over the kiosk and is closed first, so that the pop below
            // takes off the kiosk itself.
            if (auto *scanner = root.findChild<ChecadorScanner *>())
                scanner->_cerrar({});
            render::pump(300);
            root.pageStack()->pop();
            render::pump(300);
            // The next look's employee starts from the keypad again.
            for (const Json &c : server.records(DemoAttendance::kLog))
                server.store().remove(DemoAttendance::kLog,
                                      QString::fromStdString(c["uid"].get<std::string>()));
        }
    }
    Clock::setForTesting(nullptr);
    return failures == 0 ? 0 : 1;
}

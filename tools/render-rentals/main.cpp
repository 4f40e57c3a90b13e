// Usage: render-rentals <output folder>
// Writes, each -wide/-compact and -light/-dark: rentals-hoy, rentals-en-curso, rentals-atrasadas,
// rentals-reservadas, rentals-calendario, rentals-calendario-end (scrolled to its end),
// rentals-historial; wizard-1 to wizard-4; contract-reservada, contract-entregada,
// contract-atrasada, contract-devuelta, contract-cancelada; return-sheet (a piece short and the
// contract late); till-ticket (a contract's ticket at the sale screen); pos-catalogue;
// sales-empty.
// Drawn over the demo server's rental shop with the clock at 10 June 2025, 12:00.

#include <cstdio>
#include <ctime>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_router.h"
#include "app/routes/my_app.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/rentals/rental_calendar.h"
#include "app/screens/rentals/rental_feed.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_form_sections.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_return_form.h"
#include "app/screens/rentals/rental_wizard_view.h"
#include "app/screens/rentals/rentals_screen.h"
#include "app/services/api_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/scroll_hide_fab.h"
#include "platform/core/clock.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/app/screens/rentals/rental_shop_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/render-support/render_support.h"

using namespace Qt::StringLiterals;

namespace {

const QSize kWide(1280, 860);
const QSize kCompact(420, 844);

// One of the four looks a picture is drawn in, a theme and a window size. main() builds one for
// each pass, and its suffix keeps a pass from writing over the pictures of another.
struct RenderLook
{
    bool dark;
    bool compact;
    // The size comes first, then the theme: {true, false} gives -wide-dark and {false, true} gives
    // -compact-light. The callers add .png themselves.
    QString suffix() const
    {
        return (compact ? u"-compact"_s : u"-wide"_s) + (dark ? u"-dark"_s : u"-light"_s);
    }
};

// Builds the form's page through the router and pushes it over the current one, so that a later
// pop() goes back to what was there. Without a uid the route's argument is an invalid QVariant and
// the form starts as the wizard; with one it opens that contract. An empty string is not the same
// as no uid: it still travels as a valid QVariant.
QWidget *renderPush(MyApp &root, const std::optional<QString> &uid)
{
    const RouteSettings settings{u"/rental-form"_s, {}, uid ? QVariant(*uid) : QVariant()};
    QWidget *page = AppRouter::build(*root.state(), settings.name, settings);
    root.pageStack()->push(page, settings);
    render::pump(300);
    return page;
}

// Searches the current page anew at each call, so the answer follows the stack after a push or a
// pop. It is null when the top page holds no such form, and the callers test for that.
RentalFormScreen *renderForm(MyApp &root)
{
    return root.pageStack()->currentPage()->findChild<RentalFormScreen *>();
}

// Walks the server's contracts and returns the uid of the first one whose cliente_nombre equals
// the name, case and accents included. A customer with two contracts would give the one listed
// first, and a name with none gives an empty QString.
QString renderUidOf(FakeVendorServer &server, const QString &cliente)
{
    for (const Json &c : server.records(DemoRentals::kCollection)) {
        if (QString::fromStdString(c.value("cliente_nombre", Json("")).get<std::string>()) ==
            cliente)
            return QString::fromStdString(c.value("uid", Json("")).get<std::string>());
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    // Has to run before QApplication is built, since that is when Qt picks its platform plugin.
    render::preferOffscreen();
    // The zone is pinned before the first local time is worked out, so that the noon below is the
    // same instant on whatever machine draws. Mexico City is six hours behind UTC on that date,
    // which makes it 18:00 UTC. tzset() has the C library read the variable again.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);
    const DateTime now = DateTime::local(2025, 6, 10, 12, 0);
    // Taken once and captured by value, so the clock stands still: what is due or late does not
    // shift while the pictures are drawn.
    const qint64 micros = now.microsecondsSinceEpoch();
    Clock::setForTesting([micros] { return micros; });

    FakeVendorServer server;
    if (!server.listen())
        return 1;
    server.setAuthRequired(false);
    // The offset is the frozen noon minus the machine's real time in whole seconds, so a run
    // exactly one day after that noon gives -86400. QDateTime reads the system clock, which the
    // test clock above does not touch. It is set before the sample contracts are seeded.
    DemoRentals::setClockOffset(std::chrono::seconds(now.millisecondsSinceEpoch() / 1000 -
                                                     QDateTime::currentSecsSinceEpoch()));
    rentalshop::seedServer(server);
    DemoRentals::seedSampleContracts(server.store(), rentalshop::kBranch);

    ShellFixture fixture;
    // Puts in a service that talks to the server started above, which must be listening by now.
    // This has to be done before fixture.services() is handed to the app.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    fixture.setBusiness(u"alquiladora"_s);
    rentalshop::seedDevice(fixture, server);
    // The user comes before the turn because the turn is opened with this uid.
    const User user = fixture.addLoggedUser(UserRole::admin);
    rentalshop::openTurn(fixture, server, user.uid);

    MyApp root(fixture.services());
    root.resize(kWide);
    root.show();
    // The state is tested first because the branch and the products are reached through it. The
    // screens are opened once both are there, not over a shop still loading.
    render::pumpUntil([&root] {
        return root.state() && root.state()->branches().currentBranch() &&
               !root.state()->products().products().empty();
    });
    AppNav::go(root.pageStack()->currentPage(), u"/rentals"_s);
    render::pump(500);
    // Counts the pictures that could not be saved. The run goes on past them and the exit code
    // tells of them at the end, while a missing rentals screen or wizard ends it at once with 1.
    int failures = 0;
    // A tab's place in this list is the index given to setTab() and feed(), so the order has to
    // match the screen's own. The calendar is singled out below by its index, 4; moving it here
    // means changing that number too.
    const QStringList tabs = {u"hoy"_s,        u"en-curso"_s,   u"atrasadas"_s,
                              u"reservadas"_s, u"calendario"_s, u"historial"_s};
    // The four passes share one app and one server, so a pass has to leave them as it found them:
    // pushed pages popped, overlays finished and the cart empty.
    for (const bool dark : {false, true}) {
        root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        for (const bool compact : {false, true}) {
            const RenderLook look{dark, compact};
            root.resize(compact ? kCompact : kWide);
            render::pump(300);

            // The rentals screen, tab by tab.
            AppNav::go(root.pageStack()->currentPage(), u"/rentals"_s);
            render::pump(300);
            auto *rentals = root.pageStack()->currentPage()->findChild<RentalsScreen *>();
            if (!rentals) {
                std::fprintf(stderr, "render-rentals: no rentals screen\n");
                return 1;
            }
            for (int i = 0; i < tabs.size(); ++i) {
                rentals->setTab(i);
                // The calendar is ready once it lists some contract; the other tabs are ready when
                // their feed exists and has stopped loading. Both tests allow for a null pointer,
                // as a tab's content may not be built when the wait begins.
                render::pumpUntil([&] {
                    RentalFeed *feed = rentals->feed(i);
                    return i == 4
                               ? rentals->calendario() && !rentals->calendario()->rentas().empty()
                               : feed && !feed->cargando();
                });
                failures += render::saveStill(&root, out + u"/rentals-"_s + tabs[i] +
                                                         look.suffix() + u".png"_s)
                                ? 0
                                : 1;
                // Comes after the tab's own still, so that this pass scrolls the calendar only
                // once that picture is taken.
                if (i == 4) {
                    // Its end, the round button shown over it as after a touch of scrolling up.
                    if (auto *area = rentals->calendario()->findChild<QScrollArea *>())
                        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                    if (ScrollHideFabController *fab = rentals->scaffold()->fabController())
                        fab->setValue(true);
                    render::pump(300);
                    failures += render::saveStill(&root, out + u"/rentals-calendario-end"_s +
                                                             look.suffix() + u".png"_s)
                                    ? 0
                                    : 1;
                }
            }

            // The sales history of a rental shop that has charged nothing yet.
            AppNav::go(root.pageStack()->currentPage(), u"/sales"_s);
            render::pump(400);
            failures +=
                render::saveStill(&root, out + u"/sales-empty"_s + look.suffix() + u".png"_s) ? 0
                                                                                              : 1;
            // Goes back to the rentals before the wizard is pushed, so that this is the screen
            // under it and under the contracts that follow.
            AppNav::go(root.pageStack()->currentPage(), u"/rentals"_s);
            render::pump(300);

            // The wizard, step by step.
            renderPush(root, std::nullopt);
            // The same form serves the four steps: its page stays on the stack until the pop()
            // after wizard-4.
            RentalFormScreen *form = renderForm(root);
            if (!form)
                return 1;
            // The name goes both into the visible field and into the form's state, since setText()
            // does not emit textEdited as typing does. The telephone is written to the state
            // alone.
            if (auto *fechas = form->findChild<RentalFechasClienteSection *>()) {
                fechas->nombreEdit()->setText(u"Salón Jardín Las Flores"_s);
                form->form().escribir(RentalFormState::Campo::nombre, u"Salón Jardín Las Flores"_s);
                form->form().escribir(RentalFormState::Campo::telefono, u"55 7788 9900"_s);
            }
            render::pump(200);
            failures +=
                render::saveStill(&root, out + u"/wizard-1"_s + look.suffix() + u".png"_s) ? 0 : 1;
            form->_siguiente();
            render::pump(200);
            // The second step's picker has to exist and to have finished loading before its items
            // are read, or there would be nothing to add.
            render::pumpUntil([&] {
                auto *picker = form->findChild<RentalArticuloPicker *>();
                return picker && !picker->cargando();
            });
            auto *picker = form->findChild<RentalArticuloPicker *>();
            // Adds the table three times and the chair twice, one sumarArticulo() call at a time.
            // Items are found by their exact name, so renaming one in the seeded shop would leave
            // it out of the wizard without an error.
            for (const auto &[name, times] : {std::pair{u"Mesa redonda 10 personas"_s, 3},
                                              std::pair{u"Silla Tiffany dorada"_s, 2}}) {
                for (const AvailabilityItem &item : picker->items()) {
                    if (item.name == name) {
                        for (int t = 0; t < times; ++t)
                            form->form().sumarArticulo(item);
                    }
                }
            }
            render::pump(300);
            failures +=
                render::saveStill(&root, out + u"/wizard-2"_s + look.suffix() + u".png"_s) ? 0 : 1;
            form->_siguiente();
            form->form().escribir(RentalFormState::Campo::deposito, u"1500"_s);
            form->form().escribir(RentalFormState::Campo::direccion,
                                  u"Av. de las Flores 45, Coyoacán"_s);
            render::pump(300);
            failures +=
                render::saveStill(&root, out + u"/wizard-3"_s + look.suffix() + u".png"_s) ? 0 : 1;
            form->_siguiente();
            render::pump(300);
            failures +=
                render::saveStill(&root, out + u"/wizard-4"_s + look.suffix() + u".png"_s) ? 0 : 1;
            // The wizard is left from its last step without going any further, so the passes to
            // come do not find a contract added by this one.
            root.pageStack()->pop();
            render::pump(200);

            // A contract at each stage.
            for (const auto &[name, cliente] :
                 {std::pair{u"reservada"_s, u"Laura Méndez"_s},
                  std::pair{u"entregada"_s, u"Colegio Benito Juárez"_s},
                  std::pair{u"atrasada"_s, u"Roberto Salinas"_s},
                  std::pair{u"devuelta"_s, u"Eventos Aurora"_s},
                  std::pair{u"cancelada"_s, u"Jorge Pineda"_s}}) {
                // The customer's name is the link to the contract: the demo data must hold one for
                // each of these five, at the stage its picture is named after.
                renderPush(root, renderUidOf(server, cliente));
                // The form is looked up inside the wait because it may not be there on the first
                // try. It must show the contract view and have finished loading, or the picture
                // would catch it half filled.
                render::pumpUntil([&root] {
                    RentalFormScreen *f = renderForm(root);
                    return f && f->shown() == u"contract"_s && !f->form().cargando();
                });
                failures += render::saveStill(&root, out + u"/contract-"_s + name + look.suffix() +
                                                         u".png"_s)
                                ? 0
                                : 1;
                RentalFormScreen *shown = renderForm(root);
                if (name == u"atrasada"_s && shown) {
                    // The return: the wine glasses' line comes back one short, the contract late.
                    shown->_registrarDevolucion();
                    render::pumpUntil(
                        [&root] { return root.findChild<RentalDevolucionForm *>() != nullptr; });
                    // The search covers the whole window and also returns hidden forms, so the
                    // last visible one is kept.
                    RentalDevolucionForm *returning = nullptr;
                    for (RentalDevolucionForm *f : root.findChildren<RentalDevolucionForm *>()) {
                        if (f->isVisible())
                            returning = f;
                    }
                    if (returning) {
                        // Copied, not held by reference, so that the quantity stays put while the
                        // edit below feeds the form.
                        const RentalLine line = returning->draft().articulos().back();
                        QLineEdit *back = returning->devueltoEdit(line.uid);
                        // With the old text selected, insert() replaces it and goes through the
                        // field's validator, as typing would. A line of 24 pieces gets 23, one
                        // short.
                        back->selectAll();
                        back->insert(QString::number(line.cantidad - 1));
                    }
                    render::pump(400);
                    failures += render::saveStill(&root, out + u"/return-sheet"_s + look.suffix() +
                                                             u".png"_s)
                                    ? 0
                                    : 1;
                    // The sheet is closed without the return being confirmed, so the contract is
                    // still late when the next pass draws it.
                    for (AppOverlay *overlay : AppOverlay::openIn(&root))
                        overlay->finish();
                    render::pump(300);
                }
                if (name == u"reservada"_s && shown) {
                    // Charged at the till: the sale screen's ticket with the contract's lines.
                    shown->_cobrarEnPos();
                    // The sale screen has to be both visible and unblocked before it is drawn and
                    // its buttons are clicked.
                    render::pumpUntil([&root] {
                        auto *pos = root.findChild<PosScreen *>();
                        return pos && pos->isVisible() && !pos->isBlocked();
                    });
                    render::pump(300);
                    failures += render::saveStill(&root, out + u"/pos-catalogue"_s + look.suffix() +
                                                             u".png"_s)
                                    ? 0
                                    : 1;
                    if (auto *pos = root.findChild<PosScreen *>()) {
                        // The ticket opens from the band when this window size shows it, and from
                        // the floating button otherwise.
                        QAbstractButton *band = pos->cartBand()->button();
                        (band->isVisible() ? band : pos->cartFab())->click();
                        render::pump(400);
                        failures += render::saveStill(&root, out + u"/till-ticket"_s +
                                                                 look.suffix() + u".png"_s)
                                        ? 0
                                        : 1;
                        for (AppOverlay *overlay : AppOverlay::openIn(&root))
                            overlay->finish();
                        render::pump(300);
                        // Nothing is charged, and the contract's lines are taken out again. Left
                        // in the cart, they would show up in the next pass, and a real sale would
                        // fill the history that sales-empty needs empty.
                        root.state()->cart().clear();
                        // Takes off the sale screen alone. The contract under it goes with the
                        // pop() at the end of the loop, so this stage pops twice where the others
                        // pop once.
                        root.pageStack()->pop();
                        render::pump(300);
                    }
                }
                root.pageStack()->pop();
                render::pump(200);
            }
        }
    }
    // The frozen clock is taken out while the app, the fixture and the server still stand; they
    // are destroyed after the return, in the reverse order of their declaration.
    Clock::setForTesting(nullptr);
    return failures == 0 ? 0 : 1;
}

/*
 * Takes the rental form through its four-step wizard and its saving, loading and charging against
 * the fake server. Tests either click through the steps as a person would or fill the form state
 * directly with sumarArticulo and irAPaso, then compare what the wizard shows with the state and
 * with the requests the server counted. Once a contract is saved or loaded the form swaps the
 * wizard for the contract view, so wizard pointers are used only before that. Refusals and slow
 * answers are staged by queueing replies on the server for one path.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/routes/my_app.h"
#include "app/screens/rentals/rental_contract_view.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_form_sections.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_wizard_view.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/detail_row.h"
#include "tests/app/screens/rentals/rental_screen_helpers.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"
#include "tools/fake-vendor-server/demo_rentals.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace rentalscreens;
using catalogscreens::overlayButton;
using catalogscreens::overlayOpen;
using catalogscreens::SnackLog;
using Campo = RentalFormState::Campo;

namespace {

class RentalWizardTest : public RentalScreenTest
{
protected:
    // Null when the form shows no wizard before the wait runs out, as for a contract that is
    // already saved.
    RentalWizardView *wizardOf(RentalFormScreen *screen)
    {
        waitUntil([screen] { return screen->wizard() != nullptr; });
        settleEvents();
        return screen->wizard();
    }
    // The button is found by its text and must be enabled, because a click on a disabled one would
    // pass unnoticed. A failed ASSERT here returns from this helper only: the failure is recorded
    // and the calling test goes on.
    void click(RentalWizardView *wizard, const QString &text)
    {
        QPushButton *button = wizard->button(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        ASSERT_TRUE(button->isEnabled()) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settleEvents();
    }
    // Disabled buttons get " (off)" after their text, so a single comparison checks which buttons
    // there are, their order and their state.
    QStringList buttonTexts(RentalWizardView *wizard)
    {
        QStringList out;
        for (QPushButton *b : wizard->buttons())
            out.append(b->text() + (b->isEnabled() ? QString() : u" (off)"_s));
        return out;
    }
    // Null on a step whose picker is not the article one. Otherwise it waits for the picker's load
    // to end, so that the tiles can be read.
    RentalArticuloPicker *pickerOf(RentalWizardView *wizard)
    {
        auto *picker = qobject_cast<RentalArticuloPicker *>(wizard->picker());
        if (picker)
            waitUntil([picker] { return !picker->cargando(); });
        return picker;
    }
    // Needs the articles step to be showing, as the picker is used without a check. The result is
    // null when no tile has that name.
    RentalArticuloTile *tileNamed(RentalWizardView *wizard, const QString &name)
    {
        for (RentalArticuloTile *tile : pickerOf(wizard)->tiles()) {
            if (tile->item().name == name)
                return tile;
        }
        return nullptr;
    }
};

} // namespace

// A new contract goes through the four steps and is saved reserved: one PUT of the whole
// contract under the device's own uid and folio, then the contract page.
TEST_F(RentalWizardTest, ANewContractThroughTheWizard)
{
    startShop();
    RentalFormScreen *screen = openForm();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(screen);
    RentalWizardView *wizard = wizardOf(screen);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->scaffold()->inputs().title, u"Nueva renta"_s);
    EXPECT_EQ(wizard->scaffold()->inputs().subtitle, screen->form().folio());
    EXPECT_EQ(wizard->progressText(), u"Paso 1 de 4 · Fechas y cliente"_s);
    EXPECT_EQ(wizard->pregunta(), u"¿Cuándo sale y quién renta?"_s);
    EXPECT_EQ(buttonTexts(wizard), QStringList({u"Siguiente"_s}));
    EXPECT_EQ(wizard->summaryText(), QString());
    auto *fechas = wizard->content()->findChild<RentalFechasClienteSection *>();
    ASSERT_NE(fechas, nullptr);
    // The clock stands at 12:00, and the new contract is offered from 13:00 until the same hour of
    // the next day: 24 hours, charged as one day.
    EXPECT_EQ(fechas->inicioField()->text(), u"10 jun 2025, 13:00"_s);
    EXPECT_EQ(fechas->finField()->text(), u"11 jun 2025, 13:00"_s);
    EXPECT_EQ(fechas->diasText()->text(), u"Se cobran <b>1 día</b>"_s);
    QTest::keyClicks(fechas->nombreEdit(), u"Eva Ruiz"_s);
    // The name reaches the form state while it is typed, with no need to leave the field.
    EXPECT_EQ(screen->form().texto(Campo::nombre), u"Eva Ruiz"_s);

    click(wizard, u"Siguiente"_s);
    EXPECT_EQ(wizard->progressText(), u"Paso 2 de 4 · Artículos"_s);
    EXPECT_EQ(buttonTexts(wizard), QStringList({u"Atrás"_s, u"Siguiente"_s}));
    EXPECT_EQ(wizard->summaryText(), u"0 artículos · Total $0.00"_s);
    // Leaving the articles step without an article only raises the note.
    click(wizard, u"Siguiente"_s);
    // paso() counts from 0, so 1 is the step shown as "Paso 2 de 4": the form has not moved.
    EXPECT_EQ(screen->form().paso(), 1);
    EXPECT_TRUE(wizard->sinArticulosShown());
    EXPECT_TRUE(snacks.messages().isEmpty());

    // Three taps on an article with 4 free units: one line of 3.
    ASSERT_NE(pickerOf(wizard), nullptr);
    EXPECT_EQ(pickerOf(wizard)->categorias(),
              QStringList({u"Carpas y toldos"_s, u"Entretenimiento"_s, u"Mantelería"_s,
                           u"Mobiliario"_s, u"Vajilla"_s}));
    for (int i = 0; i < 3; ++i) {
        // The tile is looked up again for each tap, so the test does not depend on a tile
        // outliving the update that the tap before it caused.
        RentalArticuloTile *carpa = tileNamed(wizard, u"Carpa 6 x 6 m"_s);
        ASSERT_NE(carpa, nullptr);
        QTest::mouseClick(carpa, Qt::LeftButton);
        settleEvents();
    }
    ASSERT_EQ(screen->form().lineas().size(), 1u);
    EXPECT_EQ(screen->form().lineas()[0].cantidad, 3);
    EXPECT_FALSE(wizard->sinArticulosShown());
    RentalArticuloTile *carpa = tileNamed(wizard, u"Carpa 6 x 6 m"_s);
    EXPECT_EQ(carpa->badgeText(), u"3 en la renta"_s);
    // The line's own 3 units are taken from the 4 free ones, which leaves 1. The total is 3 x
    // 1,500.00 for one day, 4,500.00.
    EXPECT_EQ(carpa->availabilityText(), u"$1,500.00/día · Libres: 1 de 4"_s);
    EXPECT_EQ(wizard->summaryText(), u"1 artículo · Total $4,500.00"_s);

    click(wizard, u"Siguiente"_s);
    EXPECT_EQ(buttonTexts(wizard), QStringList({u"Atrás"_s, u"Revisar"_s}));
    auto *entrega = wizard->content()->findChild<RentalEntregaSection *>();
    ASSERT_NE(entrega, nullptr);
    // Selecting first makes the keys replace the text already in the field. The comma is taken as
    // the decimal point: "1000,5" is 1,000.50, and with the 4,500.00 of the articles the total is
    // 5,500.50.
    entrega->depositoEdit()->selectAll();
    QTest::keyClicks(entrega->depositoEdit(), u"1000,5"_s);
    settleEvents();
    EXPECT_EQ(wizard->summaryText(), u"1 artículo · Total $5,500.50"_s);
    click(wizard, u"Revisar"_s);
    EXPECT_EQ(wizard->progressText(), u"Paso 4 de 4 · Confirmar"_s);
    EXPECT_EQ(buttonTexts(wizard), QStringList({u"Guardar reservada"_s, u"Guardar y cobrar"_s}));
    QStringList rows;
    // The rows are flattened to "label: value" and looked for one by one, so their order and other
    // rows on the step do not matter.
    for (const DetailRow *row : wizard->content()->findChildren<DetailRow *>())
        rows.append(row->label() + u": "_s + row->value());
    EXPECT_TRUE(rows.contains(u"Cliente: Eva Ruiz"_s)) << rows.join(u" | "_s).toStdString();
    EXPECT_TRUE(rows.contains(u"Se cobran: 1 día"_s));
    EXPECT_TRUE(rows.contains(u"3 × Carpa 6 x 6 m: $4,500.00"_s));
    EXPECT_TRUE(rows.contains(u"Depósito: $1,000.50"_s));
    EXPECT_TRUE(rows.contains(u"Entrega: Recoge en la tienda"_s));
    EXPECT_TRUE(rows.contains(u"Total: $5,500.50"_s));
    EXPECT_EQ(wizard->editarButtons().size(), 3);

    // Noted before saving, to check that the server stores the contract under the uid and folio
    // the device gave it.
    const QString uid = screen->form().uid();
    const QString folio = screen->form().folio();
    click(wizard, u"Guardar reservada"_s);
    ASSERT_TRUE(snacks.waitFor(u"Renta creada"_s));
    ASSERT_TRUE(waitUntil([screen] { return screen->contract() != nullptr; }));
    EXPECT_EQ(server.count("PUT", DemoRentals::kPath + uid + u'/'), 1);
    const Json *stored = server.record(DemoRentals::kCollection, uid);
    ASSERT_NE(stored, nullptr);
    // A key that is absent gives a null Json here, which fails the comparison as a plain mismatch.
    // Amounts are stored as strings, hence "1000.50".
    EXPECT_EQ(stored->value("folio", Json()), folio.toStdString());
    EXPECT_EQ(stored->value("estado", Json()), "reservada");
    EXPECT_EQ(stored->value("deposito", Json()), "1000.50");
    EXPECT_EQ(stored->value("cliente_nombre", Json()), "Eva Ruiz");
    EXPECT_FALSE(screen->form().sucio());
    EXPECT_EQ(screen->contract()->scaffold()->inputs().title, folio);
}

// Back on a later step goes one step back; on the first step the page closes, once the person
// chose to drop the contract's edits.
TEST_F(RentalWizardTest, BackGoesOneStepBack)
{
    startShop();
    // Taken before the form is pushed: the page has closed when the stack is back at this depth.
    const int depth = root->pageStack()->depth();
    RentalFormScreen *screen = openForm();
    RentalWizardView *wizard = wizardOf(screen);
    // The article goes into the form state without the picker. It also gives the contract an edit
    // to lose, which is what brings up the question on leaving the first step.
    screen->form().sumarArticulo(AvailabilityItem{u"renta-mesa-redonda"_s,
                                                  u"renta-mesa-redonda-base"_s,
                                                  u"Mesa redonda 10 personas"_s,
                                                  {},
                                                  90,
                                                  30,
                                                  30});
    screen->form().irAPaso(2);
    settleEvents();
    QWidget *back = wizard->scaffold()->backButton();
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(screen->form().paso(), 1);
    screen->form().irAPaso(0);
    settleEvents();
    // Step 0 has none before it, so the same button now leaves the page and, as the form holds an
    // article, asks first.
    QTest::mouseClick(wizard->scaffold()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Descartar"_s); }));
    QTest::mouseClick(overlayButton(root.get(), u"Descartar"_s), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return root->pageStack()->depth() == depth; }));
}

// A half-filled first step keeps what was typed until the person chooses to drop it; an
// untouched one closes at once.
TEST_F(RentalWizardTest, BackOnTypedDataAsksFirst)
{
    startShop();
    const int depth = root->pageStack()->depth();
    RentalFormScreen *screen = openForm();
    RentalWizardView *wizard = wizardOf(screen);
    ASSERT_NE(wizard, nullptr);
    auto *fechas = wizard->content()->findChild<RentalFechasClienteSection *>();
    QTest::keyClicks(fechas->nombreEdit(), u"Eva Ruiz"_s);
    QTest::mouseClick(wizard->scaffold()->backButton(), Qt::LeftButton);
    // Waits for either outcome, the question or the page closing, so that a form that closes
    // without asking fails at once with the message below instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] {
        return overlayButton(root.get(), u"Seguir editando"_s) ||
               root->pageStack()->depth() == depth;
    }));
    ASSERT_NE(overlayButton(root.get(), u"Seguir editando"_s), nullptr)
        << "the contract closed without asking";
    QTest::mouseClick(overlayButton(root.get(), u"Seguir editando"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    // The form is still the one page above those that were there before, and the name is kept both
    // in the state and in the field.
    EXPECT_EQ(root->pageStack()->depth(), depth + 1);
    EXPECT_EQ(screen->form().texto(Campo::nombre), u"Eva Ruiz"_s);
    EXPECT_EQ(fechas->nombreEdit()->text(), u"Eva Ruiz"_s);

    // Popping the stack directly goes past the question. The old form is gone after this, so the
    // wizard is taken from a new one.
    root->pageStack()->pop();
    ASSERT_TRUE(waitUntil([&] { return root->pageStack()->depth() == depth; }));
    wizard = wizardOf(openForm());
    ASSERT_NE(wizard, nullptr);
    QTest::mouseClick(wizard->scaffold()->backButton(), Qt::LeftButton);
    // With nothing typed the page closes by itself; had a dialog come up, the depth would not have
    // returned.
    EXPECT_TRUE(waitUntil([&] { return root->pageStack()->depth() == depth; }));
    EXPECT_FALSE(overlayOpen(root.get()));
}

// "Guardar y cobrar" needs a turn the user may use; the bar follows turns opened elsewhere.
TEST_F(RentalWizardTest, ChargingNeedsAnOpenTurn)
{
    startShop(false);
    RentalFormScreen *screen = openForm();
    RentalWizardView *wizard = wizardOf(screen);
    screen->form().sumarArticulo(AvailabilityItem{u"renta-mesa-redonda"_s,
                                                  u"renta-mesa-redonda-base"_s,
                                                  u"Mesa redonda 10 personas"_s,
                                                  {},
                                                  90,
                                                  30,
                                                  30});
    screen->form().irAPaso(3);
    settleEvents();
    EXPECT_EQ(buttonTexts(wizard),
              QStringList({u"Guardar reservada"_s, u"Guardar y cobrar (off)"_s}));
    EXPECT_EQ(wizard->noteText(), u"Abre un turno de caja para cobrar ahora."_s);
    // Called anyway, it warns and saves nothing.
    SnackLog snacks(screen);
    // Calls the action past its disabled button, to check that it refuses by itself when there is
    // no turn. The PUT count of 0 shows that it stops before saving the contract, not just before
    // charging it.
    runTask(screen->_confirmar(true));
    EXPECT_TRUE(snacks.waitFor(u"Primero abre un turno en cajas y cortes para poder cobrar la "
                               u"renta."_s));
    EXPECT_EQ(server.count("PUT", DemoRentals::kPath + screen->form().uid() + u'/'), 0);

    // The turn opens while the form is on screen and nothing in the form is touched, so the note
    // can clear only because the bar follows the cash provider.
    openTurn();
    ASSERT_TRUE(waitUntil([&] { return wizard->noteText().isEmpty(); }));
    EXPECT_EQ(buttonTexts(wizard), QStringList({u"Guardar reservada"_s, u"Guardar y cobrar"_s}));
}

// A booking the server refuses for lack of units shows what is missing; a new contract then
// goes back to the articles, a saved one stays as it is.
TEST_F(RentalWizardTest, TheShortageDialog)
{
    startShop();
    RentalFormScreen *screen = openForm();
    RentalWizardView *wizard = wizardOf(screen);
    const AvailabilityItem brincolin{
        u"renta-brincolin"_s, u"renta-brincolin-base"_s, u"Brincolín inflable"_s, {}, 900, 2, 2};
    // The form accepts a third unit although 2 are free, so the refusal comes from the server:
    // "pediste 3, hay 2".
    for (int i = 0; i < 3; ++i)
        screen->form().sumarArticulo(brincolin);
    screen->form().irAPaso(3);
    settleEvents();
    click(wizard, u"Guardar reservada"_s);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Cambiar artículos"_s); }));
    QStringList lines;
    // The last open overlay is the dialog; its label texts are gathered so that each can be looked
    // for without regard to order.
    for (const KitLabel *label : AppOverlay::openIn(root.get()).last()->findChildren<KitLabel *>())
        lines.append(label->text());
    EXPECT_TRUE(lines.contains(u"Sin disponibilidad"_s));
    EXPECT_TRUE(lines.contains(u"No hay suficientes unidades en esas fechas."_s));
    EXPECT_TRUE(lines.contains(u"Brincolín inflable: pediste 3, hay 2."_s));
    QTest::mouseClick(overlayButton(root.get(), u"Cambiar artículos"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->form().paso() == 1; }));
    // The refusal ended the action and saved nothing: the form takes new actions and the contract
    // still counts as new.
    EXPECT_FALSE(screen->form().ocupado());
    EXPECT_TRUE(screen->form().esNueva());

    // Saved, then asked for more than there is: "Entendido", and the contract stays.
    screen->form().guardarLinea(screen->form().lineas()[0], u"Brincolín inflable"_s, 1, 900);
    ASSERT_TRUE(runTask(screen->_guardar()));
    ASSERT_TRUE(waitUntil([&] { return screen->contract() != nullptr; }));
    screen->form().guardarLinea(screen->form().lineas()[0], u"Brincolín inflable"_s, 5, 900);
    // The task is started and kept, because it ends only after the dialog is answered: running it
    // to its end here would block before the click that it waits for.
    QCoro::Task<bool> saving = screen->_guardar();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Entendido"_s); }));
    QTest::mouseClick(overlayButton(root.get(), u"Entendido"_s), Qt::LeftButton);
    // The save reports false, yet the person's edit survives: the contract stays on screen, still
    // unsaved, with the 5 units asked for.
    EXPECT_FALSE(runTask(std::move(saving)));
    EXPECT_NE(screen->contract(), nullptr);
    EXPECT_TRUE(screen->form().sucio());
    EXPECT_EQ(screen->form().lineas()[0].cantidad, 5);
}

// While a server action runs every other is dropped without a request.
TEST_F(RentalWizardTest, OneServerActionAtATime)
{
    startShop();
    RentalFormScreen *screen = openForm();
    RentalWizardView *wizard = wizardOf(screen);
    screen->form().sumarArticulo(AvailabilityItem{u"renta-mesa-redonda"_s,
                                                  u"renta-mesa-redonda-base"_s,
                                                  u"Mesa redonda 10 personas"_s,
                                                  {},
                                                  90,
                                                  30,
                                                  30});
    screen->form().irAPaso(3);
    settleEvents();
    const QString path = DemoRentals::kPath + screen->form().uid() + u'/';
    // The queued answer is held back for 300 ms, which keeps the first save under way while the
    // others are tried.
    server.enqueue("PUT", path,
                   FakeResponse::json(503, {{"detail", "Servidor ocupado."}}).after(300ms));
    SnackLog snacks(screen);
    // Not waited for here, so that the form can be observed while it is busy.
    QCoro::Task<bool> first = screen->_guardar();
    ASSERT_TRUE(waitUntil([&] { return screen->form().ocupado(); }));
    settleEvents();
    EXPECT_EQ(buttonTexts(wizard),
              QStringList({u"Guardar reservada (off)"_s, u"Guardar y cobrar (off)"_s}));
    EXPECT_TRUE(wizard->progressBar()->busy());
    // A second save and an action of another kind both give false at once. The single PUT counted
    // below shows that neither of them reached the server.
    EXPECT_FALSE(runTask(screen->_guardar()));
    EXPECT_FALSE(runTask(screen->_accion([]() -> QCoro::Task<void> { co_return; })));
    // The first save gives false too, but for another reason: its request was answered with the
    // 503.
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_EQ(server.count("PUT", path), 1);
    EXPECT_TRUE(snacks.waitFor(u"Servidor ocupado."_s));
    // A failed action must release the form as a successful one does, or it would take no further
    // action and the bar would stay busy.
    EXPECT_FALSE(screen->form().ocupado());
    settleEvents();
    EXPECT_FALSE(wizard->progressBar()->busy());
}

// A contract that cannot be loaded shows the error page and "Reintentar"; a failed reload of one
// already shown keeps it.
TEST_F(RentalWizardTest, Loading)
{
    startShop();
    // Noted from before the form opens: its load may fail while it is being opened.
    SnackLog snacks(root.get());
    // No contract is stored under this uid yet, so the first load ends in "No encontrado." and the
    // error page.
    RentalFormScreen *screen = openForm(u"r-falta"_s);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->shown() == u"error"_s; }));
    EXPECT_TRUE(snacks.waitFor(u"No encontrado."_s));
    auto *retry = screen->page()->findChild<QPushButton *>(u"RentalReintentar"_s);
    ASSERT_NE(retry, nullptr);

    const QString uid = putContract(u"reservada"_s, 0, false);
    // Copies the contract just planted and stores it under the uid the form asked for, with the
    // `uid` field changed to match. The retry then finds it; the original record is not touched.
    server.store().put(DemoRentals::kCollection, u"r-falta"_s, [&] {
        Json record = *server.record(DemoRentals::kCollection, uid);
        record["uid"] = "r-falta";
        return record;
    }());
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->shown() == u"contract"_s; }));

    // The queued failure answers the next load in place of the stored record, which is still
    // there.
    server.enqueue("GET", DemoRentals::kPath + u"r-falta/"_s,
                   FakeResponse::json(500, {{"detail", "Falla del servidor."}}));
    runTask(screen->_cargarRenta(u"r-falta"_s));
    EXPECT_EQ(screen->shown(), u"contract"_s);
    EXPECT_TRUE(snacks.waitFor(u"Falla del servidor."_s));
    EXPECT_FALSE(screen->form().cargando());

    // An answer that is another contract is a failure, never shown.
    server.enqueue("GET", DemoRentals::kPath + u"r-falta/"_s,
                   FakeResponse::json(200, {{"uid", "r-otro"}, {"folio", "X"}}));
    // The answer has status 200 but carries "r-otro" where "r-falta" was asked for; the form
    // reports it and keeps the contract it had.
    runTask(screen->_cargarRenta(u"r-falta"_s));
    EXPECT_TRUE(snacks.waitFor(RentalApi::kNoEsElContrato));
    EXPECT_EQ(screen->form().uid(), u"r-falta"_s);
}

// On the last step a person's Enter runs "Guardar y cobrar"; a scanner's burst saves nothing.
TEST_F(RentalWizardTest, APersonsEnterOnTheLastStepSavesAndChargesAndAScanDoesNot)
{
    startShop();
    RentalFormScreen *screen = openForm();
    RentalWizardView *wizard = wizardOf(screen);
    ASSERT_NE(wizard, nullptr);
    QTest::keyClicks(wizard->content()->findChild<RentalFechasClienteSection *>()->nombreEdit(),
                     u"Eva Ruiz"_s);
    screen->form().sumarArticulo(AvailabilityItem{u"renta-mesa-redonda"_s,
                                                  u"renta-mesa-redonda-base"_s,
                                                  u"Mesa redonda 10 personas"_s,
                                                  {},
                                                  90,
                                                  30,
                                                  30});
    screen->form().irAPaso(2);
    settleEvents();
    click(wizard, u"Revisar"_s);
    ASSERT_EQ(screen->form().paso(), 3);
    // Checked beforehand because with the button disabled the count of 0 after the scan would
    // prove nothing.
    ASSERT_TRUE(wizard->button(u"Guardar y cobrar"_s)->isEnabled());
    const QString put = DemoRentals::kPath + screen->form().uid() + u'/';

    timedkeys::scan(u"7501031311309"_s);
    // Gives a save wrongly started by the scan time to reach the server before the requests are
    // counted.
    runEventLoopFor(50ms);
    EXPECT_EQ(server.count("PUT", put), 0);
    EXPECT_EQ(screen->form().paso(), 3);

    timedkeys::typeByHand(QString());
    // At a person's pace the Enter leads to one PUT of the contract. The test ends with that
    // request and does not follow the charge to the till.
    EXPECT_TRUE(waitUntil([&] { return server.count("PUT", put) == 1; }));
}

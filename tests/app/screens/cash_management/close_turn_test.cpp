/*
 * Checks the closing of a cash turn from the count to the printed ticket. The plain tests feed the
 * pure functions that word the result, build and wrap the ticket lines and read the server's
 * answer. The fixture tests store a register with an open turn, start the app and then either
 * drive the count page by keyboard and mouse or push a result page built on a hand-written answer.
 * Closing goes through the provider into the local store, which the tests read back. Records have
 * to be stored before start(), and a result page needs the cash screen open under it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/repositories/cash_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/cash_management/close_turn_figures.h"
#include "app/screens/cash_management/close_turn_page.h"
#include "app/screens/cash_management/close_turn_result.h"
#include "app/screens/cash_management_screen.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/common/kit_label.h"
#include "tests/app/screens/cash_management/cash_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using catalogscreens::SnackLog;

namespace {

// Expected texts go through the app's own formatter, so these tests check which amount is shown
// and leave its format to the ticket tests, which spell it out.
QString money(const double value)
{
    return AppFormat::money(value);
}

} // namespace

TEST(CutResult, TheDifferenceAroundZero)
{
    struct Case
    {
        double difference;
        QString label;
        AppBadgeVariant variant;
    };
    // Differences are counted minus expected. Less than half a cent either way still balances,
    // which absorbs the rounding of doubles, while a full cent already counts as over or short.
    // The label carries the amount without its sign: -5 reads as short by 5.
    const Case cases[] = {
        {0, u"Cuadra"_s, AppBadgeVariant::success},
        {0.004, u"Cuadra"_s, AppBadgeVariant::success},
        {-0.004, u"Cuadra"_s, AppBadgeVariant::success},
        {0.01, u"Sobró "_s + money(0.01), AppBadgeVariant::warning},
        {-0.01, u"Faltó "_s + money(0.01), AppBadgeVariant::destructive},
        {-5, u"Faltó "_s + money(5), AppBadgeVariant::destructive},
        {150.5, u"Sobró "_s + money(150.5), AppBadgeVariant::warning},
    };
    for (const Case &c : cases) {
        const CutResult result = cutResult(c.difference);
        // The difference is streamed after each check because the loop shares one line number;
        // without it a failure would not say which case broke.
        EXPECT_EQ(result.label, c.label) << c.difference;
        EXPECT_EQ(result.variant, c.variant) << c.difference;
    }
}

TEST(CloseTurnTicket, TheLinesOfTheCountAndItsResult)
{
    CierreTurno counted;
    counted.caja.name = u"Caja 1"_s;
    counted.contado = 1060.5;
    // The pieces add up to the counted total: 2 x 500 + 3 x 20 + 1 x 0.50 = 1060.50. Against an
    // expected 1080.50 the difference is -20, so the ticket must say short by $20.00.
    counted.desglose = {{500, 2}, {20, 3}, {0.5, 1}};
    counted.esperado = 1080.5;
    counted.nota = u"Di cambio de más"_s;
    const DateTime now = DateTime::local(2025, 6, 10, 18, 5);
    // The whole list is compared, so order matters as well as content. "---" stands for a rule
    // that the printer service draws later, and the empty strings are blank lines that leave room
    // for the signatures.
    EXPECT_EQ(closeTurnTicketLines(counted, u"Ana López"_s, now),
              (QStringList{u"CORTE DE CAJA"_s, u"---"_s, u"Caja: Caja 1"_s, u"Cerro: Ana López"_s,
                           u"Fecha: 10/06/2025 18:05"_s, u"---"_s, u"2 x $500 = $1,000.00"_s,
                           u"3 x $20 = $60.00"_s, u"1 x $0.50 = $0.50"_s, u"CONTADO: $1,060.50"_s,
                           u"ESPERADO: $1,080.50"_s, u"RESULTADO: Faltó $20.00"_s,
                           u"Nota: Di cambio de más"_s, u"---"_s, QString(),
                           u"Entrego: ____________________"_s, QString(),
                           u"Recibio: ____________________"_s}));

    // A typed total without the server's figures, nobody logged in.
    CierreTurno typed;
    typed.caja.name = u"Caja 2"_s;
    typed.contado = 1250.5;
    // With no breakdown, expected amount or note, those lines and the result line drop out
    // altogether. The line for who closed stays even with an empty name.
    EXPECT_EQ(closeTurnTicketLines(typed, QString(), now),
              (QStringList{u"CORTE DE CAJA"_s, u"---"_s, u"Caja: Caja 2"_s, u"Cerro: "_s,
                           u"Fecha: 10/06/2025 18:05"_s, u"---"_s, u"CONTADO: $1,250.50"_s,
                           u"---"_s, QString(), u"Entrego: ____________________"_s, QString(),
                           u"Recibio: ____________________"_s}));
}

// The print cuts every line at 42 columns: a long note goes on over as many lines as it needs,
// broken at blanks, and a word longer than a line over the next one; every word reaches paper.
TEST(CloseTurnTicket, ALongNoteIsWrappedNotCut)
{
    CierreTurno cierre;
    cierre.caja.name = u"Caja 1"_s;
    cierre.contado = 100;
    // The reference word has 47 characters, five more than a line holds, so it cannot be placed by
    // breaking at blanks alone.
    cierre.nota = u"Apartados cobrados en efectivo no aparecen en el corte; revisar con el "
                  u"encargado mañana temprano antes de abrir la caja "
                  u"REF-0123456789-ABCDEFGHIJ-0123456789-ABCDEFGHIJ fin"_s;
    const QStringList lines =
        closeTurnTicketLines(cierre, u"Ana"_s, DateTime::local(2025, 6, 10, 18, 5));
    // The "Nota: " prefix takes part in the width: this first line is 39 characters long, and the
    // next word, with its blank, would bring it to 48.
    const qsizetype at = lines.indexOf(u"Nota: Apartados cobrados en efectivo no"_s);
    ASSERT_GE(at, 0) << lines.join(u'|').toStdString();
    // Seven lines are taken so that the closing rule is included, which proves nothing of the note
    // follows "fin". The long word starts on a line of its own, fills 42 characters and leaves
    // "FGHIJ" to share the next line with "fin".
    EXPECT_EQ(
        lines.mid(at, 7),
        (QStringList{u"Nota: Apartados cobrados en efectivo no"_s,
                     u"aparecen en el corte; revisar con el"_s,
                     u"encargado mañana temprano antes de abrir"_s, u"la caja"_s,
                     u"REF-0123456789-ABCDEFGHIJ-0123456789-ABCDE"_s, u"FGHIJ fin"_s, u"---"_s}));

    // The same lines are then sent through the printer's encoder, to show that it adds no cut of
    // its own. It replaces accented letters by plain ones, so "mañana" comes out as "manana";
    // decoding as Latin-1 maps each byte to one character.
    const QString printed = QString::fromLatin1(PrinterService::printLinesBytes(lines));
    EXPECT_TRUE(printed.contains(u"Nota: Apartados cobrados en efectivo no\n"
                                 u"aparecen en el corte; revisar con el\n"
                                 u"encargado manana temprano antes de abrir\nla caja\n"
                                 u"REF-0123456789-ABCDEFGHIJ-0123456789-ABCDE\nFGHIJ fin\n"_s))
        << printed.toStdString();
}

TEST(CloseTurnAnswerReading, TheServersFiguresAreReadLeniently)
{
    // The sample mixes amounts given as text and as numbers, an entry without a label, one that is
    // not an object and one whose amount is no number, so a single answer covers the tolerant
    // paths of both readers.
    const Json full = json::parse(uR"({
        "ver_arqueo": true,
        "resumen": {
            "efectivo": {"esperado": "1250.50", "fondo_inicial": 500},
            "ventas": {"por_metodo": [
                {"metodo": "efectivo", "etiqueta": "Efectivo", "monto": "700.00"},
                {"metodo": "tarjeta", "etiqueta": "Tarjeta", "monto": "150.00"},
                {"metodo": "vales", "monto": 20},
                "no es un mapa",
                {"metodo": "cheque", "etiqueta": "Cheque", "monto": "abc"}
            ]}
        }
    })"_s);
    struct Case
    {
        const char *what;
        Json answer;
        std::optional<double> expected;
    };
    // Each variant is a copy of the full answer with one thing changed, so a failing case points
    // at that one property.
    Json hidden = full;
    hidden["ver_arqueo"] = false;
    Json absent = full;
    absent.erase("ver_arqueo");
    Json textual = full;
    textual["ver_arqueo"] = "true";
    Json noCash = full;
    noCash["resumen"].erase("efectivo");
    Json garbled = full;
    garbled["resumen"]["efectivo"]["esperado"] = "mil";
    // An absent value and a zero mean different things here. No permission, or no cash part, gives
    // nullopt, and the page then hides the comparison; an expected amount that is present but
    // unreadable gives 0. Only a real boolean true grants the permission, so the text "true" is
    // refused.
    const Case cases[] = {
        {"may see it", full, 1250.5},           {"may not", hidden, std::nullopt},
        {"not said", absent, std::nullopt},     {"a text is not true", textual, std::nullopt},
        {"no cash part", noCash, std::nullopt}, {"a number that does not parse is 0", garbled, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(turnExpectedAmount(c.answer), c.expected) << c.what;
    const std::vector<std::pair<QString, double>> others = turnOtherPayments(full);
    // Cash is left out because it is compared in the drawer count. An entry without a label falls
    // back to its method name, the one that is no object is skipped, and "abc" is kept with 0, so
    // the payment method still shows.
    EXPECT_EQ(others, (std::vector<std::pair<QString, double>>{
                          {u"Tarjeta"_s, 150}, {u"vales"_s, 20}, {u"Cheque"_s, 0}}));
}

namespace {

// Holds the running flow and the screen it started from, so that a test can act on the pages while
// the flow is still waiting for the user.
class CloseTurnTest : public CashScreenTest
{
protected:
    // The flow started for the register as the cash screen's turn sheet does.
    CloseTurnCountPage *startFlow(const QString &registerUid)
    {
        screen = openScreen();
        if (!screen)
            return nullptr;
        // The task is kept in the fixture and not run to its end here: it waits for the user, and
        // the test plays that part after this method returns.
        flow.emplace(showCloseTurnPage(screen, *state().cash().registerByUid(registerUid)));
        // The count page appears asynchronously. A null return, here or when the screen did not
        // open, is meant for the caller's ASSERT_TRUE, since a helper that returns a value cannot
        // use the fatal assertions itself.
        if (!waitUntil([&] { return root->findChild<CloseTurnCountPage *>() != nullptr; }))
            return nullptr;
        return root->findChild<CloseTurnCountPage *>();
    }
    CloseTurnResultPage *resultPage() const { return root->findChild<CloseTurnResultPage *>(); }

    CashManagementScreen *screen = nullptr;
    std::optional<QCoro::Task<void>> flow;
};

} // namespace

TEST_F(CloseTurnTest, TheCountByBillsAndCoinsOrAsOneTotal)
{
    // The open turn takes two records that name each other: the register's current turn is "t1",
    // and the turn "t1" belongs to "r1".
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s);
    putCut(u"t1"_s, u"r1"_s, catalogscreens::fixedNow().addDays(-1));
    start();
    CloseTurnCountPage *count = startFlow(u"r1"_s);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->page()->saveButton()->text(), u"Ver resultado"_s);
    EXPECT_EQ(count->page()->cancelButton()->text(), u"Seguir vendiendo"_s);
    // The accessible name tells bills from coins: 1000 is announced as a bill and 10 as a coin.
    EXPECT_EQ(count->countEdit(1000)->accessibleName(), u"Cuántas de Billete de $1,000.00"_s);
    EXPECT_EQ(count->countEdit(10)->accessibleName(), u"Cuántas de Moneda de $10.00"_s);

    QTest::keyClicks(count->countEdit(500), u"2"_s);
    QTest::keyClicks(count->countEdit(20), u"3"_s);
    QTest::keyClicks(count->countEdit(0.5), u"1"_s);
    // 2 x 500 + 3 x 20 + 1 x 0.50 = 1060.50. The breakdown lists just the denominations with a
    // count, from the largest down, whatever else the page offers.
    EXPECT_DOUBLE_EQ(count->counted(), 1060.5);
    EXPECT_EQ(count->countedText(), money(1060.5));
    EXPECT_EQ(count->breakdown(), (std::vector<CashCount>{{500, 2}, {20, 3}, {0.5, 1}}));
    EXPECT_TRUE(count->page()->dirty());

    // Negative or fractional counts stop "Ver resultado"; an empty field counts 0.
    for (const QString &typed : {u"-1"_s, u"1.5"_s, u"dos"_s}) {
        count->countEdit(100)->setText(typed);
        runTask(count->page()->save());
        EXPECT_EQ(count->countError(100), u"Solo números"_s) << typed.toStdString();
        // The error belongs to the field that caused it; the valid 500 field stays clean of it,
        // and no result page is opened.
        EXPECT_EQ(count->countError(500), QString());
        EXPECT_EQ(resultPage(), nullptr);
    }
    count->countEdit(100)->clear();

    // One total instead: its own check; what was counted stays for the way back.
    QTest::mouseClick(count->modeButton(), Qt::LeftButton);
    EXPECT_TRUE(count->typedTotalMode());
    EXPECT_EQ(count->descriptionText(), u"Escribe el total de efectivo que hay en el cajón."_s);
    EXPECT_EQ(count->modeButton()->text(), u"Contar por billetes y monedas"_s);
    // Counted follows the mode in use: with the total still empty it is 0, although the bills and
    // coins typed before are kept.
    EXPECT_DOUBLE_EQ(count->counted(), 0);
    for (const QString &typed : {QString(), u"abc"_s, u"-5"_s}) {
        count->totalEdit()->setText(typed);
        runTask(count->page()->save());
        EXPECT_EQ(count->totalField()->error(),
                  u"Escribe el total con números, por ejemplo 1250.50"_s)
            << typed.toStdString();
    }
    count->totalEdit()->setText(u"1250.50"_s);
    EXPECT_DOUBLE_EQ(count->counted(), 1250.5);
    // A typed total has no breakdown, so the ticket made from it prints no denomination lines.
    EXPECT_TRUE(count->breakdown().empty());
    QTest::mouseClick(count->modeButton(), Qt::LeftButton);
    // Switching back brings the earlier 1060.50 again and not the 1250.50 typed meanwhile: each
    // mode keeps its own input.
    EXPECT_DOUBLE_EQ(count->counted(), 1060.5);
    EXPECT_EQ(count->modeButton()->text(), u"Prefiero escribir el total"_s);
}

// Offline: the sync ends at once and the server is not reached, yet the turn closes with the
// count, and the done dialog says who checks it; printing without a printer only says so.
TEST_F(CloseTurnTest, OfflineTheTurnClosesAndTheResultComesLater)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s);
    CashCut opened = putCut(u"t1"_s, u"r1"_s, catalogscreens::fixedNow().addDays(-1));
    // putCut has no parameter for notes, so the returned turn is changed and stored again under
    // the same uid. The notes are there to be replaced at the close.
    opened.notes = u"Fondo de 500"_s;
    putCut(opened);
    start();
    CloseTurnCountPage *count = startFlow(u"r1"_s);
    ASSERT_TRUE(count);
    QTest::mouseClick(count->modeButton(), Qt::LeftButton);
    QTest::keyClicks(count->totalEdit(), u"480"_s);
    // Return in the total field does what the "Ver resultado" button does.
    QTest::keyClick(count->totalEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return resultPage() != nullptr; }));
    CloseTurnResultPage *result = resultPage();
    EXPECT_EQ(result->title(), u"Confirma tu conteo"_s);
    EXPECT_EQ(result->alert()->title(), u"Vas a entregar "_s + money(480));
    EXPECT_EQ(result->alert()->message(),
              u"Sin conexión: el turno se cierra igual y el resultado se calcula al "
              u"sincronizar."_s);
    // No server answer means no expected amount and no other payments, so there is nothing to
    // list; the notes field is offered all the same.
    EXPECT_TRUE(result->rows().isEmpty());
    ASSERT_TRUE(result->notesEdit());

    // "Volver a contar" keeps the count.
    QTest::mouseClick(result->page()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return resultPage() == nullptr; }));
    EXPECT_DOUBLE_EQ(count->counted(), 480);
    // Enter again, once the first look has ended.
    ASSERT_TRUE(waitUntil([&] {
        // The key press is part of the polled condition, so a press that comes too early and opens
        // nothing is followed by another one.
        QTest::keyClick(count->totalEdit(), Qt::Key_Return);
        return resultPage() != nullptr;
    }));
    // The blanks around the text are deliberate: the stored note further down must come out
    // trimmed.
    QTest::keyClicks(resultPage()->notesEdit(), u"  Faltan 20 del fondo "_s);
    QTest::mouseClick(resultPage()->page()->saveButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return root->findChild<CloseTurnDoneDialog *>() != nullptr; }));
    // Confirming closes the count page too, so the done dialog is left over the cash screen and
    // nobody can go back to a count already handed in.
    EXPECT_EQ(root->findChild<CloseTurnCountPage *>(), nullptr);
    CloseTurnDoneDialog *done = root->findChild<CloseTurnDoneDialog *>();
    EXPECT_EQ(done->text(), u"Contaste "_s + money(480) +
                                u". Entrega el efectivo a tu encargado; él revisa el corte."_s);
    // The turn is read from the store through a fresh repository, which proves that the close was
    // written and not just held in the provider's memory.
    const std::optional<CashCut> closed =
        LocalCashRepository(*fixture.localStore->store()).cutByUid(u"t1"_s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, CashCutStatus::closed);
    EXPECT_EQ(closed->closingAmount, 480);
    // The note typed at the close takes the place of the opening one; it is not appended to it.
    EXPECT_EQ(closed->notes, u"Faltan 20 del fondo"_s);
    EXPECT_FALSE(state().cash().registerByUid(u"r1"_s)->isOpen());

    // The log is set up before the click, so that it is already listening when the message
    // appears.
    SnackLog snacks(root.get());
    QTest::mouseClick(done->printButton(), Qt::LeftButton);
    EXPECT_TRUE(
        snacks.waitFor(u"No hay impresora conectada. Configúrala en Ajustes › Impresora."_s));
    // The dialog stays for another try; "Listo" ends the flow.
    EXPECT_NE(root->findChild<CloseTurnDoneDialog *>(), nullptr);
    QTest::mouseClick(done->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root->findChild<CloseTurnDoneDialog *>() == nullptr; }));
    // The provider has dropped the turn from its open ones, so the screen would no longer offer to
    // close it.
    EXPECT_EQ(state().cash().openCuts().size(), 0u);
}

// The server's figures: a count that matches shows no notes field and keeps the opening notes;
// a server that hides the expected cash still lists the other payments.
TEST_F(CloseTurnTest, TheResultPageShowsTheServersFigures)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s);
    CashCut opened = putCut(u"t1"_s, u"r1"_s, catalogscreens::fixedNow().addDays(-1));
    opened.notes = u"Fondo de 500"_s;
    putCut(opened);
    start();
    screen = openScreen();
    const Json answer = json::parse(uR"({
        "ver_arqueo": true,
        "resumen": {
            "efectivo": {"esperado": "1060.50", "fondo_inicial": "500.00", "ventas": "430.50",
                         "depositos": "200.00", "abonos": "0", "recargas_monedero": "0",
                         "entradas": "0", "salidas": "50.00", "devoluciones": "20.00"},
            "ventas": {"por_metodo": [{"metodo": "efectivo", "monto": "610.50"},
                                      {"metodo": "tarjeta", "etiqueta": "Tarjeta",
                                       "monto": "120.00"}]}
        }
    })"_s);
    // This is a copy taken while the turn is open. It keeps naming "t1" after the close below,
    // which is what lets the last part try to close the same turn twice.
    const CashRegister cashRegister = *state().cash().registerByUid(u"r1"_s);
    PageStack *stack = root->pageStack();

    struct Case
    {
        double counted;
        QString title;
        QString alert;
        QString message;
        bool notes;
    };
    // The expected cash is 1060.50 in all three cases, so the counts differ from it by 0, -20 and
    // +10. Only the last two ask the user to count again and to explain.
    const Case cases[] = {
        {1060.5, u"Resultado del corte"_s, u"La caja cuadra"_s,
         u"Contaste exactamente lo que debía haber."_s, false},
        {1040.5, u"Resultado del corte"_s, u"Faltó "_s + money(20),
         u"Hay menos dinero del que debería. Vuelve a contar antes de cerrar."_s, true},
        {1070.5, u"Resultado del corte"_s, u"Sobró "_s + money(10),
         u"Hay más dinero del que debería. Vuelve a contar antes de cerrar."_s, true},
    };
    for (const Case &c : cases) {
        // The pages are built directly with a given answer, so neither the count page nor a server
        // takes part; the empty braces stand for a count without breakdown.
        auto *page = new CloseTurnResultPage(state(), cashRegister, c.counted, {}, answer);
        stack->push(page, PageStack::settingsOf(screen));
        EXPECT_EQ(page->title(), c.title);
        EXPECT_EQ(page->alert()->title(), c.alert);
        EXPECT_EQ(page->alert()->message(), c.message);
        EXPECT_EQ(page->notesEdit() != nullptr, c.notes) << c.counted;
        // Each page is popped before the next case, so the stack is back at the cash screen when
        // the loop ends.
        stack->pop();
    }
    auto *matching = new CloseTurnResultPage(state(), cashRegister, 1060.5, {}, answer);
    stack->push(matching, PageStack::settingsOf(screen));
    // The parts add up to what should be there as they read: 500 + 430.50 + 200 - 50 - 20; the
    // deposit of a rental is its own row.
    using Row = std::pair<QString, QString>;
    EXPECT_EQ(matching->rows(),
              (QList<Row>{{u"Contaste"_s, money(1060.5)},
                          {u"Debería haber"_s, money(1060.5)},
                          {u"Fondo inicial"_s, money(500)},
                          {u"Ventas en efectivo"_s, money(430.5)},
                          {u"Depósitos en garantía"_s, money(200)},
                          {u"Abonos en efectivo"_s, money(0)},
                          {u"Recargas de monedero"_s, money(0)},
                          {u"Entradas"_s, money(0)},
                          {u"Salidas"_s, u"\u2212"_s + money(50)},
                          {u"Devoluciones en efectivo"_s, u"\u2212"_s + money(20)},
                          {u"Tarjeta"_s, money(120)}}));
    // The wait is created before cerrar() runs, so someone is already waiting when the page gives
    // its answer; it is collected afterwards.
    QCoro::Task<std::optional<CierreTurno>> waiting = matching->answer().wait();
    runTask(matching->cerrar());
    const std::optional<CierreTurno> given = runTask(std::move(waiting));
    ASSERT_TRUE(given);
    // The answer carries the server's expected amount along with the count, which is how the
    // ticket can print a result later.
    EXPECT_EQ(given->esperado, 1060.5);
    EXPECT_EQ(given->nota, QString());
    // A matching count offered no notes field, so the close had no text to store and the opening
    // note survives.
    EXPECT_EQ(LocalCashRepository(*fixture.localStore->store()).cutByUid(u"t1"_s)->notes,
              u"Fondo de 500"_s);

    // Hidden expected cash: the count to confirm, the other payments still listed.
    Json hidden = answer;
    // The permission alone is switched off; the amounts are still in the answer. The page must act
    // as if the expected cash were unknown, and so lists the card payment but no cash row.
    hidden["ver_arqueo"] = false;
    auto *confirm = new CloseTurnResultPage(state(), cashRegister, 900, {}, hidden);
    stack->push(confirm, PageStack::settingsOf(screen));
    EXPECT_EQ(confirm->title(), u"Confirma tu conteo"_s);
    EXPECT_EQ(confirm->alert()->message(),
              u"Si no estás seguro, vuelve a contar antes de cerrar."_s);
    EXPECT_EQ(confirm->rows(), (QList<Row>{{u"Tarjeta"_s, money(120)}}));
    // Without a deposit there is no deposit row.
    Json noDeposit = answer;
    // A zero deposit removes its row, unlike the other parts: the zero "Abonos" and "Entradas"
    // rows in the list above are still shown.
    noDeposit["resumen"]["efectivo"]["depositos"] = "0.00";
    auto *plain = new CloseTurnResultPage(state(), cashRegister, 1060.5, {}, noDeposit);
    stack->push(plain, PageStack::settingsOf(screen));
    for (const auto &[label, value] : plain->rows())
        EXPECT_NE(label, u"Depósitos en garantía"_s);
    // Only the page without deposits is removed, so the confirming page is on top again for the
    // refused close.
    stack->pop();
    ASSERT_TRUE(confirm->notesEdit());
    // The turn is closed already: the refusal reaches the user and the page stays.
    SnackLog snacks(root.get());
    // "t1" was closed through the matching page, so the provider finds no open turn to close. The
    // page has to survive the error, or the user would lose the count and any note typed.
    runTask(confirm->cerrar());
    EXPECT_TRUE(snacks.waitFor(CashProvider::kNoCutToClose));
    EXPECT_EQ(resultPage(), confirm);
}

// A rental's deposit taken by card: not in the drawer and not sold, yet in the card's batch. The
// result page lists it apart, and the printed close carries every row the page shows.
TEST_F(CloseTurnTest, ADepositByCardIsListedApartAndTheTicketPrintsTheRowsShown)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s);
    putCut(u"t1"_s, u"r1"_s, catalogscreens::fixedNow().addDays(-1));
    start();
    screen = openScreen();
    // By hand: 500 of float, 960 of rent and a 200 deposit in cash, 50 out: 1,610 in the drawer.
    // By card 120 sold and a 500 deposit: the terminal's batch says 620.
    const Json answer = json::parse(uR"({
        "ver_arqueo": true,
        "resumen": {
            "efectivo": {"esperado": "1610.00", "fondo_inicial": "500.00", "ventas": "960.00",
                         "depositos": "200.00", "abonos": "0.00", "recargas_monedero": "0.00",
                         "entradas": "0.00", "salidas": "50.00", "devoluciones": "0.00"},
            "ventas": {"total": "1080.00", "por_metodo": [
                {"metodo": "efectivo", "etiqueta": "Efectivo", "monto": "960.00"},
                {"metodo": "tarjeta", "etiqueta": "Tarjeta", "monto": "120.00"}]},
            "depositos": {"total": "700.00", "por_metodo": [
                {"metodo": "efectivo", "etiqueta": "Efectivo", "monto": "200.00"},
                {"metodo": "tarjeta", "etiqueta": "Tarjeta", "monto": "500.00"}]}
        }
    })"_s);
    // The breakdown matches the count: 1000 + 500 + 100 + 10 = 1610, the same as the expected
    // cash, so the result is a balanced drawer.
    auto *page = new CloseTurnResultPage(state(), *state().cash().registerByUid(u"r1"_s), 1610,
                                         {{1000, 1}, {500, 1}, {100, 1}, {10, 1}}, answer);
    root->pageStack()->push(page, PageStack::settingsOf(screen));
    using Row = std::pair<QString, QString>;
    // "Tarjeta" appears twice on purpose. The first row is everything charged by card, 120 sold +
    // 500 deposit = 620; the second is the deposit's share of it. The cash deposit of 200 gets no
    // row in that last group, as it is already among the parts of the drawer.
    EXPECT_EQ(page->rows(), (QList<Row>{{u"Contaste"_s, money(1610)},
                                        {u"Debería haber"_s, money(1610)},
                                        {u"Fondo inicial"_s, money(500)},
                                        {u"Ventas en efectivo"_s, money(960)},
                                        {u"Depósitos en garantía"_s, money(200)},
                                        {u"Abonos en efectivo"_s, money(0)},
                                        {u"Recargas de monedero"_s, money(0)},
                                        {u"Entradas"_s, money(0)},
                                        {u"Salidas"_s, u"\u2212"_s + money(50)},
                                        {u"Devoluciones en efectivo"_s, money(0)},
                                        {u"Tarjeta"_s, money(620)},
                                        {u"Tarjeta"_s, money(500)}}));
    // rows() gives label and value pairs without their group headings, so the headings are looked
    // for among the labels on the page.
    const auto headings = [page] {
        QStringList out;
        for (const KitLabel *label : page->findChildren<KitLabel *>())
            out << label->text();
        return out;
    };
    EXPECT_TRUE(headings().contains(u"De esos cobros, depósitos en garantía"_s));

    QCoro::Task<std::optional<CierreTurno>> waiting = page->answer().wait();
    runTask(page->cerrar());
    const std::optional<CierreTurno> closed = runTask(std::move(waiting));
    ASSERT_TRUE(closed);
    // The ticket is built from the answer the page gave on closing, with no second look at the
    // server's JSON, so paper and page rest on the same figures.
    const QStringList lines =
        closeTurnTicketLines(*closed, u"Ana"_s, DateTime::local(2025, 6, 10, 18, 5));
    const QString printed = QString::fromLatin1(PrinterService::printLinesBytes(lines));
    // Label and amount are set at the two edges of a 42 column line: "Fondo inicial" and "$500.00"
    // take 13 and 7, which leaves 22 blanks. Each "---" becomes a full rule, accents are dropped,
    // and the long minus sign of the page turns into a plain hyphen.
    EXPECT_TRUE(printed.contains(u"CONTADO: $1,610.00\n"
                                 u"ESPERADO: $1,610.00\n"
                                 u"RESULTADO: Cuadra\n"
                                 u"------------------------------------------\n"
                                 u"\u00bfDe donde sale lo que deberia haber?\n"
                                 u"Fondo inicial                      $500.00\n"
                                 u"Ventas en efectivo                 $960.00\n"
                                 u"Depositos en garantia              $200.00\n"
                                 u"Abonos en efectivo                   $0.00\n"
                                 u"Recargas de monedero                 $0.00\n"
                                 u"Entradas                             $0.00\n"
                                 u"Salidas                            -$50.00\n"
                                 u"Devoluciones en efectivo             $0.00\n"
                                 u"------------------------------------------\n"
                                 u"Otros cobros (no van en el cajon)\n"
                                 u"Tarjeta                            $620.00\n"
                                 u"------------------------------------------\n"
                                 u"De esos cobros, depositos en garantia\n"
                                 u"Tarjeta                            $500.00\n"
                                 u"------------------------------------------\n"_s))
        << printed.toStdString();

    // Without deposits by other methods there is no such group, on the page or on paper.
    Json cashOnly = answer;
    // Only the deposits by method are removed; the 200 inside the cash part stays. The card row
    // falls back from 620 to the 120 sold.
    cashOnly["resumen"].erase("depositos");
    auto *plain = new CloseTurnResultPage(state(), *state().cash().registerByUid(u"r1"_s), 1610, {},
                                          cashOnly);
    root->pageStack()->push(plain, PageStack::settingsOf(screen));
    EXPECT_EQ(plain->rows().last(), (Row{u"Tarjeta"_s, money(120)}));
    // The groups are checked apart from the page because the ticket prints its rows under the same
    // headings.
    for (const TurnFigureGroup &group : turnFigureGroups(cashOnly, true))
        EXPECT_NE(group.heading, u"De esos cobros, depósitos en garantía"_s);
}

// "Turno cerrado" answers Enter with "Listo", its highlighted button.
TEST_F(CloseTurnTest, EnterOnTheDoneDialogIsListo)
{
    // The register has no open turn: the dialog is shown directly with a ready-made result, so no
    // close has to happen first.
    putRegister(u"r1"_s, u"Caja 1"_s);
    start();
    screen = openScreen();
    QCoro::Task<void> shown = showCloseTurnDoneDialog(
        screen, state(), CierreTurno{*state().cash().registerByUid(u"r1"_s), 500, {}, 500, {}, {}});
    CloseTurnDoneDialog *done = nullptr;
    // The condition also stores the dialog it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (done = root->findChild<CloseTurnDoneDialog *>()); }));
    // Existing is not enough: a key sent before the dialog is shown might not reach its
    // highlighted button.
    ASSERT_TRUE(waitUntil([&] { return done->isVisible(); }));
    QWidget *focused = QApplication::focusWidget();
    // The key goes to the focused widget only when that lies inside the dialog's window. With no
    // focus, or focus elsewhere, it goes to the dialog itself, so the outcome does not depend on
    // the platform giving the window focus.
    QTest::keyClick(focused && done->window()->isAncestorOf(focused) ? focused : done,
                    Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return root->findChild<CloseTurnDoneDialog *>() == nullptr; }));
    // The dialog's task is run to its end, which shows that closing by Enter also finishes the
    // flow that was waiting for it.
    runTask(std::move(shown));
}

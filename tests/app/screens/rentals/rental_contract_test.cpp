/*
 * Opens rental contracts kept by a fake vendor server in the rental form screen and works them as
 * a user would, by clicks and typed keys. A test usually stores a contract with putContract(),
 * opens it, waits for its view through contractOf(), acts, and then compares three things: the
 * view, the messages shown and the requests or records on the server. Queued answers stand in for
 * refusals, and RentalFormHooks replace the sale screen and the sharing of files. The later tests
 * follow a charge at the till, from filling the ticket to the sale reaching the server.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/models/sale_schema.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/services/api_service.h"
#include "app/screens/rentals/rental_contract_view.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_form_sections.h"
#include "app/screens/rentals/rental_line_form.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_return_form.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/search_field.h"
#include "tests/app/screens/rentals/rental_screen_helpers.h"
#include "tests/app/screens/rentals/till_sale_waiting.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_rentals.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace rentalscreens;
using catalogscreens::overlayButton;
using catalogscreens::overlayOpen;
using catalogscreens::SnackLog;
using Campo = RentalFormState::Campo;

namespace {

class RentalContractTest : public RentalScreenTest
{
protected:
    // Waits until the view exists and the form has stopped loading, then lets pending events run
    // so that the view shows the loaded contract. The result of the wait is not checked here: on a
    // timeout the return value may be null, which is why several callers assert it.
    RentalContractView *contractOf(RentalFormScreen *screen)
    {
        waitUntil([screen] { return screen->contract() != nullptr && !screen->form().cargando(); });
        settleEvents();
        return screen->contract();
    }
    // The labels of the bottom bar in their order, so that one comparison covers both which
    // buttons exist and how they are arranged.
    QStringList bar(RentalContractView *view)
    {
        QStringList out;
        for (QPushButton *b : view->barButtons())
            out.append(b->text());
        return out;
    }
    // Turns the stage strip into text: "✓" marks a finished stage, "•" the current one, and a bare
    // title one still to come. A finished stage gets "✓" even if it is also current. Without a
    // strip, as on a cancelled contract, the list is empty.
    QStringList stages(RentalContractView *view)
    {
        QStringList out;
        if (!view->stages())
            return out;
        for (const RentalStage &s : view->stages()->stages())
            out.append(s.titulo + (s.hecha ? u" ✓"_s : s.actual ? u" •"_s : QString()));
        return out;
    }
    // Looks in the last overlay of the list. Null means that no overlay is open or that this one
    // holds no sheet, so the tests also use it to tell whether a sheet is still there.
    EntitySheetBody *sheet()
    {
        const QList<AppOverlay *> open = AppOverlay::openIn(root.get());
        return open.isEmpty() ? nullptr : open.last()->findChild<EntitySheetBody *>();
    }
    // Reads the status from the server's record, not from the form, so it proves that an action
    // really got there. The record must exist; a record without the field reads as an empty
    // string.
    QString estado(const QString &uid)
    {
        return QString::fromStdString(server.record(DemoRentals::kCollection, uid)
                                          ->value("estado", Json(""))
                                          .get<std::string>());
    }
};

} // namespace

// What the contract page offers follows its status.
TEST_F(RentalContractTest, ThePageByStatus)
{
    startShop();
    // One row per situation, with what the page must show for it. The rent is two chairs at 30.00,
    // hence the 60.00 owed wherever nothing was charged. The stage for giving back the deposit is
    // expected just in the rows that have a deposit. After the return the debt is no longer an
    // alert: it becomes a button in the bar, so the pending text is empty there.
    const struct
    {
        const char *name;
        QString estado;
        double deposito;
        bool depositCharged;
        bool charged;
        QStringList bar;
        QStringList stages;
        QString pending;
        QStringList actions;
    } cases[] = {
        {"reserved without deposit",
         u"reservada"_s,
         0,
         false,
         false,
         {u"Entregar"_s},
         {u"Reservada ✓"_s, u"Entregada •"_s, u"Devuelta"_s},
         u"Falta cobrar $60.00"_s,
         {u"Contrato PDF"_s, u"Cancelar renta"_s}},
        {"delivered, paid",
         u"entregada"_s,
         500,
         true,
         true,
         {u"Registrar devolución"_s},
         {u"Reservada ✓"_s, u"Entregada ✓"_s, u"Devuelta •"_s, u"Depósito devuelto"_s},
         QString(),
         {u"Contrato PDF"_s, u"Cancelar renta"_s}},
        {"returned, money due and a deposit to give back",
         u"devuelta"_s,
         500,
         true,
         false,
         {u"Devolver depósito"_s, u"Cobrar $60.00"_s},
         {u"Reservada ✓"_s, u"Entregada ✓"_s, u"Devuelta ✓"_s, u"Depósito devuelto •"_s},
         QString(),
         {u"Contrato PDF"_s}},
        {"returned, paid, deposit to give back",
         u"devuelta"_s,
         500,
         true,
         true,
         {u"Devolver depósito"_s},
         {u"Reservada ✓"_s, u"Entregada ✓"_s, u"Devuelta ✓"_s, u"Depósito devuelto •"_s},
         QString(),
         {u"Contrato PDF"_s}},
        {"returned, nothing left",
         u"devuelta"_s,
         0,
         false,
         true,
         {},
         {u"Reservada ✓"_s, u"Entregada ✓"_s, u"Devuelta ✓"_s},
         QString(),
         {u"Contrato PDF"_s}},
        {"cancelled", u"cancelada"_s, 0, false, false, {}, {}, QString(), {u"Contrato PDF"_s}},
    };
    for (const auto &c : cases) {
        // Names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const QString uid = putContract(c.estado, c.deposito, c.depositCharged, 2, c.charged);
        RentalFormScreen *screen = openForm(uid);
        RentalContractView *view = contractOf(screen);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(bar(view), c.bar);
        EXPECT_EQ(view->hasBar(), !c.bar.isEmpty());
        EXPECT_EQ(stages(view), c.stages);
        // The alert must be there for the cancelled row and missing in the others, so both
        // directions are checked.
        EXPECT_EQ(view->cancelledAlert() != nullptr, c.estado == u"cancelada"_s);
        EXPECT_EQ(view->pendingAlert() ? view->pendingAlert()->title() : QString(), c.pending);
        QStringList actions;
        for (const auto &[label, enabled] : view->headerActions())
            actions.append(label);
        EXPECT_EQ(actions, c.actions);
        // Returned and cancelled contracts are read-only.
        const bool editable = c.estado == u"reservada"_s || c.estado == u"entregada"_s;
        auto *fechas = view->part<RentalFechasClienteSection>();
        ASSERT_NE(fechas, nullptr);
        EXPECT_EQ(fechas->inicioField()->tappable(), editable);
        // Changing the days is tied to the charge as well as to the status: the delivered and paid
        // contract keeps its date field tappable but has no such button.
        EXPECT_EQ(fechas->cambiarDiasButton() != nullptr, editable && !c.charged);
        auto *lineas = view->part<RentalLineasSection>();
        EXPECT_EQ(lineas->agregarArticuloButton() != nullptr, editable);
        // Back to the page underneath before the next row opens its own contract, with the events
        // settled so that the old page's work is done.
        root->pageStack()->pop();
        settleEvents();
    }
}

// A deposit the server sent as "1,500.00" reads as nothing: the contract opens read-only with
// the sentence, offers no save and no charge made of amounts that did not read.
TEST_F(RentalContractTest, UnreadableAmountsOpenReadOnly)
{
    startShop();
    const QString uid = putContract(u"devuelta"_s, 500, false, 2, false);
    // Works on a copy of the stored record and puts it back before the page opens, so the form
    // meets the unreadable amount on its first load.
    Json record = *server.record(DemoRentals::kCollection, uid);
    record["deposito"] = "1,500.00";
    server.store().put(DemoRentals::kCollection, uid, std::move(record));
    RentalFormScreen *screen = openForm(uid);
    RentalContractView *view = contractOf(screen);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->unreadableAlert(), nullptr);
    EXPECT_EQ(view->unreadableAlert()->message(), RentalFormState::kImportesIlegibles);
    EXPECT_EQ(view->pendingAlert(), nullptr);
    EXPECT_FALSE(screen->form().editable());
    auto *entrega = view->part<RentalEntregaSection>();
    ASSERT_NE(entrega, nullptr);
    EXPECT_FALSE(entrega->notasEdit()->isEnabled());
    // Other buttons may stay in the bar; what must be missing is a charge, because its amount
    // would be computed from figures that did not read.
    for (QPushButton *button : view->barButtons())
        EXPECT_FALSE(button->text().startsWith(u"Cobrar"_s)) << button->text().toStdString();
    EXPECT_EQ(view->barButton(u"Guardar"_s), nullptr);
    EXPECT_EQ(server.count("PUT", DemoRentals::kPath + uid + u'/'), 0);
}

// Edits show "Guardar"; delivering saves them first, and a refused save delivers nothing.
TEST_F(RentalContractTest, DeliveringSavesPendingEditsFirst)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 0, false);
    RentalFormScreen *screen = openForm(uid);
    RentalContractView *view = contractOf(screen);
    // The page fills the screen.
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->size(), screen->size());
    // Created before the action, so that a message shown quickly is still recorded.
    SnackLog snacks(screen);
    auto *entrega = view->part<RentalEntregaSection>();
    entrega->notasEdit()->setFocus();
    // Typed key by key into the focused field, so the form learns of the edit as it would from a
    // user. The new text makes the form dirty, and "Guardar" joins the bar.
    QTest::keyClicks(entrega->notasEdit(), u"Mantel azul"_s);
    settleEvents();
    EXPECT_TRUE(screen->form().sucio());
    EXPECT_EQ(bar(view), QStringList({u"Guardar"_s, u"Entregar"_s}));

    const QString path = DemoRentals::kPath + uid + u'/';
    // The queued refusal answers one PUT. The second press below finds no queued answer and gets
    // the server's normal handling, which accepts the save.
    server.enqueue("PUT", path, FakeResponse::json(400, {{"detail", "Folio duplicado."}}));
    QTest::mouseClick(view->barButton(u"Entregar"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Folio duplicado."_s));
    // The delivery request must not have been sent at all: delivering after a refused save would
    // leave the typed notes out of the contract.
    EXPECT_EQ(server.count("POST", path + u"entregar/"_s), 0);
    EXPECT_EQ(estado(uid), u"reservada"_s);

    // The refusal's sentence can show before the form is free again.
    // The bar follows the form on the view's next refresh: press once the button is live.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->form().ocupado() && view->barButton(u"Entregar"_s) &&
               view->barButton(u"Entregar"_s)->isEnabled();
    }));
    QTest::mouseClick(view->barButton(u"Entregar"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Renta entregada"_s));
    EXPECT_EQ(estado(uid), u"entregada"_s);
    // The notes on the server show that the second press saved the edit as well as delivering.
    EXPECT_EQ(server.record(DemoRentals::kCollection, uid)->value("notas", Json()), "Mantel azul");
    settleEvents();
    EXPECT_EQ(bar(view), QStringList({u"Registrar devolución"_s}));
    EXPECT_FALSE(screen->form().sucio());
}

// The return form proposes the shortage; a refusal keeps the sheet with what was typed, an
// accepted return closes it and shows the server's contract.
TEST_F(RentalContractTest, RegisteringTheReturn)
{
    startShop();
    const QString uid = putContract(u"entregada"_s, 0, false, 4, true);
    RentalFormScreen *screen = openForm(uid);
    RentalContractView *view = contractOf(screen);
    SnackLog snacks(screen);
    QTest::mouseClick(view->barButton(u"Registrar devolución"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<RentalDevolucionForm *>(); }));
    auto *form = sheet()->findChild<RentalDevolucionForm *>();
    QLineEdit *devuelto = form->devueltoEdit(uid + u"-l1"_s);
    ASSERT_NE(devuelto, nullptr);
    // The form starts from a complete return: all four chairs that went out.
    EXPECT_EQ(devuelto->text(), u"4"_s);
    devuelto->selectAll();
    // Three of four returned leaves one missing, and the form adds a charge for it at once, named
    // after the article and priced at 350.00.
    QTest::keyClicks(devuelto, u"3"_s);
    ASSERT_EQ(form->cargoEdits().size(), 1);
    EXPECT_EQ(form->cargoEdits()[0].first->text(), u"Faltante: Silla plegable blanca"_s);
    EXPECT_EQ(form->cargoEdits()[0].second->text(), u"350.00"_s);

    const QString path = DemoRentals::kPath + uid + u"/devolver/"_s;
    server.enqueue("POST", path, FakeResponse::json(400, {{"detail", "Revisa las cantidades."}}));
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Revisa las cantidades."_s));
    // The message can appear before the sheet reacts, so events run a little longer; a sheet that
    // was going to close would be gone by the next line.
    runEventLoopFor(50ms);
    ASSERT_NE(sheet(), nullptr);
    // The same field pointer is read again, so this also checks that the refusal did not rebuild
    // the form and lose what was typed.
    EXPECT_EQ(devuelto->text(), u"3"_s);
    EXPECT_EQ(form->cargoEdits().size(), 1);

    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Devolución registrada"_s));
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    // The refused attempt was recorded under the same path, so the accepted one is the last.
    const FakeRequest sent = server.requestsTo("POST", path).last();
    // The body is compared as text, which fixes the number formats too: the quantity is a string
    // with three decimals and the amount one with two.
    EXPECT_EQ(
        sent.json().dump(),
        R"({"lineas":[{"uid":")" + (uid + u"-l1"_s).toStdString() +
            R"(","cantidad_devuelta":"3.000"}],"cargos":[{"nombre":"Faltante: Silla plegable blanca","monto":"350.00"}]})");
    EXPECT_EQ(estado(uid), u"devuelta"_s);
    settleEvents();
    EXPECT_EQ(screen->form().renta()->estado, RentalStatus::devuelta);
    // The rent itself was already paid, so what remains to charge is the shortage alone.
    EXPECT_EQ(bar(view), QStringList({u"Cobrar $350.00"_s}));
}

// On a phone-sized window a shortage's concept reads whole in its field.
TEST_F(RentalContractTest, TheShortageConceptReadsWholeOnAPhone)
{
    startShop();
    // Resized before the contract opens, so the page and its sheet are laid out for the narrow
    // window from the start.
    root->resize(420, 844);
    const QString uid = putContract(u"entregada"_s, 0, false, 4, true);
    RentalFormScreen *screen = openForm(uid);
    RentalContractView *view = contractOf(screen);
    QTest::mouseClick(view->barButton(u"Registrar devolución"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<RentalDevolucionForm *>(); }));
    auto *form = sheet()->findChild<RentalDevolucionForm *>();
    QLineEdit *devuelto = form->devueltoEdit(uid + u"-l1"_s);
    devuelto->selectAll();
    QTest::keyClicks(devuelto, u"3"_s);
    ASSERT_EQ(form->cargoEdits().size(), 1);
    QLineEdit *concepto = form->cargoEdits()[0].first;
    // A field has no meaningful width until the sheet has been laid out, so the measurement waits
    // for it to be visible and then for the layout to settle.
    ASSERT_TRUE(waitUntil([&] { return concepto->isVisible() && concepto->width() > 0; }));
    runEventLoopFor(20ms);
    EXPECT_EQ(concepto->text(), u"Faltante: Silla plegable blanca"_s);
    // 16 pixels are held back from the field's width, as the text cannot use the whole of it.
    EXPECT_LT(concepto->fontMetrics().horizontalAdvance(concepto->text()), concepto->width() - 16)
        << "field " << concepto->width();
}

// The deposit goes back from a register with an open turn, after the user confirms.
TEST_F(RentalContractTest, RefundingTheDeposit)
{
    // The shop starts without an open turn, so the first press must end in the message and open no
    // dialog.
    startShop(false);
    const QString uid = putContract(u"devuelta"_s, 500, true, 2, true);
    RentalFormScreen *screen = openForm(uid);
    RentalContractView *view = contractOf(screen);
    SnackLog snacks(screen);
    QTest::mouseClick(view->barButton(u"Devolver depósito"_s), Qt::LeftButton);
    ASSERT_TRUE(
        snacks.waitFor(u"Primero abre un turno en cajas y cortes para devolver el depósito."_s));
    EXPECT_FALSE(overlayOpen(root.get()));

    openTurn();
    QTest::mouseClick(view->barButton(u"Devolver depósito"_s), Qt::LeftButton);
    // The dialog's button has the same label as the one in the bar; overlayButton() searches the
    // overlays, so finding it means that the confirmation is open.
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Devolver depósito"_s); }));
    // Backing out asks nothing of the server.
    QTest::mouseClick(overlayButton(root.get(), u"Cancelar"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    const QString path = DemoRentals::kPath + uid + u"/devolver-deposito/"_s;
    EXPECT_EQ(server.count("POST", path), 0);

    QTest::mouseClick(view->barButton(u"Devolver depósito"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Devolver depósito"_s); }));
    QTest::mouseClick(overlayButton(root.get(), u"Devolver depósito"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Depósito devuelto"_s));
    EXPECT_EQ(server.requestsTo("POST", path).last().json().dump(), R"({"caja_uid":"caja-1"})");
    // The movement's uid is built from the contract's, which lets the test find it without
    // searching. It must be an outgoing movement of the full deposit, booked on the turn opened
    // above.
    const Json *movement = server.record(u"movimientos_caja"_s, uid + u"-deposito-devuelto"_s);
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(movement->value("corte_uid", Json()), "corte-1");
    EXPECT_EQ(movement->value("tipo", Json()), "salida");
    EXPECT_EQ(movement->value("monto", Json()), "500.00");
    settleEvents();
    // With the rent paid and the deposit returned there is nothing left to do: the bar disappears
    // and all the stages are done.
    EXPECT_FALSE(view->hasBar());
    for (const RentalStage &s : view->stages()->stages())
        EXPECT_TRUE(s.hecha) << s.titulo.toStdString();
}

// Cancelling asks why; backing out sends nothing.
TEST_F(RentalContractTest, Cancelling)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 0, false);
    RentalFormScreen *screen = openForm(uid);
    RentalContractView *view = contractOf(screen);
    SnackLog snacks(screen);
    ASSERT_TRUE(view->triggerHeaderAction(u"Cancelar renta"_s));
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Volver"_s); }));
    QTest::mouseClick(overlayButton(root.get(), u"Volver"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    const QString path = DemoRentals::kPath + uid + u"/cancelar/"_s;
    EXPECT_EQ(server.count("POST", path), 0);

    ASSERT_TRUE(view->triggerHeaderAction(u"Cancelar renta"_s));
    // Exactly one overlay is asked for, so the dialog dismissed before cannot be mistaken for the
    // new one.
    ASSERT_TRUE(waitUntil([&] {
        return AppOverlay::openIn(root.get()).size() == 1 &&
               AppOverlay::openIn(root.get()).last()->findChild<ReasonPicker *>();
    }));
    auto *picker = AppOverlay::openIn(root.get()).last()->findChild<ReasonPicker *>();
    QList<QAbstractButton *> reasons = picker->choices()->buttons();
    ASSERT_FALSE(reasons.isEmpty());
    reasons.first()->click();
    // The text is taken from the picker instead of being written here, so the test holds whatever
    // the first reason says; the request must carry that same text.
    const QString reason = picker->reason();
    ASSERT_FALSE(reason.isEmpty());
    // The confirming button is pressed once it is enabled, as a click on a disabled button would
    // be lost and the wait below would run out.
    ASSERT_TRUE(waitUntil([&] {
        return overlayButton(root.get(), u"Cancelar renta"_s) &&
               overlayButton(root.get(), u"Cancelar renta"_s)->isEnabled();
    }));
    QTest::mouseClick(overlayButton(root.get(), u"Cancelar renta"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Renta cancelada"_s));
    EXPECT_EQ(server.requestsTo("POST", path).last().json()["motivo"], reason.toStdString());
    settleEvents();
    ASSERT_NE(view->cancelledAlert(), nullptr);
    EXPECT_EQ(view->cancelledAlert()->message(), u"Ya no ocupa disponibilidad."_s);
    EXPECT_FALSE(view->hasBar());
    // A cancelled contract has no path left to follow, so the stage strip is removed along with
    // the bar.
    EXPECT_EQ(view->stages(), nullptr);
}

// The contract is shared from the application's own folder; a name keeps only safe characters
// and falls back on the uid when the folio is empty.
TEST_F(RentalContractTest, TheContractPdf)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 0, false);
    Json record = *server.record(DemoRentals::kCollection, uid);
    // With no folio, both the file name and the shared text have to fall back on the uid.
    record["folio"] = "";
    server.store().put(DemoRentals::kCollection, uid, record);
    QTemporaryDir folder;
    QStringList shared;
    // The share hook captures this flag by reference, so changing it later changes the answer of
    // the hook already given to the screen.
    bool shareWorks = true;
    RentalFormHooks hooks;
    hooks.folder = folder.path();
    hooks.share = [&](const QString &path, const QString &text) {
        shared.append(QFileInfo(path).fileName() + u" | "_s + text);
        return shareWorks;
    };
    RentalFormScreen *screen = openFormWith(uid, hooks);
    // Called for its wait alone: the contract has to be loaded before its PDF is asked for.
    contractOf(screen);
    SnackLog snacks(screen);
    runTask(screen->_contratoPdf());
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0], u"contrato_"_s + uid + u".pdf | Contrato de renta "_s + uid);
    const QString path = QDir(folder.path()).filePath(u"contrato_"_s + uid + u".pdf"_s);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file on disk is opened and its header read, so the test covers the writing and not just
    // the name passed to the hook.
    EXPECT_TRUE(written.readAll().startsWith("%PDF-1.4"));
    EXPECT_TRUE(snacks.waitFor(u"Quedó guardado en "_s + QDir::toNativeSeparators(path)));

    // Without a viewer the contract is saved all the same: the user is told where it is.
    shareWorks = false;
    runTask(screen->_contratoPdf());
    EXPECT_TRUE(snacks.waitFor(u"El sistema no pudo abrir el PDF. Quedó guardado en "_s +
                               QDir::toNativeSeparators(path)));
    // A server error must give its own sentence, different from the one for a PDF that was saved
    // but could not be opened.
    server.enqueue("GET", DemoRentals::kPath + uid + u"/pdf/"_s, FakeResponse::raw(500, "x"));
    runTask(screen->_contratoPdf());
    EXPECT_TRUE(snacks.waitFor(u"El servidor no pudo generar el contrato."_s));
}

// The contract asked for and the page left while the server answers that the session's token
// has expired: the token is renewed and the contract asked again without the page, whose late
// answer is then dropped: nothing shared, nothing shown.
TEST_F(RentalContractTest, TheContractPdfOfAPageLeftWhileItsTokenIsRenewed)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 0, false);
    QStringList shared;
    RentalFormHooks hooks;
    QTemporaryDir folder;
    hooks.folder = folder.path();
    hooks.share = [&](const QString &path, const QString &) {
        shared.append(path);
        return true;
    };
    // Real tokens from the server are stored before the page opens, because the renewal needs a
    // refresh token that the server recognises.
    const auto [access, refresh] = server.issueTokens();
    runTask(fixture.secureStore->write(ApiService::kAccessTokenKey, access));
    runTask(fixture.secureStore->write(ApiService::kRefreshTokenKey, refresh));
    RentalFormScreen *screen = openFormWith(uid, hooks);
    contractOf(screen);
    const QString pdfPath = DemoRentals::kPath + uid + u"/pdf/"_s;
    // The gate holds back the 401 until the test opens it, so the page can be closed at a known
    // point: after the request was sent and before its answer.
    auto gate = std::make_shared<FakeGate>();
    server.enqueue("GET", pdfPath,
                   FakeResponse::json(401, {{"detail", "Token expirado."}}).heldUntil(gate));
    // A QCoro task starts running when it is called, so the request goes out while the test keeps
    // the task to finish it later.
    QCoro::Task<void> pdf = screen->_contratoPdf();
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", pdfPath) == 1; }));

    // Popping the page does not have to destroy it at once, so the pointer is watched until it is
    // null; opening the gate earlier would test a page that is still alive.
    const QPointer<RentalFormScreen> page = screen;
    root->pageStack()->pop();
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));
    gate->open();
    // Runs the rest of the task with the page gone: the 401 arrives, the token is renewed once and
    // the PDF is requested a second time, which gives the counts below.
    runTask(std::move(pdf));
    EXPECT_EQ(server.count("POST", FakeVendorServer::kRefreshPath), 1);
    EXPECT_EQ(server.count("GET", pdfPath), 2);
    EXPECT_TRUE(shared.isEmpty());
}

// Charging at the till fills the sale screen's ticket with the server's lines, links it to the
// contract, opens the sale screen and loads the contract again when it closes; a ticket with
// lines is only replaced when the cashier agrees.
TEST_F(RentalContractTest, ChargingAtTheTill)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 500, false, 2, false);
    std::vector<QPointer<QWidget>> opened;
    RentalFormHooks hooks;
    // Stands in for the sale screen. The page is remembered in a guarded pointer because the test
    // closes it later by deleting it.
    hooks.openPos = [&opened](RentalFormScreen &) {
        auto *page = new QWidget;
        opened.push_back(page);
        return page;
    };
    RentalFormScreen *screen = openFormWith(uid, hooks);
    RentalContractView *view = contractOf(screen);
    SnackLog snacks(screen);
    CartProvider &cart = state().cart();
    const Product *other = state().products().productByUid(u"renta-mesa-tablon"_s);
    ASSERT_NE(other, nullptr);
    // Puts a different article on the ticket beforehand, which is what makes the screen ask before
    // replacing it.
    cart.addItem(*other, *state().products().defaultPresentationFor(other->uid), 70);

    ASSERT_NE(view->pendingButton(), nullptr);
    QTest::mouseClick(view->pendingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Cobrar renta"_s); }));
    QTest::mouseClick(overlayButton(root.get(), u"Cancelar"_s), Qt::LeftButton);
    // The button follows the form's state on the view's next refresh: press it once it is live.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->form().ocupado() && !overlayOpen(root.get()) && view->pendingButton() &&
               view->pendingButton()->isEnabled();
    }));
    // After backing out, the ticket still holds its own article and no sale screen was opened.
    ASSERT_EQ(cart.items().size(), 1u);
    EXPECT_EQ(cart.items()[0].productName, other->name);
    EXPECT_TRUE(opened.empty());

    // The count is taken before the charge, so that the reload can be told apart from the loads
    // made while opening the contract.
    const int loads = server.count("GET", DemoRentals::kPath + uid + u'/');
    QTest::mouseClick(view->pendingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Cobrar renta"_s); }));
    QTest::mouseClick(overlayButton(root.get(), u"Cobrar renta"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Renta lista para cobrar en Punto de venta."_s));
    ASSERT_EQ(opened.size(), 1u);
    // The article added at the start is gone: the two lines are the rent and the deposit, so the
    // ticket was replaced and not extended. The total is 2 × 30 + 500 = 560.
    ASSERT_EQ(cart.items().size(), 2u);
    EXPECT_EQ(cart.items()[0].productName, u"Silla plegable blanca · 2 días"_s);
    EXPECT_EQ(cart.items()[0].quantity, 2);
    EXPECT_EQ(cart.items()[0].productPrice, 30);
    EXPECT_EQ(cart.items()[1].productName, u"Depósito en garantía"_s);
    EXPECT_EQ(cart.items()[1].productPrice, 500);
    EXPECT_EQ(cart.total(), 560);
    EXPECT_EQ(cart.selectedRegisterId(), kRegister);
    // This link is what ties the sale to the contract, so it has to be on the ticket together with
    // the lines.
    EXPECT_EQ(cart.rentaUid(), uid);
    EXPECT_EQ(cart.rentaFolio(), screen->form().folio());
    // Closing the sale screen loads the contract again.
    EXPECT_EQ(server.count("GET", DemoRentals::kPath + uid + u'/'), loads);
    // Deleting the page plays the part of the cashier closing the sale screen. Exactly one more
    // load must follow.
    delete opened[0];
    ASSERT_TRUE(waitUntil(
        [&] { return server.count("GET", DemoRentals::kPath + uid + u'/') == loads + 1; }));
}

// A charge whose articles are not in the device's catalogue, also after a synchronisation, is
// refused and the ticket stays as it was.
TEST_F(RentalContractTest, ChargingWithoutTheCatalogue)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 500, false, 2, false);
    RentalFormScreen *screen = openForm(uid);
    contractOf(screen);
    SnackLog snacks(screen);
    // The answer is well formed and its total adds up; the fault lies in a product uid that the
    // device does not know. The whole charge is refused, so neither lines nor link may be left on
    // the ticket.
    server.enqueue(
        "POST", DemoRentals::kPath + uid + u"/cobro/"_s,
        FakeResponse::json(200, {{"renta", *server.record(DemoRentals::kCollection, uid)},
                                 {"lineas",
                                  {{{"presentacion_uid", "nada"},
                                    {"producto_uid", "no-existe"},
                                    {"nombre", "X"},
                                    {"cantidad", "1"},
                                    {"precio_unitario", "500.00"}}}},
                                 {"total", "500.00"}}));
    runTask(screen->_cobrarEnPos());
    EXPECT_TRUE(snacks.waitFor(
        u"Faltan productos de renta en el catálogo. Sincroniza e intenta de nuevo."_s));
    EXPECT_TRUE(state().cart().items().empty());
    EXPECT_FALSE(state().cart().rentaUid());
}

// A contract charged at the till whose sale has not reached the server yet is not prepared
// again: the server still counts it as owed, and a second ticket would charge it twice. A sale
// cancelled before it went paid nothing and does not hold the charge back.
TEST_F(RentalContractTest, ASaleNotUploadedYetIsNotChargedAgain)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 500, false, 2, false);
    // Set before the sale is stored, so the sale stays on the device and the server goes on
    // counting the contract as owed.
    tillsale::refuseUploads(server);
    // 560 is the whole debt of the contract: 60 of rent and 500 of deposit.
    Sale sale =
        tillsale::waiting(u"venta-renta-1"_s, kBranch, kRegister, u"renta-mesa-tablon"_s, 560);
    sale.rentaUid = uid;
    const Sale stored = runTask(state().sales().addSale(sale));

    RentalFormHooks hooks;
    hooks.openPos = [](RentalFormScreen &) -> QWidget * { return nullptr; };
    RentalFormScreen *screen = openFormWith(uid, hooks);
    contractOf(screen);
    SnackLog snacks(screen);
    const QString cobro = DemoRentals::kPath + uid + u"/cobro/"_s;
    runTask(screen->_cobrarEnPos());
    EXPECT_TRUE(snacks.waitFor(u"La renta "_s + screen->form().folio() +
                               u" ya se cobró en caja y esa venta aún no llega al servidor. "
                               u"Sincroniza antes de cobrarla otra vez."_s));
    // The local sale is found before anything is sent: not even the request that prepares the
    // charge may go out.
    EXPECT_EQ(server.count("POST", cobro), 0);
    EXPECT_TRUE(state().cart().items().empty());
    EXPECT_FALSE(state().cart().rentaUid());

    // Starts from the stored sale, not from the one built above, so that put() replaces that same
    // record with its cancelled version.
    Sale cancelled = stored;
    cancelled.status = TransactionStatus::cancelled;
    sales(*fixture.localStore->store()).put(cancelled);
    runTask(screen->_cobrarEnPos());
    // With the sale cancelled the same call goes through, and the ticket is linked to the contract
    // again.
    EXPECT_EQ(server.count("POST", cobro), 1);
    EXPECT_EQ(state().cart().rentaUid(), uid);
}

// Back from the till that charged the contract, its figures are the charged ones: the sale goes
// up before the contract is read again. One that cannot go yet is said, not shown as owed.
class RentalTillBackTest : public RentalContractTest
{
protected:
    // The contract of 560 charged at the till, and the screen once back from it.
    RentalFormScreen *chargedAtTheTill()
    {
        // Online, so that a synchronisation does run.
        server.serveSync();
        // The token and the connectivity source are both set before startShop(), so the state is
        // created with a session and a connection already in place.
        runTask(fixture.secureStore->write(ApiService::kAccessTokenKey, u"token"_s));
        adjustServices = [this](AppServices &services) {
            services.connectivitySource = fixture.services(true).connectivitySource;
        };
        startShop();
        const QString uid = putContract(u"reservada"_s, 500, false, 2, false);
        // The server charges the contract with the sale it takes.
        server.setPushApplied(u"ventas"_s, DemoRentals::applySale);
        RentalFormHooks hooks;
        // Plays the whole visit to the till at once: it stores a sale linked to the contract and
        // returns no page, so there is nothing to close before the screen carries on. The sale is
        // written after the charge was prepared; stored any earlier, it would hold the charge back
        // as in the test above.
        hooks.openPos = [this](RentalFormScreen &form) -> QWidget * {
            Sale sale = tillsale::waiting(u"venta-renta-1"_s, kBranch, kRegister,
                                          u"renta-mesa-tablon"_s, 560);
            sale.rentaUid = form.form().uid();
            runTask(state().sales().addSale(sale));
            return nullptr;
        };
        RentalFormScreen *screen = openFormWith(uid, hooks);
        contractOf(screen);
        // Kept as a member because the messages are read after this helper has returned.
        snacks = std::make_unique<SnackLog>(screen);
        return screen;
    }
    // The expected sentence includes the folio, so it is built from the loaded form and not
    // written as a constant.
    QString aviso(const RentalFormScreen *screen) const
    {
        return u"La renta "_s + screen->form().folio() +
               u" ya se cobró en caja y esa venta aún no llega al servidor: su saldo no la "
               u"incluye todavía. Sincroniza para verla al día."_s;
    }
    std::unique_ptr<SnackLog> snacks;
};

TEST_F(RentalTillBackTest, OnlineTheSaleGoesUpFirst)
{
    RentalFormScreen *screen = chargedAtTheTill();
    runTask(screen->_cobrarEnPos());
    ASSERT_TRUE(screen->form().renta());
    // These figures come from the contract read again: had it been read before the sale went up,
    // 560 would still be owed and nothing charged.
    EXPECT_EQ(screen->form().renta()->pendiente, 0);
    EXPECT_EQ(screen->form().renta()->cobrado, 560);
    EXPECT_FALSE(snacks->messages().contains(aviso(screen)));
}

TEST_F(RentalTillBackTest, OfflineTheUserIsTold)
{
    RentalFormScreen *screen = chargedAtTheTill();
    // Set after the contract is open and before the charge, so the page loads as usual and it is
    // the sale's upload that does not get through.
    tillsale::refuseUploads(server);
    runTask(screen->_cobrarEnPos());
    EXPECT_TRUE(snacks->waitFor(aviso(screen)));
}

// The customer picker, the line editor and its checks, in their sheets.
TEST_F(RentalContractTest, CustomerAndLineSheets)
{
    startShop();
    const QString uid = putContract(u"reservada"_s, 0, false);
    RentalFormScreen *screen = openForm(uid);
    RentalContractView *view = contractOf(screen);
    auto *fechas = view->part<RentalFechasClienteSection>();
    QTest::mouseClick(fechas->buscarClienteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<RentalClientePicker *>(); }));
    auto *picker = sheet()->findChild<RentalClientePicker *>();
    // The search text has to narrow the list to one customer; the row pressed next is then known
    // without looking at its name.
    picker->setBusqueda(u"9876"_s);
    ASSERT_EQ(picker->rows().size(), 1);
    QTest::mouseClick(picker->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    EXPECT_EQ(screen->form().clienteUid(), u"cli-laura"_s);
    settleEvents();
    ASSERT_NE(fechas->clienteNombreLabel(), nullptr);
    EXPECT_EQ(fechas->clienteNombreLabel()->text(), u"Laura Méndez"_s);
    EXPECT_NE(fechas->quitarClienteButton(), nullptr);

    auto *lineas = view->part<RentalLineasSection>();
    QTest::mouseClick(lineas->agregarCargoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<RentalLineaForm *>(); }));
    auto *form = sheet()->findChild<RentalLineaForm *>();
    EXPECT_EQ(form->precioEdit()->text(), u"0.00"_s);
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    settleEvents();
    // An empty concept is refused in the field itself and the sheet stays open, so the user can
    // complete it without starting over.
    EXPECT_EQ(form->nombreField()->error(), u"Escribe el concepto."_s);
    ASSERT_NE(sheet(), nullptr);
    QTest::keyClicks(form->nombreEdit(), u"Flete"_s);
    form->precioEdit()->selectAll();
    QTest::keyClicks(form->precioEdit(), u"250"_s);
    // Return in the price field submits the sheet just as its main button does.
    QTest::keyClick(form->precioEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    ASSERT_EQ(screen->form().lineas().size(), 2u);
    EXPECT_EQ(screen->form().lineas()[1].nombre, u"Flete"_s);
    EXPECT_EQ(screen->form().lineas()[1].precioUnitario, 250);
    settleEvents();
    EXPECT_EQ(lineas->rows().size(), 2);

    // An article line opens with its quantity; 0 is refused.
    auto *tile = qobject_cast<RentalLineaTile *>(lineas->rows()[0]);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->chevron());
    tile->tap();
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<RentalLineaForm *>(); }));
    // The earlier form belonged to a sheet that has closed, so the pointer must be taken again
    // from the new one.
    form = sheet()->findChild<RentalLineaForm *>();
    EXPECT_EQ(form->cantidadEdit()->text(), u"2"_s);
    form->cantidadEdit()->selectAll();
    QTest::keyClicks(form->cantidadEdit(), u"0"_s);
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(form->cantidadField()->error(), u"Ingresa un número mayor a cero."_s);
    // Removing the line does not go through the quantity check: the sheet closes although the
    // field still holds the refused 0.
    QTest::mouseClick(form->quitarButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    ASSERT_EQ(screen->form().lineas().size(), 1u);
    // The extra charge was the second line and moves to index 0 once the article is gone. Nothing
    // was saved in between, so the form stays dirty.
    EXPECT_EQ(screen->form().lineas()[0].nombre, u"Flete"_s);
    EXPECT_TRUE(screen->form().sucio());
}

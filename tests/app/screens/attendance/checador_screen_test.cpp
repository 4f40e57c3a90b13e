#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/models/branch_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/attendance/checador_scanner.h"
#include "app/screens/attendance/checador_screen.h"
#include "app/screens/attendance/checador_views.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"
#include "tools/fake-vendor-server/demo_attendance.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kBranch = u"suc-plaza"_s;

// A clock moved by hand: its timers fire only when it is advanced past them.
class HandClock final : public KioskClock
{
public:
    struct Entry
    {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> fire;
    };
    class Handle final : public Timer
    {
    public:
        Handle(HandClock &clock, std::shared_ptr<Entry> entry)
            : m_clock(clock), m_entry(std::move(entry))
        {}
        ~Handle() override { std::erase(m_clock.m_live, m_entry); }

    private:
        HandClock &m_clock;
        std::shared_ptr<Entry> m_entry;
    };

    // From Monday 3 March 2025, 08:59:58 in the zone the test runs in.
    DateTime now() const override
    {
        return DateTime::local(2025, 3, 3, 8, 59, 58)
            .addMicroseconds(std::chrono::microseconds(m_elapsed).count());
    }
    std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                 std::function<void()> fire) override
    {
        auto entry = std::make_shared<Entry>(
            Entry{m_elapsed + interval, interval, repeating, std::move(fire)});
        m_live.push_back(entry);
        return std::make_unique<Handle>(*this, entry);
    }
    // Moves the time on, firing every timer that falls due on the way, in order.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = m_elapsed + by;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto &e : m_live) {
                if (e->due <= end && (!next || e->due < next->due))
                    next = e;
            }
            if (!next)
                break;
            m_elapsed = next->due;
            if (next->repeating)
                next->due += next->interval;
            else
                std::erase(m_live, next);
            ++fired;
            next->fire();
        }
        m_elapsed = end;
    }
    size_t liveTimers() const { return m_live.size(); }

    int fired = 0;

private:
    std::chrono::milliseconds m_elapsed{0};
    std::vector<std::shared_ptr<Entry>> m_live;
};

// A camera whose reads the test hands over.
class StandInCamera final : public CredentialCamera
{
public:
    void start() override { started = true; }
    QWidget *preview(QWidget *parent) override { return new QWidget(parent); }
    bool started = false;
};

QByteArray jpegPhoto()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

class ChecadorTest : public catalogscreens::CatalogScreenTest
{
protected:
    void SetUp() override
    {
        CatalogScreenTest::SetUp();
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        DemoAttendance::install(server);
        DemoAttendance::seedStaff(server.store());
        server.seedRecord(
            u"sucursales"_s,
            {{"uid", kBranch.toStdString()}, {"nombre", "Plaza Norte"}, {"es_activa", true}});
        fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                   *fixture.preferences);
    }

    // The kiosk with the hand clock; the credential page with a stand-in camera.
    ChecadorScreen *startKiosk(bool online = true, bool branch = true)
    {
        if (branch) {
            store::Database &db = *fixture.localStore->store();
            Branch branch = Branch::fromJson(*server.record(u"sucursales"_s, kBranch));
            branchs(db).put(branch);
            fixture.preferences->setString(BranchProvider::kSelectedBranchKey, kBranch);
        }
        if (online)
            adjustServices = [](AppServices &s) {
                s.connectivitySource = [] { return new OnlineSource; };
            };
        start(UserRole::admin);
        if (branch)
            waitUntil([this] { return state().branches().currentBranch().has_value(); });
        if (!online)
            waitUntil([this] { return !state().connectivity().isOnline(); });
        ChecadorScreen::Hooks hooks =
            ChecadorScreen::installedHooks([this]() -> std::unique_ptr<CredentialCamera> {
                auto camera = std::make_unique<StandInCamera>();
                this->camera = camera.get();
                return camera;
            });
        hooks.clock = &clock;
        kiosk = new ChecadorScreen(state(), hooks);
        root->pageStack()->push(kiosk, RouteSettings{u"/checador"_s, {}, {}});
        settleEvents();
        return kiosk;
    }
    void type(const QString &digits)
    {
        for (const QChar d : digits)
            QTest::mouseClick(kiosk->teclado()->key(QString(d)), Qt::LeftButton);
    }
    // Keys as a desk keyboard or a USB scanner types them: to the window, which hands them to
    // whatever holds its focus.
    void typeKeys(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(root->windowHandle(), c.toLatin1());
    }
    void pressKey(Qt::Key key) { QTest::keyClick(root->windowHandle(), key); }
    bool waitForStep(ChecadorScreen::Paso paso)
    {
        return waitUntil([&] { return kiosk->paso() == paso; });
    }
    QString shownError() const
    {
        // The step on screen now; the one it replaced may not be deleted yet.
        QWidget *step = kiosk->teclado() ? kiosk->teclado()->parentWidget() : nullptr;
        auto *alert = step ? step->findChild<AppAlert *>() : nullptr;
        return alert ? alert->title() : QString();
    }
    Json lastBody(const QString &path) const
    {
        return server.requestsTo("POST", path).last().json();
    }

    FakeVendorServer server;
    HandClock clock;
    ChecadorScreen *kiosk = nullptr;
    QPointer<StandInCamera> camera;
};

} // namespace

// By PIN: the keypad allows continuing from 4 digits, the options follow the server's order
// with the first one filled, the record goes without a photo, the result stays 4 s and the
// keypad comes back by itself.
TEST_F(ChecadorTest, AnEntryByPin)
{
    startKiosk();
    EXPECT_EQ(kiosk->reloj()->timeText(), u"08:59:58"_s);
    EXPECT_EQ(kiosk->reloj()->dateText(), u"Lunes 3 de marzo de 2025"_s);
    clock.advance(2s);
    EXPECT_EQ(kiosk->reloj()->timeText(), u"09:00:00"_s);

    type(u"123"_s);
    EXPECT_FALSE(kiosk->teclado()->continueKey()->isEnabled());
    type(u"4"_s);
    EXPECT_TRUE(kiosk->teclado()->continueKey()->isEnabled());
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    EXPECT_EQ(lastBody(DemoAttendance::kIdentificarPath),
              (Json{{"pin", "1234"}, {"sucursal_uid", kBranch.toStdString()}}));
    QList<QPushButton *> options = kiosk->opciones()->optionButtons();
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0]->text(), u"Registrar entrada"_s);
    QTest::mouseClick(options[0], Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::listo));
    const Json record = lastBody(DemoAttendance::kChecarPath);
    EXPECT_EQ(record["pin"], "1234");
    EXPECT_EQ(record["tipo"], "entrada");
    EXPECT_FALSE(record.contains("foto"));
    EXPECT_EQ(server.records(DemoAttendance::kLog).size(), 1u);

    clock.advance(3999ms);
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::listo);
    clock.advance(1ms);
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::teclado);
    EXPECT_TRUE(kiosk->pin().isEmpty());
    EXPECT_FALSE(kiosk->returnPending());

    // Now at work: the options are the way out and a break, the first one filled.
    type(u"1234"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    options = kiosk->opciones()->optionButtons();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0]->text(), u"Registrar salida"_s);
    EXPECT_EQ(options[1]->text(), u"Iniciar descanso"_s);
    QTest::mouseClick(options[1], Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::listo));
    // "Listo" returns at once, and the 4 s timer is gone with it.
    const int fired = clock.fired;
    QTest::mouseClick(kiosk->resultado()->doneButton(), Qt::LeftButton);
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::teclado);
    clock.advance(4500ms);
    EXPECT_EQ(clock.fired, fired + 4); // the clock's seconds only
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::teclado);
}

TEST_F(ChecadorTest, KeypadErrorsAndCancel)
{
    startKiosk();
    // A PIN the server does not know: its message on an empty keypad.
    type(u"0000"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownError() == u"PIN no reconocido."_s; }));
    EXPECT_TRUE(kiosk->pin().isEmpty());
    // Deleting keeps the error; typing clears it.
    type(u"9"_s);
    EXPECT_TRUE(shownError().isEmpty());
    kiosk->_volverAlTeclado(u"x"_s);
    type(u"90"_s);
    QTest::mouseClick(kiosk->teclado()->deleteKey(), Qt::LeftButton);
    EXPECT_EQ(kiosk->pin(), u"9"_s);
    // "Cancelar" in the options: an empty keypad without an error.
    type(u"090"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    QTest::mouseClick(kiosk->opciones()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::teclado);
    EXPECT_TRUE(kiosk->pin().isEmpty());
    EXPECT_TRUE(shownError().isEmpty());

    // A login that expired ends the session, not the connection: the kiosk goes with it and
    // the sign-in shows.
    server.enqueue("POST", DemoAttendance::kIdentificarPath,
                   FakeResponse::json(401, {{"detail", "Token inválido"}}));
    const QPointer<ChecadorScreen> page(kiosk);
    type(u"1234"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.isNull() || !shownError().isEmpty(); }));
    ASSERT_TRUE(page.isNull()) << qPrintable(shownError());
    kiosk = nullptr;
    EXPECT_FALSE(state().auth().isLoggedIn());
}

TEST_F(ChecadorTest, NoBranchAndOffline)
{
    startKiosk(false, false);
    type(u"1234"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    EXPECT_EQ(shownError(), u"Elige una sucursal antes de usar el checador."_s);
    EXPECT_TRUE(kiosk->pin().isEmpty());
    QTest::mouseClick(kiosk->credentialButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(root->findChild<ChecadorScanner *>());
    EXPECT_EQ(shownError(), u"Elige una sucursal antes de usar el checador."_s);

    // A branch, still offline: no call at all.
    store::Database &db = *fixture.localStore->store();
    Branch branch = Branch::fromJson(*server.record(u"sucursales"_s, kBranch));
    branchs(db).put(branch);
    runTask(state().branches().selectBranch(branch));
    type(u"1234"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    EXPECT_EQ(shownError(),
              u"Sin conexión: el checador necesita internet para registrar la hora oficial."_s);
    EXPECT_EQ(server.count("POST", DemoAttendance::kIdentificarPath), 0);
}

// By credential through the credential page and a stand-in camera: an unrelated code is
// skipped, the credential closes the page, and the record carries the picture as a data URI.
TEST_F(ChecadorTest, AnEntryByCredential)
{
    startKiosk();
    type(u"12"_s);
    // "Cancelar" on the page leaves the keypad and the typed PIN as they were.
    QTest::mouseClick(kiosk->credentialButton(), Qt::LeftButton);
    ChecadorScanner *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = root->findChild<ChecadorScanner *>()); }));
    ASSERT_TRUE(camera && camera->started);
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !root->findChild<ChecadorScanner *>(); }));
    EXPECT_EQ(kiosk->pin(), u"12"_s);
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::teclado);

    // A camera that cannot open: its sentence on the keypad, the PIN kept.
    QTest::mouseClick(kiosk->credentialButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return camera && root->findChild<ChecadorScanner *>(); }));
    emit camera->failed(true);
    ASSERT_TRUE(waitUntil([&] { return !shownError().isEmpty(); }));
    EXPECT_EQ(shownError(), u"Permite el uso de la cámara en Ajustes para leer la credencial."_s);
    EXPECT_EQ(kiosk->pin(), u"12"_s);

    QTest::mouseClick(kiosk->credentialButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return (page = root->findChild<ChecadorScanner *>()) && camera; }));
    const QByteArray photo = jpegPhoto();
    emit camera->captured({{u"https://velmora.mx"_s, std::nullopt}, photo});
    EXPECT_FALSE(page->closed());
    emit camera->captured({{u"https://velmora.mx"_s, u" 100000000024 "_s}, photo});
    EXPECT_TRUE(page->closed());
    // A second match before the page has gone changes nothing.
    emit camera->captured({{u"100000000017"_s}, photo});
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    EXPECT_EQ(lastBody(DemoAttendance::kIdentificarPath),
              (Json{{"codigo", "100000000024"}, {"sucursal_uid", kBranch.toStdString()}}));
    QTest::mouseClick(kiosk->opciones()->optionButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::listo));
    const Json record = lastBody(DemoAttendance::kChecarPath);
    EXPECT_EQ(record["codigo"], "100000000024");
    EXPECT_FALSE(record.contains("pin"));
    EXPECT_EQ(record["foto"],
              (u"data:image/jpeg;base64,"_s + QString::fromLatin1(photo.toBase64())).toStdString());
    EXPECT_EQ(server.records(DemoAttendance::kLog).front()["foto_bytes"], photo.size());
}

// No timer outlives the screen: neither the clock's nor the pending return.
TEST_F(ChecadorTest, NoTimerAfterTheScreenIsGone)
{
    startKiosk();
    type(u"1234"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    QTest::mouseClick(kiosk->opciones()->optionButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::listo));
    EXPECT_EQ(clock.liveTimers(), 2u);
    root->pageStack()->pop();
    ASSERT_TRUE(waitUntil([&] { return clock.liveTimers() == 0; }));
    const int fired = clock.fired;
    clock.advance(10s);
    EXPECT_EQ(clock.fired, fired);
}

// An answer that arrives after the screen was removed changes nothing.
TEST_F(ChecadorTest, ALateAnswerAfterLeaving)
{
    startKiosk();
    const auto gate = std::make_shared<FakeGate>();
    server.enqueue(
        "POST", DemoAttendance::kIdentificarPath,
        FakeResponse::json(200, {{"empleado", {{"uid", "x"}, {"nombre", "X"}, {"puesto", nullptr}}},
                                 {"estado", "fuera"},
                                 {"opciones", {"entrada"}}})
            .heldUntil(gate));
    type(u"1234"_s);
    QTest::mouseClick(kiosk->teclado()->continueKey(), Qt::LeftButton);
    QPointer<ChecadorScreen> gone(kiosk);
    root->pageStack()->pop();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    // The answer arrives now, with the screen gone.
    QSignalSpy answered(fixture.api.get(), &ApiService::serverAnswered);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return answered.count() > 0; }));
    settleEvents();
    EXPECT_EQ(clock.liveTimers(), 0u);
}

// A desk kiosk's keyboard: digits, Backspace and Enter work the keypad; a USB scanner's burst of
// 12 digits and Enter identifies by credential (without a photo); other lengths are refused.
TEST_F(ChecadorTest, TheKeyboardAndAUsbScanner)
{
    startKiosk();
    typeKeys(u"125"_s);
    pressKey(Qt::Key_Backspace);
    typeKeys(u"34"_s);
    EXPECT_EQ(kiosk->pin(), u"1234"_s);
    EXPECT_TRUE(kiosk->teclado()->continueKey()->isEnabled());
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    EXPECT_EQ(lastBody(DemoAttendance::kIdentificarPath),
              (Json{{"pin", "1234"}, {"sucursal_uid", kBranch.toStdString()}}));
    // A credential another employee scans meanwhile records nothing for this one.
    ASSERT_TRUE(timedkeys::activate(kiosk));
    timedkeys::scan(u"100000000024"_s);
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::opciones);
    EXPECT_EQ(server.records(DemoAttendance::kLog).size(), 0u);
    QTest::mouseClick(kiosk->opciones()->cancelButton(), Qt::LeftButton);

    // Three digits and Enter are not enough; neither is a code of the wrong length.
    typeKeys(u"123"_s);
    pressKey(Qt::Key_Enter);
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::teclado);
    EXPECT_EQ(kiosk->pin(), u"123"_s);
    QTest::mouseClick(kiosk->teclado()->deleteKey(), Qt::LeftButton);
    for (const QString &code : {u"1000000000"_s, u"1000000000245"_s}) {
        const int calls = server.count("POST", DemoAttendance::kIdentificarPath);
        typeKeys(code);
        EXPECT_TRUE(kiosk->pin().isEmpty()) << "past six digits it is no PIN";
        pressKey(Qt::Key_Return);
        EXPECT_EQ(shownError(), u"La credencial no es válida: debe tener 12 dígitos."_s);
        EXPECT_EQ(server.count("POST", DemoAttendance::kIdentificarPath), calls);
    }

    // The scanner's burst, on top of a PIN half typed by hand.
    type(u"77"_s);
    typeKeys(u"100000000024"_s);
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    EXPECT_EQ(lastBody(DemoAttendance::kIdentificarPath),
              (Json{{"codigo", "100000000024"}, {"sucursal_uid", kBranch.toStdString()}}));
    QTest::mouseClick(kiosk->opciones()->optionButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::listo));
    const Json record = lastBody(DemoAttendance::kChecarPath);
    EXPECT_EQ(record["codigo"], "100000000024");
    EXPECT_FALSE(record.contains("foto"));
    EXPECT_FALSE(record.contains("pin"));
}

// At a desk keyboard, typed as a person types: Enter records the main option ("Registrar
// entrada") and then closes the result; a credential typed by hand shows its progress in the
// dots, twelve of them once it is past a PIN's six digits.
TEST_F(ChecadorTest, EnterRecordsTheMainOptionAndTheDotsFollowACredential)
{
    startKiosk();
    ASSERT_TRUE(timedkeys::activate(kiosk));
    timedkeys::typeByHandEnterAtOnce(u"1234"_s);
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    ASSERT_EQ(kiosk->opciones()->optionButtons().front()->text(), u"Registrar entrada"_s);
    timedkeys::typeByHand(QString());
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::listo));
    EXPECT_EQ(lastBody(DemoAttendance::kChecarPath)["tipo"], "entrada");
    EXPECT_EQ(server.records(DemoAttendance::kLog).size(), 1u);
    timedkeys::typeByHand(QString());
    EXPECT_EQ(kiosk->paso(), ChecadorScreen::Paso::teclado);

    const QString credential = u"100000000024"_s;
    for (qsizetype typed = 1; typed <= credential.size(); ++typed) {
        timedkeys::typeByHand(credential.mid(typed - 1, 1), false);
        ASSERT_TRUE(kiosk->dots());
        EXPECT_EQ(kiosk->dots()->filled(), typed) << typed;
        EXPECT_EQ(kiosk->dots()->total(), typed <= 6 ? 6 : 12) << typed;
    }
    EXPECT_TRUE(kiosk->pin().isEmpty());
    timedkeys::typeByHand(QString());
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    EXPECT_EQ(lastBody(DemoAttendance::kIdentificarPath),
              (Json{{"codigo", "100000000024"}, {"sucursal_uid", kBranch.toStdString()}}));
}

// The credential page reads a USB scanner too; what is not a credential leaves it reading.
TEST_F(ChecadorTest, TheCredentialPageReadsAUsbScanner)
{
    startKiosk();
    QTest::mouseClick(kiosk->credentialButton(), Qt::LeftButton);
    QPointer<ChecadorScanner> page;
    ASSERT_TRUE(waitUntil([&] { return (page = root->findChild<ChecadorScanner *>()); }));
    settleEvents();
    typeKeys(u"12345"_s);
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->closed());
    typeKeys(u"100000000017"_s);
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(!page || page->closed());
    ASSERT_TRUE(waitForStep(ChecadorScreen::Paso::opciones));
    EXPECT_EQ(lastBody(DemoAttendance::kIdentificarPath),
              (Json{{"codigo", "100000000017"}, {"sucursal_uid", kBranch.toStdString()}}));
}

// The keypad's keys are 72 high with their digits larger than the look's button text, with no
// font of size 0 or less asked for; "Usar credencial" is 44 high and keeps its whole border.
TEST_F(ChecadorTest, TheKeypadIsDrawnAtItsSize)
{
    QList<QString> warnings;
    static QList<QString> *sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            if (sink)
                sink->append(message);
        });
    startKiosk();
    runEventLoopFor(50ms);
    qInstallMessageHandler(previous);
    sink = nullptr;
    for (const QString &w : warnings)
        EXPECT_FALSE(w.contains(u"Point size <= 0"_s)) << w.toStdString();
    QPushButton *digit = kiosk->teclado()->key(u"5"_s);
    ASSERT_NE(digit, nullptr);
    EXPECT_GE(QFontInfo(digit->font()).pixelSize(), 24);
    EXPECT_GE(QFontInfo(kiosk->teclado()->continueKey()->font()).pixelSize(), 16);
    QPushButton *credential = kiosk->credentialButton();
    // The heights the kiosk asks for, not the look's 44 of every button.
    EXPECT_EQ(digit->height(), 72);
    EXPECT_EQ(kiosk->teclado()->continueKey()->height(), 72);
    EXPECT_EQ(credential->height(), 44);
    const QRect shown = credential->visibleRegion().boundingRect();
    EXPECT_EQ(shown, credential->rect()) << "the button is clipped";
}

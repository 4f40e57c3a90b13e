/*
 * Drives the registration form against a fake vendor server running in the test, with the creation
 * scene on a clock moved by hand. The fixture builds the real application state on top of that
 * server, so a press on the last step travels through the auth provider to an HTTP request that
 * the tests can read back. Network answers arrive in real time and are waited for, while the
 * scene's phases pass when the clock is advanced. The tests cover the order of the steps, what
 * each step refuses, the submitted body, a refused registration and a screen closed before its
 * answer.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/registration/creando_empresa_scene.h"
#include "app/screens/registration/registration_parts.h"
#include "app/screens/registration/registration_screen.h"
#include "app/screens/registration/scene_clock.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_snack.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"

using namespace std::chrono_literals;

namespace {

class RegistrationScreenTest : public ::testing::Test
{
protected:
    // The order matters: the server has to be listening before its base URL is read, and the
    // ApiService has to be replaced before the fixture's services are handed to AppState. The last
    // wait lets the start-up work of auth finish, because the tests below use isLoading() to
    // follow their own request.
    void SetUp() override
    {
        AppTransitions::setAnimationsDisabled(true);
        demo.password = QStringLiteral("Clave-Demo-9");
        demo.install(server);
        ASSERT_TRUE(server.listen());
        fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                   *fixture.preferences);
        state = std::make_unique<AppState>(fixture.services(), 0);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new RegistrationScreen(*state, &clock, window.get());
        layout->addWidget(screen);
        window->resize(420, 900);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !state->auth().isLoading(); }));
    }
    // The window goes first, taking the screen with it while the clock, the state and the server
    // it uses still exist. The animation switch is static and would carry over into other tests,
    // so it is put back.
    void TearDown() override
    {
        window.reset();
        AppTransitions::setAnimationsDisabled(false);
    }

    // Polls for up to two seconds, as the message may depend on a network answer. The whole text
    // has to match; on a timeout it returns false.
    bool snackShows(const QString &text)
    {
        return waitUntil([&] { return AppSnackBar::of(window.get())->shownMessage() == text; }, 2s);
    }
    // Fills the fields of all the steps at once, whichever step is showing. The spaces around the
    // company and the email and the capitals in the email are deliberate: later checks look for
    // them trimmed in the review and the email lowercased in the request.
    void fillEmailRoad()
    {
        screen->companyField()->setText(QStringLiteral("  Abarrotes La Esperanza "));
        screen->firstNamesField()->setText(QStringLiteral("Esperanza"));
        screen->lastNamesField()->setText(QStringLiteral("Ramírez Soto"));
        screen->emailField()->setText(QStringLiteral(" Esperanza@Tienda.MX "));
        screen->passwordField()->setText(QStringLiteral("Esperanza%24"));
        screen->confirmationField()->setText(QStringLiteral("Esperanza%24"));
    }
    // click() has no effect on a disabled button, so a press while the form is busy is lost.
    void press() { screen->primaryButton()->click(); }

    FakeVendorServer server;
    DemoCompany demo;
    ShellFixture fixture;
    ManualSceneClock clock;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Becomes null when the screen is deleted, either with its window or by a test that closes it
    // early.
    QPointer<RegistrationScreen> screen;
};

TEST_F(RegistrationScreenTest, TheEmailRoadHasFiveStepsAndGoogleThree)
{
    fillEmailRoad();
    const struct
    {
        QString counter;
        QString title;
        QString primary;
    } road[] = {
        {u"Paso 1 de 5"_qs, u"Empresa"_qs, u"Continuar"_qs},
        {u"Paso 2 de 5"_qs, u"Método de acceso"_qs, u"Continuar"_qs},
        {u"Paso 3 de 5"_qs, u"Administrador"_qs, u"Continuar"_qs},
        {u"Paso 4 de 5"_qs, u"Contraseña"_qs, u"Continuar"_qs},
        {u"Paso 5 de 5"_qs, u"Confirmación"_qs, u"Crear cuenta"_qs},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(screen->counterText(), road[i].counter);
        EXPECT_EQ(screen->stepTitle(), road[i].title);
        EXPECT_EQ(screen->primaryButton()->text(), road[i].primary);
        // The bar counts the current step as reached: 1/5 = 0.2 on the first step and 5/5 = 1.0 on
        // the review.
        EXPECT_DOUBLE_EQ(screen->progressValue(), (i + 1) / 5.0);
        EXPECT_EQ(screen->backButton()->isHidden(), i == 0);
        // A press on the fifth step would submit the form, so the walk stops there.
        if (i < 4)
            press();
    }
    EXPECT_EQ(screen->reviewBox()->valueOf(u"Empresa"_qs), u"Abarrotes La Esperanza"_qs);
    EXPECT_EQ(screen->reviewBox()->valueOf(u"Administrador"_qs), u"Esperanza Ramírez Soto"_qs);
    EXPECT_EQ(screen->reviewBox()->valueOf(u"Correo"_qs), u"Esperanza@Tienda.MX"_qs);

    // Back to the method: Google turns step 2 of 5 into step 2 of 3, the fields kept.
    screen->backButton()->click();
    screen->backButton()->click();
    screen->backButton()->click();
    // Three steps back from index 4 lead to index 1, the access method, where the road can be
    // changed.
    ASSERT_EQ(screen->stepIndex(), 1);
    screen->googleTile()->click();
    EXPECT_EQ(screen->counterText(), u"Paso 2 de 3"_qs);
    EXPECT_DOUBLE_EQ(screen->progressValue(), 2.0 / 3.0);
    EXPECT_TRUE(screen->googleTile()->selected());
    EXPECT_FALSE(screen->emailTile()->selected());
    // On the Google road the administrator and password steps drop out, so one press leads from
    // the method straight to the review.
    press();
    EXPECT_EQ(screen->stepTitle(), u"Confirmación"_qs);
    EXPECT_EQ(screen->primaryButton()->text(), u"Crear cuenta"_qs);
    EXPECT_EQ(screen->reviewBox()->valueOf(u"Acceso"_qs), u"Google Sign-In"_qs);
    // The raw text is still in the fields, spaces included: trimming is applied to what the review
    // shows, not written back.
    EXPECT_EQ(screen->emailField()->text(), u" Esperanza@Tienda.MX "_qs);
    EXPECT_EQ(screen->passwordField()->text(), u"Esperanza%24"_qs);
}

TEST_F(RegistrationScreenTest, EachStepRefusesWhatItMustNotLetThrough)
{
    // Each case spoils one field of an otherwise valid form. The two weak passwords also differ
    // from the confirmation, so their expected messages show that the policy is checked before the
    // match. "Abcdefg1" has its 8 characters, a capital and a digit, and fails for the missing
    // symbol alone.
    const struct
    {
        int step;
        std::function<void(RegistrationScreen *)> input;
        QString message;
    } cases[] = {
        {0, [](RegistrationScreen *s) { s->companyField()->setText(u"   "_qs); },
         u"Ingresa el nombre de tu empresa."_qs},
        {2, [](RegistrationScreen *s) { s->firstNamesField()->setText(u" "_qs); },
         u"Ingresa el nombre(s) del administrador."_qs},
        {2, [](RegistrationScreen *s) { s->lastNamesField()->clear(); },
         u"Ingresa los apellidos del administrador."_qs},
        {2, [](RegistrationScreen *s) { s->emailField()->setText(u"  "_qs); },
         u"Ingresa el correo del administrador."_qs},
        {2, [](RegistrationScreen *s) { s->emailField()->setText(u"esperanza.tienda.mx"_qs); },
         u"Ingresa un correo válido."_qs},
        {3, [](RegistrationScreen *s) { s->passwordField()->setText(u"Ab1%x"_qs); },
         u"Debe tener al menos 8 caracteres"_qs},
        {3, [](RegistrationScreen *s) { s->passwordField()->setText(u"Abcdefg1"_qs); },
         u"Debe incluir un símbolo"_qs},
        {3, [](RegistrationScreen *s) { s->confirmationField()->clear(); },
         u"Confirma tu contraseña."_qs},
        {3, [](RegistrationScreen *s) { s->confirmationField()->setText(u"Esperanza%24 "_qs); },
         u"Las contraseñas no coinciden."_qs},
    };
    // The previous case leaves the screen on its own step with a bad value, so each one refills
    // the fields, returns to the start and walks forward again. The forward walk needs valid
    // fields: a refused step would not advance the index it waits for.
    for (const auto &c : cases) {
        fillEmailRoad();
        while (screen->stepIndex() > 0)
            screen->backButton()->click();
        while (screen->stepIndex() < c.step)
            press();
        ASSERT_EQ(screen->stepIndex(), c.step);
        c.input(screen);
        press();
        EXPECT_TRUE(snackShows(c.message)) << qPrintable(c.message);
        EXPECT_EQ(screen->stepIndex(), c.step) << qPrintable(c.message);
    }
    // Any text with an "@" passes this screen.
    fillEmailRoad();
    // Passing here means reaching the password step, which lies just beyond the administrator step
    // that checks the email.
    screen->emailField()->setText(u"a@b"_qs);
    while (screen->stepIndex() < 3)
        press();
    EXPECT_EQ(screen->stepIndex(), 3);
}

TEST_F(RegistrationScreenTest, ThePasswordChecklistInformsWhileThePolicyDecides)
{
    fillEmailRoad();
    while (screen->stepIndex() < 3)
        press();
    // The password step is reached with a filled form, so both fields are emptied to see the state
    // before anything is typed.
    screen->passwordField()->clear();
    screen->confirmationField()->clear();
    EXPECT_EQ(screen->passwordHint(),
              u"Usa al menos 8 caracteres e incluye mayúscula, minúscula y número."_qs);
    EXPECT_TRUE(screen->shownRequirements().isEmpty());
    EXPECT_TRUE(screen->matchText().isEmpty());

    // One character is enough to replace the hint with the four requirements.
    QTest::keyClicks(screen->passwordField(), u"A"_qs);
    EXPECT_TRUE(screen->passwordHint().isEmpty());
    ASSERT_EQ(screen->shownRequirements().size(), 4);

    // A per cent sign is a symbol for the policy, not for the checklist.
    screen->passwordField()->setText(u"Abcdefg1%"_qs);
    const QList<std::pair<QString, bool>> expected = {{u"8+ caracteres"_qs, true},
                                                      {u"Mayúscula"_qs, true},
                                                      {u"Número"_qs, true},
                                                      {u"Símbolo"_qs, false}};
    EXPECT_EQ(screen->shownRequirements(), expected);
    // The trailing space counts: the confirmation is compared as typed, without trimming.
    screen->confirmationField()->setText(u"Abcdefg1% "_qs);
    EXPECT_EQ(screen->matchText(), u"Las contraseñas no coinciden"_qs);
    screen->confirmationField()->setText(u"Abcdefg1%"_qs);
    EXPECT_EQ(screen->matchText(), u"Las contraseñas coinciden"_qs);
    // The step is accepted although the checklist still shows the symbol as unmet, since the
    // policy takes the per cent sign.
    press();
    EXPECT_EQ(screen->stepIndex(), 4);

    // The eye shows the text in clear and hides it again.
    screen->backButton()->click();
    screen->passwordEye()->trigger();
    EXPECT_EQ(screen->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen->passwordEye()->toolTip(), u"Ocultar contraseña"_qs);
    screen->passwordEye()->trigger();
    EXPECT_EQ(screen->passwordField()->echoMode(), QLineEdit::Password);
}

TEST_F(RegistrationScreenTest, ASuccessfulRegistrationPlaysTheSceneThenEntersTheNewCompany)
{
    fillEmailRoad();
    while (screen->stepIndex() < 4)
        press();
    press();
    ASSERT_TRUE(screen->creating());
    ASSERT_NE(screen->scene(), nullptr);
    EXPECT_TRUE(screen->primaryBusy());
    // The clock has not moved since the submit, so the server's answer is in while the scene is
    // still in its first phase.
    ASSERT_TRUE(waitUntil([&] { return screen->serverDone(); }));

    const QList<FakeRequest> sent = server.requestsTo("POST", AuthProvider::kRegisterPath);
    ASSERT_EQ(sent.size(), 1);
    const Json body = sent.first().json();
    // The company arrives trimmed and the email trimmed and lowercased, while the password goes
    // exactly as typed.
    EXPECT_EQ(body["nombre_empresa"], "Abarrotes La Esperanza");
    EXPECT_EQ(body["nombre"], "Esperanza");
    EXPECT_EQ(body["apellido"], "Ramírez Soto");
    EXPECT_EQ(body["email"], "esperanza@tienda.mx");
    EXPECT_EQ(body["contrasena"], "Esperanza%24");
    EXPECT_TRUE(fixture.localStore->cambioEmpresaPendiente());

    // The scene plays its quick phases and its final pause, then enters once.
    const int epoch = fixture.localStore->epoca();
    // Six phases of 150 ms take 900 ms, and the final pause without animations is 400 ms, so
    // entering is due at 1300 ms. At 1299 ms the epoch must be unchanged; one more millisecond
    // sets it off. The work that follows is asynchronous, hence the wait for the new epoch.
    clock.advance(150 * 6 + 399);
    EXPECT_EQ(fixture.localStore->epoca(), epoch);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return fixture.localStore->epoca() == epoch + 1; }));
    EXPECT_FALSE(fixture.localStore->cambioEmpresaPendiente());
    // The new company's setup is pending.
    EXPECT_EQ(fixture.preferences->getBool(EnterpriseProvider::kInitialSetupKey), false);
    // The stored name is the slug form, not the text typed in the form.
    EXPECT_EQ(runTask(fixture.api->obtenerCompanyName()), u"abarrotes-la-esperanza"_qs);
}

TEST_F(RegistrationScreenTest, AFailedRegistrationBringsTheFormBackOnTheReview)
{
    fillEmailRoad();
    // The demo company is already installed in the server, so registering its name again is
    // refused by the server's own rule, with no queued answer.
    screen->companyField()->setText(demo.name);
    while (screen->stepIndex() < 4)
        press();
    press();
    ASSERT_TRUE(screen->creating());
    EXPECT_TRUE(snackShows(u"Ya existe una empresa con ese nombre."_qs));
    EXPECT_FALSE(screen->creating());
    EXPECT_EQ(screen->scene(), nullptr);
    // The scene is removed together with its timers; one left on the clock could still fire an
    // enter action for a company that was not created.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(screen->stepIndex(), 4);
    EXPECT_EQ(screen->primaryButton()->text(), u"Crear cuenta"_qs);
    EXPECT_EQ(screen->firstNamesField()->text(), u"Esperanza"_qs);
    EXPECT_EQ(screen->passwordField()->text(), u"Esperanza%24"_qs);

    // Again, from the start of the submit.
    press();
    EXPECT_TRUE(screen->creating());
    ASSERT_TRUE(waitUntil([&] { return !screen->creating(); }));
    // The retry goes through the full submit again and reaches the server, so two requests are
    // counted.
    EXPECT_EQ(server.count("POST", AuthProvider::kRegisterPath), 2);
}

TEST_F(RegistrationScreenTest, AnAnswerAfterTheScreenClosedChangesNothing)
{
    // The delay keeps the answer on its way until the screen has been deleted.
    server.enqueue("POST", AuthProvider::kRegisterPath,
                   FakeResponse::json(400, {{"detail", "Ya existe una empresa con ese nombre."}})
                       .after(300ms));
    fillEmailRoad();
    while (screen->stepIndex() < 4)
        press();
    press();
    ASSERT_TRUE(screen->creating());
    delete screen;
    // The request belongs to the state's auth provider, which outlives the screen. Its loading
    // flag tells when the answer has come, and the extra 50 ms give anything still queued for the
    // dead screen a chance to run.
    ASSERT_TRUE(waitUntil([&] { return !state->auth().isLoading(); }));
    runEventLoopFor(50ms);
    EXPECT_TRUE(AppSnackBar::of(window.get())->shownMessage().isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(RegistrationScreenTest, WhileBusyTheButtonsDoNothing)
{
    // The delayed refusal leaves time to look at the disabled buttons, then brings the form back
    // so that their release can be checked too.
    server.enqueue("POST", AuthProvider::kRegisterPath,
                   FakeResponse::json(400, {{"detail", "No."}}).after(400ms));
    fillEmailRoad();
    while (screen->stepIndex() < 4)
        press();
    press();
    ASSERT_TRUE(state->auth().isLoading());
    EXPECT_FALSE(screen->primaryButton()->isEnabled());
    EXPECT_FALSE(screen->backButton()->isEnabled());
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen->creating(); }));
    EXPECT_TRUE(screen->primaryButton()->isEnabled());
    EXPECT_FALSE(screen->primaryBusy());
}

} // namespace

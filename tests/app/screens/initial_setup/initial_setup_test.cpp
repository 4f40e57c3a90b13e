#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/screens/initial_setup/initial_setup_screen.h"
#include "app/screens/initial_setup/setup_catalog.h"
#include "app/screens/initial_setup/setup_parts.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_switch_field.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_registration.h"

using namespace std::chrono_literals;

namespace {

const QString kCompany = QStringLiteral("mi-tienda");

// The setup of a company registered on the demo server, whose administrator is logged in on
// this device. Without `online` the device cannot reach the server at all.
class InitialSetupTest : public ::testing::Test
{
protected:
    void SetUp() override { AppTransitions::setAnimationsDisabled(true); }
    void TearDown() override
    {
        window.reset();
        AppTransitions::setAnimationsDisabled(false);
    }

    void open(const bool online)
    {
        if (online) {
            demo.password = QStringLiteral("Clave-Demo-9");
            demo.install(server);
            EXPECT_TRUE(server.listen());
            fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                       *fixture.preferences);
            const Json registered = runTask(fixture.api->post(DemoRegistration::kRegisterPath,
                                                              {{"nombre_empresa", "Mi Tienda"},
                                                               {"nombre_usuario", "ana"},
                                                               {"contrasena", "Clave-Segura-1"},
                                                               {"nombre", "Ana"},
                                                               {"apellido", "López"},
                                                               {"email", "ana@mitienda.mx"}},
                                                              true));
            EXPECT_EQ(registered["schema"], kCompany.toStdString());
            fixture.preferences->setString(CompanyStorage::kLocalDatabaseCompanyKey, kCompany);
            const auto [access, refresh] = server.issueTokens();
            runTask(fixture.api->guardarTokens(access, kCompany, refresh));
        }
        fixture.setBusiness(QStringLiteral("general"), false, false);
        fixture.addLoggedUser(UserRole::admin, kCompany);
        state = std::make_unique<AppState>(fixture.services(online), 0);
        ASSERT_TRUE(waitUntil(
            [&] { return !state->auth().isLoading() && !state->enterprise().isLoading(); }));
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new InitialSetupScreen(*state, window.get());
        layout->addWidget(screen);
        window->resize(480, 900);
        window->show();
    }
    bool snackShows(const QString &text)
    {
        return waitUntil([&] { return AppSnackBar::of(window.get())->shownMessage() == text; }, 3s);
    }
    void choose(const QString &type)
    {
        for (_BusinessTypeCard *card : screen->businessCards()) {
            if (card->key() == type)
                card->click();
        }
    }

    FakeVendorServer server;
    DemoCompany demo;
    ShellFixture fixture;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    QPointer<InitialSetupScreen> screen;
};

TEST(InitialSetupBody, TheAssistantGetsItsKeysInOrder)
{
    InitialSetupScreen::Choices choices;
    choices.branchName = QStringLiteral("  Centro ");
    choices.businessType = QStringLiteral("ropa");
    choices.moneda = QStringLiteral("USD");
    choices.pricesIncludeTax = false;
    choices.easyMode = false;
    choices.variantes = true;
    choices.paymentMethods = {{u"tarjeta_credito"_qs, u"Tarjeta crédito"_qs, u"tarjeta"_qs},
                              {u"tarjeta_debito"_qs, u"Tarjeta débito"_qs, u"tarjeta"_qs}};
    EXPECT_EQ(InitialSetupScreen::asistenteBody(choices).dump(),
              R"({"sucursal":{"nombre":"Centro"},"business_type":"ropa","moneda":"USD",)"
              R"("prices_include_tax":false,"easy_mode_enabled":false,)"
              R"("transferencias_dos_pasos":false,"compras_con_orden":false,)"
              R"("variantes_habilitadas":true,"payment_methods":[)"
              R"({"key":"tarjeta_credito","name":"Tarjeta crédito","iconKey":"tarjeta"},)"
              R"({"key":"tarjeta_debito","name":"Tarjeta débito","iconKey":"tarjeta"}]})");
}

TEST(InitialSetupBody, SampleCountsComeFromTheServersList)
{
    const Json answer = {{"productos", {{"abarrotes", Json::array({1, 2, 3})}, {"ropa", 4}}}};
    EXPECT_EQ(GirosEjemplo::contar(answer, u"abarrotes"_qs), 3);
    EXPECT_EQ(GirosEjemplo::contar(answer, u"ropa"_qs), 0);
    EXPECT_EQ(GirosEjemplo::contar(answer, u"farmacia"_qs), 0);
    EXPECT_EQ(GirosEjemplo::contar(Json{{"otro", 1}}, u"abarrotes"_qs), 0);
    EXPECT_EQ(GirosEjemplo::contar(std::nullopt, u"abarrotes"_qs), 0);
}

TEST_F(InitialSetupTest, StepsJudgeOnlyWhatTheirButtonAsksFor)
{
    open(false);
    // Business settings of type "general" leave every card unchosen.
    EXPECT_FALSE(screen->businessType().has_value());
    for (const _BusinessTypeCard *card : screen->businessCards())
        EXPECT_FALSE(card->chosen());
    EXPECT_EQ(screen->titleText(), u"Dejemos listo mi-tienda"_qs);

    // Straight to the summary and submit without a type: refused, nothing sent.
    screen->segments()->segments().at(3)->click();
    EXPECT_EQ(screen->step(), 3);
    EXPECT_EQ(screen->mainButton()->text(), u"Terminar configuración"_qs);
    screen->mainButton()->click();
    EXPECT_TRUE(snackShows(u"Selecciona el giro de tu negocio para generar la semilla."_qs));
    EXPECT_FALSE(screen->submitting());

    // Skipping step 0 with no branch name: the summary says so and the submit refuses it.
    screen->segments()->segments().at(0)->click();
    screen->branchNameField()->setText(u"  "_qs);
    screen->skipButton()->click();
    EXPECT_EQ(screen->step(), 1);
    choose(u"abarrotes"_qs);
    screen->segments()->segments().at(3)->click();
    EXPECT_EQ(screen->summary()->valueOf(u"Sucursal principal"_qs), u"Pendiente"_qs);
    EXPECT_EQ(screen->summary()->valueOf(u"Giro"_qs), u"Abarrotes"_qs);
    EXPECT_EQ(screen->summary()->valueOf(u"Métodos de pago"_qs),
              u"Efectivo, Tarjeta crédito, Tarjeta débito, Transferencia"_qs);
    screen->mainButton()->click();
    EXPECT_TRUE(snackShows(u"Ingresa el nombre de la sucursal principal."_qs));

    // Every payment chip off: "Continuar" on step 1 refuses.
    screen->segments()->segments().at(1)->click();
    for (SetupChip *chip : screen->paymentChips())
        chip->click();
    EXPECT_TRUE(screen->selectedPaymentKeys().empty());
    screen->mainButton()->click();
    EXPECT_TRUE(snackShows(u"Selecciona al menos un método de pago."_qs));
    EXPECT_EQ(screen->step(), 1);
    screen->segments()->segments().at(3)->click();
    EXPECT_EQ(screen->summary()->valueOf(u"Métodos de pago"_qs), u"Pendiente"_qs);

    // The sample catalogue could not be downloaded: 0 products are announced.
    screen->segments()->segments().at(2)->click();
    EXPECT_EQ(screen->seedAlert()->title(), u"Se crearán 0 productos de ejemplo"_qs);
}

TEST_F(InitialSetupTest, EasyModeAndClothesDecideTheOperatingSwitches)
{
    open(false);
    const auto on = [&](const QString &title) { return screen->switchFor(title)->value(); };
    const QString variants = u"Tallas y colores"_qs;
    ASSERT_FALSE(screen->easyMode());
    choose(u"ropa"_qs);
    EXPECT_TRUE(screen->variantes());
    EXPECT_TRUE(on(variants));
    choose(u"abarrotes"_qs);
    EXPECT_FALSE(screen->variantes());

    screen->switchFor(u"Transferencias en dos pasos"_qs)->setFocus();
    choose(u"ropa"_qs);
    // Easy mode turns the three operating options off and disables them.
    screen->switchFor(u"Modo fácil"_qs)->setFocus();
    QTest::keyClick(screen->switchFor(u"Modo fácil"_qs), Qt::Key_Space);
    EXPECT_TRUE(screen->easyMode());
    EXPECT_FALSE(screen->variantes());
    for (const QString &title :
         {u"Transferencias en dos pasos"_qs, u"Compras con orden de compra"_qs, variants}) {
        AppSwitchField *field = screen->switchFor(title);
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(field->value());
        EXPECT_FALSE(field->interactive());
    }
    // With easy mode on, "ropa" leaves the sizes off.
    choose(u"ropa"_qs);
    EXPECT_FALSE(screen->variantes());
}

TEST_F(InitialSetupTest, ASubmitSetsUpTheCompanyAndSelectsItsBranchAndRegister)
{
    open(true);
    ASSERT_TRUE(waitUntil([&] { return screen->samplesLoaded(); }));
    screen->branchNameField()->setText(u"Centro"_qs);
    choose(u"panaderia"_qs);
    screen->segments()->segments().at(2)->click();
    EXPECT_EQ(screen->seedAlert()->title(), u"Se crearán 7 productos de ejemplo"_qs);
    screen->segments()->segments().at(3)->click();
    screen->mainButton()->click();
    EXPECT_TRUE(screen->submitting());
    EXPECT_EQ(screen->mainButton()->text(), u"Preparando tu negocio..."_qs);
    ASSERT_TRUE(waitUntil([&] { return !screen->submitting(); }, 20s));

    const QList<FakeRequest> posts = server.requestsTo("POST", InitialSetupScreen::kAsistentePath);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().header("x-company-name"), kCompany.toUtf8());
    EXPECT_EQ(posts.first().json()["sucursal"]["nombre"], "Centro");
    const EnterpriseProvider &enterprise = state->enterprise();
    EXPECT_TRUE(enterprise.initialSetupCompleted());
    EXPECT_EQ(enterprise.businessType(), u"panaderia"_qs);
    EXPECT_EQ(enterprise.paymentMethods().size(), 4u);
    ASSERT_TRUE(state->branches().currentBranch().has_value());
    EXPECT_EQ(state->branches().currentBranch()->uid, u"suc-principal"_qs);
    EXPECT_EQ(state->branches().currentBranch()->name, u"Centro"_qs);
    EXPECT_EQ(state->cart().selectedRegisterId(), u"caja-principal"_qs);
    // The sample products came with the synchronisation.
    const std::vector<Product> products =
        LocalProductRepository(*fixture.localStore->store()).getProducts();
    EXPECT_EQ(products.size(), 7u);
}

TEST_F(InitialSetupTest, AFailedSubmitKeepsTheWizardAndItsChoices)
{
    open(true);
    server.enqueue("POST", InitialSetupScreen::kAsistentePath,
                   FakeResponse::json(400, {{"detail", "Selecciona un giro válido."}}));
    choose(u"farmacia"_qs);
    screen->segments()->segments().at(3)->click();
    screen->mainButton()->click();
    EXPECT_TRUE(snackShows(u"Selecciona un giro válido."_qs));
    EXPECT_FALSE(screen->submitting());
    EXPECT_EQ(screen->step(), 3);
    EXPECT_EQ(screen->businessType(), u"farmacia"_qs);
    EXPECT_FALSE(state->enterprise().initialSetupCompleted());

    // An answer without a register clears the ticket's register.
    state->cart().setSelectedRegister(u"caja-vieja"_qs);
    server.enqueue("POST", InitialSetupScreen::kAsistentePath,
                   FakeResponse::json(201, {{"sucursal_uid", "suc-inexistente"}}));
    screen->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->submitting(); }, 20s));
    EXPECT_EQ(server.count("POST", InitialSetupScreen::kAsistentePath), 2);
    EXPECT_FALSE(state->cart().selectedRegisterId().has_value());
    EXPECT_TRUE(state->enterprise().initialSetupCompleted());
}

TEST_F(InitialSetupTest, TheStepsAfterTheAnswerHappenEvenWhenTheScreenIsGone)
{
    open(true);
    server.enqueue("POST", InitialSetupScreen::kAsistentePath,
                   FakeResponse::json(201, {{"sucursal_uid", "suc-principal"}}).after(200ms));
    choose(u"abarrotes"_qs);
    screen->segments()->segments().at(3)->click();
    screen->mainButton()->click();
    delete screen;
    ASSERT_TRUE(waitUntil([&] { return state->enterprise().initialSetupCompleted(); }, 10s));
    EXPECT_EQ(state->enterprise().businessType(), u"abarrotes"_qs);
    EXPECT_FALSE(state->cart().selectedRegisterId().has_value());
}

} // namespace

/*
 * Registers companies on the demo server over plain HTTP calls and follows them through login,
 * initial setup, a server restart and a scheduled deletion. Registration yields a schema derived
 * from the company's name; that schema and the token from a login then go with each call made on
 * the company's behalf. Checks look both at the answers and at the server's stores, to show that a
 * new company's data stays apart from the demo shop's. The fixture installs the demo company
 * before the server starts listening.
 */
#include <gtest/gtest.h>

#include <memory>

#include "demo_call_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_registration.h"
#include "tools/fake-vendor-server/demo_samples.h"

namespace {

// The same person registers every company, so tests differ only in the company's name. User and
// password must match those in loginOf(), or every login below fails.
Json registrationOf(const char *company)
{
    return {{"nombre_empresa", company},    {"nombre_usuario", "lupita"},
            {"contrasena", "Lupita-2024!"}, {"nombre", "Guadalupe"},
            {"apellido", "Hernández"},      {"email", "lupita@esperanza.mx"}};
}

Json loginOf(const char *company)
{
    return {{"company_name", company}, {"username", "lupita"}, {"password", "Lupita-2024!"}};
}

class DemoRegistrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixed here because the deletion test logs in to the demo company with it.
        demo.password = QStringLiteral("Clave-Demo-9");
        demo.install(server);
        ASSERT_TRUE(server.listen());
    }

    FakeVendorServer server;
    DemoCompany demo;
};

TEST_F(DemoRegistrationTest, ARegisteredCompanyHasItsOwnDataAndLogsInAgainAfterARestart)
{
    // The outer spaces are deliberate: the schema comes out trimmed, in lower case and with
    // hyphens between words.
    const Answer registered = demoCall(server, "POST", DemoRegistration::kRegisterPath,
                                       registrationOf("  Abarrotes La Esperanza "));
    ASSERT_EQ(registered.status, 201);
    EXPECT_EQ(registered.body["schema"], "abarrotes-la-esperanza");
    // Differs from the first name only in case and outer spaces, and still counts as the same
    // company.
    EXPECT_EQ(demoCall(server, "POST", DemoRegistration::kRegisterPath,
                       registrationOf("abarrotes la ESPERANZA"))
                  .body["detail"],
              "Ya existe una empresa con ese nombre.");
    // The demo company's own name is taken too.
    EXPECT_EQ(
        demoCall(server, "POST", DemoRegistration::kRegisterPath, registrationOf("Tienda Demo"))
            .status,
        400);

    // Logs in by schema here and by the written name after the restart; both must find the
    // company.
    const Answer login =
        demoCall(server, "POST", FakeVendorServer::kLoginPath, loginOf("abarrotes-la-esperanza"));
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.body["usuario"]["nombre"], "Guadalupe");
    const QString company = QStringLiteral("abarrotes-la-esperanza");
    const QString token = QString::fromStdString(login.body["access"].get<std::string>());

    // A new company: nothing of the demo shop, and its initial setup pending.
    const Answer settings =
        demoCall(server, "GET", u"/api/inventario/config/"_qs, nullptr, company, token);
    // The starting point for the setup below, which must turn this to true.
    EXPECT_EQ(settings.body["initial_setup_completed"], false);
    EXPECT_TRUE(demoCall(server, "GET", u"/api/inventario/sync/pull/"_qs, nullptr, company, token)
                    .body["productos"]
                    .empty());
    EXPECT_EQ(demoCall(server, "GET", DemoRegistration::kProfilePath, nullptr, company, token)
                  .body["email"],
              "lupita@esperanza.mx");

    // The setup's assistant: a branch, its register and the samples of the type, in this
    // company only.
    const Answer setup = demoCall(server, "POST", DemoRegistration::kAsistentePath,
                                  {{"sucursal", {{"nombre", "Centro"}}},
                                   {"business_type", "carniceria"},
                                   {"moneda", "MXN"},
                                   {"prices_include_tax", true},
                                   {"easy_mode_enabled", false},
                                   {"transferencias_dos_pasos", true},
                                   {"compras_con_orden", false},
                                   {"variantes_habilitadas", false},
                                   {"payment_methods", Json::array()}},
                                  company, token);
    ASSERT_EQ(setup.status, 201);
    EXPECT_EQ(setup.body["sucursal_uid"], "suc-principal");
    EXPECT_EQ(setup.body["caja_uid"], "caja-principal");
    const auto samples = DemoSamples::of(u"carniceria"_qs).size();
    // Compared with the catalogue's own size, so samples can be added without touching this test.
    EXPECT_EQ(setup.body["productos_creados"], samples);
    const Json pulled =
        demoCall(server, "GET", u"/api/inventario/sync/pull/"_qs, nullptr, company, token).body;
    EXPECT_EQ(pulled["productos"].size(), samples);
    // The branch is in this company's store, and the lookup through server.record() on the next
    // line must not find it: a setup that wrote to the demo shop's data would show up there.
    EXPECT_EQ(server.companyStore(company)->all(u"sucursales"_qs).size(), 1u);
    EXPECT_EQ(server.record(u"sucursales"_qs, u"suc-principal"_qs), nullptr);
    const Json after =
        demoCall(server, "GET", u"/api/inventario/config/"_qs, nullptr, company, token).body;
    EXPECT_EQ(after["initial_setup_completed"], true);
    EXPECT_EQ(after["business_type"], "carniceria");
    EXPECT_EQ(after["transferencias_dos_pasos"], true);
    // The setup notes which type's samples it has loaded, besides the type chosen.
    EXPECT_EQ(after["seeded_business_types"], Json::array({"carniceria"}));

    // A restart: the program keeps both the demo and the server and brings them back.
    const Json kept = {{"empresa", demo.toJson()}, {"servidor", server.exportState()}};
    FakeVendorServer restarted;
    DemoCompany again;
    ASSERT_TRUE(again.fromJson(kept["empresa"]));
    // The order matters: the demo is restored first, then installed on the new server, then the
    // server's state is imported, and only then does it listen.
    again.install(restarted, false);
    restarted.importState(kept["servidor"]);
    ASSERT_TRUE(restarted.listen());
    // A fresh login rather than the old token, which proves that the company, its user and the
    // password came through the restart.
    const Answer relogin = demoCall(restarted, "POST", FakeVendorServer::kLoginPath,
                                    loginOf("Abarrotes La Esperanza"));
    ASSERT_EQ(relogin.status, 200);
    EXPECT_EQ(relogin.body["empresa"]["schema"], "abarrotes-la-esperanza");
    EXPECT_EQ(restarted.companyStore(company)->all(u"productos"_qs).size(), samples);
}

TEST_F(DemoRegistrationTest, SampleCataloguesAreCountedByBusinessType)
{
    const Answer answer = demoCall(server, "GET", DemoRegistration::kSamplesPath);
    ASSERT_EQ(answer.status, 200);
    const QStringList types = DemoSamples::types();
    // Adding or removing a business type means changing this count.
    ASSERT_EQ(types.size(), 15);
    for (const QString &type : types) {
        const Json &list = answer.body["productos"][type.toStdString()];
        // Checked apart from the size, since two empty lists would agree with each other.
        EXPECT_FALSE(list.empty()) << qPrintable(type);
        EXPECT_EQ(list.size(), DemoSamples::of(type).size()) << qPrintable(type);
    }
}

TEST_F(DemoRegistrationTest, AScheduledDeletionBlocksTheCompanysLogins)
{
    ASSERT_EQ(
        demoCall(server, "POST", DemoRegistration::kRegisterPath, registrationOf("La Esperanza"))
            .status,
        201);
    const Answer login =
        demoCall(server, "POST", FakeVendorServer::kLoginPath, loginOf("la-esperanza"));
    const QString token = QString::fromStdString(login.body["access"].get<std::string>());
    const QString company = QStringLiteral("la-esperanza");
    // Each row has one thing wrong, so the code tells which check refused it. The confirmation
    // must be the schema: "La esperanza", with a space and a capital, is not enough.
    const struct
    {
        const char *confirmation;
        const char *password;
        const char *codigo;
    } refusals[] = {{"La esperanza", "Lupita-2024!", "confirmacion_incorrecta"},
                    {"la-esperanza", "otra", "contrasena_incorrecta"}};
    for (const auto &r : refusals) {
        const Answer refused =
            demoCall(server, "POST", DemoRegistration::kDeletePath,
                     {{"confirmacion", r.confirmation}, {"password", r.password}}, company, token);
        EXPECT_EQ(refused.body["codigo"], r.codigo);
    }
    // The same token still works after two refusals, and nothing was scheduled by them.
    const Answer scheduled =
        demoCall(server, "POST", DemoRegistration::kDeletePath,
                 {{"confirmacion", "la-esperanza"}, {"password", "Lupita-2024!"}}, company, token);
    ASSERT_EQ(scheduled.status, 200);
    EXPECT_TRUE(scheduled.body["eliminacion_programada_para"].is_string());
    // The credentials are the ones that worked above, so the 403 comes from the scheduled deletion
    // and not from a wrong password.
    EXPECT_EQ(
        demoCall(server, "POST", FakeVendorServer::kLoginPath, loginOf("la-esperanza")).status,
        403);
    // The demo company itself is untouched.
    EXPECT_EQ(demoCall(server, "POST", FakeVendorServer::kLoginPath,
                       {{"company_name", "tienda-demo"},
                        {"username", demo.email.toStdString()},
                        {"password", "Clave-Demo-9"}})
                  .status,
              200);
}

} // namespace

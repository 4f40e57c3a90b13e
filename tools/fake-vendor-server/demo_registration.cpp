/*
 * Answers the calls of a business that signs up on the demo server: registration, initial setup,
 * sample catalogue, profile, avatar and scheduled deletion. Registering adds an account to the
 * demo's list and a company with default settings to the server; the setup then fills that
 * company's store and marks it as completed. The profile calls find their user through the company
 * header with whoIs, which returns a copy, so changes are written back by schema through setAvatar
 * and scheduleDeletion. The built-in demo company is kept in the demo's own fields, apart from the
 * registered accounts, and each of these helpers treats it first.
 */
#include "tools/fake-vendor-server/demo_registration.h"

#include <algorithm>

#include <QDateTime>
#include <QRegularExpression>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_samples.h"

namespace {

// The setup uses the same three uids for every company and on every run. The records refer to one
// another by them, and the answer returns them to the device.
const QString kBranchUid = QStringLiteral("suc-principal");
const QString kWarehouseUid = QStringLiteral("alm-principal");
const QString kRegisterUid = QStringLiteral("caja-principal");

// Gives an empty text when the body is not an object, the key is absent or the value is not a
// string, so callers need only one check for empty. The tests must stay in this order: [] on a
// const object requires the key to exist.
QString registrationText(const Json &body, const char *key)
{
    return body.is_object() && body.contains(key) && body[key].is_string()
               ? QString::fromStdString(body[key].get<std::string>())
               : QString();
}

// The plain refusal, with a message alone; the deletion route builds its own where it also sends a
// "codigo".
FakeResponse registrationRefusal(const int status, const char *detail)
{
    return FakeResponse::json(status, {{"detail", detail}});
}

} // namespace

// "Café & Té" gives "cafe-te": the accents and the "&" are dropped, and the two dashes left by the
// spaces become one. Different names can therefore give the same identifier, and a name without
// Latin letters or digits gives an empty one, which registration refuses.
QString DemoRegistration::schemaFor(const QString &companyName)
{
    QString schema;
    // Form D splits an accented letter into its base letter and a combining mark. The letter
    // passes the test below and the mark matches neither branch, so "ñ" becomes "n".
    for (const QChar c : companyName.toLower().normalized(QString::NormalizationForm_D)) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            schema += c;
        else if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            schema += QLatin1Char('-');
    }
    // One replacement is not enough for longer runs: "---" becomes "--" first and "-" on the next
    // turn.
    while (schema.contains(QStringLiteral("--")))
        schema.replace(QStringLiteral("--"), QStringLiteral("-"));
    // Dashes at either end come from leading or trailing separators, or from symbols dropped
    // beside a space, as in "& Hijos".
    while (schema.startsWith(QLatin1Char('-')))
        schema.remove(0, 1);
    while (schema.endsWith(QLatin1Char('-')))
        schema.chop(1);
    return schema;
}

// The setup route later overwrites part of these values. Those that its request leaves out stay as
// they are here, so this is also the list of defaults.
Json DemoRegistration::newCompanySettings()
{
    return {
        {"prices_include_tax", true},
        {"allow_sale_without_stock", true},
        {"transferencias_dos_pasos", false},
        {"compras_con_orden", false},
        {"promociones_acumulables", false},
        {"compras_actualizan_costo", true},
        {"compras_ajuste_precio", "porcentaje"},
        {"apartado_anticipo_minimo_pct", "20.00"},
        {"apartado_dias", 30},
        {"apartado_penalizacion_pct", "0.00"},
        {"easy_mode_enabled", false},
        {"initial_setup_completed", false},
        {"business_type", "general"},
        {"moneda", "MXN"},
        {"hidden_module_routes", Json::array()},
        {"payment_methods",
         Json::array({{{"key", "efectivo"}, {"name", "Efectivo"}, {"iconKey", "efectivo"}},
                      {{"key", "tarjeta"}, {"name", "Tarjeta"}, {"iconKey", "tarjeta"}},
                      {{"key", "transferencia"},
                       {"name", "Transferencia"},
                       {"iconKey", "transferencia"}}})},
        {"units", Json::array()},
        {"production_recipes", Json::array()},
        {"seeded_business_types", Json::array()},
        {"loyalty_enabled", false},
        {"logo", nullptr},
    };
}

// A request without the header, or with a blank one, belongs to the built-in demo company. Names
// are compared without regard to case, and an unknown one gives nullopt, which the profile routes
// answer with 404.
std::optional<DemoRegistration::Who> DemoRegistration::whoIs(const DemoCompany &demo,
                                                             const FakeRequest &request)
{
    const QString schema = QString::fromUtf8(request.header("x-company-name")).trimmed().toLower();
    if (schema.isEmpty() || schema == demo.schema.toLower())
        return Who{demo.name, demo.schema, demo.password, demo.usuario()};
    // usuario() is called for each request, whereas a registered account returns the user stored
    // when it signed up, with any later avatar.
    for (const DemoCompany::Account &account : *demo.m_registered) {
        if (account.schema.toLower() == schema)
            return Who{account.company, account.schema, account.password, account.usuario};
    }
    return std::nullopt;
}

// The demo company keeps its avatar in a field of its own; a registered account keeps it inside
// its "usuario" object, which the profile route returns. An unknown schema changes nothing.
void DemoRegistration::setAvatar(DemoCompany &demo, const QString &schema, const QString &avatar)
{
    if (schema.compare(demo.schema, Qt::CaseInsensitive) == 0) {
        demo.avatar = avatar;
        return;
    }
    for (DemoCompany::Account &account : *demo.m_registered) {
        if (account.schema.compare(schema, Qt::CaseInsensitive) == 0)
            account.usuario["avatar"] = avatar.toStdString();
    }
}

// Only records the date; nothing is deleted here. A second request replaces the earlier date.
void DemoRegistration::scheduleDeletion(DemoCompany &demo, const QString &schema,
                                        const QString &when)
{
    if (schema.compare(demo.schema, Qt::CaseInsensitive) == 0) {
        demo.eliminacion = when;
        return;
    }
    for (DemoCompany::Account &account : *demo.m_registered) {
        if (account.schema.compare(schema, Qt::CaseInsensitive) == 0)
            account.eliminacion = when;
    }
}

// The handlers keep references to the server and the demo, so both must outlive the routes.
void DemoRegistration::install(FakeVendorServer &server, DemoCompany &demo)
{
    // Signing up and reading the sample catalogue happen before there is any session, so these two
    // paths are opened to requests without one.
    server.makePublic(kRegisterPath);
    server.makePublic(kSamplesPath);

    server.route("POST", kRegisterPath, [&server, &demo](const FakeRequest &r) {
        const Json body = r.json();
        const QString company = registrationText(body, "nombre_empresa").trimmed();
        const QString email = registrationText(body, "email").trimmed().toLower();
        // Unlike the name and the email, the password is not trimmed: its spaces count, here and
        // when the deletion route compares it.
        const QString password = registrationText(body, "contrasena");
        if (company.isEmpty())
            return registrationRefusal(400, "Indica el nombre de la empresa.");
        if (!email.contains(QLatin1Char('@')))
            return registrationRefusal(400, "Introduce un correo electrónico válido.");
        if (password.isEmpty())
            return registrationRefusal(400, "Indica una contraseña.");
        const QString schema = schemaFor(company);
        if (schema.isEmpty())
            return registrationRefusal(400, "El nombre de la empresa no es válido.");
        // Uniqueness is judged on the identifier, not on the name as typed, so "Café" is refused
        // once "Cafe" exists. The demo's schema is lowered first because schemaFor only yields
        // lower case.
        bool taken = schema == demo.schema.toLower() || server.hasCompany(schema);
        for (const DemoCompany::Account &account : *demo.m_registered)
            taken = taken || account.schema == schema;
        if (taken)
            return registrationRefusal(400, "Ya existe una empresa con ese nombre.");

        // The id comes from the number of accounts before this one is added: the first gets 1001,
        // the second 1002. The password stays out of this object because the profile route returns
        // it whole.
        const Json usuario = {{"id", 1000 + static_cast<int>(demo.m_registered->size()) + 1},
                              {"nombre", registrationText(body, "nombre").toStdString()},
                              {"apellido", registrationText(body, "apellido").toStdString()},
                              {"email", email.toStdString()},
                              {"es_admin", true},
                              {"permisos", Json::array()},
                              {"rol", "Administrador"},
                              {"avatar", ""}};
        // The last field is the deletion date, empty until scheduleDeletion fills it.
        demo.m_registered->push_back({company, schema, email, password, usuario, QString()});
        // The new company starts empty, with its initial setup pending.
        server.addCompany(schema, newCompanySettings());
        return FakeResponse::json(
                   201, {{"schema", schema.toStdString()}, {"nombre", company.toStdString()}})
            .after(demo.registrationDelay);
    });

    server.route("GET", kSamplesPath, [](const FakeRequest &) {
        return FakeResponse::json(200, DemoSamples::catalogue());
    });

    // Served from the store of the company the request names.
    server.route("POST", kAsistentePath, [&server](const FakeRequest &r) {
        const Json body = r.json();
        // Needed before the calls to value() below, which throw on anything that is not an object.
        if (!body.is_object())
            return registrationRefusal(400, "Se esperaba un objeto.");
        // If "sucursal" is present but is not an object, registrationText still gives an empty
        // name and the request ends in the refusal below.
        const Json sucursal = body.value("sucursal", Json::object());
        const QString branch = registrationText(sucursal, "nombre").trimmed();
        const QString type = registrationText(body, "business_type").trimmed().toLower();
        if (branch.isEmpty())
            return registrationRefusal(400, "Indica el nombre de la sucursal principal.");
        // The last check before anything is stored, so a refused setup leaves no half-made branch
        // behind.
        if (!DemoSamples::types().contains(type))
            return registrationRefusal(400, "Selecciona un giro válido.");

        // Branch and warehouse point to each other: the branch names its default warehouse, and
        // the warehouse names its branch.
        server.seedRecord(QStringLiteral("sucursales"),
                          {{"uid", kBranchUid.toStdString()},
                           {"nombre", branch.toStdString()},
                           {"direccion", ""},
                           {"telefono", ""},
                           {"es_activa", true},
                           {"almacen_por_defecto_uid", kWarehouseUid.toStdString()}});
        server.seedRecord(QStringLiteral("almacenes"),
                          {{"uid", kWarehouseUid.toStdString()},
                           {"nombre", "Almacén principal"},
                           {"direccion", ""},
                           {"sucursal_uid", kBranchUid.toStdString()}});
        server.seedRecord(QStringLiteral("cajas"), {{"uid", kRegisterUid.toStdString()},
                                                    {"nombre", "Caja 1"},
                                                    {"sucursal_uid", kBranchUid.toStdString()},
                                                    {"es_activa", true}});
        server.seedRecord(QStringLiteral("listas_precios"), {{"uid", "lp-publico"},
                                                             {"nombre", "Público general"},
                                                             {"moneda", "MXN"},
                                                             {"es_activa", true}});
        // Runs after the warehouse is stored, since the products are seeded for it; the number it
        // returns goes into the answer.
        const int created = DemoSamples::seed(server, type, kWarehouseUid);

        // What the device receives with the company settings at its next synchronisation.
        Json settings = server.settings();
        // Only the keys the request carries are copied, so an absent one keeps the company's
        // current value instead of becoming null.
        for (const char *key : {"moneda", "prices_include_tax", "easy_mode_enabled",
                                "transferencias_dos_pasos", "compras_con_orden"}) {
            if (body.contains(key))
                settings[key] = body[key];
        }
        // The request and the settings use different names for this value, so it cannot join the
        // loop above.
        if (body.contains("variantes_habilitadas"))
            settings["variantes_activas"] = body["variantes_habilitadas"];
        // An absent, malformed or empty list keeps the present methods, so the setup cannot leave
        // the company with no way to be paid.
        if (const auto methods = body.find("payment_methods");
            methods != body.end() && methods->is_array() && !methods->empty())
            settings["payment_methods"] = *methods;
        settings["business_type"] = type.toStdString();
        settings["initial_setup_completed"] = true;
        settings["hidden_module_routes"] = Json::array();
        // value() covers a missing key only; a stored value of another type, such as null, is
        // replaced by an empty list so that push_back works.
        Json seeded = settings.value("seeded_business_types", Json::array());
        if (!seeded.is_array())
            seeded = Json::array();
        // The list holds each type once: repeating the setup with the same type adds nothing,
        // while another type is appended.
        if (std::find(seeded.begin(), seeded.end(), Json(type.toStdString())) == seeded.end())
            seeded.push_back(type.toStdString());
        settings["seeded_business_types"] = std::move(seeded);
        // A new stamp at the next reading.
        settings.erase("actualizado_en");
        server.setSettings(std::move(settings));
        return FakeResponse::json(201, {{"sucursal_uid", kBranchUid.toStdString()},
                                        {"almacen_uid", kWarehouseUid.toStdString()},
                                        {"caja_uid", kRegisterUid.toStdString()},
                                        {"productos_creados", created}});
    });

    server.route("GET", kProfilePath, [&demo](const FakeRequest &r) {
        const std::optional<Who> who = whoIs(demo, r);
        if (!who)
            return registrationRefusal(404, "No encontrado.");
        return FakeResponse::json(200, who->usuario);
    });

    // One form field serves two purposes: with a file name it is a picture, without one it is
    // text, either a preset colour or empty to remove the avatar.
    server.route("PATCH", kAvatarPath, [&server, &demo](const FakeRequest &r) {
        const std::optional<Who> who = whoIs(demo, r);
        if (!who)
            return registrationRefusal(404, "No encontrado.");
        QString avatar;
        // The part declared here stays in scope in the else branches, which tell a text field from
        // a missing one.
        if (const FakeRequest::Part *part = r.part("avatar"); part && !part->fileName.isEmpty()) {
            // The limit is 5,242,880 bytes, and a picture of exactly that size is accepted. It
            // applies before encoding, and base64 makes four characters of every three bytes, so
            // the stored text can reach about 7 million characters.
            if (part->data.size() > 5 * 1024 * 1024)
                return registrationRefusal(400, "La imagen no debe pasar de 5 MB.");
            // The picture travels back inside the value, so the demo keeps no files.
            const QByteArray type =
                part->contentType.isEmpty() ? QByteArray("image/jpeg") : part->contentType;
            avatar = QStringLiteral("data:") + QString::fromLatin1(type) +
                     QStringLiteral(";base64,") + QString::fromLatin1(part->data.toBase64());
        } else if (part) {
            avatar = QString::fromUtf8(part->data);
            // Accepts color:0 to color:11; "color:12" and "color:07" are refused. Being static, it
            // is compiled once and not per request.
            static const QRegularExpression preset(QStringLiteral("^color:([0-9]|1[01])$"));
            if (!avatar.isEmpty() && !preset.match(avatar).hasMatch())
                return registrationRefusal(400, "Avatar no válido.");
        } else {
            return registrationRefusal(400, "Falta el avatar.");
        }
        // Must go through the schema, because a change to who would be lost with the copy.
        setAvatar(demo, who->schema, avatar);
        emit server.stateChanged();
        return FakeResponse::json(200, {{"avatar", avatar.toStdString()}});
    });

    // Checks the role first, then the typed name, then the password, and stops at the first
    // failure. Each "codigo" tells the caller which one failed.
    server.route("POST", kDeletePath, [&server, &demo](const FakeRequest &r) {
        const std::optional<Who> who = whoIs(demo, r);
        if (!who)
            return registrationRefusal(404, "No encontrado.");
        const Json body = r.json();
        const QString confirmacion = registrationText(body, "confirmacion").trimmed();
        // A user without "es_admin" counts as not being an administrator.
        if (!who->usuario.value("es_admin", false))
            return FakeResponse::json(403, {{"detail", "Solo el administrador puede eliminarla."},
                                            {"codigo", "solo_administrador"}});
        // Either the company's name or its identifier will do, but the case must match exactly;
        // only spaces around the text are forgiven.
        if (confirmacion != who->company && confirmacion != who->schema)
            return FakeResponse::json(
                400, {{"detail", "El nombre no coincide."}, {"codigo", "confirmacion_incorrecta"}});
        if (registrationText(body, "password") != who->password)
            return FakeResponse::json(
                400, {{"detail", "Contraseña incorrecta."}, {"codigo", "contrasena_incorrecta"}});
        // Thirty days from now in UTC, so the text ends in "Z" and does not depend on the server's
        // time zone.
        const QString when = QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate);
        scheduleDeletion(demo, who->schema, when);
        emit server.stateChanged();
        return FakeResponse::json(200, {{"eliminacion_programada_para", when.toStdString()}});
    });
}

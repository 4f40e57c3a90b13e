#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"

struct DemoCompany;
class FakeVendorServer;
struct FakeRequest;

// What the demo server answers for a new business: the registration of a company (which gets
// its own records and settings on the server, with the initial setup pending), the initial
// setup's "asistente" (the first branch with its warehouse and register, and the sample
// products of the chosen business type, which the next pull brings), the sample catalogues,
// and the profile calls of the logged user (profile, avatar, scheduled deletion). The user of a
// request is the administrator of the company its "X-Company-Name" names.
class DemoRegistration final
{
public:
    static inline const QString kRegisterPath = QStringLiteral("/api/public/empresas/registrar/");
    static inline const QString kAsistentePath = QStringLiteral("/api/inventario/asistente/");
    static inline const QString kSamplesPath = QStringLiteral("/api/public/giros-ejemplo/");
    static inline const QString kProfilePath = QStringLiteral("/api/auth/perfil/");
    static inline const QString kAvatarPath = QStringLiteral("/api/auth/perfil/avatar/");
    static inline const QString kDeletePath = QStringLiteral("/api/auth/empresa/eliminar/");

    DemoRegistration() = delete;

    static void install(FakeVendorServer &server, DemoCompany &demo);

    // The company identifier the server gives a name: lower case, without accents, words
    // joined by "-".
    static QString schemaFor(const QString &companyName);
    // The settings of a company that has just been registered: its initial setup is pending.
    static Json newCompanySettings();

private:
    struct Who
    {
        QString company;
        QString schema;
        QString password;
        Json usuario;
    };
    static std::optional<Who> whoIs(const DemoCompany &demo, const FakeRequest &request);
    static void setAvatar(DemoCompany &demo, const QString &schema, const QString &avatar);
    static void scheduleDeletion(DemoCompany &demo, const QString &schema, const QString &when);
};

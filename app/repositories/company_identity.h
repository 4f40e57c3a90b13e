#pragma once

#include <QString>

// Which company a local database belongs to.
//
// The slug is readable but not unique: "mi_tienda" and "mi-tienda" give the same slug, and two
// such companies must never share one database. So the local database is keyed by `localId`,
// which is the slug when the company's identifier is its own slug and otherwise the slug plus a
// short digest of the identifier. Identifiers compare trimmed and case-blind, as company names
// do elsewhere in the application.
class CompanyIdentity final
{
public:
    // The readable slug of a company name or identifier (pure, never fails).
    static QString slug(const QString &text);

    // The identifier as companies are compared: trimmed and lower-cased.
    static QString identityKey(const QString &company);

    // The id of the company's local database: equal for the same company, different for two
    // companies whose names only share a slug.
    static QString localId(const QString &company);

    static bool sameCompany(const QString &a, const QString &b);
};

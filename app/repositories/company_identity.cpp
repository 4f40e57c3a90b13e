#include "app/repositories/company_identity.h"

#include "platform/core/digest.h"

namespace {

bool isDashOrSpace(const QChar c)
{
    return c == u'-' || c.isSpace();
}

QChar folded(const QChar c)
{
    switch (c.unicode()) {
    case u'á':
        return u'a';
    case u'é':
        return u'e';
    case u'í':
        return u'i';
    case u'ó':
        return u'o';
    case u'ú':
    case u'ü':
        return u'u';
    case u'ñ':
        return u'n';
    default:
        return c;
    }
}

} // namespace

QString CompanyIdentity::slug(const QString &text)
{
    // Lower-case, fold the table's letters, keep only [a-z0-9_-] and white space.
    QString kept;
    kept.reserve(text.size());
    for (const QChar raw : text.toLower()) {
        const QChar c = folded(raw);
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-' ||
            c.isSpace())
            kept.append(c);
    }

    // Runs of dashes and white space become one dash.
    QString joined;
    joined.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size();) {
        if (isDashOrSpace(kept[i])) {
            while (i < kept.size() && isDashOrSpace(kept[i]))
                ++i;
            joined.append(u'-');
        } else {
            joined.append(kept[i++]);
        }
    }

    // Drop the runs of dashes and underscores at both ends, then underscores become dashes.
    qsizetype begin = 0;
    qsizetype end = joined.size();
    while (begin < end && (joined[begin] == u'-' || joined[begin] == u'_'))
        ++begin;
    while (end > begin && (joined[end - 1] == u'-' || joined[end - 1] == u'_'))
        --end;
    QString result = joined.mid(begin, end - begin);
    result.replace(u'_', u'-');
    return result;
}

QString CompanyIdentity::identityKey(const QString &company)
{
    return company.trimmed().toLower();
}

QString CompanyIdentity::localId(const QString &company)
{
    const QString key = identityKey(company);
    const QString s = slug(key);
    if (key == s)
        return s;
    // "." never occurs in a slug, so these ids cannot meet a plain slug.
    return s + u'.' + digest::sha256Hex(key.toUtf8()).left(8);
}

bool CompanyIdentity::sameCompany(const QString &a, const QString &b)
{
    return identityKey(a) == identityKey(b);
}

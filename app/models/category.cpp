/*
 * Derives a category's uid from its name, copies a category with changes and writes its JSON form.
 * newUid starts from uidForName and asks the caller's uidTaken about each candidate.
 */
#include "app/models/category.h"

#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

Json Category::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    return out;
}

Category Category::copyWith(const Changes &c) const
{
    Category result = *this;
    result.id = c.id.value_or(id);
    result.name = c.name.value_or(name);
    // An empty syncStatus keeps the present one, so a copy can't clear it to null.
    if (c.syncStatus)
        result.syncStatus = c.syncStatus;
    return result;
}

QString Category::uidForName(const QString &name)
{
    QString kept;
    for (const QChar ch : name.toLower()) {
        const char16_t u = ch.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            kept.append(ch);
    }
    // A name such as "Ñ!" leaves nothing, and the bare prefix would be one uid shared by unlike
    // names.
    if (kept.isEmpty())
        return u"cat-"_s + QString::number(UniqueClockIds::nextMicros());
    return u"cat-"_s + kept;
}

QString Category::newUid(const QString &name, const std::function<bool(const QString &)> &uidTaken)
{
    const QString base = uidForName(name);
    if (!uidTaken(base))
        return base;
    for (qint64 suffix = 2;; ++suffix) {
        const QString candidate = base + u'-' + QString::number(suffix);
        if (!uidTaken(candidate))
            return candidate;
    }
}

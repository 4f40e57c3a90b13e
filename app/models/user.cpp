/*
 * Writes a user as JSON and makes edited copies; neither method changes the object it is called
 * on.
 */
#include "app/models/user.h"

#include "app/models/record_json.h"

Json User::toJson() const
{
    Json out = Json::object();
    // The key "id" carries the uid; the store's numeric id is not written.
    out["id"] = json::fromQString(uid);
    out["name"] = json::fromQString(name);
    out["email"] = json::fromQString(email);
    out["password"] = recordjson::textOrNull(password);
    out["googleId"] = recordjson::textOrNull(googleId);
    // The leading :: is needed because the member `name` hides the free function inside this
    // class.
    out["rol"] = json::fromQString(::name(role));
    out["companyName"] = json::fromQString(companyName);
    out["permisos"] = json::fromStringList(permissions);
    out["roleName"] = recordjson::textOrNull(roleName);
    out["avatar"] = recordjson::textOrNull(avatar);
    return out;
}

User User::copyWith(const Changes &changes) const
{
    User copy = *this;
    copy.name = changes.name.value_or(name);
    copy.email = changes.email.value_or(email);
    if (changes.clearPassword)
        copy.password = std::nullopt;
    else if (changes.password)
        copy.password = changes.password;
    // Null means "keep" here, so this field can be replaced but not emptied; only the password has
    // a flag for that.
    if (changes.googleId)
        copy.googleId = changes.googleId;
    copy.role = changes.role.value_or(role);
    copy.permissions = changes.permissions.value_or(permissions);
    if (changes.roleName)
        copy.roleName = changes.roleName;
    if (changes.avatar)
        copy.avatar = changes.avatar;
    return copy;
}

/*
 * Keeps typed settings in memory and mirrors them to one JSON file. The constructor loads the file
 * into m_values; from then on the getters answer from that map alone. Changes go through set,
 * remove or clear, which alter the map first and then have write save the whole of it, so a failed
 * write answers false while the change stays in memory. A file that cannot be used is set aside
 * and the map starts empty.
 */
#include "platform/preferences/preferences.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/core/json.h"
#include "platform/files/private_files.h"

namespace {

// Bit equality for doubles, so that writing -0.0 over 0.0 is a change.
bool sameValue(const PreferenceValue &a, const PreferenceValue &b)
{
    if (const auto *x = std::get_if<double>(&a)) {
        const auto *y = std::get_if<double>(&b);
        // y is null when the kinds differ, so the integer 1 and the double 1.0 count as different
        // values.
        return y && std::bit_cast<quint64>(*x) == std::bit_cast<quint64>(*y);
    }
    return a == b;
}

// The length is passed on explicitly here and in fromUtf8, so a NUL character inside the text does
// not cut it short.
std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Integers and doubles stay apart in the file: 5 is read back as a qint64, while a double of 5 is
// written as 5.0 and read back as a double.
Json toJson(const PreferenceValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return utf8(*text);
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto *integer = std::get_if<qint64>(&value))
        return static_cast<std::int64_t>(*integer);
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *list = std::get_if<QStringList>(&value)) {
        Json array = Json::array();
        for (const QString &item : *list)
            array.push_back(utf8(item));
        return array;
    }
    return nullptr;
}

// std::monostate for a JSON value that is none of the stored kinds.
PreferenceValue fromJson(const Json &value)
{
    if (value.is_string())
        return fromUtf8(value.get_ref<const std::string &>());
    if (value.is_boolean())
        return value.get<bool>();
    // The parser holds 5 as unsigned and -5 as signed, and is_number_integer is true for both, so
    // this test must come first for the range check to apply.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775808 is one above the largest qint64 and would turn negative in the cast,
        // so it counts as no preference type.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::monostate{};
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer())
        return static_cast<qint64>(value.get<std::int64_t>());
    if (value.is_number_float())
        return value.get<double>();
    if (value.is_array()) {
        QStringList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const Json &item : value) {
            // One item that is not a string rejects the whole list; an empty array gives an empty
            // list.
            if (!item.is_string())
                return std::monostate{};
            list.append(fromUtf8(item.get_ref<const std::string &>()));
        }
        return list;
    }
    return std::monostate{};
}

} // namespace

Preferences::Preferences(QString filePath) : m_filePath(std::move(filePath))
{
    load();
}

QString Preferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/preferences.json");
}

// A missing file is the normal first start: the map stays empty and nothing is created until a
// change is written.
void Preferences::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    // The application's data folder and this file are the user's alone, also when an earlier
    // version made them readable to others.
    private_files::narrow(QFileInfo(m_filePath).absolutePath());
    private_files::narrow(m_filePath);
    // Checked before reading, so an oversized file is not brought into memory.
    if (file.size() > json::limits::file) {
        keepCorruptFileAside(QStringLiteral("larger than %1 bytes").arg(json::limits::file));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        keepCorruptFileAside(QStringLiteral("not readable: ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    // Closed before parsing because keepCorruptFileAside may rename the file, which Windows can
    // refuse while it is open.
    file.close();

    Json root;
    try {
        root = json::parse(bytes, json::limits::file);
    } catch (const JsonTypeError &error) {
        keepCorruptFileAside(
            QStringLiteral("not valid JSON (%1)").arg(QString::fromUtf8(error.what())));
        return;
    }
    if (!root.is_object()) {
        keepCorruptFileAside(QStringLiteral("not a JSON object"));
        return;
    }

    for (const auto &[name, value] : root.items()) {
        const QString key = fromUtf8(name);
        PreferenceValue stored = fromJson(value);
        // A skipped key never enters m_values, so the next write leaves it out of the file as
        // well.
        if (std::holds_alternative<std::monostate>(stored)) {
            qWarning().noquote() << "[Preferences] skipping key" << key
                                 << "with a value of no preference type";
            continue;
        }
        m_values[key] = std::move(stored);
    }
}

// The unreadable file is renamed, never deleted, so that its contents can still be recovered.
void Preferences::keepCorruptFileAside(const QString &reason) const
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString target = m_filePath + QStringLiteral(".corrupt-") + stamp;
    // QFile::rename does not overwrite, so a name already taken gets -1, then -2 and so on until a
    // free one is found.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = m_filePath + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') +
                 QString::number(n);

    // If only the copy succeeds, the original stays in place until the next write replaces it.
    const bool kept = QFile::rename(m_filePath, target) || QFile::copy(m_filePath, target);
    if (kept) {
        qWarning().noquote() << "[Preferences]" << m_filePath << "is" << reason << "- kept aside as"
                             << target << "and starting empty";
    } else {
        qWarning().noquote() << "[Preferences]" << m_filePath << "is" << reason
                             << "- could not keep it aside as" << target << "; starting empty";
    }
}

bool Preferences::write() const
{
    Json root = Json::object();
    for (const auto &[key, value] : m_values)
        root[utf8(key)] = toJson(value);
    // With the replace handler, invalid UTF-8 becomes the replacement character instead of making
    // dump throw.
    const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';

    const QFileInfo info(m_filePath);
    if (!private_files::makeFolder(info.absolutePath())) {
        qWarning().noquote() << "[Preferences] could not create the folder of" << m_filePath;
        return false;
    }
    // The text goes to a temporary file that commit puts in place of the old one, so a failure
    // before that leaves the previous preferences whole.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "[Preferences] could not write" << m_filePath << ":"
                             << file.errorString();
        return false;
    }
    // On the temporary file, before anything is in it; a new file would take the umask's mode.
    file.setPermissions(private_files::kFileMode);
    const auto size = static_cast<qint64>(text.size());
    // A short write skips the commit and counts as a failure.
    if (file.write(text.data(), size) != size || !file.commit()) {
        qWarning().noquote() << "[Preferences] could not write" << m_filePath << ":"
                             << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// Nothing is converted: a stored integer 5 gives no value to getDouble. A missing key and a value
// of another kind look the same to the caller.
template <typename T> std::optional<T> Preferences::typed(const QString &key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    if (const auto *value = std::get_if<T>(&found->second))
        return *value;
    return std::nullopt;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    return typed<QString>(key);
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    return typed<bool>(key);
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    return typed<qint64>(key);
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    return typed<double>(key);
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    return typed<QStringList>(key);
}

// The argument's type decides which kind the variant holds, and the getter for that same kind is
// the one that finds it again.
bool Preferences::setString(const QString &key, const QString &value)
{
    return set(key, value);
}

bool Preferences::setBool(const QString &key, const bool value)
{
    return set(key, value);
}

bool Preferences::setInt(const QString &key, const qint64 value)
{
    return set(key, value);
}

bool Preferences::setDouble(const QString &key, const double value)
{
    return set(key, value);
}

bool Preferences::setStringList(const QString &key, const QStringList &value)
{
    return set(key, value);
}

// An absent key gives std::monostate, the same value that makes set remove a key.
PreferenceValue Preferences::get(const QString &key) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? PreferenceValue{} : found->second;
}

bool Preferences::set(const QString &key, const PreferenceValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return remove(key);
    // JSON has no NaN or infinity: they would be written as null, which load skips, so the key
    // would be lost at the next start.
    if (const auto *real = std::get_if<double>(&value); real && !std::isfinite(*real)) {
        qWarning().noquote() << "[Preferences] refusing a number that is not finite for key" << key;
        return false;
    }
    const auto found = m_values.find(key);
    // Setting an equal value succeeds without rewriting the file.
    if (found != m_values.end() && sameValue(found->second, value))
        return true;
    m_values[key] = value;
    return write();
}

bool Preferences::containsKey(const QString &key) const
{
    return m_values.contains(key);
}

// The list is a copy, so a caller may remove keys while going through it.
QStringList Preferences::keys() const
{
    QStringList result;
    result.reserve(static_cast<qsizetype>(m_values.size()));
    for (const auto &entry : m_values)
        result.append(entry.first);
    return result;
}

bool Preferences::remove(const QString &key)
{
    // Removing an absent key counts as success and leaves the file alone.
    if (m_values.erase(key) == 0)
        return true;
    return write();
}

bool Preferences::clear()
{
    if (m_values.empty())
        return true;
    // The file is not deleted; it is rewritten as an empty JSON object.
    m_values.clear();
    return write();
}

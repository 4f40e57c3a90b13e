#pragma once

#include <map>
#include <optional>
#include <variant>

#include <QString>
#include <QStringList>
#include <QtGlobal>

// One stored preference with its type; std::monostate means "no value".
using PreferenceValue = std::variant<std::monostate, QString, bool, qint64, double, QStringList>;

// The key-value preference store: one JSON object in one file, read once when opened and
// written whole and atomically after every change. Each value keeps the type it was written
// with: an integer is a JSON integer and a double a JSON number with a fraction (16 and 16.0
// stay apart), a list of texts a JSON array of strings.
//
// Typed getters answer std::nullopt when the key is absent and also when its value has another
// type (getInt on a stored double, getDouble on a stored integer): there is no conversion.
//
// Setters, remove and clear answer false when the file could not be written; the change is
// kept in memory all the same and reaches the file with the next successful write. A change
// that changes nothing writes nothing. Values are never logged, only keys.
class Preferences final
{
public:
    explicit Preferences(QString filePath);

    // <app data>/preferences.json
    static QString defaultPath();

    QString filePath() const { return m_filePath; }

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool setInt(const QString &key, qint64 value);
    // A double that is not finite has no JSON form: it is refused (false) and nothing changes.
    bool setDouble(const QString &key, double value);
    bool setStringList(const QString &key, const QStringList &value);

    // The stored value with its type; std::monostate when absent.
    PreferenceValue get(const QString &key) const;
    // Stores the value with its type; std::monostate removes the key.
    bool set(const QString &key, const PreferenceValue &value);

    bool containsKey(const QString &key) const;
    QStringList keys() const;        // in key order
    bool remove(const QString &key); // true also when the key was absent
    bool clear();

private:
    Q_DISABLE_COPY_MOVE(Preferences)

    void load();
    void keepCorruptFileAside(const QString &reason) const;
    bool write() const;

    template <typename T> std::optional<T> typed(const QString &key) const;

    QString m_filePath;
    std::map<QString, PreferenceValue> m_values;
};

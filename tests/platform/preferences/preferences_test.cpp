/*
 * Drives the Preferences store against real files in a temporary folder, checking both the typed
 * values it returns and the JSON it leaves on disk. A change is kept in memory and written out
 * before the setter returns, so many tests write through one object and read through a second one
 * opened on the same path. Others put bytes into the file directly, to see how the store treats
 * damaged content, foreign kinds of value and needless writes. The log test shares g_messages with
 * its handler and must put the previous handler back.
 */
#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include "platform/core/json.h"
#include "platform/preferences/preferences.h"

namespace {

// A Qt message handler is a plain function without a context argument, so the captured lines have
// to land in a global.
QStringList g_messages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder,
// which goes away together with m_dir.
class PreferencesTest : public testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

    // Gives an empty array for a missing file as well as for an empty one, so tests about
    // existence ask QFile::exists instead.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces the content without the store knowing. The file is closed on return, so the bytes
    // are on disk before the test goes on.
    void writeFile(const QByteArray &bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Returns bare names, which have to be joined to the folder before a copy can be opened or
    // removed.
    QStringList corruptCopies() const
    {
        return QDir(m_dir.path())
            .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
    }

    QTemporaryDir m_dir;
};

TEST_F(PreferencesTest, EveryTypeReadsBackWithItsTypeAfterReopen)
{
    // Mixes quotes, a backslash, control characters, accents and a character beyond 16 bits, all
    // of which must survive JSON escaping and UTF-8.
    const QString quoted = QStringLiteral("dice \"hola\" \\ año ñandú 🧾\n\ttab");
    // A detour through double would show here: 9223372036854775807 would round to
    // 9223372036854775808.
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    {
        Preferences prefs(path());
        EXPECT_TRUE(prefs.setInt(QStringLiteral("int"), 16));
        EXPECT_TRUE(prefs.setDouble(QStringLiteral("double"), 16.0));
        EXPECT_TRUE(prefs.setInt(QStringLiteral("negative_int"), -42));
        EXPECT_TRUE(prefs.setDouble(QStringLiteral("negative_double"), -0.1));
        EXPECT_TRUE(prefs.setInt(QStringLiteral("big"), big));
        EXPECT_TRUE(prefs.setInt(QStringLiteral("small"), small));
        EXPECT_TRUE(prefs.setBool(QStringLiteral("yes"), true));
        EXPECT_TRUE(prefs.setBool(QStringLiteral("no"), false));
        EXPECT_TRUE(prefs.setString(QStringLiteral("text"), quoted));
        EXPECT_TRUE(prefs.setString(QStringLiteral("empty_text"), QString()));
        EXPECT_TRUE(
            prefs.setStringList(QStringLiteral("list"), {quoted, QString(), QStringLiteral("b")}));
        EXPECT_TRUE(prefs.setStringList(QStringLiteral("empty_list"), {}));
    }

    const Preferences prefs(path());
    EXPECT_EQ(prefs.getInt(QStringLiteral("int")), 16);
    // The stored type is part of the value: 16 is not widened for getDouble, nor is 16.0 narrowed
    // for getInt.
    EXPECT_EQ(prefs.getDouble(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("double")), 16.0);
    EXPECT_EQ(prefs.getInt(QStringLiteral("double")), std::nullopt);
    EXPECT_EQ(prefs.getInt(QStringLiteral("negative_int")), -42);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("negative_double")), -0.1);
    EXPECT_EQ(prefs.getInt(QStringLiteral("big")), big);
    EXPECT_EQ(prefs.getInt(QStringLiteral("small")), small);
    EXPECT_EQ(prefs.getBool(QStringLiteral("yes")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("no")), false);
    EXPECT_EQ(prefs.getString(QStringLiteral("text")), quoted);
    // An empty text or list is a stored value, distinct from the nullopt of a missing key.
    EXPECT_EQ(prefs.getString(QStringLiteral("empty_text")), QString());
    EXPECT_EQ(prefs.getStringList(QStringLiteral("list")),
              QStringList({quoted, QString(), QStringLiteral("b")}));
    EXPECT_EQ(prefs.getStringList(QStringLiteral("empty_list")), QStringList());
    EXPECT_EQ(prefs.get(QStringLiteral("int")), PreferenceValue(qint64{16}));
    EXPECT_EQ(prefs.get(QStringLiteral("double")), PreferenceValue(16.0));
}

TEST_F(PreferencesTest, FileKeepsTheFractionOfWholeDoubles)
{
    Preferences prefs(path());
    prefs.setDouble(QStringLiteral("d"), 16.0);
    prefs.setInt(QStringLiteral("i"), 16);

    const Json root = Json::parse(fileBytes().toStdString());
    // The type survives a reopen through the spelling of the number: 16.0 parses as a float, a
    // bare 16 as an integer.
    EXPECT_TRUE(root.at("d").is_number_float());
    EXPECT_TRUE(root.at("i").is_number_integer());
    EXPECT_TRUE(fileBytes().contains("16.0"));
}

TEST_F(PreferencesTest, TypedGetterOfAnotherTypeAnswersNothing)
{
    Preferences prefs(path());
    prefs.setString(QStringLiteral("text"), QStringLiteral("16"));
    prefs.setBool(QStringLiteral("flag"), true);
    prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a")});

    // Nothing is converted on the way out: the text "16" is not parsed as a number, and a flag is
    // not read as 0 or 1.
    EXPECT_EQ(prefs.getInt(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(prefs.getInt(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("list")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("missing")), std::nullopt);
    // The generic getter reports a missing key as std::monostate, the same value that removes a
    // key when passed to set.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(prefs.get(QStringLiteral("missing"))));
}

TEST_F(PreferencesTest, WritingAnotherTypeReplacesTheValue)
{
    Preferences prefs(path());
    prefs.setInt(QStringLiteral("k"), 5);
    prefs.setDouble(QStringLiteral("k"), 5.0);
    // Each temporary store reads the file anew, so these two lines check the disk and not the
    // memory of prefs.
    EXPECT_EQ(Preferences(path()).getDouble(QStringLiteral("k")), 5.0);
    EXPECT_EQ(Preferences(path()).getInt(QStringLiteral("k")), std::nullopt);
}

TEST_F(PreferencesTest, KeysRemovalAndClearPersist)
{
    {
        Preferences prefs(path());
        prefs.setString(QStringLiteral("b"), QStringLiteral("x"));
        prefs.setInt(QStringLiteral("a"), 1);
        prefs.setBool(QStringLiteral("c"), true);
        // Keys come back sorted, although they were set in the order b, a, c.
        EXPECT_EQ(prefs.keys(), QStringList({"a", "b", "c"}));
        EXPECT_TRUE(prefs.remove(QStringLiteral("b")));
        // The answer true means that the key is gone, not that it was there before.
        EXPECT_TRUE(prefs.remove(QStringLiteral("never_there")));
    }
    {
        Preferences prefs(path());
        EXPECT_EQ(prefs.keys(), QStringList({"a", "c"}));
        EXPECT_FALSE(prefs.containsKey(QStringLiteral("b")));
        EXPECT_TRUE(prefs.containsKey(QStringLiteral("a")));
        EXPECT_TRUE(prefs.set(QStringLiteral("a"), std::monostate{})); // removes
        EXPECT_EQ(prefs.keys(), QStringList({"c"}));
        EXPECT_TRUE(prefs.clear());
    }
    EXPECT_TRUE(Preferences(path()).keys().isEmpty());
}

TEST_F(PreferencesTest, GenericGetAndSetCopyValuesWithTheirTypes)
{
    Preferences source(path());
    source.setInt(QStringLiteral("i"), 7);
    source.setDouble(QStringLiteral("d"), 7.0);
    source.setBool(QStringLiteral("b"), false);
    source.setString(QStringLiteral("s"), QStringLiteral("x"));
    source.setStringList(QStringLiteral("l"), {QStringLiteral("y")});

    const QString otherPath = m_dir.filePath(QStringLiteral("other.json"));
    {
        Preferences target(otherPath);
        // get and set exchange the same variant, so a copy needs no switch on the type. Having 7,
        // 7.0 and false side by side would expose a conversion between them.
        for (const QString &key : source.keys())
            EXPECT_TRUE(target.set(key, source.get(key)));
    }
    const Preferences target(otherPath);
    for (const QString &key : source.keys())
        EXPECT_EQ(target.get(key), source.get(key)) << key.toStdString();
}

TEST_F(PreferencesTest, MissingFileIsAnEmptyStoreAndIsNotCreatedByReading)
{
    const Preferences prefs(path());
    EXPECT_TRUE(prefs.keys().isEmpty());
    // Opening a store leaves the disk alone; the file appears with the first real change.
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(corruptCopies().isEmpty());
}

TEST_F(PreferencesTest, UnreadableFileIsKeptAsideAndStoreStartsEmpty)
{
    // An empty file counts as damaged, unlike a missing one, because zero bytes are not a JSON
    // document.
    const QList<QByteArray> bad = {
        "not json at all",
        "{\"a\": 1, \"b\": \"trunc", // torn write
        "[1, 2, 3]",                 // JSON but not an object
        "",
        // Nested far past the limit: refused before anything recursive runs over it.
        "{\"a\":" + QByteArray("[").repeated(300000) + QByteArray("]").repeated(300000) + "}",
    };
    for (const QByteArray &content : bad) {
        SCOPED_TRACE(content.toStdString());
        // Removes the copy left by the preceding round, so that the count of one below speaks for
        // this content alone.
        for (const QString &old : corruptCopies())
            QFile::remove(m_dir.filePath(old));
        writeFile(content);

        Preferences prefs(path());
        EXPECT_TRUE(prefs.keys().isEmpty());
        // The damaged file is moved aside, not duplicated, which frees its name for the next
        // write.
        EXPECT_FALSE(QFile::exists(path()));
        const QStringList copies = corruptCopies();
        ASSERT_EQ(copies.size(), 1);
        QFile kept(m_dir.filePath(copies.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == content);

        // The store works afterwards and never touches the copy.
        EXPECT_TRUE(prefs.setInt(QStringLiteral("n"), 1));
        EXPECT_EQ(Preferences(path()).getInt(QStringLiteral("n")), 1);
        EXPECT_EQ(corruptCopies(), copies);
        QFile::remove(path());
    }
}

TEST_F(PreferencesTest, LogNamesKeysButNeverValues)
{
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // Provokes three kinds of log line in turn: a torn file, an entry whose value has no
    // preference type, and a failed write. The secret appears in each, so any line that quoted its
    // input would be caught.
    writeFile(R"({"token": "s3cr3t-value)");
    {
        Preferences prefs(path());
    }
    writeFile(R"({"token": "s3cr3t-value", "bad": {"also": "s3cr3t-value"}})");
    {
        Preferences prefs(m_dir.filePath(QStringLiteral("preferences.json")));
    }
    // The file written just above is still a regular file, so it cannot serve as a folder and the
    // write below must fail.
    Preferences blocked(m_dir.filePath(QStringLiteral("preferences.json/inside.json")));
    blocked.setString(QStringLiteral("token"), QStringLiteral("s3cr3t-value"));
    // Without this, later tests would keep appending to g_messages.
    qInstallMessageHandler(previous);

    // Guards the loop below, which would pass on an empty list.
    EXPECT_GE(g_messages.size(), 3);
    for (const QString &message : g_messages) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("[Preferences] "))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("s3cr3t"))) << message.toStdString();
    }
}

TEST_F(PreferencesTest, SecondCorruptionDoesNotOverwriteTheFirstCopy)
{
    writeFile("{broken");
    {
        Preferences prefs(path());
    }
    writeFile("{broken again");
    {
        Preferences prefs(path());
    }
    // Both copies are made within moments of each other, so their name suffixes have to differ
    // even then.
    EXPECT_EQ(corruptCopies().size(), 2);
}

TEST_F(PreferencesTest, ValuesOfNoPreferenceTypeAreSkippedOnRead)
{
    // Null, an object and a list holding a number fit no preference type. They are dropped one by
    // one while the other entries survive, and the file is not treated as damaged.
    writeFile(R"({"ok": 3, "null": null, "object": {"x": 1}, "mixed": ["a", 1], "s": "t"})");
    const Preferences prefs(path());
    EXPECT_EQ(prefs.keys(), QStringList({"ok", "s"}));
    EXPECT_EQ(prefs.getInt(QStringLiteral("ok")), 3);
    EXPECT_TRUE(corruptCopies().isEmpty());
}

TEST_F(PreferencesTest, UnchangedValueWritesNothing)
{
    Preferences prefs(path());
    prefs.setInt(QStringLiteral("i"), 1);
    prefs.setDouble(QStringLiteral("d"), 0.0);
    prefs.setStringList(QStringLiteral("l"), {QStringLiteral("a")});
    prefs.setString(QStringLiteral("s"), QStringLiteral("a"));

    // Replace the file with a marker: any write would overwrite it.
    writeFile("marker");
    // The comparison is with the values in memory; the marker on disk goes unnoticed. These calls
    // answer true although nothing is written, since the store already holds what was asked for.
    EXPECT_TRUE(prefs.setInt(QStringLiteral("i"), 1));
    EXPECT_TRUE(prefs.setStringList(QStringLiteral("l"), {QStringLiteral("a")}));
    EXPECT_TRUE(prefs.setString(QStringLiteral("s"), QStringLiteral("a")));
    EXPECT_TRUE(prefs.set(QStringLiteral("d"), 0.0));
    EXPECT_TRUE(prefs.remove(QStringLiteral("absent")));
    EXPECT_EQ(fileBytes(), QByteArray("marker"));

    // Same number, another type, is a change; so is -0.0 over 0.0.
    EXPECT_TRUE(prefs.setDouble(QStringLiteral("i"), 1.0));
    EXPECT_NE(fileBytes(), QByteArray("marker"));
    // The write just checked has replaced the marker, so it must be put back before the next case.
    writeFile("marker");
    // The two zeros compare equal with ==, so noticing this change takes more than that operator.
    EXPECT_TRUE(prefs.setDouble(QStringLiteral("d"), -0.0));
    EXPECT_NE(fileBytes(), QByteArray("marker"));
}

TEST_F(PreferencesTest, EmptyStoreClearWritesNothing)
{
    Preferences prefs(path());
    EXPECT_TRUE(prefs.clear());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(PreferencesTest, WriteFailureAnswersFalseButKeepsTheValue)
{
    // A regular file stands where the store's folder would go. This makes the write fail whatever
    // rights the test runs with, which permission bits would not do for root.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString blockedPath = blocker + QStringLiteral("/preferences.json");
    Preferences prefs(blockedPath);
    // False tells only that saving failed; the new value is already in memory.
    EXPECT_FALSE(prefs.setString(QStringLiteral("a"), QStringLiteral("x")));
    EXPECT_EQ(prefs.getString(QStringLiteral("a")), QStringLiteral("x"));

    // Once the folder can be made, the next write carries the earlier change too.
    ASSERT_TRUE(QFile::remove(blocker));
    // A write puts out the whole store, not just the changed key, so "a" reaches the disk along
    // with "b".
    EXPECT_TRUE(prefs.setInt(QStringLiteral("b"), 2));
    const Preferences reopened(blockedPath);
    EXPECT_EQ(reopened.getString(QStringLiteral("a")), QStringLiteral("x"));
    EXPECT_EQ(reopened.getInt(QStringLiteral("b")), 2);
}

TEST_F(PreferencesTest, NonFiniteDoubleIsRefused)
{
    Preferences prefs(path());
    prefs.setDouble(QStringLiteral("d"), 1.5);
    // JSON has no spelling for NaN or infinity. Unlike a failed write, a refusal leaves the value
    // in memory untouched as well, so 1.5 remains in both places.
    EXPECT_FALSE(prefs.setDouble(QStringLiteral("d"), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(prefs.setDouble(QStringLiteral("d"), std::numeric_limits<double>::infinity()));
    EXPECT_EQ(prefs.getDouble(QStringLiteral("d")), 1.5);
    EXPECT_EQ(Preferences(path()).getDouble(QStringLiteral("d")), 1.5);
}

TEST_F(PreferencesTest, DefaultPathIsInTheAppDataFolder)
{
    // Only the end is compared, because the folder before it varies with the platform and the
    // user.
    EXPECT_TRUE(Preferences::defaultPath().endsWith(QStringLiteral("/preferences.json")));
}

// The file holds company settings and, in an older layout, tokens: the user's alone, whatever
// the umask and whatever an earlier version left.
TEST_F(PreferencesTest, FileAndItsFolderAreTheOwnersOnly)
{
    // Under this umask a new file would ordinarily get 0644 and a folder 0755, so the narrower
    // modes below must come from the store itself. The umask belongs to the whole process and is
    // put back at the end.
    const mode_t previous = ::umask(022);
    // If stat fails, info stays zeroed and the result is 0, which equals none of the modes
    // expected below.
    const auto modeOf = [](const QString &file) {
        struct stat info = {};
        ::stat(QFile::encodeName(file).constData(), &info);
        return int(info.st_mode & 0777);
    };
    const QString folder = m_dir.filePath(QStringLiteral("Velmora"));
    const QString file = folder + QStringLiteral("/preferences.json");
    EXPECT_TRUE(Preferences(file).setInt(QStringLiteral("n"), 1));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(file), 0600);

    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // Nothing is written from here on: opening the store is enough to narrow a folder and a file
    // that were left wider.
    const Preferences reopened(file);
    EXPECT_EQ(reopened.getInt(QStringLiteral("n")), 1);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(file), 0600);
    ::umask(previous);
}

} // namespace

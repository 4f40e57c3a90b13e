/*
 * Checks a store for secrets at two levels: the file-backed store by itself, and the system store
 * when no keyring can be reached. Each test works in its own temporary folder, runs every store
 * call to completion through runTask, then compares both the answers and the file left on disk.
 * Persistence is checked by building a second store on the same path, so a value cached in the
 * first one cannot satisfy it. The last test also diverts Qt's log into a shared list, which is
 * emptied before the handler is installed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include "platform/secure_store/file_secure_store.h"
#include "platform/secure_store/secure_store.h"
#include "tests/support/run_task.h"

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// For a file of mode 0600 the mask leaves exactly kOwnerOnly. Group and other bits pass through
// it, so a widened file compares unequal.
QFileDevice::Permissions modeOf(const QString &path)
{
    // ReadUser/WriteUser mirror the owner bits for the current user; compare only the real ones.
    return QFileInfo(path).permissions() &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

TEST(FileSecureStore, KeepsValuesAcrossInstancesInAFileOnlyTheOwnerCanRead)
{
    QTemporaryDir dir;
    // Nothing here creates "nested", so the store has to make the folder itself.
    const QString path = dir.filePath(QStringLiteral("nested/secure.json"));
    {
        FileSecureStore store(path);
        EXPECT_EQ(runTask(store.read(QStringLiteral("api_access_token"))), std::nullopt);
        runTask(store.write(QStringLiteral("api_access_token"), QStringLiteral("tok-á")));
        runTask(store.write(QStringLiteral("api_refresh_token"), QStringLiteral("ref")));
        runTask(store.remove(QStringLiteral("api_refresh_token")));
        // Removing a key that was never stored has to finish quietly, without an exception.
        runTask(store.remove(QStringLiteral("never_written")));
    }
    EXPECT_EQ(modeOf(path), kOwnerOnly);

    FileSecureStore reopened(path);
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("api_access_token"))), QStringLiteral("tok-á"));
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("api_refresh_token"))), std::nullopt);
}

TEST(FileSecureStore, NarrowsAWidenedFileAndSetsADamagedOneAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secure.json"));

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"api_access_token":"x"})");
        file.close();
        // The bits now amount to mode 0644. The check below follows a read, so the narrowing may
        // not wait for a write.
        file.setPermissions(kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    FileSecureStore widened(path);
    EXPECT_EQ(runTask(widened.read(QStringLiteral("api_access_token"))), QStringLiteral("x"));
    EXPECT_EQ(modeOf(path), kOwnerOnly);

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{not json");
    }
    FileSecureStore damaged(path);
    EXPECT_EQ(runTask(damaged.read(QStringLiteral("api_access_token"))), std::nullopt);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".damaged")));
    // With the damaged file moved away, a write starts a new file at the original path.
    runTask(damaged.write(QStringLiteral("api_access_token"), QStringLiteral("y")));
    EXPECT_EQ(runTask(FileSecureStore(path).read(QStringLiteral("api_access_token"))),
              QStringLiteral("y"));
}

// Global because a Qt message handler is a plain function pointer and cannot carry captured state.
QStringList g_messages;

void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

TEST(SystemSecureStore, FallsBackToThePrivateFileWithOneWarningWhenNoKeyringAnswers)
{
    // No session bus: the Secret Service cannot answer.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
    qunsetenv("DISPLAY");
    QTemporaryDir dir;
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);

    const auto store = createSystemSecureStore(dir.path());
    runTask(store->write(QStringLiteral("api_access_token"), QStringLiteral("secret-value")));
    EXPECT_EQ(runTask(store->read(QStringLiteral("api_access_token"))),
              QStringLiteral("secret-value"));
    runTask(store->remove(QStringLiteral("api_refresh_token")));
    qInstallMessageHandler(previous);

    const QString file = QDir(dir.path()).filePath(QStringLiteral("secure_store.json"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(modeOf(file), kOwnerOnly);
    // Three store calls ran, so a warning given per call would make this 3.
    EXPECT_EQ(g_messages.filter(QStringLiteral("[SecureStore]")).size(), 1);
    EXPECT_TRUE(g_messages.filter(QStringLiteral("secret-value")).isEmpty());
}

} // namespace

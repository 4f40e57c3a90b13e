/*
 * Runs the real host executable as a child process and judges it from outside, by its exit code
 * and by the lines on its two output streams. The fixture builds a fresh folder for each test,
 * holding a copy of the host and an empty data folder; a test adds the fixture application or
 * leaves it out, then calls run(). Standard output carries the fixture application's report, and
 * registrations() draws the plug-in names from standard error.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct HostRun
{
    // Stays -1 for a host that crashed or was killed, which keeps that apart from the exit codes 0
    // and 1 the tests expect.
    int exitCode = -1;
    QStringList output;
    QStringList errors;
};

// Lays out the host as it ships: the executable with its "data" folder beside it.
class HostProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no test starts a host that
        // was not laid out.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("bin/data")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_HOST_EXECUTABLE), hostPath()));
    }

    QString hostPath() const { return m_dir.filePath(QStringLiteral("bin/Velmora")); }

    // Kept out of SetUp() so that a test can run the host with its application missing.
    void installApplication()
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_HOST_FIXTURE_APP),
                                m_dir.filePath(QStringLiteral("bin/data/app.so"))));
    }

    HostRun run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the host create and show windows on a machine with no
        // display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("velmora.engine.debug=true"));
        // In a build with the address sanitizer, a leak report at exit would replace the host's
        // own exit code, which the tests compare.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(environment);
        // Started from another folder: "data" must be found beside the executable.
        process.setWorkingDirectory(m_dir.path());
        process.start(hostPath(), arguments);
        HostRun result;
        // After two minutes the host is killed, and the second wait collects it. ADD_FAILURE does
        // not return, so the output gathered so far still reaches the caller and the exit code
        // becomes -1.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the host did not end";
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // The text is cut into whole lines, and the tests match a list element exactly: "argc:0"
        // does not match "argc:01". A final line break leaves an empty last element.
        result.output = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        result.errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n');
        return result;
    }

    QTemporaryDir m_dir;
};

QStringList registrations(const QStringList &errors)
{
    QStringList names;
    const QString prefix = QStringLiteral("registrar for ");
    for (const QString &line : errors) {
        // The prefix may stand anywhere in the line, since a logging category can come before it;
        // what follows is the name. Lines without the prefix are skipped, and the order of the log
        // is kept.
        const qsizetype at = line.indexOf(prefix);
        if (at >= 0)
            names.append(line.mid(at + prefix.size()).trimmed());
    }
    return names;
}

} // namespace

TEST_F(HostProcessTest, RunsTheApplicationInItsWindowAndEndsWithZeroWhenClosed)
{
    installApplication();
    // The arguments cover a plain word, an inner space, a non-ASCII letter and an empty text. The
    // local variable hides the method of the same name, hence this->.
    const HostRun run = this->run(
        {QStringLiteral("uno"), QStringLiteral("dos tres"), QStringLiteral("ñ"), QString()});

    EXPECT_EQ(run.exitCode, 0) << run.errors.join(u'\n').toStdString();
    const QStringList expectedInOrder{
        QStringLiteral("argc:4"),
        QStringLiteral("arg:uno"),
        QStringLiteral("arg:dos tres"),
        QStringLiteral("arg:ñ"),
        QStringLiteral("arg:"),
        QStringLiteral("data:") + m_dir.filePath(QStringLiteral("bin/data")),
        // The first frame exists while the window is still hidden; it shows afterwards.
        QStringLiteral("first-frame-window-visible:0"),
        QStringLiteral("window-visible:1"),
        QStringLiteral("title:Velmora"),
        QStringLiteral("geometry:10,10,1280,720"),
        // The scanner plug-in answers through the engine's real channel.
        QStringLiteral("reply:00 07 08 57 69 6E 64 6F 77 73 20"),
    };
    // The search resumes just after the last match, so the lines must come in this order while
    // others may stand between them. A match at 3 makes the next search start at 4; a missing line
    // leaves the position alone, so the rest are still checked.
    qsizetype from = 0;
    for (const QString &line : expectedInOrder) {
        const qsizetype at = run.output.indexOf(line, from);
        EXPECT_GE(at, 0) << line.toStdString() << "\n" << run.output.join(u'\n').toStdString();
        if (at >= 0)
            from = at + 1;
    }

    // Eleven registrations in their fixed order, each under its own name, the scanner last.
    const QStringList expectedPlugins{
        QStringLiteral("CameraPlugin"),
        QStringLiteral("ConnectivityPlugin"),
        QStringLiteral("FileSelectorPlugin"),
        QStringLiteral("CloudServicesCorePlugin"),
        QStringLiteral("SecureStoragePlugin"),
        QStringLiteral("DatabaseLibrariesPlugin"),
        QStringLiteral("PermissionHandlerPlugin"),
        QStringLiteral("ThermalPrinterPlugin"),
        QStringLiteral("SharePlugin"),
        QStringLiteral("UrlLauncherPlugin"),
        QStringLiteral("KestroBarcodePlugin"),
    };
    // Comparing whole lists makes a missing, extra, repeated or reordered registration fail.
    EXPECT_EQ(registrations(run.errors), expectedPlugins) << run.errors.join(u'\n').toStdString();
}

TEST_F(HostProcessTest, HandsAnEmptyListWhenStartedWithoutArguments)
{
    installApplication();
    const HostRun run = this->run({});
    EXPECT_EQ(run.exitCode, 0);
    // A count of zero shows that the program's own path is not passed on as an argument.
    EXPECT_TRUE(run.output.contains(QStringLiteral("argc:0")));
}

TEST_F(HostProcessTest, EndsWithOneAndShowsNothingWithoutTheApplication)
{
    // A data/app.so in the working folder must not be taken for the missing one.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_HOST_FIXTURE_APP),
                            m_dir.filePath(QStringLiteral("data/app.so"))));
    const HostRun run = this->run({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.output.contains(QStringLiteral("window-visible:1")));
    EXPECT_TRUE(registrations(run.errors).isEmpty());
}

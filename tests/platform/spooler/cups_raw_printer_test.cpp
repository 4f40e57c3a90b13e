/*
 * Sends print jobs through a real CUPS scheduler and compares what arrives, byte for byte, with
 * what was sent. A helper lays out a private server folder, starts the scheduler on a free local
 * port, and gives it a backend script that saves each job to a file; the tests then read those
 * files back. If the scheduler cannot start, the helper records the reason and the fixture skips
 * its tests instead of failing them. The last test needs no scheduler: it talks to a port where
 * nothing listens.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/services/printing/printer_service.h"
#include "platform/preferences/preferences.h"
#include "platform/spooler/cups_raw_printer.h"
#include "tests/support/run_task.h"

namespace {

// A CUPS scheduler of the test's own: a private folder and port, two raw queues whose backend
// writes each job's bytes to a file.
class PrivateCupsd
{
public:
    // Leaves early on the first failure with the reason in m_problem and does not throw, so a
    // partly built object still destructs normally. The configuration files and the backend have
    // to exist before the process starts, because the scheduler reads them from this folder.
    PrivateCupsd()
    {
        const QString cupsd = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const QString exec = QStringLiteral("/usr/lib/cups/daemon/cups-exec");
        if (cupsd.isEmpty() || !QFile::exists(exec)) {
            m_problem = "cupsd or cups-exec is not installed (package cups-daemon)";
            return;
        }
        // Listening without naming a port makes the system pick a free one. The number is read
        // while the probe still listens, since a closed server reports 0, and the probe is then
        // closed so that the scheduler can bind the port.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost)) {
            m_problem = "no free port";
            return;
        }
        m_port = probe.serverPort();
        probe.close();

        const QDir root(m_dir.path());
        for (const char *sub : {"conf/ppd", "serverbin/backend", "serverbin/daemon", "spool/tmp",
                                "cache", "state", "log", "out"})
            root.mkpath(QString::fromLatin1(sub));
        // ServerBin points at the private folder, so the scheduler looks for its helper program
        // there; the link supplies the installed one.
        QFile::link(exec, root.filePath(QStringLiteral("serverbin/daemon/cups-exec")));
        write(QStringLiteral("conf/cupsd.conf"),
              QStringLiteral("Listen 127.0.0.1:%1\nLogLevel info\nWebInterface No\n"
                             "Browsing No\nDefaultAuthType None\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n")
                  .arg(m_port));
        write(QStringLiteral("conf/cups-files.conf"),
              QStringLiteral("ServerRoot %1/conf\nServerBin %1/serverbin\nDataDir /usr/share/cups\n"
                             "RequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nAccessLog %1/log/access_log\n"
                             "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                             "Printcap %1/state/printcap\n")
                  .arg(m_dir.path()));
        // The scheme of a DeviceURI names the backend program: "capture:/Tickets" runs
        // serverbin/backend/capture. No PPD is given for either queue.
        QString printers;
        for (const char *queue : {"Tickets", "Etiquetas"})
            printers += QStringLiteral("<Printer %1>\nDeviceURI capture:/%1\nState Idle\n"
                                       "Accepting Yes\nShared No\n</Printer>\n")
                            .arg(QLatin1String(queue));
        write(QStringLiteral("conf/printers.conf"), printers);
        // The backend: one file per job, renamed into place once complete.
        const QString backend = root.filePath(QStringLiteral("serverbin/backend/capture"));
        // Without arguments a CUPS backend lists its devices. With them, $1 is the job id and $6,
        // when present, is the file to print; otherwise the data comes on standard input. While
        // being written, job 3 is "job-3.bin.tmp", which the "*.bin" filter in jobs() does not
        // match, so a half-written job is never read.
        write(QStringLiteral("serverbin/backend/capture"),
              QStringLiteral("#!/bin/sh\n"
                             "[ $# -eq 0 ] && { echo 'direct capture \"Capture\" \"Capture\"'; "
                             "exit 0; }\n"
                             "out=\"%1/out/job-$1.bin\"\n"
                             "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.tmp\"; "
                             "else cat > \"$out.tmp\"; fi\n"
                             "mv \"$out.tmp\" \"$out\"\n")
                  .arg(m_dir.path()));
        // A newly written file has no execute permission, and the scheduler must run this one as a
        // program.
        QFile::setPermissions(backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);

        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -f the scheduler stays in the foreground, so m_process follows the scheduler itself
        // and not a parent that exits at once.
        m_process.start(cupsd,
                        {QStringLiteral("-f"), QStringLiteral("-c"),
                         root.filePath(QStringLiteral("conf/cupsd.conf")), QStringLiteral("-s"),
                         root.filePath(QStringLiteral("conf/cups-files.conf"))});
        if (!m_process.waitForStarted(5000)) {
            m_problem = "cupsd did not start: " + m_process.errorString().toStdString();
            return;
        }
        // A scheduler that has died also ends the wait, which saves the full ten seconds. The
        // condition below therefore looks at the process state again to tell that case from a
        // successful connection.
        const bool listening = waitUntil(
            [this] {
                if (m_process.state() != QProcess::Running)
                    return true;
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, m_port);
                return socket.waitForConnected(200);
            },
            std::chrono::seconds(10));
        if (!listening || m_process.state() != QProcess::Running)
            m_problem = "cupsd did not listen: " + m_process.readAll().toStdString() +
                        errorLog().toStdString();
    }

    // Asks the scheduler to stop, and kills it if it is still running after five seconds.
    ~PrivateCupsd()
    {
        if (m_process.state() == QProcess::Running) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }

    const std::string &problem() const { return m_problem; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // The jobs the backend wrote, oldest first; waits until `count` are there.
    QList<QByteArray> jobs(int count) const
    {
        const QDir out(QDir(m_dir.path()).filePath(QStringLiteral("out")));
        // The outcome of the wait is ignored: after 15 seconds the list may be shorter than
        // `count`, so callers check its size before indexing.
        waitUntil([&] { return out.entryList({QStringLiteral("*.bin")}).size() >= count; },
                  std::chrono::seconds(15));
        QList<QByteArray> result;
        QStringList files = out.entryList({QStringLiteral("*.bin")}, QDir::Files);
        // "job-<id>.bin": the scheduler numbers jobs in the order it took them.
        const auto id = [](const QString &name) { return name.mid(4).section('.', 0, 0).toInt(); };
        // Compares numbers, not names: as text, "job-10.bin" would sort before "job-9.bin".
        std::sort(files.begin(), files.end(),
                  [&id](const QString &a, const QString &b) { return id(a) < id(b); });
        for (const QString &name : files) {
            QFile file(out.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                result.append(file.readAll());
        }
        return result;
    }

    QString errorLog() const
    {
        QFile file(QDir(m_dir.path()).filePath(QStringLiteral("log/error_log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void write(const QString &relative, const QString &text) const
    {
        QFile file(QDir(m_dir.path()).filePath(relative));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    // Declared before m_process, so it is destroyed after it and the folder outlives the scheduler
    // that uses it.
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    std::string m_problem;
};

// The scheduler is a member, so each test gets a new one with its own folder, port and job
// numbers. Skipping in SetUp keeps the test body from running.
class CupsRawPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!cupsd.problem().empty())
            GTEST_SKIP() << "A private CUPS scheduler could not start: " << cupsd.problem();
    }

    PrivateCupsd cupsd;
};

} // namespace

TEST_F(CupsRawPrinterTest, QueuesAreListedAndFedTheBytesUnchanged)
{
    CupsRawPrinter cups(cupsd.server());
    // The configuration declares Tickets first, so this also fixes the alphabetical order of the
    // answer.
    EXPECT_EQ(cups.printers(),
              QStringList({QStringLiteral("Etiquetas"), QStringLiteral("Tickets")}));

    // 400 rounds of the 256 byte values make 102,400 bytes. Zeros, line ends and control codes are
    // all among them, so a conversion or a cut at a zero would show.
    QByteArray bytes;
    for (int round = 0; round < 400; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.append(static_cast<char>(value));
    ASSERT_TRUE(cups.write(QStringLiteral("Tickets"), bytes)) << cupsd.errorLog().toStdString();
    const QList<QByteArray> jobs = cupsd.jobs(1);
    ASSERT_EQ(jobs.size(), 1) << cupsd.errorLog().toStdString();
    EXPECT_EQ(jobs[0], bytes);

    EXPECT_FALSE(cups.write(QStringLiteral("NoExiste"), bytes));
    // A name that contains path steps has to be refused like an unknown queue, not followed to
    // another resource.
    EXPECT_FALSE(cups.write(QStringLiteral("../admin"), bytes));
}

TEST_F(CupsRawPrinterTest, AReceiptThroughTheSavedQueue)
{
    CupsRawPrinter cups(cupsd.server());
    // The service reaches the spooler through this shared pointer. It refers to a local object, so
    // it is set back to null before the test ends.
    RawPrintSpooler::setInstance(&cups);
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    // The name differs from the queue's in case alone, so the match has to be exact.
    EXPECT_FALSE(runTask(PrinterService::connectWindows(preferences, QStringLiteral("tickets"))));
    ASSERT_TRUE(runTask(PrinterService::connectWindows(preferences, QStringLiteral("Tickets"))));
    EXPECT_TRUE(runTask(PrinterService::isConnected(preferences)));

    ReceiptValues values;
    values.businessName = QStringLiteral("Tienda Ñandú");
    values.farewell = QStringLiteral("GRACIAS");
    values.folio = QStringLiteral("A-1");
    values.total = 10;
    EXPECT_TRUE(runTask(PrinterService::printReceipt(preferences, values)));
    EXPECT_TRUE(runTask(PrinterService::testPrint(preferences)));
    RawPrintSpooler::setInstance(nullptr);

    const QList<QByteArray> jobs = cupsd.jobs(2);
    ASSERT_EQ(jobs.size(), 2);
    // The expected bytes come from the service's own builders. What is checked here is that they
    // reach the queue whole and in the order they were sent.
    EXPECT_EQ(jobs[0], PrinterService::_buildEscPosReceiptBytes(values, {}));
    EXPECT_EQ(jobs[1], PrinterService::testTicketBytes());
}

TEST(CupsRawPrinterUnreachable, AnswersNoQueuesAndRefusesJobs)
{
    // Taking a port and giving it back yields one where a connection should be refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    CupsRawPrinter cups(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_TRUE(cups.printers().isEmpty());
    EXPECT_FALSE(cups.write(QStringLiteral("Tickets"), QByteArray("x")));
}

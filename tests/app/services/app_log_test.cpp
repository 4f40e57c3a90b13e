/*
 * Checks a process-wide log that keeps the last 500 stamped lines and takes in Qt messages and
 * uncaught exceptions, and the opening of the admin site through a function passed in. Log lines
 * stay from one test to the next within a run, so the later log tests look at the end of the list.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QRegularExpression>
#include <QtDebug>

#include "app/services/app_log.h"
#include "app/services/web_admin.h"
#include "app/services/service_addresses.h"

namespace {

// Counting from 0 to kMaxLineas inclusive adds 501 lines, one more than fit, so "línea 0" drops
// out and 1 to 500 remain.
TEST(AppLogTest, KeepsTheLast500LinesWithTheirTime)
{
    for (int i = 0; i <= AppLog::kMaxLineas; ++i)
        AppLog::agregar(QStringLiteral("línea %1").arg(i));
    const QStringList lines = AppLog::lineas();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" línea 1")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" línea 500")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d línea 500$"))
                    .match(lines.last())
                    .hasMatch());
}

TEST(AppLogTest, CopiesDebugOutputOneEntryPerMessage)
{
    AppLog::init();
    AppLog::init(); // a second call installs nothing more
    qDebug().noquote() << "[Prueba] uno\ndos";
    qWarning("aviso de Qt");
    AppLog::noAtrapado(QStringLiteral("Bad state"));

    const QStringList lines = AppLog::lineas();
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[lines.size() - 3].endsWith(QStringLiteral(" [Prueba] uno\ndos")));
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(" [Qt] aviso de Qt")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[No atrapado\\] Bad state$"))
            .match(lines.last())
            .hasMatch());
    // A handler installed twice would have logged this message twice.
    EXPECT_EQ(lines.filter(QStringLiteral("[Prueba] uno")).size(), 1);
}

// noAtrapadoActual() takes no argument and relies on the exception being handled, so it has to be
// called inside the catch block. The int has no what() to quote and gets a fixed text.
TEST(AppLogTest, RecordsTheExceptionBeingHandled)
{
    try {
        throw std::runtime_error("sin base local");
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    try {
        throw 42;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    const QStringList lines = AppLog::lineas();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("[No atrapado] sin base local")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[No atrapado] error desconocido")));
}

// An empty path opens the base address alone. When the opener returns false, the user gets a
// message that names the host without scheme or path.
TEST(WebAdminTest, OpensTheSitePageOrExplainsWhereToGo)
{
    const QString base = ServiceAddresses::buildDefaults().webAdminUrl;
    QList<QUrl> opened;
    const UrlOpener browser = [&opened](const QUrl &url) {
        opened.append(url);
        return true;
    };
    EXPECT_EQ(openWebAdmin(QString(), browser), std::nullopt);
    EXPECT_EQ(openWebAdmin(QStringLiteral("/usuarios"), browser), std::nullopt);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(base));
    EXPECT_EQ(opened[1], QUrl(base + QStringLiteral("/usuarios")));

    const auto message =
        openWebAdmin(QStringLiteral("/reportes"), [](const QUrl &) { return false; });
    EXPECT_EQ(message,
              QStringLiteral("No se pudo abrir el navegador. Entra a ") + QUrl(base).host());
}

} // namespace

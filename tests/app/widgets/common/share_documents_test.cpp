#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/share_documents.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// Each test its own folio: the file goes to the user's documents folder, shared by the tests
// running side by side.
Quote shareableQuote(const QString &folio = QStringLiteral("COT-240307-AB12"))
{
    Quote quote;
    quote.folio = folio;
    quote.validUntil = DateTime::local(2024, 3, 22);
    quote.customerName = QStringLiteral(" Laura ");
    quote.total = 1250.5;
    quote.lines.push_back({QStringLiteral("Queso"), 1, QStringLiteral("kg"), 1250.5, 0});
    return quote;
}

} // namespace

TEST(ShareQuotePdf, WritesTheFileAndHandsItToTheDesktop)
{
    NoAnimations quiet;
    const auto window = kitWindow(800, 600);
    SharedDocument seen;
    runTask(shareQuotePdf(window.get(), shareableQuote(), [&seen](const SharedDocument &document) {
        seen = document;
        return true;
    }));
    ASSERT_TRUE(QFile::exists(seen.path));
    EXPECT_TRUE(seen.path.endsWith(QStringLiteral("/Velmora/cotizacion_COT-240307-AB12.pdf")));
    EXPECT_EQ(seen.subject, QStringLiteral("Cotización COT-240307-AB12 - "));
    EXPECT_EQ(seen.text, QStringLiteral("Hola Laura, te comparto la cotización COT-240307-AB12 "
                                        "por $1,250.50. Vigente hasta 22/03/2024."));
    // Opened, it still says where it stays; in the user's own folder, not the shared temporary
    // one.
    EXPECT_EQ(AppSnackBar::of(window.get())->shownMessage(),
              QStringLiteral("Quedó guardado en ") + QDir::toNativeSeparators(seen.path));
    EXPECT_EQ(QFileInfo(seen.path).path(), SharedPdf::folder());
    EXPECT_EQ(QFileInfo(SharedPdf::folder()).path(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(QFileInfo(SharedPdf::folder()).permissions() & 0x0077, 0);
    QFile::remove(seen.path);
}

TEST(ShareQuotePdf, AFailureIsShownOnTheScreenThatAsked)
{
    NoAnimations quiet;
    const auto window = kitWindow(800, 600);
    QString path;
    runTask(shareQuotePdf(window.get(), shareableQuote(QStringLiteral("COT-240307-FA11")),
                          [&path](const SharedDocument &document) {
                              path = document.path;
                              return false;
                          }));
    // It says where the file was saved, so the user can open it by hand.
    EXPECT_EQ(AppSnackBar::of(window.get())->shownMessage(),
              QStringLiteral("El sistema no pudo abrir el PDF. Quedó guardado en ") +
                  QDir::toNativeSeparators(path));
    // The file already written stays.
    EXPECT_TRUE(QFile::exists(path));
    QFile::remove(path);
}

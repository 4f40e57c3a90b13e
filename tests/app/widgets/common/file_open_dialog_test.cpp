/*
 * Opens the app's file dialog on a temporary folder with files of known size and date, and checks
 * that its words, sizes, types and dates read as Mexican Spanish. The dialog is awaited in a
 * coroutine that leaves its result in a shared Asked, so the test can inspect the dialog while it
 * is open and poll for the end. Tests that read Qt's own texts install the Spanish first. The last
 * two check translated messages and size texts without a window.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/widgets/common/file_open_dialog.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// An empty path is also the answer to a dismissed dialog, so done is what tells "closed without a
// file" from "still open".
struct Asked
{
    bool done = false;
    std::optional<QString> path;
};

// The shared pointer is taken by value, so the coroutine's frame keeps the result alive for as
// long as it is suspended. The window is a plain pointer and has to outlive the dialog.
QCoro::Task<void> ask(QWidget *window, FileOpenRequest request, std::shared_ptr<Asked> asked)
{
    asked->path = co_await askForFile(window, std::move(request));
    asked->done = true;
}

// The file is closed and opened again for reading before its time is set, so that no late write
// can move the time. A failed ASSERT here leaves only this helper; the calling test goes on with
// the failure recorded.
void writeFile(const QString &path, const qint64 size, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Every word the dialog shows: labels, buttons and their tips, the file types, the list's
// header and the actions of its menu. The folder field holds paths, not words.
QStringList wordsOn(const QFileDialog *dialog)
{
    QStringList words;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        words << label->text();
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        words << button->text() << button->toolTip();
    for (const QComboBox *combo : dialog->findChildren<QComboBox *>()) {
        if (combo->objectName() == u"lookInCombo"_s)
            continue;
        for (int i = 0; i < combo->count(); ++i)
            words << combo->itemText(i);
    }
    const QHeaderView *header = dialog->findChild<QTreeView *>()->header();
    for (int column = 0; column < header->count(); ++column)
        words << header->model()->headerData(column, Qt::Horizontal).toString();
    for (const QAction *action : dialog->findChildren<QAction *>())
        words << action->text();
    // Buttons with only an icon, and labels not filled in, give empty strings, which say nothing
    // about language.
    words.removeAll(QString());
    return words;
}

// Returns columns 1 to 3, size, type and date, without the name, so value(2) is column 3. A name
// not listed yet gives an empty list, which lets callers poll while the folder loads.
QStringList rowOf(const QTreeView *view, const QString &name)
{
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        if (model->index(row, 0, view->rootIndex()).data().toString() != name)
            continue;
        QStringList cells;
        for (int column = 1; column < 4; ++column)
            cells << model->index(row, column, view->rootIndex()).data().toString();
        return cells;
    }
    return {};
}

} // namespace

TEST(FileOpenDialog, SpeaksMexicanSpanishInItsWordsSizesTypesAndDates)
{
    installQtSpanish();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"Facturas"_s));
    const QDateTime modified(QDate(2024, 1, 3), QTime(9, 5));
    writeFile(dir.filePath(u"ticket.png"_s), 1536, modified);
    writeFile(dir.filePath(u"notas"_s), 512, modified);

    const auto window = kitWindow(900, 640);
    auto asked = std::make_shared<Asked>();
    // Runs up to its first suspension and comes back here with the dialog unanswered, so the
    // dialog is then looked for until it is visible.
    QCoro::Task<void> asking =
        ask(window.get(), {u"Seleccionar archivo"_s, QString(), QStandardPaths::DocumentsLocation},
            asked);
    Q_UNUSED(asking)
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = window->findChild<QFileDialog *>();
        return dialog && dialog->isVisible();
    }));
    dialog->setDirectory(dir.path());
    const QTreeView *list = dialog->findChild<QTreeView *>();
    ASSERT_NE(list, nullptr);
    // The list is filled in the background after the folder changes. On a missing row value(2) is
    // an empty string, so the wait covers both the row and its date.
    ASSERT_TRUE(waitUntil([&] { return rowOf(list, u"notas"_s).value(2).contains(u"2024"_s); }));
    ASSERT_TRUE(waitUntil([&] { return !rowOf(list, u"Facturas"_s).isEmpty(); }));

    // Only size and type are compared: the folder's date is the moment the test ran.
    EXPECT_EQ(rowOf(list, u"Facturas"_s).mid(0, 2), (QStringList{QString(), u"Carpeta"_s}));
    EXPECT_EQ(rowOf(list, u"ticket.png"_s),
              (QStringList{u"1.5 KB"_s, u"Archivo PNG"_s, u"3 ene 2024, 09:05"_s}));
    EXPECT_EQ(rowOf(list, u"notas"_s),
              (QStringList{u"512 bytes"_s, u"Archivo"_s, u"3 ene 2024, 09:05"_s}));
    // Each of them whole in its column, and the columns' titles too.
    const QFontMetrics metrics(list->font());
    for (int column = 1; column < 4; ++column) {
        const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
        for (const QString &text : {rowOf(list, u"ticket.png"_s).value(column - 1),
                                    rowOf(list, u"notas"_s).value(column - 1), title}) {
            // The 8 px are room beside the text; a column narrower than text plus that would cut
            // it short.
            EXPECT_LE(metrics.horizontalAdvance(text) + 8, list->header()->sectionSize(column))
                << text.toStdString();
        }
    }

    // No file of "all files" is named the way Spain or English name it.
    const QStringList words = wordsOn(dialog);
    EXPECT_TRUE(words.contains(u"Todos los archivos (*)"_s)) << words.join(u" | "_s).toStdString();
    EXPECT_TRUE(words.contains(u"Fecha de modificación"_s));
    EXPECT_TRUE(words.contains(u"Mostrar archivos &ocultos"_s));
    // The search is for substrings and minds case, which is why "fichero" and "Fichero" are both
    // listed.
    for (const QString &word : words) {
        for (const QString &foreign :
             {u"fichero"_s, u"Fichero"_s, u"File"_s, u"Folder"_s, u"Directory"_s, u"directorio"_s,
              u"Look in"_s, u"Ver en"_s, u"KiB"_s, u"Dec"_s}) {
            EXPECT_FALSE(word.contains(foreign)) << word.toStdString();
        }
    }

    // Rejecting resumes the coroutine, which stores an empty path and then sets done. The wait
    // ends it while the window still exists.
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return asked->done; }));
    EXPECT_FALSE(asked->path);
}

TEST(FileOpenDialog, QtsOwnMessagesUseMexicanWords)
{
    installQtSpanish();
    // translate() looks up context and source text exactly as given and returns the source
    // unchanged when it finds nothing, so a missing entry shows up here as English.
    EXPECT_EQ(QCoreApplication::translate("QIODevice", "Too many open files"),
              u"Demasiados archivos abiertos simultáneamente"_s);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Go to the parent directory"),
              u"Ir a la carpeta superior"_s);
    // What Qt's Spanish already says well stays.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Select All"), u"Seleccionar todo"_s);
}

TEST(FileOpenDialog, SizesReadAsAShopWritesThem)
{
    // Units step by 1024 and a whole value shows no decimals: 1023 stays in bytes with a thousands
    // comma, 1024 is "1 KB" and 1536 / 1024 gives "1.5 KB".
    const std::pair<qint64, QString> cases[] = {
        {1, u"1 byte"_s},    {1023, u"1,023 bytes"_s},     {1024, u"1 KB"_s},
        {1536, u"1.5 KB"_s}, {5 * 1024 * 1024, u"5 MB"_s}, {1288490189, u"1.2 GB"_s},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(fileSizeText(bytes), text) << bytes;
}

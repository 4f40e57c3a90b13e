/*
 * Shows a file dialog as an awaitable task, with its texts in Mexican Spanish. askForFile picks a
 * starting folder, dresses the dialog with a translator, labels and a proxy model for the file
 * columns, opens it without blocking and suspends on a future. Whichever comes first, the dialog's
 * finish or its destruction, fulfils that future. The coroutine then resumes, schedules the
 * deletion of a dialog that still exists and remembers the chosen file's folder for the next call.
 */
#include "app/widgets/common/file_open_dialog.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QPromise>
#include <QTreeView>
#include <QUrl>

#include "app/utils/app_format.h"
#include "app/widgets/common/qt_mexican_texts.h"
#include "platform/core/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// The folder of the last file chosen in this session: the next dialog opens there.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// A remembered folder may have been deleted or unmounted since, so it is checked again each time;
// then the requested location is tried, and last the home folder.
QString startFolder(const QStandardPaths::StandardLocation location)
{
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString wanted = QStandardPaths::writableLocation(location);
    return QFileInfo(wanted).isDir() ? wanted : QDir::homePath();
}

// The user's own folders that exist, the start folder first.
QList<QUrl> sidebar(const QString &start)
{
    QList<QUrl> urls{QUrl::fromLocalFile(start)};
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation,
                                QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::DownloadLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        const QUrl url = QUrl::fromLocalFile(folder);
        // Several locations can resolve to one folder, and start may be one of them; contains
        // keeps each once. An empty path is no folder and is skipped.
        if (QFileInfo(folder).isDir() && !urls.contains(url))
            urls.append(url);
    }
    return urls;
}

// The dialog's file list as Mexico writes it: Qt's own model formats sizes and dates with the
// machine's locale ("17 Dec", "KiB") and names files by their MIME comment in English.
class MexicanFileColumns final : public QIdentityProxyModel
{
public:
    // Same order as QFileSystemModel's columns, since index.column() is compared with these values
    // directly.
    enum Column { name, size, type, modified };

    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, const int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        // Only displayed text is rewritten; icons, alignment and the other roles come from the
        // file model, and so does the name column.
        if (role != Qt::DisplayRole || !files || index.column() == name)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case size:
            return info.isDir() ? QVariant(QString()) : QVariant(fileSizeText(info.size()));
        case type:
            // suffix() is what follows the last dot, so "lista.tar.gz" reads "Archivo GZ". Folders
            // and drives fall through to the model's own text.
            if (!info.isDir() && !info.isRoot())
                return info.suffix().isEmpty() ? u"Archivo"_s
                                               : u"Archivo "_s + info.suffix().toUpper();
            break;
        case modified:
            return AppFormat::dateTime(DateTime::fromQDateTime(info.lastModified()));
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt sizes the list's columns for its English formats ("10/29/81 02:02PM"): wide enough here
// for the longest of ours.
void fitFileColumns(QTreeView *list)
{
    const QFontMetrics metrics(list->font());
    QHeaderView *header = list->header();
    // Takes the wider of the sample text and the column title, plus 24 pixels of room, so that
    // neither is cut.
    const auto fit = [&](const int column, const QString &longest) {
        const QString title =
            list->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        header->resizeSection(
            column,
            std::max(metrics.horizontalAdvance(longest), metrics.horizontalAdvance(title)) + 24);
    };
    fit(MexicanFileColumns::size, u"1,023 bytes"_s);
    fit(MexicanFileColumns::type, u"Archivo XLSX"_s);
    fit(MexicanFileColumns::modified, u"30 sept 2024, 23:59"_s);
}

} // namespace

// Divides by 1024 until the value is below 1024 or the unit is TB, the last one: 1,572,864 bytes
// gives 1536, then 1.5 with unit 1, so 1.5 MB. Rounding goes through tenths: 12.34 becomes 123.4,
// then 123, then 12.3.
QString fileSizeText(const qint64 bytes)
{
    if (bytes < 1024)
        return AppFormat::count(bytes, u"byte"_s, u"bytes"_s);
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return AppFormat::number(std::round(value * 10) / 10) + u' ' + QLatin1String(units[unit]);
}

void installQtSpanish()
{
    static bool installed = false;
    // Without an application the flag stays false, so a later call can still install the
    // translator.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::installTranslator(new QtMexicanTexts(QCoreApplication::instance()));
}

QCoro::Task<std::optional<QString>> askForFile(QWidget *context, FileOpenRequest request)
{
    // Tests for QApplication itself, as a core or GUI-only application can't show widgets. Inside
    // a coroutine, the throw reaches the caller when it awaits the task.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no file dialogs without a widget application");
    installQtSpanish();
    QWidget *window = context ? context->window() : nullptr;
    const QString start = startFolder(request.start);
    // The dialog is a child of the window, when there is one, and can be deleted with it while the
    // task is suspended, hence the QPointer. context is not used again after this point.
    QPointer<QFileDialog> dialog = new QFileDialog(
        window, request.title, start,
        request.nameFilter.isEmpty() ? u"Todos los archivos (*)"_s : request.nameFilter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSidebarUrls(sidebar(start));
    // Only Qt's own dialog takes it; a platform's dialog speaks the system's language itself.
    dialog->setProxyModel(new MexicanFileColumns(dialog));
    // Comes after the proxy, because the widths are measured from the titles of the model the list
    // now shows.
    if (auto *list = dialog->findChild<QTreeView *>())
        fitFileColumns(list);
    dialog->setLabelText(QFileDialog::LookIn, u"Buscar en:"_s);
    dialog->setLabelText(QFileDialog::FileName, u"Nombre del archivo:"_s);
    dialog->setLabelText(QFileDialog::FileType, u"Tipo de archivo:"_s);
    dialog->setLabelText(QFileDialog::Accept, u"Abrir"_s);
    dialog->setLabelText(QFileDialog::Reject, u"Cancelar"_s);

    // The answer is carried apart from the dialog: a dialog deleted when it closes (or with its
    // window) takes its queued signals with it, and the task would never go on.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> answered = promise->future();
    promise->start();
    // The first answer wins. A normal choice emits finished, and the later deletion emits
    // destroyed too, whose empty answer must not be added to a finished promise.
    const auto give = [promise](const std::optional<QString> &path) {
        if (promise->future().isFinished())
            return;
        promise->addResult(path);
        promise->finish();
    };
    QObject::connect(
        dialog, &QFileDialog::finished, QCoreApplication::instance(),
        [give, dialog](const int result) {
            const QStringList chosen = dialog ? dialog->selectedFiles() : QStringList();
            if (result != QDialog::Accepted || chosen.isEmpty() || chosen.constFirst().isEmpty())
                give(std::nullopt);
            else
                give(chosen.constFirst());
        });
    // Covers a dialog deleted while still open, with no finished signal before it.
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(),
                     [give] { give(std::nullopt); });
    // open() returns at once and the answer comes through the signals, so both are connected
    // before it.
    dialog->open();
    const std::optional<QString> path = co_await std::move(answered);
    if (dialog)
        dialog->deleteLater();
    // A cancelled dialog leaves the remembered folder as it was.
    if (path)
        lastFolder() = QFileInfo(*path).absolutePath();
    co_return path;
}

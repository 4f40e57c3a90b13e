#include "app/widgets/common/file_open_dialog.h"

#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QPromise>
#include <QTranslator>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The folder of the last file chosen in this session: the next dialog opens there.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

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
        if (QFileInfo(folder).isDir() && !urls.contains(url))
            urls.append(url);
    }
    return urls;
}

} // namespace

void installQtSpanish()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Spanish, QLocale::Mexico), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

QCoro::Task<std::optional<QString>> askForFile(QWidget *context, FileOpenRequest request)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no file dialogs without a widget application");
    installQtSpanish();
    QWidget *window = context ? context->window() : nullptr;
    const QString start = startFolder(request.start);
    QPointer<QFileDialog> dialog =
        new QFileDialog(window, request.title, start, request.nameFilter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSidebarUrls(sidebar(start));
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
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(),
                     [give] { give(std::nullopt); });
    dialog->open();
    const std::optional<QString> path = co_await std::move(answered);
    if (dialog)
        dialog->deleteLater();
    if (path)
        lastFolder() = QFileInfo(*path).absolutePath();
    co_return path;
}

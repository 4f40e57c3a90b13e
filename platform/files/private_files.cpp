#include "platform/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace private_files {

bool makeFolder(const QString &path)
{
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(target).isDir())
        return true;
#ifdef Q_OS_UNIX
    QStringList missing;
    for (QString folder = target; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    const auto folderMode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString &folder : std::as_const(missing)) {
        // Created with its final mode: there is no moment in which others may enter it. A
        // folder made meanwhile by someone else is checked below like any other.
        if (!QDir().mkdir(folder, folderMode) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(target).isDir();
#else
    return QDir().mkpath(target);
#endif
}

bool makeOwnFolder(const QString &path)
{
    return makeFolder(path) && narrow(path);
}

bool narrow(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return !QFileInfo::exists(path);
    if (S_ISLNK(info.st_mode))
        return true;
    const mode_t mode = info.st_mode & 07777;
    if ((mode & 077) == 0)
        return true;
    return ::chmod(name.constData(), mode & 0700) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool createFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode))
        return true;
    return QFileInfo::exists(path);
}

bool writeFile(const QString &path, const QByteArrayView bytes, QString *error)
{
    if (!makeFolder(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    // In a shared folder (the temporary folder) a link planted under the expected name could
    // make the write replace any file of the user's.
    if (QFileInfo(path).isSymLink()) {
        if (error)
            *error = QStringLiteral("%1 is a symbolic link").arg(path);
        return false;
    }
    // A new file's temporary copy would otherwise have the umask's mode until it is narrowed.
    QFile placeholder(path);
    const bool created = placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode);
    placeholder.close();

    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        file.setPermissions(kFileMode);
        written = file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit();
    }
    if (!written) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        if (created)
            QFile::remove(path);
    }
    return written;
}

} // namespace private_files

#include "app/utils/product_picture_source.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringView>
#include <QUuid>

#include "platform/files/private_files.h"

namespace {

QString &productImagesFolderOverride()
{
    static QString folder;
    return folder;
}

// Paths whose canonical form lies inside `folder`; symbolic links and ".." that lead out of it
// are refused. What lies there is not looked at: reading it tells (a folder named like a photo
// fails to read, as any unreadable file does).
QString productPictureFileInside(const QString &text, const QString &folder)
{
    // Network shares and other schemes are never touched: opening one may reach another host.
    if (text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("\\\\")) ||
        text.contains(QLatin1String("://")))
        return {};
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    const QFileInfo info(QDir::isAbsolutePath(text) ? text : QDir(root).filePath(text));
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    if (!canonical.startsWith(root + QLatin1Char('/')))
        return {};
    return canonical;
}

} // namespace

bool isLikelyEmoji(const QString &text)
{
    for (const char32_t code : QStringView(text).toUcs4()) {
        if (code >= 0x1F300)
            return true;
    }
    return false;
}

ProductPictureSource ProductPictureSource::of(const QString &imageText)
{
    // Most products have no picture: the folder (asked of the system) is not needed for them,
    // and every card shown is bound again after a sale.
    if (imageText.trimmed().isEmpty())
        return {};
    return of(imageText, productImagesFolder());
}

ProductPictureSource ProductPictureSource::of(const QString &imageText, const QString &folder)
{
    const QString text = imageText.trimmed();
    if (text.isEmpty() || isLikelyEmoji(text))
        return {};
    // The scheme is compared as written: "HTTPS://" is not an address.
    if (text.startsWith(QLatin1String("https://")))
        return {Kind::address, text};
    if (text.startsWith(QLatin1String("http://")))
        return {};
    const QString file = productPictureFileInside(text, folder);
    if (file.isEmpty())
        return {};
    return {Kind::file, file};
}

QString productImagesFolder()
{
    const QString &custom = productImagesFolderOverride();
    if (!custom.isEmpty())
        return custom;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/product_images");
}

void setProductImagesFolder(const QString &folder)
{
    productImagesFolderOverride() = folder;
}

QString importPickedProductPicture(const QString &path)
{
    QFile source(path);
    if (!QFileInfo(path).isFile() || !source.open(QIODevice::ReadOnly))
        throw std::runtime_error("La imagen elegida no se puede leer.");
    const QString folder = productImagesFolder();
    QString extension = QFileInfo(path).suffix().toLower();
    extension.remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         (extension.isEmpty() ? QString() : QLatin1Char('.') + extension.left(8));
    const QString target = QDir(folder).filePath(name);
    // Made 0600 before any byte is in it; a new name, so nothing is ever replaced.
    QFile copy(target);
    if (!private_files::makeOwnFolder(folder) ||
        !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, private_files::kFileMode))
        throw std::runtime_error("No se pudo copiar la imagen elegida.");
    bool copied = true;
    while (copied) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            copied = source.error() == QFileDevice::NoError;
            break;
        }
        copied = copy.write(chunk) == chunk.size();
    }
    copied = copied && copy.flush();
    copy.close();
    if (!copied) {
        copy.remove();
        throw std::runtime_error("No se pudo copiar la imagen elegida.");
    }
    return target;
}

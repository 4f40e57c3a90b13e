#include "platform/secure_store/file_secure_store.h"

#include <utility>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/core/json.h"
#include "platform/files/private_files.h"

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = private_files::kFileMode;
// A few login tokens: anything near this size is not a file this store wrote.
constexpr qsizetype kMaxFileSize = qsizetype(1) << 20;

} // namespace

FileSecureStore::FileSecureStore(QString filePath) : m_filePath(std::move(filePath)) {}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    load();
    const auto it = m_values.find(key);
    if (it == m_values.end())
        co_return std::nullopt;
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return when its type differs from T.
    co_return std::optional<QString>(it->second);
}

QCoro::Task<void> FileSecureStore::write(QString key, QString value)
{
    load();
    const auto it = m_values.find(key);
    if (it != m_values.end() && it->second == value)
        co_return;
    auto next = m_values;
    next[key] = std::move(value);
    save(next);
    m_values = std::move(next);
}

QCoro::Task<void> FileSecureStore::remove(QString key)
{
    load();
    if (!m_values.contains(key))
        co_return;
    auto next = m_values;
    next.erase(key);
    save(next);
    m_values = std::move(next);
}

void FileSecureStore::load()
{
    if (m_loaded)
        return;
    QFile file(m_filePath);
    if (!file.exists()) {
        m_loaded = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw SecureStoreError("The secret file cannot be read: " +
                               file.errorString().toStdString());
    // One byte more than the limit is enough for the reader to refuse a file that big.
    const QByteArray data = file.read(kMaxFileSize + 1);
    file.close();

    // Someone widened the mode: narrow it again before anything else is written.
    const auto allowed = kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser;
    if ((file.permissions() & ~allowed) != QFileDevice::Permissions())
        file.setPermissions(kOwnerOnly);

    Json root;
    try {
        root = json::parse(data, kMaxFileSize);
    } catch (const JsonTypeError &) {
        root = nullptr;
    }
    if (!root.is_object()) {
        // A damaged file would lock the user out for good; keep it aside and start empty.
        const QString aside = m_filePath + QStringLiteral(".damaged");
        QFile::remove(aside);
        QFile::rename(m_filePath, aside);
        qDebug().noquote() << "[SecureStore] Archivo de secretos dañado; se apartó en" << aside;
        m_loaded = true;
        return;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.value().is_string())
            m_values[QString::fromStdString(it.key())] =
                QString::fromStdString(it.value().get<std::string>());
    }
    m_loaded = true;
}

void FileSecureStore::save(const std::map<QString, QString> &values) const
{
    Json root = Json::object();
    for (const auto &[key, value] : values)
        root[key.toStdString()] = value.toStdString();
    const std::string text = root.dump();

    private_files::makeOwnFolder(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw SecureStoreError("The secret file cannot be written: " +
                               file.errorString().toStdString());
    // Narrowed on the temporary file, before any secret is in it.
    file.setPermissions(kOwnerOnly);
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit())
        throw SecureStoreError("The secret file cannot be written: " +
                               file.errorString().toStdString());
}

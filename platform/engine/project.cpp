/*
 * Fixes the data folder once, at construction, and derives the other paths by joining names to it,
 * without checking that anything exists on disk.
 */
#include "platform/engine/project.h"

#include <QCoreApplication>
#include <QDir>

namespace engine {

// A relative folder needs the QCoreApplication object to exist already, because applicationDirPath
// depends on it.
Project::Project(const QString &folder)
    : m_dataPath(QDir::isAbsolutePath(folder)
                     ? QDir::cleanPath(folder)
                     : QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(folder))
{}

QString Project::assetsPath() const
{
    return QDir(m_dataPath).filePath(QStringLiteral("assets"));
}

QString Project::icuDataPath() const
{
    return QDir(m_dataPath).filePath(QStringLiteral("icudtl.dat"));
}

QString Project::applicationLibraryPath() const
{
    return QDir(m_dataPath).filePath(QStringLiteral("app.so"));
}

void Project::setEntrypointArguments(std::vector<std::string> arguments)
{
    m_arguments = std::move(arguments);
}

} // namespace engine

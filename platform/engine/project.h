#pragma once

#include <string>
#include <vector>

#include <QString>

namespace engine {

// Describes the compiled application: its "data" folder with the assets, the ICU data file and
// app.so. A relative folder lies beside the executable, never in the working folder.
class Project final
{
public:
    explicit Project(const QString &folder);

    QString dataPath() const { return m_dataPath; }
    QString assetsPath() const;
    // Carried for the record: Qt brings its own ICU data.
    QString icuDataPath() const;
    QString applicationLibraryPath() const;

    const std::vector<std::string> &entrypointArguments() const { return m_arguments; }
    void setEntrypointArguments(std::vector<std::string> arguments);

private:
    QString m_dataPath;
    std::vector<std::string> m_arguments;
};

} // namespace engine

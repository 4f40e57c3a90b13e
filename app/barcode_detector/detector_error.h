#pragma once

#include <exception>
#include <string>

#include <QString>

// A failure of the barcode detector, with one English message.
class DetectorError : public std::exception
{
public:
    explicit DetectorError(QString message)
        : m_message(std::move(message)), m_what(m_message.toStdString())
    {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }
    // How the error reads when joined into another message.
    virtual QString textForm() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
    std::string m_what;
};

// The detector was asked to read before it was started.
class DetectorStateError final : public DetectorError
{
public:
    using DetectorError::DetectorError;
    QString textForm() const override { return QStringLiteral("Bad state: ") + message(); }
};

// The text form of any error: a detector error's own, else what() of a standard exception.
QString detectorErrorText(const std::exception &error);
// The same for the exception being handled; only inside a catch block.
QString currentDetectorErrorText();

#pragma once

#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// Why a picker could not be used.
class ImagePickerError : public std::runtime_error
{
public:
    enum class Kind { unavailable, notSetUp, other };
    ImagePickerError(Kind kind, const char *what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Asks the user for one image file on this device; answers its path, or none when the user
// chose nothing. Fails with ImagePickerError.
class ImageFilePicker
{
public:
    virtual ~ImageFilePicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget *context) = 0;

    // The system's file dialog, unless a test set another.
    static ImageFilePicker &current();
    // Tests: `picker` answers from now on (null restores the system's).
    static void setForTesting(ImageFilePicker *picker);
};

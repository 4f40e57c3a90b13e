#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QString>

class Camera;
class QWidget;

// Why a picture or a file could not be taken, as a sentence for the user.
class IaPickError : public std::runtime_error
{
public:
    explicit IaPickError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Where the AI capture steps take a picture or a file from. Each answers the chosen file's
// path, or none when the user chose nothing; failures are IaPickError.
class IaPickers
{
public:
    virtual ~IaPickers() = default;

    // A new photo from the device's camera.
    virtual QCoro::Task<std::optional<QString>> takePhoto(QWidget *context) = 0;
    // A picture already on the device.
    virtual QCoro::Task<std::optional<QString>> pickPicture(QWidget *context) = 0;
    // Any file: a photo, a PDF, a spreadsheet, a document, a CSV or plain text.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget *context) = 0;

    // The device's, unless a test set others.
    static IaPickers &current();
    // Tests: `pickers` answer from now on (null restores the device's).
    static void setForTesting(IaPickers *pickers);
};

// Where a capture step takes its file from.
enum class IaSource { camera, gallery, file };

// A pick as the capture steps use it: the chosen file's path (none when the user chose
// nothing), or the sentence of why the picker failed.
struct IaPicked
{
    std::optional<QString> path;
    std::optional<QString> failure;
    // The file is a photo the camera sheet wrote for this reading, not one of the user's.
    bool photo = false;
};
QCoro::Task<IaPicked> iaPick(QWidget *context, IaSource source);

// The camera's photo of a reading, removed once the reading no longer needs it: when another
// choice replaces it and when its keeper (the assistant doing the reading) goes. Files the user
// chose are never touched.
class IaTakenPhoto
{
public:
    IaTakenPhoto() = default;
    ~IaTakenPhoto();
    IaTakenPhoto(const IaTakenPhoto &) = delete;
    IaTakenPhoto &operator=(const IaTakenPhoto &) = delete;

    // Remembers the picked file when it is a photo; the photo kept before goes.
    void keep(const IaPicked &picked);
    // Removes the kept photo now.
    void drop();

private:
    QString m_path;
};

// The device's pickers: the camera sheet over the window, the image picker and the file
// dialog.
class DeviceIaPickers : public IaPickers
{
public:
    // The camera the photo sheet opens; empty: the device's first camera.
    explicit DeviceIaPickers(std::function<std::unique_ptr<Camera>()> camera = {})
        : m_camera(std::move(camera))
    {}

    QCoro::Task<std::optional<QString>> takePhoto(QWidget *context) override;
    QCoro::Task<std::optional<QString>> pickPicture(QWidget *context) override;
    QCoro::Task<std::optional<QString>> pickFile(QWidget *context) override;

private:
    std::function<std::unique_ptr<Camera>()> m_camera;
};

/*
 * Gives callers one picker through current(): a shared one that opens the file dialog, or the
 * override while one is set.
 */
#include "app/widgets/products/image_file_picker.h"

#include <QApplication>

#include "app/widgets/common/file_open_dialog.h"

namespace {

// The file dialog for pictures, starting in the user's pictures folder.
class DialogImagePicker final : public ImageFilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget *context) override
    {
        // Widgets need a QApplication, so under a plain QCoreApplication this fails early. As this
        // is a coroutine, the caller meets the error when awaiting the task.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw ImagePickerError(ImagePickerError::Kind::unavailable, "no file dialogs");
        QCoro::Task<std::optional<QString>> asking =
            askForFile(context, {QStringLiteral("Seleccionar imagen"),
                                 QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"),
                                 QStandardPaths::PicturesLocation});
        co_return co_await std::move(asking);
    }
};

ImageFilePicker *g_override = nullptr;

} // namespace

ImageFilePicker &ImageFilePicker::current()
{
    static DialogImagePicker system;
    return g_override ? *g_override : system;
}

void ImageFilePicker::setForTesting(ImageFilePicker *picker)
{
    // The pointer is not owned: the picker must stay alive until another one or null is set.
    g_override = picker;
}

#include "app/widgets/products/image_file_picker.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace {

// QFileDialog opened window-modal and awaited: no nested event loop.
class DialogImagePicker final : public ImageFilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget *context) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw ImagePickerError(ImagePickerError::Kind::unavailable, "no file dialogs");
        QWidget *window = context ? context->window() : nullptr;
        QPointer<QFileDialog> dialog =
            new QFileDialog(window, QStringLiteral("Seleccionar imagen"), QString(),
                            QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
        if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            co_return std::nullopt;
        co_return dialog->selectedFiles().constFirst();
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
    g_override = picker;
}

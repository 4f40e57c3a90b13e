// The picture of the product editor: picked from a file on this device and copied into the
// application's pictures folder, previewed, removed.
#include <QPointer>

#include "app/screens/products/product_form_modal.h"
#include "app/services/app_log.h"
#include "app/utils/product_picture_source.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/products/image_file_picker.h"

using namespace Qt::StringLiterals;

// The constructor uses this to start without a path when the stored picture is an emoji.
bool ProductFormModal::_isLikelyEmoji(const QString &text)
{
    return isLikelyEmoji(text);
}

// Empties only the path held by the editor; no file is removed here.
void ProductFormModal::clearImage()
{
    _change([this] { m_imagePath.clear(); });
}

void ProductFormModal::_showImagePickerError(const QString &message)
{
    showAppSnack(this, message, AppSnackKind::error);
}

// Runs the picker, copies the chosen file and keeps the path of the copy; each failure ends in a
// message and leaves the current picture as it was.
QCoro::Task<void> ProductFormModal::_pickProductImage()
{
    QPointer<ProductFormModal> self(this);
    QString chosen;
    try {
        QCoro::Task<std::optional<QString>> picking = ImageFilePicker::current().pickImage(this);
        const std::optional<QString> path = co_await std::move(picking);
        // No path or a blank one ends quietly: nothing changes and the form is not marked dirty.
        if (!self || !path || path->trimmed().isEmpty())
            co_return;
        // The product keeps a copy in the pictures folder: the only local pictures ever read.
        chosen = importPickedProductPicture(path->trimmed());
    } catch (const ImagePickerError &error) {
        if (!self)
            co_return;
        // The copying happens inside the same try, so its errors are handled here and below too.
        switch (error.kind()) {
        case ImagePickerError::Kind::unavailable:
            _showImagePickerError(u"El selector de archivos no está disponible en esta "
                                  u"plataforma."_s);
            break;
        case ImagePickerError::Kind::notSetUp:
            _showImagePickerError(u"No se pudo abrir el selector de archivos en este entorno."_s);
            break;
        case ImagePickerError::Kind::other:
            _showImagePickerError(u"No se pudo seleccionar la imagen."_s);
            break;
        }
        co_return;
    } catch (...) {
        // The error is logged even when the editor has gone; only the message needs the editor.
        AppLog::noAtrapadoActual();
        if (self)
            _showImagePickerError(u"No se pudo seleccionar la imagen."_s);
        co_return;
    }
    // Holds the path returned by the import, not the one the user picked.
    if (self)
        _change([&] { m_imagePath = chosen; });
}

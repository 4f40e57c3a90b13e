/*
 * Runs one pick from the camera, the gallery or the file dialog and turns its outcome into a plain
 * value. iaPick() asks the current pickers and converts their exceptions into a failure text, so
 * its callers need no try block. The photo flag it sets decides what IaTakenPhoto may later
 * delete.
 */
#include "app/widgets/ia/ia_pickers.h"

#include <QApplication>
#include <QFile>

#include "app/barcode_detector/views/camera.h"
#include "app/widgets/common/file_open_dialog.h"
#include "app/widgets/ia/ia_camera_sheet.h"
#include "app/widgets/products/image_file_picker.h"

using namespace Qt::StringLiterals;

namespace {

// Not owned: whoever sets it must keep it alive until it is set back to null.
IaPickers *g_override = nullptr;

const QString kNoPickers = u"no se pueden elegir archivos en este equipo."_s;

} // namespace

IaPickers &IaPickers::current()
{
    static DeviceIaPickers device;
    return g_override ? *g_override : device;
}

void IaPickers::setForTesting(IaPickers *pickers)
{
    g_override = pickers;
}

QCoro::Task<IaPicked> iaPick(QWidget *context, const IaSource source)
{
    IaPicked picked;
    try {
        IaPickers &pickers = IaPickers::current();
        QCoro::Task<std::optional<QString>> picking =
            source == IaSource::camera    ? pickers.takePhoto(context)
            : source == IaSource::gallery ? pickers.pickPicture(context)
                                          : pickers.pickFile(context);
        picked.path = co_await std::move(picking);
        // An empty path is treated as no choice, so a path that is present always names something.
        if (picked.path && picked.path->isEmpty())
            picked.path.reset();
        picked.photo = picked.path && source == IaSource::camera;
    } catch (const IaPickError &e) {
        picked.failure = e.message();
    } catch (const std::exception &e) {
        picked.failure = QString::fromUtf8(e.what());
    }
    co_return picked;
}

IaTakenPhoto::~IaTakenPhoto()
{
    drop();
}

void IaTakenPhoto::keep(const IaPicked &picked)
{
    // Must come before drop(), which would otherwise delete the very photo being kept.
    if (picked.path && *picked.path == m_path)
        return;
    // Also reached by a pick without a path or with a file of the user's; the old photo goes and
    // nothing new is remembered.
    drop();
    if (picked.photo && picked.path)
        m_path = *picked.path;
}

void IaTakenPhoto::drop()
{
    if (m_path.isEmpty())
        return;
    QFile::remove(m_path);
    m_path.clear();
}

QCoro::Task<std::optional<QString>> DeviceIaPickers::takePhoto(QWidget *context)
{
    QCoro::Task<std::optional<QString>> photo = showIaCameraSheet(context, m_camera);
    co_return co_await std::move(photo);
}

QCoro::Task<std::optional<QString>> DeviceIaPickers::pickPicture(QWidget *context)
{
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> picking = ImageFilePicker::current().pickImage(context);
        path = co_await std::move(picking);
    } catch (const ImagePickerError &) {
        throw IaPickError(kNoPickers);
    }
    co_return path;
}

// Any type of file: no filter; starts in the user's documents.
QCoro::Task<std::optional<QString>> DeviceIaPickers::pickFile(QWidget *context)
{
    // The dialog is made of widgets, which need a QApplication; without one the pick fails with a
    // sentence.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw IaPickError(kNoPickers);
    QCoro::Task<std::optional<QString>> asking = askForFile(
        context, {u"Seleccionar archivo"_s, QString(), QStandardPaths::DocumentsLocation});
    co_return co_await std::move(asking);
}

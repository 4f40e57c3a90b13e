#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

#include "app/widgets/common/app_icons.h"

class AppAlert;
class IaPreviewBox;
class KitLabel;
class QPushButton;
class QVBoxLayout;

// Whether a chosen file is a picture: its path ends, whatever the case, in ".jpg", ".jpeg",
// ".png", ".webp", ".heic", ".gif" or ".bmp". False without a file.
bool esImagenIA(const std::optional<QString> &file);

// What a host wizard hands its capture step.
struct IaCaptureInputs
{
    QString title;
    QString help;
    AppIconName icon = AppIconName::image;
    std::function<void()> onCamera;
    std::function<void()> onGallery;
    std::function<void()> onFile;
    // When given, the step offers "Capturar a mano, sin IA".
    std::function<void()> onManual;
};

// The first page of the assistants that read a stock document with the server's AI: it asks
// for a photo or a file, shows what was chosen and the failure of the last attempt. It keeps
// no state of its own: the host owns the file and the error, picks in its actions and hands
// both back with setState whenever one of them changes.
class IaCaptureStep final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IaCaptureStep)

public:
    explicit IaCaptureStep(IaCaptureInputs inputs, QWidget *parent = nullptr);

    void setState(const std::optional<QString> &file, const std::optional<QString> &error);

    const std::optional<QString> &file() const { return m_file; }
    // Null while there is no error.
    AppAlert *errorAlert() const { return m_alert; }
    IaPreviewBox *preview() const { return m_preview; }
    QPushButton *cameraButton() const { return m_camera; }
    QPushButton *galleryButton() const { return m_gallery; }
    QPushButton *fileButton() const { return m_fileButton; }
    // Null without a manual action.
    QPushButton *manualButton() const { return m_manual; }

private:
    IaCaptureInputs m_inputs;
    std::optional<QString> m_file;
    QVBoxLayout *m_column = nullptr;
    AppAlert *m_alert = nullptr;
    IaPreviewBox *m_preview = nullptr;
    QPushButton *m_camera = nullptr;
    QPushButton *m_gallery = nullptr;
    QPushButton *m_fileButton = nullptr;
    QPushButton *m_manual = nullptr;
};

// The capture step's preview: an empty box with the host's icon, the chosen picture scaled to
// fit whole, or a document icon and the file's name.
class IaPreviewBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IaPreviewBox)

public:
    IaPreviewBox(AppIconName placeholder, QWidget *parent = nullptr);

    void setFile(const std::optional<QString> &file);
    // What it shows: "empty", "picture" or "document".
    QString shows() const;
    // The file's name as the document box writes it (empty otherwise).
    QString documentName() const;

    QSize sizeHint() const override { return {560, 240}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIconName m_placeholder;
    std::optional<QString> m_file;
    QImage m_picture;
};

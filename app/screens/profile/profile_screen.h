#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppSpinner;
class AppState;
class KitLabel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class UserAvatar;

// Chooses a photo for the avatar and answers the path of a copy of at most 512 by 512 pixels
// in JPEG at quality 85, or none when nothing was chosen.
using ProfilePhotoPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;

// "Mi perfil" ("/profile"): who is logged in, the avatar (a photo, one of twelve presets or
// none) and, for the administrator of a server company, the scheduled deletion of the company.
class ProfileScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileScreen)

public:
    static constexpr int kPresets = 12;
    static constexpr int kDeletionSnackMs = 15000;

    // `picker` empty: the gallery of this computer (a file dialog).
    explicit ProfileScreen(AppState &state, ProfilePhotoPicker picker = {},
                           QWidget *parent = nullptr);
    ~ProfileScreen() override;

    // The gallery of this computer: a file dialog, then the picture shrunk on the worker.
    static QCoro::Task<std::optional<QString>> pickFromGallery(QWidget *context);
    // `source` shrunk to fit 512 by 512 and written as JPEG at quality 85 into `folder`; none
    // when it is no picture.
    static std::optional<QString> shrinkPhoto(const QString &source, const QString &folder);

    // For tests and the render tool.
    bool busy() const { return m_busy; }
    UserAvatar *headerAvatar() const { return m_avatar; }
    QString shownName() const;
    QString shownEmail() const;
    QString shownRole() const;
    QPushButton *galleryButton() const { return m_gallery; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *deleteButton() const { return m_delete; }
    QWidget *deletionCard() const { return m_deletion; }
    const QList<QAbstractButton *> &presetButtons() const { return m_presets; }
    // The preset drawn with the ring; -1 when none.
    int selectedPreset() const;

    QCoro::Task<void> _subirFoto();
    QCoro::Task<void> _guardar(std::optional<QString> preset = std::nullopt,
                               std::optional<QString> rutaFoto = std::nullopt);
    QCoro::Task<void> _eliminarEmpresa(QString companyName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void elideName();
    void setBusy(bool busy);

    AppState &m_state;
    ProfilePhotoPicker m_picker;
    bool m_busy = false;
    QWidget *m_page = nullptr;
    UserAvatar *m_avatar = nullptr;
    KitLabel *m_name = nullptr;
    QString m_fullName;
    KitLabel *m_email = nullptr;
    KitLabel *m_role = nullptr;
    QPushButton *m_gallery = nullptr;
    QPushButton *m_remove = nullptr;
    QList<QAbstractButton *> m_presets;
    AppSpinner *m_spinner = nullptr;
    QWidget *m_deletion = nullptr;
    QPushButton *m_delete = nullptr;
};

#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

// The preset number of an avatar value: the whole value is "color:" and one or two digits, and
// the number is at most 11; none otherwise.
std::optional<int> avatarPresetIndex(const QString &avatar);
// The first letters of the first two words of the trimmed name, upper-cased; "?" without words.
QString avatarInitials(const QString &name);
// The initials colour of a name: the sum of its UTF-16 code units (untrimmed) modulo 12.
int _colorIndex(const QString &name);
// The opaque initials colour of an index 0 to 11.
QColor avatarColor(int index);
// The picture name of a preset ("tiger" for 7); empty outside 0 to 11.
QString avatarPresetName(int index);

// What an avatar value shows.
enum class AvatarKind {
    preset,   // one of the twelve preset pictures
    embedded, // a "data:" picture
    photo,    // a photo loaded from the API ("/media/" paths) or from an https address
    initials, // anything else, and whatever fails to load
};

// How a value is shown, before anything is loaded. Only presets, "data:" pictures, "/media/"
// paths (taken from the API base address) and https addresses are loaded; a plain http address
// of another place, a file name or any other text shows the initials.
AvatarKind avatarKindOf(const QString &value);

// The round avatar of a person: a preset picture, an embedded picture, a photo from the server
// or, whenever none of those can be shown, the initials on a colour taken from the name.
class UserAvatar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserAvatar)

public:
    // A data: picture or a photo bigger than this is not shown.
    static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

    UserAvatar(const QString &name, const std::optional<QString> &avatar, int size,
               QWidget *parent = nullptr);
    ~UserAvatar() override;

    const QString &name() const { return m_name; }
    const QString &avatar() const { return m_avatar; }
    int avatarSize() const { return m_size; }
    void setPerson(const QString &name, const std::optional<QString> &avatar);
    void setAvatarSize(int size);

    // What is drawn now.
    AvatarKind shownKind() const;
    // True while the initials are drawn.
    bool showsInitials() const { return shownKind() == AvatarKind::initials; }
    // Where a photo value is loaded from: API base address and path for a "/media/" path,
    // otherwise the value itself; empty when it is not loaded at all.
    static QString photoAddress(const QString &value, const QString &apiBase);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

signals:
    // A photo finished loading (shown, or failed and replaced by the initials).
    void photoSettled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadPicture();
    void loadPhoto(const QString &address);
    void dropReply();

    QString m_name;
    QString m_avatar;
    int m_size;
    std::optional<int> m_preset;
    bool m_photoPending = false;
    QImage m_picture; // an embedded picture or a loaded photo
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

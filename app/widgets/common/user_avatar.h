#pragma once

#include <optional>

#include <QImage>
#include <QPointer>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

// The preset number of an avatar value "color:N" (one or two digits, at most 11); none
// otherwise.
std::optional<int> avatarPresetIndex(const QString &avatar);
// "AB" from "ana beltrán ruiz"; "?" for a name of blanks only.
QString avatarInitials(const QString &name);
// The initials colour of a name: the sum of its UTF-16 code units modulo 12.
int _colorIndex(const QString &name);
// The opaque colour of an index 0 to 11.
QColor avatarColor(int index);

// The round avatar of a person: a preset picture, an embedded picture, a photo from the server
// or, whenever none of those can be shown, the initials on a colour taken from the name.
class UserAvatar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserAvatar)

public:
    UserAvatar(const QString &name, const std::optional<QString> &avatar, int size,
               QWidget *parent = nullptr);
    ~UserAvatar() override;

    const QString &name() const { return m_name; }
    void setPerson(const QString &name, const std::optional<QString> &avatar);
    // True while the initials are drawn.
    bool showsInitials() const { return m_picture.isNull(); }
    // The address a photo value is loaded from: "/media/" paths from `apiBase`, anything else
    // from the value itself.
    static QString photoAddress(const QString &value, const QString &apiBase);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPicture();
    void loadPhoto(const QString &value);

    QString m_name;
    QString m_avatar;
    int m_size;
    QImage m_picture;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

#pragma once

#include <QAbstractButton>

class UserAvatar;

// The signed-in user's round avatar (UserAvatar: preset, photo or initials), opening
// "/profile" as a pushed page; with `withNames`, the user's name and role beside it.
class UserAvatarButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserAvatarButton)

public:
    UserAvatarButton(int size, bool withNames, QWidget *parent = nullptr);

    // "AB" from "Ana Beltrán"; empty for an empty name.
    static QString initials(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    QSize sizeHint() const override;

private:
    // The avatar follows the logged user (a new avatar shows at once).
    void followUser();

    int m_size;
    bool m_withNames;
    UserAvatar *m_avatar = nullptr;
    bool m_following = false;
};

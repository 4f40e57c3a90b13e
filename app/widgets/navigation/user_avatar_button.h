#pragma once

#include <QAbstractButton>

// The signed-in user's round avatar (initials), opening "/profile" as a pushed page; with
// `withNames`, the user's name and role beside it.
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
    QSize sizeHint() const override;

private:
    int m_size;
    bool m_withNames;
};

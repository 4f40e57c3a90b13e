/*
 * Draws a round button that opens the profile page, with the user's name and role beside it if
 * asked. For a signed-in user a UserAvatar child shows the picture; otherwise paintEvent() draws a
 * substitute in the same place. followUser() runs on each show, subscribes once to the auth
 * provider and hands the current user to the child, while the name and role are read from the
 * navigator at paint time.
 */
#include "app/widgets/navigation/user_avatar_button.h"

#include <QPainter>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/user_avatar.h"
#include "app/widgets/navigation/app_navigator.h"

UserAvatarButton::UserAvatarButton(const int size, const bool withNames, QWidget *parent)
    : QAbstractButton(parent), m_size(size), m_withNames(withNames)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Mi perfil"));
    setAccessibleName(QStringLiteral("Mi perfil"));
    // Leaves 8 px around the avatar on each side: a size of 32 gives a 48 px square. With names
    // only the height is fixed, so a layout can set the width.
    if (!withNames)
        setFixedSize(size + 16, size + 16);
    else
        setFixedHeight(size + 16);
    m_avatar = new UserAvatar(QString(), std::nullopt, size, this);
    m_avatar->move(8, 8);
    // Lets presses over the avatar reach the button; the child lies on top and would otherwise
    // receive them.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Looked up at each click, since the button may not be under a navigator yet when it is
        // built.
        if (AppNavigator *navigator = AppNavigator::of(this))
            navigator->push(this, QStringLiteral("/profile"));
    });
}

QString UserAvatarButton::initials(const QString &name)
{
    QString result;
    // Empty parts are skipped, so at(0) has a character to read even with doubled spaces: "Ana
    // María Beltrán" gives "AM", as the loop stops at two letters.
    for (const QString &part : name.split(u' ', Qt::SkipEmptyParts)) {
        result += part.at(0).toUpper();
        if (result.size() == 2)
            break;
    }
    return result;
}

void UserAvatarButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    followUser();
}

void UserAvatarButton::followUser()
{
    AppState *state = AppScope::of(this);
    // m_following stays false here, so the next show tries again.
    if (!state)
        return;
    AuthProvider &auth = state->auth();
    // Holding auth by reference works because the connection below has auth as its sender and ends
    // with it.
    const auto show = [this, &auth] {
        const std::optional<User> &user = auth.currentUser();
        m_avatar->setVisible(user.has_value());
        if (user)
            m_avatar->setPerson(user->name, user->avatar);
        update();
    };
    // Show events repeat and each connect() would add another call of the lambda; the flag keeps
    // it to one. The direct call below still refreshes on each show.
    if (!m_following) {
        m_following = true;
        connect(&auth, &AuthProvider::changed, this, show);
    }
    show();
}

QSize UserAvatarButton::sizeHint() const
{
    return QSize(m_withNames ? 160 : m_size + 16, m_size + 16);
}

void UserAvatarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    const AppNavigator *navigator = AppNavigator::of(this);
    const QString name = navigator ? navigator->userName() : QString();
    // The same place and size as the avatar child, so the substitute appears where the picture
    // would be.
    const QRectF circle(8, 8, m_size, m_size);
    // Nobody signed in (or no root above): a plain round mark.
    if (m_avatar->isHidden()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(k.muted);
        painter.drawEllipse(circle);
        const QString letters = initials(name);
        if (letters.isEmpty()) {
            AppIcons::paint(painter, AppIconName::info, circle.adjusted(6, 6, -6, -6),
                            k.mutedForeground);
        } else {
            QFont font = AppThemeContext::text(this).labelMedium.font();
            // Two fifths of the diameter, but at least 10 px: size 40 gives 16, while size 20
            // would give 8 and is raised to 10.
            font.setPixelSize(std::max(10, m_size * 2 / 5));
            painter.setFont(font);
            painter.setPen(k.foreground);
            painter.drawText(circle, Qt::AlignCenter, letters);
        }
    }
    if (!m_withNames)
        return;
    const AppTextTheme &text = AppThemeContext::text(this);
    // Margin, circle and gap: with size 32 the text starts at x = 48.
    const int x = 8 + m_size + 8;
    painter.setFont(text.labelLarge.font());
    painter.setPen(k.sidebarForeground);
    // The name sits at the bottom of the upper half and the role at the top of the lower half, so
    // the two lines meet at the middle of the circle. A name too long for the width is cut with an
    // ellipsis.
    const QRect top(x, 8, width() - x, m_size / 2);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignBottom,
                     QFontMetrics(painter.font()).elidedText(name, Qt::ElideRight, top.width()));
    painter.setFont(text.bodySmall.font());
    painter.setPen(k.mutedForeground);
    painter.drawText(QRect(x, 8 + m_size / 2, width() - x, m_size / 2),
                     Qt::AlignLeft | Qt::AlignTop, navigator ? navigator->roleName() : QString());
}

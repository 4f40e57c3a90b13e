#include "app/widgets/common/user_avatar.h"

#include <array>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QUrl>

#include "app/providers/app_state.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_scope.h"

using namespace Qt::StringLiterals;

namespace {

const std::array<const char *, 12> kAvatarPresetNames = {"cat",    "dog",     "fox",  "bear",
                                                         "rabbit", "penguin", "owl",  "tiger",
                                                         "otter",  "parrot",  "duck", "capybara"};

const std::array<QRgb, 12> kAvatarColors = {0xF97316, 0xEF4444, 0xEC4899, 0xA855F7,
                                            0x6366F1, 0x3B82F6, 0x06B6D4, 0x14B8A6,
                                            0x22C55E, 0x84CC16, 0xEAB308, 0x78716C};

} // namespace

std::optional<int> avatarPresetIndex(const QString &avatar)
{
    static const QRegularExpression preset(u"^color:(\\d{1,2})$"_s);
    const QRegularExpressionMatch match = preset.match(avatar);
    if (!match.hasMatch())
        return std::nullopt;
    const int index = match.captured(1).toInt();
    if (index > 11)
        return std::nullopt;
    return index;
}

QString avatarInitials(const QString &name)
{
    const QStringList pieces =
        name.trimmed().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return u"?"_s;
    QString letters = pieces.at(0).left(1);
    if (pieces.size() > 1)
        letters += pieces.at(1).left(1);
    return letters.toUpper();
}

int _colorIndex(const QString &name)
{
    qint64 sum = 0;
    for (const QChar unit : name)
        sum += unit.unicode();
    return int(sum % 12);
}

QColor avatarColor(const int index)
{
    return QColor::fromRgb(kAvatarColors.at(std::size_t(std::clamp(index, 0, 11))));
}

UserAvatar::UserAvatar(const QString &name, const std::optional<QString> &avatar, const int size,
                       QWidget *parent)
    : QWidget(parent), m_name(name), m_avatar(avatar.value_or(QString())), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(name);
    loadPicture();
}

UserAvatar::~UserAvatar()
{
    if (m_reply)
        m_reply->abort();
}

void UserAvatar::setPerson(const QString &name, const std::optional<QString> &avatar)
{
    const QString value = avatar.value_or(QString());
    if (name == m_name && value == m_avatar)
        return;
    m_name = name;
    setAccessibleName(name);
    const bool pictureChanged = value != m_avatar;
    m_avatar = value;
    if (pictureChanged)
        loadPicture();
    update();
}

QString UserAvatar::photoAddress(const QString &value, const QString &apiBase)
{
    const QString path = QUrl(value).path();
    if (path.startsWith(u"/media/"_s) && !apiBase.isEmpty())
        return apiBase + path;
    return value;
}

void UserAvatar::loadPicture()
{
    if (m_reply)
        m_reply->abort();
    if (const std::optional<int> preset = avatarPresetIndex(m_avatar)) {
        m_picture =
            QImage(u":/assets/images/avatars/"_s +
                   QString::fromLatin1(kAvatarPresetNames.at(std::size_t(*preset))) + u".png"_s);
        return;
    }
    if (m_avatar.startsWith(u"data:"_s)) {
        const QByteArray data =
            QByteArray::fromBase64(m_avatar.mid(m_avatar.lastIndexOf(u',') + 1).toLatin1());
        m_picture = QImage::fromData(data);
        return;
    }
    if (m_avatar.startsWith(u"http://"_s) || m_avatar.startsWith(u"https://"_s)) {
        loadPhoto(m_avatar);
        return;
    }
    m_picture = QImage();
}

void UserAvatar::loadPhoto(const QString &value)
{
    // The previous picture stays on screen while the new one loads.
    QString apiBase;
    if (const AppState *state = AppScope::of(this); state && state->services().api)
        apiBase = state->services().api->baseUrl();
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(photoAddress(value, apiBase))));
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        const QImage image = reply->error() == QNetworkReply::NoError
                                 ? QImage::fromData(reply->readAll())
                                 : QImage();
        m_picture = image;
        update();
    });
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    QPainterPath circle;
    circle.addEllipse(box);
    painter.setClipPath(circle);
    if (!m_picture.isNull()) {
        // Covers the circle, centred.
        const QSizeF scaled =
            QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2,
                            box.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, m_picture);
        return;
    }
    painter.fillRect(box, avatarColor(_colorIndex(m_name)));
    QFont font = AppThemeContext::text(this).labelLarge.font();
    font.setPixelSize(std::max(1, int(m_size * 0.4)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, avatarInitials(m_name));
}

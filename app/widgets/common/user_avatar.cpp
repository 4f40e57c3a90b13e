/*
 * Draws a person's avatar from a text value: a preset, a picture embedded as base64, a web photo,
 * or initials on a colour when there is no picture. loadPicture() sorts the value and fills
 * m_preset or m_picture, and paintEvent() draws from those, falling back on the name. A photo
 * arrives later through the reply held in m_reply; a reply that is no longer the current one is
 * ignored. A photo asked for before the widget is under the root and shown waits for showEvent().
 */
#include "app/widgets/common/user_avatar.h"

#include <algorithm>
#include <array>

#include <QBuffer>
#include <QImageReader>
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
#include "app/widgets/common/user_avatar_presets.h"

namespace {

const std::array<QRgb, 12> kAvatarColors = {0xF97316, 0xEF4444, 0xEC4899, 0xA855F7,
                                            0x6366F1, 0x3B82F6, 0x06B6D4, 0x14B8A6,
                                            0x22C55E, 0x84CC16, 0xEAB308, 0x78716C};

bool isWebAddress(const QString &value)
{
    return value.startsWith(QLatin1String("http://")) ||
           value.startsWith(QLatin1String("https://"));
}

// The "/media/" path of a web address, when it has one without a step up the tree.
QString avatarMediaPath(const QString &value)
{
    // Host and query are dropped: the result is the path alone, such as /media/a.png. ".." is
    // refused as a whole segment, so /media/a..b.png passes.
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString path = url.path();
    if (!path.startsWith(QLatin1String("/media/")) ||
        path.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return {};
    return path;
}

// A picture from its bytes, at most a few times the size it is drawn at.
QImage avatarDecode(const QByteArray &bytes, const int size)
{
    if (bytes.isEmpty() || bytes.size() > UserAvatar::kMaxPictureBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // For size 40, `keep` is 120: a 1200×600 picture becomes 240×120, its short side landing on
    // the limit. With one side already at or under the limit it stays as it is.
    const int keep = std::max(64, size * 3);
    if (image.width() > keep && image.height() > keep)
        image = image.scaled(keep, keep, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

} // namespace

// "color:7" and "color:07" both give 7; "color:12" fits the pattern but lies past the last index,
// 11, and is refused.
std::optional<int> avatarPresetIndex(const QString &avatar)
{
    static const QRegularExpression preset(QStringLiteral("^color:([0-9]{1,2})$"));
    const QRegularExpressionMatch match = preset.match(avatar);
    if (!match.hasMatch())
        return std::nullopt;
    const int index = match.captured(1).toInt();
    if (index > 11)
        return std::nullopt;
    return index;
}

// "ana maría lópez" gives "AM": the first two words count. A blank name gives "?".
QString avatarInitials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("?");
    QString letters = pieces.at(0).left(1);
    if (pieces.size() > 1)
        letters += pieces.at(1).left(1);
    return letters.toUpper();
}

// The same name keeps the same colour. "Ana" adds up to 65 + 110 + 97 = 272, and 272 % 12 = 8; an
// empty name gives 0.
int _colorIndex(const QString &name)
{
    qint64 sum = 0;
    for (const QChar unit : name)
        sum += unit.unicode();
    return static_cast<int>(sum % 12);
}

QColor avatarColor(const int index)
{
    return QColor::fromRgb(kAvatarColors.at(static_cast<std::size_t>(std::clamp(index, 0, 11))));
}

QString avatarPresetName(const int index)
{
    return AvatarPresets::name(index);
}

AvatarKind avatarKindOf(const QString &value)
{
    if (avatarPresetIndex(value))
        return AvatarKind::preset;
    if (value.startsWith(QLatin1String("data:")))
        return AvatarKind::embedded;
    // Any non-empty base serves here, as the answer is just tested for emptiness; with an empty
    // base a plain http address under /media/ would be taken for initials.
    if (!UserAvatar::photoAddress(value, QStringLiteral("https://api")).isEmpty())
        return AvatarKind::photo;
    return AvatarKind::initials;
}

// A /media/ path is joined to the API's own base, whatever host the value names. With no base
// known, a valid https value is used unchanged and an http one gives nothing.
QString UserAvatar::photoAddress(const QString &value, const QString &apiBase)
{
    if (!isWebAddress(value))
        return {};
    const QString media = avatarMediaPath(value);
    if (!media.isEmpty() && !apiBase.isEmpty())
        return apiBase + media;
    // Elsewhere only an encrypted address is fetched.
    if (value.startsWith(QLatin1String("https://")) && QUrl(value, QUrl::StrictMode).isValid())
        return value;
    return {};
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
    dropReply();
}

void UserAvatar::setPerson(const QString &name, const std::optional<QString> &avatar)
{
    const QString value = avatar.value_or(QString());
    if (name == m_name && value == m_avatar)
        return;
    m_name = name;
    setAccessibleName(name);
    // A new name alone keeps the picture and any load under way.
    if (value != m_avatar) {
        m_avatar = value;
        loadPicture();
    }
    update();
}

void UserAvatar::setAvatarSize(const int size)
{
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(size, size);
    update();
}

// Reports what is drawn, not what the value asks for: a photo still loading or failed counts as
// initials if there is no picture.
AvatarKind UserAvatar::shownKind() const
{
    if (m_preset)
        return AvatarKind::preset;
    if (m_picture.isNull())
        return AvatarKind::initials;
    return m_avatar.startsWith(QLatin1String("data:")) ? AvatarKind::embedded : AvatarKind::photo;
}

void UserAvatar::dropReply()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        // Cleared and disconnected before abort(), which emits finished() at once; the handler
        // would otherwise wipe the picture and report the photo as settled.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UserAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_photoPending)
        loadPicture();
}

void UserAvatar::loadPicture()
{
    m_photoPending = false;
    m_preset = avatarPresetIndex(m_avatar);
    switch (avatarKindOf(m_avatar)) {
    case AvatarKind::preset:
        dropReply();
        m_picture = QImage();
        return;
    case AvatarKind::embedded: {
        dropReply();
        // With no comma, lastIndexOf gives -1 and the whole text is taken. The length test below
        // runs before decoding: a limit of 300 bytes would allow 300 / 3 * 4 + 4 = 404 characters,
        // the spare four covering a last partial group.
        const QString text = m_avatar.mid(m_avatar.lastIndexOf(QLatin1Char(',')) + 1);
        // Base64 takes four characters for three bytes.
        m_picture = text.size() > kMaxPictureBytes / 3 * 4 + 4
                        ? QImage()
                        : avatarDecode(QByteArray::fromBase64(text.toLatin1()), m_size);
        return;
    }
    case AvatarKind::photo: {
        // The API's address is known once the view sits under the root; until it is shown
        // the load waits.
        const AppState *state = AppScope::of(this);
        if (!state && !isVisible()) {
            m_photoPending = true;
            return;
        }
        m_photoPending = false;
        const QString apiBase =
            state && state->services().api ? state->services().api->baseUrl() : QString();
        // The previous picture stays on screen while the new one loads.
        loadPhoto(photoAddress(m_avatar, apiBase));
        return;
    }
    case AvatarKind::initials:
        dropReply();
        m_picture = QImage();
        return;
    }
}

void UserAvatar::loadPhoto(const QString &address)
{
    dropReply();
    if (address.isEmpty()) {
        m_picture = QImage();
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(address)};
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](const qint64 received) {
        // Stops an oversized download early; the abort reaches the finished handler as an error,
        // which leaves no picture.
        if (received > kMaxPictureBytes && reply == m_reply)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        // One byte over the limit is read so that avatarDecode() sees an oversized body and
        // refuses it, instead of decoding a cut one.
        m_picture = reply->error() == QNetworkReply::NoError
                        ? avatarDecode(reply->read(kMaxPictureBytes + 1), m_size)
                        : QImage();
        update();
        emit photoSettled();
    });
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    // Drawn before the circle clip is set, so a preset picture keeps its own shape.
    if (m_preset) {
        painter.drawImage(box, AvatarPresets::picture(*m_preset, m_size, devicePixelRatioF()));
        return;
    }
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
    // Size 40 gives 16-pixel letters; the floor of 1 is there because a pixel size must be
    // positive.
    font.setPixelSize(std::max(1, static_cast<int>(m_size * 0.4)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, avatarInitials(m_name));
}

/*
 * Shows the logged-in user and lets them change their avatar or, as admin of a named company,
 * schedule its deletion. refresh() fills the page from the auth provider's current user and is
 * connected to its changed signal. A preset, a picked photo and the remove button all end in
 * _guardar(), which passes the change to that provider; the deletion goes through a dialog of its
 * own. The coroutines test a QPointer after a wait before they touch the page, because it may be
 * gone by then.
 */
#include "app/screens/profile/profile_screen.h"

#include <memory>

#include <QAbstractButton>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/screens/registration/account_glyphs.h"
#include "app/screens/registration/registration_parts.h"
#include "app/screens/settings/settings_page_body.h"
#include "app/services/app_log.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_flag.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/file_open_dialog.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_look.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/user_avatar.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_spinner.h"

namespace {

constexpr int kPhotoSide = 512;
constexpr int kPhotoQuality = 85;

QString roleText(const UserRole role)
{
    switch (role) {
    case UserRole::admin:
        return QStringLiteral("Administrador");
    case UserRole::supervisor:
        return QStringLiteral("Supervisor");
    case UserRole::cashier:
        break;
    }
    return QStringLiteral("Cajero");
}

// The text stored as avatar for a preset, "color:3" for index 3. Clicks save it and refresh()
// compares with it, so both must build it here.
QString presetValue(const int index)
{
    return QStringLiteral("color:%1").arg(index);
}

// One preset avatar to choose, inside a ring drawn in the primary colour while it is the
// user's avatar.
class PresetChoice final : public QAbstractButton
{
public:
    PresetChoice(const int index, QWidget *parent)
        : QAbstractButton(parent), m_avatar(new UserAvatar(QString(), presetValue(index), 44, this))
    {
        // An avatar of 44 inside 52 leaves (52 - 44) / 2 = 4 pixels on each side, hence the move
        // to (4, 4) and the room for the ring.
        setFixedSize(52, 52);
        m_avatar->move(4, 4);
        // Lets the mouse reach the button through the child that covers its middle.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Avatar ") + avatarPresetName(index));
    }

    void setPerson(const QString &name) { m_avatar->setPerson(name, m_avatar->avatar()); }
    void setRinged(const bool ringed)
    {
        if (ringed == m_ringed)
            return;
        m_ringed = ringed;
        update();
    }
    bool ringed() const { return m_ringed; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppThemeContext::colors(this);
        QColor ring = m_ringed ? c.primary : QColor(Qt::transparent);
        if (!m_ringed && hasFocus())
            ring = c.ring;
        p.setPen(QPen(ring, 2.0));
        p.setBrush(Qt::NoBrush);
        // A pen of 2 reaches 1 pixel to either side of its path, so the path lies 1 pixel inside
        // and the ring fills the outer 2 pixels without being clipped; the avatar starts at 4.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        if (!isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(c.background, 0.5));
            p.drawEllipse(QRectF(4, 4, 44, 44));
        }
    }

private:
    UserAvatar *m_avatar;
    bool m_ringed = false;
};

class ProfileDivider final : public QWidget
{
public:
    explicit ProfileDivider(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), AppThemeContext::colors(this).border);
    }
};

// Started without waiting; a failure only reaches the log.
QCoro::Task<void> profileRun(QCoro::Task<void> task)
{
    // The wait must be inside the try: an exception of a coroutine comes out where its task is
    // awaited.
    try {
        co_await std::move(task);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

} // namespace

// Builds the page once with empty texts; refresh() at the end puts the user in. An empty picker is
// replaced by the gallery dialog, so a caller can supply another source of photos.
ProfileScreen::ProfileScreen(AppState &state, ProfilePhotoPicker picker, QWidget *parent)
    : QWidget(parent), m_state(state),
      m_picker(picker ? std::move(picker) : ProfilePhotoPicker(&ProfileScreen::pickFromGallery))
{
    setObjectName(QStringLiteral("ProfileScreen"));
    auto *body = new SettingsPageBody(640);
    m_page = new QWidget;
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body->addWidget(m_page);

    // Who is logged in.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    m_avatar = new UserAvatar(QString(), std::nullopt, 88, m_page);
    header->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    m_name = new KitLabel(QString(), &AppTextTheme::titleLarge, nullptr, m_page);
    m_name->setMinimumWidth(40);
    // Ignored keeps a long name from widening the page: the label takes the width it is given, and
    // the event filter installed below cuts the text to it.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->installEventFilter(this);
    m_email =
        new KitLabel(QString(), &AppTextTheme::bodyMedium, &AppColors::mutedForeground, m_page);
    m_role = new KitLabel(QString(), &AppTextTheme::labelMedium, nullptr, m_page);
    who->addStretch();
    who->addWidget(m_name);
    who->addWidget(m_email);
    who->addSpacing(4);
    who->addWidget(m_role);
    who->addStretch();
    header->addLayout(who, 1);
    column->addLayout(header);
    column->addSpacing(28);

    // The photo.
    column->addWidget(
        new KitLabel(QStringLiteral("Tu foto"), &AppTextTheme::titleSmall, nullptr, m_page));
    column->addSpacing(10);
    auto *photoRow = new QHBoxLayout;
    photoRow->setSpacing(8);
    m_gallery = kitButton(QStringLiteral("Elegir de galería"), KitButtonVariant::outlined, m_page);
    m_gallery->setIcon(AccountGlyphs::icon(QStringLiteral("photo_library")));
    m_remove = kitButton(QStringLiteral("Quitar"), KitButtonVariant::outlined, m_page);
    QPushButton *remove = m_remove;
    followLookSheet(remove, [remove] {
        return QStringLiteral("QPushButton { color: %1; }")
            .arg(cssColor(AppThemeContext::colors(remove).destructive));
    });
    photoRow->addWidget(m_gallery);
    photoRow->addWidget(m_remove);
    photoRow->addStretch();
    column->addLayout(photoRow);
    column->addSpacing(8);
    auto *photoHint = new KitLabel(
        QStringLiteral("JPG, PNG o WEBP (máx. 5 MB). Se recorta a un cuadrado de 256px."),
        &AppTextTheme::bodySmall, nullptr, m_page);
    photoHint->setWordWrap(true);
    column->addWidget(photoHint);
    column->addSpacing(28);

    // The presets.
    column->addWidget(new KitLabel(QStringLiteral("Avatares predefinidos"),
                                   &AppTextTheme::titleSmall, nullptr, m_page));
    column->addSpacing(10);
    auto *presets = new WrapRow(8, 8, m_page);
    for (int i = 0; i < kPresets; ++i) {
        auto *choice = new PresetChoice(i, presets);
        presets->addItem(choice);
        // The position in m_presets is the preset's number; refresh() and selectedPreset() count
        // on that.
        m_presets.append(choice);
        connect(choice, &QAbstractButton::clicked, this,
                [this, i] { profileRun(_guardar(presetValue(i), std::nullopt)); });
    }
    column->addWidget(presets);
    column->addSpacing(16);
    m_spinner = new AppSpinner(24, 3, m_page);
    column->addWidget(m_spinner, 0, Qt::AlignLeft);
    m_spinner->hide();

    // The deletion of the company.
    m_deletion = new QWidget(m_page);
    auto *deletion = new QVBoxLayout(m_deletion);
    deletion->setContentsMargins(0, 12, 0, 0);
    deletion->setSpacing(0);
    deletion->addWidget(new ProfileDivider(m_deletion));
    deletion->addSpacing(24);
    deletion->addWidget(new KitLabel(QStringLiteral("Eliminar cuenta"), &AppTextTheme::titleSmall,
                                     &AppColors::destructive, m_deletion));
    deletion->addSpacing(8);
    auto *warning = new KitLabel(
        QStringLiteral("Se eliminarán la empresa y todos sus datos. El acceso se bloquea de "
                       "inmediato. Puedes cancelar la eliminación desde la administración web "
                       "durante 30 días; después, los datos se borran sin posibilidad de "
                       "recuperarlos."),
        &AppTextTheme::bodySmall, nullptr, m_deletion);
    warning->setWordWrap(true);
    deletion->addWidget(warning);
    deletion->addSpacing(14);
    m_delete =
        kitButton(QStringLiteral("Eliminar cuenta"), KitButtonVariant::destructive, m_deletion);
    deletion->addWidget(m_delete, 0, Qt::AlignLeft);
    column->addWidget(m_deletion);

    connect(m_gallery, &QPushButton::clicked, this, [this] { profileRun(_subirFoto()); });
    // Neither preset nor photo: that is how the avatar is removed.
    connect(m_remove, &QPushButton::clicked, this,
            [this] { profileRun(_guardar(std::nullopt, std::nullopt)); });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // The name is read at the click, not when the page is built, and trimmed because the
        // dialog compares it with trimmed input.
        const std::optional<User> &user = m_state.auth().currentUser();
        if (user)
            profileRun(_eliminarEmpresa(user->companyName.trimmed()));
    });

    AppScaffold::Inputs inputs;
    inputs.title = QStringLiteral("Mi perfil");
    inputs.body = body;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));

    connect(&m_state.auth(), &AuthProvider::changed, this, &ProfileScreen::refresh);
    refresh();
}

ProfileScreen::~ProfileScreen() = default;

QString ProfileScreen::shownName() const
{
    return m_name->text();
}

QString ProfileScreen::shownEmail() const
{
    return m_email->text();
}

QString ProfileScreen::shownRole() const
{
    return m_role->text();
}

// Cuts from m_fullName and not from the label's text, so a label that grows wider gets its letters
// back. A width of 0 is replaced by 320.
void ProfileScreen::elideName()
{
    // One line, cut with an ellipsis.
    const int room = m_name->width() > 0 ? m_name->width() : 320;
    m_name->setText(QFontMetrics(m_name->font()).elidedText(m_fullName, Qt::ElideRight, room));
}

// Cuts the name again when its room or its font changes. The event is passed on, so the label
// still handles it itself.
bool ProfileScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        elideName();
    return QWidget::eventFilter(watched, event);
}

// Gives -1 when no preset is ringed, as with a photo or no avatar. The cast holds because only
// PresetChoice objects are appended to m_presets.
int ProfileScreen::selectedPreset() const
{
    for (int i = 0; i < m_presets.size(); ++i) {
        if (static_cast<const PresetChoice *>(m_presets.at(i))->ringed())
            return i;
    }
    return -1;
}

// Copies the current user into the widgets. It runs at construction and on each change signal of
// the auth provider, so it must not assume that the page is idle.
void ProfileScreen::refresh()
{
    const std::optional<User> &user = m_state.auth().currentUser();
    // Nobody logged in: an empty page (the guard shows the login over it).
    m_page->setVisible(user.has_value());
    if (!user)
        return;
    const QString avatar = user->avatar.value_or(QString());
    m_avatar->setPerson(user->name, avatar);
    m_fullName = user->name;
    elideName();
    m_name->setToolTip(user->name);
    m_email->setText(user->email);
    m_role->setText(roleText(user->role));
    m_remove->setVisible(!avatar.isEmpty());
    for (int i = 0; i < m_presets.size(); ++i) {
        auto *choice = static_cast<PresetChoice *>(m_presets.at(i));
        choice->setPerson(user->name);
        choice->setRinged(avatar == presetValue(i));
    }
    // A company without a name hides the section too, since the dialog asks for the name to be
    // typed and an empty one would match an untouched field.
    m_deletion->setVisible(user->role == UserRole::admin && !user->companyName.trimmed().isEmpty());
    // A change signal can arrive during a save, so the controls are set again from the state in
    // force.
    setBusy(m_busy);
}

// A single flag, not a counter, so one call with false ends the busy state however many calls set
// it.
void ProfileScreen::setBusy(const bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    for (QPushButton *button : {m_gallery, m_remove, m_delete})
        button->setEnabled(!busy);
    for (QAbstractButton *choice : std::as_const(m_presets))
        choice->setEnabled(!busy);
}

// Picks a photo, sends it and then clears up the temporary copy. A picker that throws is logged
// and leaves path empty, which ends the same way as a cancelled choice.
QCoro::Task<void> ProfileScreen::_subirFoto()
{
    QPointer<ProfileScreen> self(this);
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> picking = m_picker(this);
        path = co_await std::move(picking);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (!self || !path)
        co_return;
    // path is copied, not moved, as it is needed again below. After this wait the page may be
    // gone, so the rest uses nothing but locals.
    co_await _guardar(std::nullopt, path);
    // The shrunk copy the gallery made is of no use once sent.
    const QFileInfo copy(*path);
    // Both the prefix and the folder must fit before anything is deleted, so a picker may return
    // the user's own file: an avatar_1.jpg in the pictures folder stays. The temporary copy goes
    // whether or not the save worked.
    if (copy.fileName().startsWith(QLatin1String("avatar_")) &&
        copy.absolutePath() ==
            QFileInfo(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                .absoluteFilePath())
        QFile::remove(*path);
}

// Sends a preset, a photo path or, with both empty, the removal. An exception leaves ok false and
// so ends in the same error message as a refusal.
QCoro::Task<void> ProfileScreen::_guardar(std::optional<QString> preset,
                                          std::optional<QString> rutaFoto)
{
    QPointer<ProfileScreen> self(this);
    setBusy(true);
    bool ok = false;
    try {
        QCoro::Task<bool> saving = m_state.auth().updateAvatar(preset, rutaFoto);
        ok = co_await std::move(saving);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (ok) {
        showAppSnack(this, QStringLiteral("Avatar actualizado"), AppSnackKind::success);
        co_return;
    }
    // The provider's own text comes first; the general one serves when it gave none or an empty
    // one.
    const std::optional<QString> &error = m_state.auth().error();
    showAppSnack(this,
                 error && !error->isEmpty() ? *error
                                            : QStringLiteral("No se pudo actualizar el avatar"),
                 AppSnackKind::error);
}

// Asks for the company name and password, schedules the deletion, then logs out and goes to the
// login page. The order matters: nothing is sent before the dialog is confirmed, and the logout
// waits until the provider has answered with a date.
QCoro::Task<void> ProfileScreen::_eliminarEmpresa(QString companyName)
{
    QPointer<ProfileScreen> self(this);
    // What the fields hold, kept past the dialog, which owns (and releases) them.
    auto typed = std::make_shared<std::pair<QString, QString>>();
    // Owned by this coroutine, so it lives through the whole dialog; false at first, because both
    // fields start empty.
    auto confirmable = std::make_unique<AppFlag>(false);
    auto *fields = new QWidget;
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *company = new QLineEdit;
    company->setPlaceholderText(QStringLiteral("Nombre de la empresa"));
    column->addWidget(new AppField(QStringLiteral("Escribe \"%1\"").arg(companyName), company));
    auto *password = new QLineEdit;
    password->setPlaceholderText(QStringLiteral("••••••••"));
    password->setEchoMode(QLineEdit::Password);
    password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                  Qt::ImhSensitiveData);
    column->addWidget(new AppField(QStringLiteral("Tu contraseña"), password));
    AppFlag *flag = confirmable.get();
    // Runs on each edit of either field. Spaces around the company name are dropped, but case
    // counts; the password is taken as typed, since spaces may belong to it.
    const auto revisar = [company, password, flag, typed, companyName] {
        typed->first = company->text().trimmed();
        typed->second = password->text();
        flag->setValue(typed->first == companyName && !typed->second.isEmpty());
    };
    connect(company, &QLineEdit::textChanged, flag, revisar);
    connect(password, &QLineEdit::textChanged, flag, revisar);

    AppConfirmOptions options;
    options.child = fields;
    options.confirmable = flag;
    options.style = AppConfirmStyle::danger;
    options.icon = AppIconName::warning;
    bool confirmed = false;
    try {
        QCoro::Task<bool> asking = showAppConfirmDialog(
            this, QStringLiteral("Eliminar empresa"),
            QStringLiteral("El acceso se bloqueará de inmediato. Podrás cancelar la eliminación "
                           "durante 30 días desde el sitio de administración web, iniciando sesión "
                           "en su pantalla de cuenta suspendida. Después, todos los datos se "
                           "borrarán sin posibilidad de recuperarlos."),
            QStringLiteral("Eliminar cuenta"), options);
        confirmed = co_await std::move(asking);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    const QString confirmation = typed->first;
    const QString secret = typed->second;
    // Only after the wait for the dialog, since options points at this flag.
    confirmable.reset();
    if (!confirmed || !self)
        co_return;

    setBusy(true);
    AuthProvider &auth = m_state.auth();
    // The page may go while the server answers; the navigation and the message go to the
    // stack that holds it.
    QPointer<PageStack> stack(PageStack::of(this));
    // Stays empty both when the provider gives no date and when it throws; either counts as a
    // failure.
    std::optional<DateTime> fecha;
    try {
        QCoro::Task<std::optional<DateTime>> deleting = auth.eliminarEmpresa(confirmation, secret);
        fecha = co_await std::move(deleting);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    // The deletion is scheduled from here on, so a failed logout is only logged and the user is
    // still sent to the login page.
    if (fecha) {
        try {
            QCoro::Task<void> leaving = auth.logout();
            co_await std::move(leaving);
        } catch (...) {
            AppLog::noAtrapadoActual();
        }
        const QString message =
            QStringLiteral("La empresa se eliminará el %1/%2/%3. Para cancelarlo, inicia sesión "
                           "desde la web en la pantalla de cuenta suspendida.")
                .arg(fecha->day(), 2, 10, QLatin1Char('0'))
                .arg(fecha->month(), 2, 10, QLatin1Char('0'))
                .arg(fecha->year(), 4, 10, QLatin1Char('0'));
        // The stack takes over when the page has gone; with both gone there is nothing left to
        // show the message on.
        QWidget *context = self ? static_cast<QWidget *>(self.data()) : stack.data();
        if (context) {
            showAppSnack(context, message, AppSnackKind::info, kDeletionSnackMs);
            if (AppNavigator *navigator = AppNavigator::of(context))
                navigator->replace(context, QStringLiteral("/login"), {});
        }
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    const std::optional<QString> &error = auth.error();
    showAppSnack(this,
                 error && !error->isEmpty() ? *error
                                            : QStringLiteral("No se pudo programar la eliminación"),
                 AppSnackKind::error);
}

// Writes a JPEG copy of at most kPhotoSide on either side into folder and returns its path, or
// nothing when the picture can't be read or written. It works on QImage and touches no widget, as
// it runs on a worker thread.
std::optional<QString> ProfileScreen::shrinkPhoto(const QString &source, const QString &folder)
{
    QImageReader reader(source);
    // Must precede read(): it turns the picture as its metadata says, and the new JPEG is saved
    // from the turned pixels.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Only shrinks, and keeps the proportions: 4000 x 3000 becomes 512 x 384, while 300 x 200
    // stays as it is.
    if (image.width() > kPhotoSide || image.height() > kPhotoSide)
        image = image.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The random part keeps copies apart; the avatar_ prefix is what _subirFoto() looks for when
    // it deletes them.
    const QString path = QDir(folder).filePath(
        QStringLiteral("avatar_%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // JPEG has no transparency, so the picture is brought to a format without alpha first.
    if (!image.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", kPhotoQuality))
        return std::nullopt;
    return path;
}

// The default picker. Cancelling returns nothing without a word, while a picture that can't be
// converted returns nothing with a message.
QCoro::Task<std::optional<QString>> ProfileScreen::pickFromGallery(QWidget *context)
{
    QPointer<QWidget> screen(context);
    QCoro::Task<std::optional<QString>> asking =
        askForFile(context, {QStringLiteral("Elegir foto"),
                             QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp)"),
                             QStandardPaths::PicturesLocation});
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || !screen)
        co_return std::nullopt;
    const QString source = *chosen;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // Decoding a large photo takes a moment: on the worker, not the screen's thread.
    QFuture<std::optional<QString>> shrinking =
        QtConcurrent::run([source, folder] { return shrinkPhoto(source, folder); });
    // Waits without blocking the event loop; the screen is tested again below since it may have
    // gone meanwhile.
    const std::optional<QString> path = co_await shrinking;
    if (!path && screen)
        showAppSnack(screen, QStringLiteral("No se pudo leer la imagen."), AppSnackKind::error);
    co_return path;
}

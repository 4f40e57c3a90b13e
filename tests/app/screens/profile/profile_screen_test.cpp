/*
 * Runs the profile screen inside a real application root that talks to a fake HTTP server loaded
 * with a demo company. The fixture prepares the server, the stored tokens and the logged user
 * first; only then does open() build the root, wait for the session and push the screen on the
 * page stack. The tests press the screen's buttons, wait for a snack message or a change of state,
 * and compare three places: the request the server recorded, the user held by the auth provider
 * and what the widgets show. Answers prepared with enqueue() or route() have to be in place before
 * the click that needs them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/repositories/company_storage.h"
#include "app/routes/my_app.h"
#include "app/screens/profile/profile_screen.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/user_avatar.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"

using namespace std::chrono_literals;

namespace {

// The image is filled before it is encoded because a new QImage holds undefined pixels. The buffer
// writes straight into the returned array, so no file is needed.
QByteArray pngOf(const QSize size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The profile of the demo company's administrator, logged in online, in the shell's root.
class ProfileScreenTest : public ::testing::Test
{
protected:
    // The order matters: the password is set before install() takes the demo company to the
    // server, and the server listens before its address goes into the ApiService. The company's
    // schema is used for the preference, the tokens and the logged user, so that all of them name
    // the same company.
    void SetUp() override
    {
        // This switch is static and outlives the test, so TearDown() has to turn it back.
        AppTransitions::setAnimationsDisabled(true);
        demo.password = QStringLiteral("Clave-Demo-9");
        demo.install(server);
        ASSERT_TRUE(server.listen());
        fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                   *fixture.preferences);
        fixture.preferences->setString(CompanyStorage::kLocalDatabaseCompanyKey, demo.schema);
        const auto [access, refresh] = server.issueTokens();
        runTask(fixture.api->guardarTokens(access, demo.schema, refresh));
        fixture.setBusiness(QStringLiteral("abarrotes"));
        fixture.addLoggedUser(UserRole::admin, demo.schema);
    }
    // Runs even when an assertion in SetUp() fails, in which case root is still null and the reset
    // does nothing. The root goes before animations are allowed again.
    void TearDown() override
    {
        root.reset();
        AppTransitions::setAnimationsDisabled(false);
    }

    // Returns the screen already visible, for a user whose session has finished loading. It
    // returns a value, so it can't use ASSERT: a failed wait marks the test as failed but lets it
    // go on.
    ProfileScreen *open(ProfilePhotoPicker picker = {})
    {
        root = std::make_unique<MyApp>(fixture.services());
        root->resize(1100, 800);
        root->show();
        // The checks are ordered so that each one protects the next: no state before the root has
        // made it, no name before there is a user. Any test that replaces the profile answer must
        // keep the name "Ana Demo", or this wait runs out.
        EXPECT_TRUE(waitUntil([&] {
            return root->state() && !root->state()->auth().isLoading() &&
                   root->state()->auth().currentUser() &&
                   root->state()->auth().currentUser()->name == u"Ana Demo"_qs;
        }));
        auto *screen = new ProfileScreen(*root->state(), std::move(picker));
        root->pageStack()->push(screen, RouteSettings{u"/profile"_qs, {}, {}});
        EXPECT_TRUE(waitUntil([screen] { return screen->isVisible(); }));
        return screen;
    }
    // Polls for up to five seconds for exactly this text. It returns the result instead of
    // asserting, so each caller decides whether a missing message ends the test.
    bool snackShows(const QString &text)
    {
        return waitUntil([&] { return AppSnackBar::of(root.get())->shownMessage() == text; }, 5s);
    }
    // Valid only after open() and while somebody is logged in, since it dereferences the current
    // user unchecked. It looks the user up at each call, so a wait built on it sees new values.
    const User &user() const { return *root->state()->auth().currentUser(); }

    FakeVendorServer server;
    DemoCompany demo;
    ShellFixture fixture;
    // Null until open(). It is built from the fixture's services, so it must not outlive them; as
    // the last member it would also be the first one destroyed.
    std::unique_ptr<MyApp> root;
};

TEST_F(ProfileScreenTest, PresetsAndRemovalChangeTheAvatarEverywhere)
{
    ProfileScreen *screen = open();
    EXPECT_EQ(screen->shownName(), u"Ana Demo"_qs);
    EXPECT_EQ(screen->shownEmail(), user().email);
    EXPECT_EQ(screen->shownRole(), u"Administrador"_qs);
    // No avatar: no "Quitar", no ring, the initials.
    EXPECT_TRUE(screen->removeButton()->isHidden());
    // -1 stands for no preset; otherwise the value is the position in presetButtons().
    EXPECT_EQ(screen->selectedPreset(), -1);
    EXPECT_TRUE(screen->headerAvatar()->showsInitials());
    ASSERT_EQ(screen->presetButtons().size(), 12);

    screen->presetButtons().at(7)->click();
    // The event loop has not run since the click, so the answer can't have been handled yet: the
    // screen must turn busy and lock its presets within the click itself.
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(screen->presetButtons().at(0)->isEnabled());
    ASSERT_TRUE(snackShows(u"Avatar actualizado"_qs));
    const QList<FakeRequest> sent = server.requestsTo("PATCH", u"/api/auth/perfil/avatar/"_qs);
    ASSERT_EQ(sent.size(), 1);
    // Has to be an ASSERT, because the next line dereferences the part.
    ASSERT_NE(sent.first().part("avatar"), nullptr);
    // The position of the button is the number sent: button 7 gives "color:7", and the same text
    // ends up in the stored user.
    EXPECT_EQ(sent.first().part("avatar")->data, "color:7");
    EXPECT_EQ(user().avatar, u"color:7"_qs);
    EXPECT_EQ(screen->selectedPreset(), 7);
    EXPECT_EQ(screen->headerAvatar()->shownKind(), AvatarKind::preset);
    EXPECT_FALSE(screen->removeButton()->isHidden());
    EXPECT_FALSE(screen->busy());
    // The page header's button shows it too.
    bool headerShowsIt = false;
    // Skips the profile's own header avatar and whatever lies inside the screen, so a match can
    // only come from another part of the root.
    for (const UserAvatar *avatar : root->findChildren<UserAvatar *>()) {
        if (avatar != screen->headerAvatar() && !screen->isAncestorOf(avatar) &&
            avatar->avatar() == u"color:7"_qs)
            headerShowsIt = true;
    }
    EXPECT_TRUE(headerShowsIt);

    // "Quitar" sends an empty value and stores an empty avatar.
    screen->removeButton()->click();
    // Waits on busy() and not on a snack, since the message of the first change may still be up.
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(
        server.requestsTo("PATCH", u"/api/auth/perfil/avatar/"_qs).last().part("avatar")->data, "");
    // The fallback "x" tells an empty avatar from a missing one: without a stored value the
    // comparison would be "x" against an empty text and fail.
    EXPECT_EQ(user().avatar.value_or(u"x"_qs), QString());
    EXPECT_TRUE(screen->removeButton()->isHidden());
    EXPECT_EQ(screen->selectedPreset(), -1);
}

// The text of the answer's "detail" must reach the snack unchanged, and the selection must stay at
// -1: the pressed preset is not kept after a refusal.
TEST_F(ProfileScreenTest, AFailedChangeShowsTheProvidersMessage)
{
    ProfileScreen *screen = open();
    server.enqueue("PATCH", u"/api/auth/perfil/avatar/"_qs,
                   FakeResponse::json(400, {{"detail", "Avatar no válido."}}));
    screen->presetButtons().at(2)->click();
    EXPECT_TRUE(snackShows(u"Avatar no válido."_qs));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(screen->selectedPreset(), -1);
}

TEST_F(ProfileScreenTest, AGalleryPhotoIsSentAsAFileAndShownFromTheApi)
{
    // Holds the source photo and is the folder given to shrinkPhoto(), so it has to last until the
    // upload has finished.
    QTemporaryDir dir;
    const QString photo = dir.filePath(u"foto.png"_qs);
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf(QSize(1000, 800), Qt::darkGreen));
    // Closing flushes the written bytes; shrinkPhoto() opens the file by its path and needs it
    // complete.
    file.close();
    // The gallery hands a copy of at most 512 by 512 as JPEG.
    const std::optional<QString> shrunk = ProfileScreen::shrinkPhoto(photo, dir.path());
    ASSERT_TRUE(shrunk.has_value());
    QImageReader reader(*shrunk);
    EXPECT_EQ(reader.format(), "jpeg");
    // The proportions are kept: 1000 by 800 brought to a width of 512 gives a height of 409.6, cut
    // to 409.
    EXPECT_EQ(reader.size(), QSize(512, 409));
    // A source that doesn't exist gives an empty optional.
    EXPECT_FALSE(ProfileScreen::shrinkPhoto(dir.filePath(u"nada.png"_qs), dir.path()));

    // The server keeps the photo in its media folder, under its own address.
    server.route("PATCH", u"/api/auth/perfil/avatar/"_qs, [](const FakeRequest &request) {
        const FakeRequest::Part *part = request.part("avatar");
        // A part without a file name is a plain field, as the presets send. Answering it with 400
        // means that the success message below can only follow a real file upload.
        if (!part || part->fileName.isEmpty())
            return FakeResponse::json(400, {{"detail", "Sin foto."}});
        return FakeResponse::json(200, {{"avatar", "https://cdn.velmora.mx/media/avatars/1.png"}});
    });
    server.makePublic(u"/media/avatars/1.png"_qs);
    server.route("GET", u"/media/avatars/1.png"_qs, [](const FakeRequest &) {
        return FakeResponse::raw(200, pngOf(QSize(64, 64), Qt::red), "image/png");
    });
    ProfileScreen *screen =
        open([shrunk](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return shrunk; });
    screen->galleryButton()->click();
    ASSERT_TRUE(snackShows(u"Avatar actualizado"_qs));
    EXPECT_FALSE(server.requestsTo("PATCH", u"/api/auth/perfil/avatar/"_qs)
                     .first()
                     .part("avatar")
                     ->fileName.isEmpty());
    // Loaded from the API's address, whatever host the value names.
    ASSERT_TRUE(
        waitUntil([&] { return screen->headerAvatar()->shownKind() == AvatarKind::photo; }));
    // The stored value names another host, yet the request is counted here: the path was kept and
    // the host replaced. More than one avatar may ask for the photo, hence "at least one".
    EXPECT_GE(server.count("GET", u"/media/avatars/1.png"_qs), 1);
}

TEST_F(ProfileScreenTest, TheDeletionAsksForTheExactNameAndThePassword)
{
    ProfileScreen *screen = open();
    ASSERT_FALSE(screen->deletionCard()->isHidden());
    screen->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root->findChild<AppConfirmDialog *>() != nullptr; }));
    AppConfirmDialog *dialog = root->findChild<AppConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    // The dialog's fields are told apart by position: the name first, the password second.
    const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
    ASSERT_EQ(fields.size(), 2);
    QLineEdit *name = fields.at(0);
    QLineEdit *password = fields.at(1);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The name must match exactly: letter case counts.
    name->setText(demo.schema.toUpper());
    password->setText(u"otra"_qs);
    // The password is already filled in, so the name in capitals is the only thing holding the
    // button back.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    // Spaces around the name are accepted, unlike a difference in case.
    name->setText(u" "_qs + demo.schema + u" "_qs);
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    password->clear();
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    password->setText(u"otra"_qs);
    // A wrong password passes the dialog, which only asks for some text; the refusal comes after
    // confirming and leaves the session open.
    dialog->confirmButton()->click();
    EXPECT_TRUE(snackShows(u"La contraseña es incorrecta."_qs));
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(root->state()->auth().currentUser().has_value());

    screen->deleteButton()->click();
    // The new question, not the one answered above (it may still be on its way out).
    ASSERT_TRUE(waitUntil([&] {
        const QList<AppOverlay *> open = AppOverlay::openIn(root.get());
        return !open.isEmpty() && open.last()->findChild<AppConfirmDialog *>();
    }));
    dialog = AppOverlay::openIn(root.get()).last()->findChild<AppConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChildren<QLineEdit *>().at(0)->setText(demo.schema);
    dialog->findChildren<QLineEdit *>().at(1)->setText(demo.password);
    dialog->confirmButton()->click();
    // An accepted deletion ends the session, so user() can't be called from here on.
    ASSERT_TRUE(waitUntil([&] { return !root->state()->auth().currentUser(); }));
    // The message carries the date thirty days from today with the day first: on 9 June 2025 it
    // would read 09/07/2025.
    const QDate when = QDate::currentDate().addDays(30);
    EXPECT_TRUE(snackShows(u"La empresa se eliminará el "_qs + when.toString(u"dd/MM/yyyy"_qs) +
                           u". Para cancelarlo, inicia sesión desde la web en la pantalla de "
                           u"cuenta suspendida."_qs));
    ASSERT_TRUE(
        waitUntil([&] { return root->pageStack()->currentSettings().name == u"/login"_qs; }));
}

TEST_F(ProfileScreenTest, OnlyAServerCompanysAdministratorSeesTheDeletion)
{
    fixture.addLoggedUser(UserRole::supervisor, demo.schema);
    // The server's profile has to agree with the local user about not being an administrator. The
    // name stays "Ana Demo" because open() waits for it.
    server.route("GET", u"/api/auth/perfil/"_qs, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"nombre", "Ana Demo"},
                                        {"email", "ana@tienda.mx"},
                                        {"es_admin", false},
                                        {"permisos", Json::array()},
                                        {"rol", "Supervisor"}});
    });
    ProfileScreen *screen = open();
    // The label is not the answer's "rol" text: the server says "Supervisor" and the screen reads
    // "Cajero".
    EXPECT_EQ(screen->shownRole(), u"Cajero"_qs);
    EXPECT_TRUE(screen->deletionCard()->isHidden());
}

TEST_F(ProfileScreenTest, AnAvatarAnsweredAfterThePageClosedIsStillStored)
{
    ProfileScreen *screen = open();
    // The delay of 300 ms keeps the request under way while the page is popped right after the
    // click. The screen pointer must not be used after the pop.
    server.enqueue("PATCH", u"/api/auth/perfil/avatar/"_qs,
                   FakeResponse::json(200, {{"avatar", "color:4"}}).after(300ms));
    screen->presetButtons().at(4)->click();
    root->pageStack()->pop();
    ASSERT_TRUE(waitUntil([&] { return user().avatar == u"color:4"_qs; }));
    // Gives a late message the time to appear, so that its absence below means something.
    runEventLoopFor(50ms);
    EXPECT_NE(AppSnackBar::of(root.get())->shownMessage(), u"Avatar actualizado"_qs);
}

} // namespace

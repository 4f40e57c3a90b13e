// Usage: render-quotes <output folder>
// Writes quotes/ (the list, a quote's detail made at a till, one made on the web, one shown
// with a cut note and one whose texts are one long word, the new quote's note when full, the
// filters) and layaways/ (the list by state, a layaway's detail, the payment, the cancellation's
// reason and refund), each -wide and -compact, light and -dark.

#include <cstdio>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/quote_provider.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/layaways_screen.h"
#include "app/screens/login_screen.h"
#include "app/screens/quotes_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_suspend_quote.h"
#include "platform/core/shown_text.h"
#include "tools/render-support/render_demo.h"
#include "tools/render-support/render_support.h"

namespace {

const QSize kWide(1280, 800);
const QSize kCompact(390, 844);

// Gives the last overlay of the list, or null when none is open. Ask again after pressing anything
// that may open or close one, rather than keeping the pointer.
AppOverlay *top(QWidget *root)
{
    const QList<AppOverlay *> open = AppOverlay::openIn(root);
    return open.isEmpty() ? nullptr : open.last();
}

// Searches inside the current page and not the whole window, so a screen of the same type
// elsewhere in the stack is not mistaken for it. It gives null until the page holds a T, which is
// why callers poll it.
template <class T> T *current(MyApp &root)
{
    return root.pageStack()->currentPage()->findChild<T *>();
}

// Each picture at both sizes and in both looks; `open` puts on screen what the picture shows
// (a sheet is opened at the size it is drawn at), `close` takes it away again.
struct Scene
{
    // The start of the file name; renderScenes adds the size, the look and the extension.
    QString name;
    // May be empty when the page itself is the picture. Otherwise it runs four times, once for
    // each size and look, so it has to work from the same starting point each time.
    std::function<void()> open;
    // When true, the wait before the picture is 700 instead of 400, and the overlays are closed
    // after it.
    bool sheet = false;
};

// The look changes in the outer loop and the size in the inner one, so every scene is opened
// afresh for each of its four pictures: five scenes give 20 files, such as
// quotes-compact-dark.png. A failed picture turns the result false but the rest are still taken.
bool renderScenes(MyApp &root, const QString &folder, const QList<Scene> &scenes)
{
    bool ok = true;
    // Succeeds as well when the folder is already there, as in the second batch of quotes.
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        render::settle(300);
        for (const Scene &scene : scenes) {
            for (const bool compact : {false, true}) {
                // Resized before opening, because a sheet has to be opened at the size it is drawn
                // at.
                root.resize(compact ? kCompact : kWide);
                render::settle(300);
                if (scene.open)
                    scene.open();
                render::settle(scene.sheet ? 700 : 400);
                const QString path =
                    folder + u'/' + scene.name +
                    (compact ? QStringLiteral("-compact") : QStringLiteral("-wide")) +
                    (dark ? QStringLiteral("-dark") : QString()) + QStringLiteral(".png");
                ok &= render::savePicture(root.grab(), path);
                if (scene.sheet)
                    render::closeOverlays(&root, 400);
            }
        }
    }
    // Puts back the light look and the wide size, so that what follows a batch does not depend on
    // its last picture.
    root.state()->theme().setTheme(ThemeMode::light);
    root.resize(kWide);
    render::settle(300);
    return ok;
}

// Goes through three waits in order: the login page, the session, and the synchronised data. It
// gives false as soon as one of them runs out of time or the login screen is not found.
bool logIn(MyApp &root, const DemoCompany &demo)
{
    if (!render::pumpUntil(
            [&] {
                auto *gate = qobject_cast<SessionGate *>(root.pageStack()->currentPage());
                return gate && gate->shown() == QStringLiteral("login");
            },
            30000))
        return false;
    auto *login = root.findChild<LoginScreen *>();
    if (!login)
        return false;
    login->companyField()->setText(demo.schema);
    login->userField()->setText(demo.email);
    login->passwordField()->setText(demo.password);
    // Submits the form with the Return key from the password field. sendEvent delivers before it
    // returns, so the event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(login->passwordField(), &press);
    // The wait also checks that state() is not null, which makes the dereference below valid.
    if (!render::pumpUntil([&] { return root.epoca() == 1 && root.state(); }, 30000))
        return false;
    AppState &state = *root.state();
    return render::pumpUntil(
        [&] {
            // An idle synchronisation alone would not prove that the data has come, so the data is
            // checked too: more than 40 products (40 is not enough), a current branch and at least
            // one register, which openTurn needs.
            return !state.sync().sincronizando() && state.products().products().size() > 40 &&
                   state.branches().currentBranch() && !state.cash().registers().empty();
        },
        60000);
}

// Caja 1's turn, opened by the administrator with 500: the layaways take money into it.
bool openTurn(AppState &state)
{
    // A pointer that may be null, so it is checked before the register is copied into the
    // coroutine.
    const CashRegister *register1 = state.cash().registerByUid(QStringLiteral("caja-1"));
    if (!register1 || !state.auth().currentUser())
        return false;
    bool done = false;
    // Everything is passed as a parameter and nothing captured: parameters are kept in the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement. The task it returns is dropped, so `done` is what tells that it finished.
    [](AppState *s, CashRegister r, bool *finished) -> QCoro::Task<void> {
        co_await s->cash().openCut(std::nullopt, s->auth().currentUser()->uid, r, 500);
        *finished = true;
    }(&state, *register1, &done);
    render::pumpUntil([&] { return done; });
    state.cart().setSelectedRegister(QStringLiteral("caja-1"));
    // The answer comes from the open turn itself and not from `done`, which says no more than that
    // the call ended.
    return state.cash().currentOpenCutForRegister(QStringLiteral("caja-1")).has_value();
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    render::DemoShop shop;
    if (!shop.start())
        return 1;
    const DemoCompany &demo = shop.demo;
    MyApp root(shop.fixture.services(true));
    root.resize(kWide);
    root.show();
    // The order matters: openTurn dereferences the state, which is there only once logIn has
    // succeeded.
    if (!logIn(root, demo) || !openTurn(*root.state())) {
        std::fprintf(stderr, "could not log into the demo shop\n");
        return 1;
    }
    AppState &state = *root.state();
    bool ok = true;

    // Quotes.
    AppNav::go(root.pageStack()->currentPage(), QStringLiteral("/quotes"));
    // Waits for both the page and its data, since the scenes look quotes up by id in the provider.
    render::pumpUntil([&] { return current<QuotesScreen>(root) && !state.quotes().loading(); },
                      30000);
    auto *quotes = current<QuotesScreen>(root);
    if (!quotes) {
        std::fprintf(stderr, "the quotes screen did not open\n");
        return 1;
    }
    // Returns a copy, so scenes can alter the texts without touching the provider's quote. An
    // unknown id gives an empty Quote, not a failure.
    const auto quoteById = [&](const char *id) {
        const Quote *q = state.quotes().quoteById(QString::fromLatin1(id));
        return q ? *q : Quote{};
    };
    ok &= renderScenes(root, out + QStringLiteral("/quotes"),
                       {{QStringLiteral("quotes"), {}},
                        {QStringLiteral("quote-detail"),
                         [&] { quotes->_showDetails(quoteById("cot-demo-1")); }, true},
                        {QStringLiteral("quote-detail-web"),
                         [&] { quotes->_showDetails(quoteById("cot-demo-3")); }, true},
                        // One whose note came too long to show whole: only read.
                        {QStringLiteral("quote-detail-cut"),
                         [&] {
                             Quote cut = quoteById("cot-demo-1");
                             // 17 characters 60 times make 1020. Cutting to one less than the
                             // limit leaves room for the ellipsis, so the note is never longer
                             // than kShownTextLimit.
                             cut.notes = QStringLiteral("Entrega en obra, ").repeated(60);
                             cut.notes = cut.notes.left(kShownTextLimit - 1) + QChar(0x2026);
                             cut.textsWhole = false;
                             quotes->_showDetails(cut);
                         },
                         true},
                        {QStringLiteral("quote-filters"), [&] { quotes->_openFilters(); }, true}});

    // Keeps the tasks of the opened forms until main ends, past the closing of their sheets. The
    // scene runs four times, so four are gathered.
    std::vector<QCoro::Task<QVariant>> sheets;
    EntitySheetOptions sheetOptions;
    sheetOptions.primaryLabel = QStringLiteral("Guardar cotización");
    // Answers false and does nothing else, so no quote is saved from this form.
    sheetOptions.onPrimary = []() -> QCoro::Task<bool> { co_return false; };
    ok &= renderScenes(
        root, out + QStringLiteral("/quotes"),
        {// Texts of one long word (digits, a link): they break inside it.
         {QStringLiteral("quote-detail-long-word"),
          [&] {
              Quote wordy = quoteById("cot-demo-1");
              wordy.notes.clear();
              // Digits 0 to 9 over and over up to the limit, with no space to break at: position
              // 23 holds a 3.
              for (int i = 0; i < kShownTextLimit; ++i)
                  wordy.notes += QChar(u'0' + i % 10);
              wordy.customerEmail =
                  QStringLiteral("pedidos@") + QString(120, u'x') + QStringLiteral(".example.mx");
              // The guard is needed because quoteById may have given an empty quote, and front()
              // on an empty list is undefined.
              if (!wordy.lines.empty())
                  wordy.lines.front().name = QStringLiteral("Tornillo-") + QString(150, u'T');
              // The timer fires at 400, before the 700 that renderScenes waits for a sheet, so the
              // picture shows the scrolled state. A longer delay here would miss it.
              quotes->_showDetails(wordy);
              // Scrolled to the note once the sheet is in.
              QTimer::singleShot(400, &root, [&root] {
                  // Looked up when the timer fires, as the sheet may not be open by then.
                  AppOverlay *sheet = top(&root);
                  if (!sheet)
                      return;
                  for (auto *area : sheet->findChildren<QScrollArea *>())
                      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
              });
          },
          true},
         // The new quote's note, full after a paste that was cut.
         {QStringLiteral("quote-form-note-full"),
          [&] {
              sheets.push_back(showEntitySheet(
                  quotes, QStringLiteral("Nueva cotización"),
                  [&state](AppOverlay &) -> QWidget * {
                      auto *form = new QuoteForm(state.cart(), state.quotes(), std::nullopt, {});
                      // 17 characters 58 times make 986. The 29 pasted below would bring the note
                      // to 1015, so the paste is cut as long as the limit is lower than that.
                      form->notesField()->setPlainText(
                          QStringLiteral("Entrega en obra, ").repeated(58));
                      // setPlainText leaves the cursor at the start, so without this the text
                      // would be pasted in front of the note.
                      form->notesField()->moveCursor(QTextCursor::End);
                      QApplication::clipboard()->setText(
                          QStringLiteral("pago a 30 días contra entrega"));
                      form->notesField()->paste();
                      return form;
                  },
                  sheetOptions));
          },
          true}});

    // Layaways.
    AppNav::go(root.pageStack()->currentPage(), QStringLiteral("/layaways"));
    render::pumpUntil(
        [&] { return current<LayawaysScreen>(root) && !current<LayawaysScreen>(root)->loading(); },
        30000);
    auto *layaways = current<LayawaysScreen>(root);
    if (!layaways) {
        std::fprintf(stderr, "the layaways screen did not open\n");
        return 1;
    }
    // A layaway's detail, and one of its buttons pressed.
    const auto detail = [&](const char *uid, const QString &button = {}) {
        // Only the uid is handed over. The sheet may take a while to appear, hence the wait before
        // any button is looked for.
        layaways->_detalle(Json{{"uid", uid}});
        render::pumpUntil([&] { return top(&root) != nullptr; });
        if (button.isEmpty() || !top(&root))
            return;
        // Found by its object name, not by the text on it, so a change of wording does not matter
        // here.
        if (auto *pressed = top(&root)->findChild<QAbstractButton *>(button))
            pressed->click();
    };
    ok &= renderScenes(
        root, out + QStringLiteral("/layaways"),
        {{QStringLiteral("layaways"), {}},
         {QStringLiteral("layaway-detail"), [&] { detail("apt-demo-2"); }, true},
         {QStringLiteral("layaway-payment"),
          [&] { detail("apt-demo-2", QStringLiteral("payLayaway")); }, true},
         {QStringLiteral("layaway-cancel-reason"),
          [&] { detail("apt-demo-1", QStringLiteral("cancelLayaway")); }, true},
         {QStringLiteral("layaway-refund"),
          [&] {
              // Walks the whole cancellation: the detail, its cancel button, the first reason,
              // then "Continuar", which leads to the refund that is photographed.
              detail("apt-demo-1", QStringLiteral("cancelLayaway"));
              // The reasons come in an overlay opened after the detail's, so the wait is for the
              // picker itself and not for just any overlay.
              render::pumpUntil(
                  [&] { return top(&root) && top(&root)->findChild<ReasonPicker *>(); });
              auto *picker = top(&root) ? top(&root)->findChild<ReasonPicker *>() : nullptr;
              if (!picker)
                  return;
              // Needs at least one reason in the group. The short wait after it lets the dialog
              // take the choice in before it is confirmed.
              picker->choices()->buttons().first()->click();
              render::settle(100);
              // This button is found by its text, so rewording it breaks the step. Hidden ones
              // with the same text are passed over.
              for (QAbstractButton *b : top(&root)->findChildren<QAbstractButton *>()) {
                  if (b->text() == QStringLiteral("Continuar") && b->isVisible())
                      b->click();
              }
          },
          true}});
    // The list by another state.
    layaways->setStateFilter(QStringLiteral("liquidado"));
    // The new filter loads the list again, so the picture waits for it. It is taken in one form
    // only, wide and light, the look renderScenes left behind.
    render::pumpUntil([&] { return !layaways->loading(); }, 30000);
    ok &= render::saveAt(&root, kWide, out + QStringLiteral("/layaways/layaways-settled-wide.png"),
                         400);
    return ok ? 0 : 1;
}

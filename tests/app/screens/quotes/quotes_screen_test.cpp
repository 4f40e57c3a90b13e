/*
 * Runs the quotes screen inside a till window over stored quotes, with the clock fixed at one
 * moment, and checks what it lists, offers and changes. Each test gives its quotes to open(),
 * which stores them in the preferences, builds the screen and waits for the provider to finish
 * loading; window() and quotes() work only after that. The tests then press buttons in the top
 * overlay and compare the provider, the ticket and the screen. Much of that work ends after the
 * click returns, so the checks wait for a condition rather than reading at once.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/models/customer.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/quote_provider.h"
#include "app/screens/quotes/quote_detail.h"
#include "app/screens/quotes_screen.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "app/widgets/ui/app_scaffold.h"
#include "platform/core/clock.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"
#include "tests/app/screens/quotes/counter_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The sample dates are judged against this noon of 10 June 2025: a quote valid until 4 June is
// past its date and one valid until 1 July is not.
const DateTime kNow = DateTime::local(2025, 6, 10, 12);

// A snapshot of a ticket with two bags of rice of the shop, for the customer `customer`.
Json riceTicket(const QString &customer, const QString &register_ = u"caja-9"_s)
{
    // The register caja-9 differs from the till's own caja-1, and the price 30 from the shelf's
    // 32.50, so a conversion shows which of them came from the snapshot.
    return {{"items", Json::array({{{"id", "p-arroz"},
                                    {"presentacion_uid", "pr-arroz"},
                                    {"name", "Arroz 1 kg"},
                                    {"price", 30.0},
                                    {"quantity", 2.0},
                                    {"factorConversion", 1.0},
                                    {"unitSymbol", "pz"}}})},
            {"selectedCustomerId", json::fromQString(customer)},
            {"selectedRegisterId", json::fromQString(register_)},
            {"discountType", "percent"},
            {"discountValue", 0.0}};
}

// Builds a quote created on 1 June 2025 with one line of 2 x 30 = 60. The snapshot is made last
// because it copies the customer id chosen above; without one it holds an empty string.
Quote quote(const QString &id, const QString &folio, const QuoteStatus status, const int validDays,
            const QString &customer = {}, const QString &origin = u"movil"_s)
{
    Quote q;
    q.id = id;
    q.folio = folio;
    q.createdAt = DateTime::local(2025, 6, 1, 9);
    // A day past the end of the month rolls over: 30 valid days give 31 June, which becomes 1
    // July, while 3 give 4 June.
    q.validUntil = DateTime::local(2025, 6, 1 + validDays, 23, 59);
    q.status = status;
    q.customerName = customer;
    // Only two names get an id. Other customers, such as Beto Ruiz, exist on the quote as text
    // alone.
    if (customer == u"Carla Soto"_s)
        q.customerId = u"cli-carla"_s;
    if (customer == u"Ana López"_s)
        q.customerId = u"cli-nadie"_s; // not a customer of this device
    q.lines = {QuoteLine{u"Arroz 1 kg"_s, 2, u"pz"_s, 30, 0}};
    q.subtotal = 60;
    q.total = 60;
    q.origin = origin;
    q.cartSnapshot = riceTicket(q.customerId.value_or(QString()));
    return q;
}

// Five quotes: pending and valid, pending and past its date, accepted, converted, rejected;
// one of them made on the web.
std::vector<Quote> sample()
{
    // The tests rely on this order and on these folios: q4 is the only one with 24 in its folio,
    // so a search for cot-25 leaves it out, and q2 is stored as pending although its date has
    // passed.
    return {quote(u"q1"_s, u"COT-250601-AAAA"_s, QuoteStatus::pending, 30, u"Carla Soto"_s),
            quote(u"q2"_s, u"COT-250601-BBBB"_s, QuoteStatus::pending, 3, u"Beto Ruiz"_s),
            quote(u"q3"_s, u"COT-250601-CCCC"_s, QuoteStatus::accepted, 30, u"Ana López"_s),
            quote(u"q4"_s, u"COT-240601-DDDD"_s, QuoteStatus::converted, 30),
            quote(u"q5"_s, u"COT-250601-EEEE"_s, QuoteStatus::rejected, 30, {}, u"web"_s)};
}

// Writes the quotes under the provider's own key and in its stored form. The pending and deleted
// lists start empty, so the ids a test finds there later come from its own actions.
void store(Preferences &preferences, const std::vector<Quote> &quotes)
{
    Json list = Json::array();
    for (const Quote &q : quotes)
        list.push_back(q.toMap());
    preferences.setString(
        QuoteProvider::kPrefKey,
        json::dump({{"quotes", list}, {"pending", Json::array()}, {"deleted", Json::array()}}));
}

// Keeps the order of the list, so comparing the result also checks how the quotes are sorted.
QStringList folios(const QList<Quote> &quotes)
{
    QStringList out;
    for (const Quote &q : quotes)
        out << q.folio;
    return out;
}

// Holds the till, the record of what was shared and the fixed clock. Googletest builds a new one
// for each test, so the recorded documents and the opener's answer don't carry over.
class QuotesScreenTest : public ::testing::Test
{
protected:
    QuotesScreenTest()
    {
        // The clock and the id generator are global, so both are set before a test creates
        // anything that reads them.
        Clock::setForTesting([] { return kNow.microsecondsSinceEpoch(); });
        UniqueClockIds::resetForTesting();
    }
    // Gives the clock back even when a fatal assertion ends the test early, so that later tests
    // don't run in June 2025.
    ~QuotesScreenTest() override { Clock::setForTesting(nullptr); }

    // Builds a new till with these quotes stored and shows the screen in it. A second call
    // replaces the previous fixture, so pointers and references taken from the earlier one must
    // not be used afterwards.
    QuotesScreen *open(const std::vector<Quote> &quotes, const bool compact = false)
    {
        // The quotes are handed over as a callback on the preferences, copied into it so that it
        // doesn't depend on the caller's vector.
        counter = std::make_unique<CounterFixture>(UserRole::admin,
                                                   [quotes](Preferences &p) { store(p, quotes); });
        // Stands in for the system's opener: it records each document before answering, so a
        // refused one is recorded too.
        auto *screen = new QuotesScreen(counter->state(), [this](const SharedDocument &document) {
            shared.push_back(document);
            return openerWorks;
        });
        counter->show(screen, compact);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] { return !counter->state().quotes().loading(); }));
        settleEvents();
        return screen;
    }
    QWidget *window() { return &counter->window(); }
    QuoteProvider &quotes() { return counter->state().quotes(); }
    // The detail sheet of `q`, open.
    void details(QuotesScreen *screen, const Quote &q)
    {
        // Opens the sheet for the quote passed in, which may differ from the one the provider
        // holds; the web case below uses this.
        screen->_showDetails(q);
        // The share button is offered in every state tested here, so its arrival tells that the
        // sheet is ready. A failure here ends only this helper, not the test that called it.
        ASSERT_NE(waitForButton(window(), u"shareQuote"_s), nullptr);
    }

    std::unique_ptr<CounterFixture> counter;
    std::vector<SharedDocument> shared;
    // Read at each share through the captured fixture, so a test can change it after the screen is
    // built.
    bool openerWorks = true;
};

// Checks the static rules on plain quotes first, without a window, then the same rules through the
// screen's controls.
TEST_F(QuotesScreenTest, CountsFiltersSearchesAndBadgesFollowTheQuotesAndTheirDates)
{
    Clock::setForTesting([] { return kNow.microsecondsSinceEpoch(); });
    const std::vector<Quote> quotes = sample();
    const Quote &valid = quotes[0];
    const Quote &expired = quotes[1];
    // A pending quote past its date doesn't count as pending: the expired one together with an
    // accepted one gives 0 pendientes. The singular is used for exactly one, and zero takes the
    // plural.
    EXPECT_EQ(QuotesScreen::subtitle({valid}), u"1 cotización · 1 pendiente"_s);
    EXPECT_EQ(QuotesScreen::subtitle({expired, quotes[2]}), u"2 cotizaciones · 0 pendientes"_s);
    EXPECT_EQ(QuotesScreen::subtitle({}), u"0 cotizaciones · 0 pendientes"_s);

    using F = QuotesScreen::Filter;
    // Each sample quote belongs to exactly one status filter. q2 is pending in storage but appears
    // under expired and not under pending.
    const struct
    {
        F filter;
        QStringList ids;
    } filters[] = {
        {F::all, {u"q1"_s, u"q2"_s, u"q3"_s, u"q4"_s, u"q5"_s}},
        {F::pending, {u"q1"_s}},
        {F::expired, {u"q2"_s}},
        {F::accepted, {u"q3"_s}},
        {F::converted, {u"q4"_s}},
        {F::rejected, {u"q5"_s}},
    };
    for (const auto &c : filters) {
        QStringList ids;
        for (const Quote &q : quotes) {
            if (QuotesScreen::matches(q, {}, c.filter))
                ids << q.id;
        }
        EXPECT_EQ(ids, c.ids) << qPrintable(QuotesScreen::filterLabel(c.filter));
    }
    // The search ignores case and accents, so both LÓP and lopez find Ana López, and it matches in
    // the middle of a folio. Her customer id is cli-nadie, yet nadie finds nothing: ids are not
    // searched.
    const struct
    {
        QString search;
        QStringList ids;
    } searches[] = {
        {u"cot-25"_s, {u"q1"_s, u"q2"_s, u"q3"_s, u"q5"_s}},
        {u"LÓP"_s, {u"q3"_s}},
        {u"lopez"_s, {u"q3"_s}},
        {u"ddd"_s, {u"q4"_s}},
        {u"nadie"_s, {}},
    };
    for (const auto &c : searches) {
        QStringList ids;
        for (const Quote &q : quotes) {
            if (QuotesScreen::matches(q, c.search, F::all))
                ids << q.id;
        }
        EXPECT_EQ(ids, c.ids) << qPrintable(c.search);
    }
    // The index points into the sample. q2 gets the warning badge from its date, not from its
    // stored status.
    const struct
    {
        int index;
        QString text;
        AppBadgeVariant variant;
    } badges[] = {
        {0, u"Pendiente"_s, AppBadgeVariant::outline},
        {1, u"Vencida"_s, AppBadgeVariant::warning},
        {2, u"Aceptada"_s, AppBadgeVariant::success},
        {3, u"Convertida en venta"_s, AppBadgeVariant::secondary},
        {4, u"Rechazada"_s, AppBadgeVariant::destructive},
    };
    for (const auto &c : badges) {
        EXPECT_EQ(QuotesScreen::statusBadge(quotes[std::size_t(c.index)]).text, c.text);
        EXPECT_EQ(QuotesScreen::statusBadge(quotes[std::size_t(c.index)]).variant, c.variant);
    }

    // On screen: the subtitle, the search and the filters sheet.
    QuotesScreen *screen = open(quotes);
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, u"5 cotizaciones · 1 pendiente"_s);
    EXPECT_EQ(screen->visible().size(), 5);
    // The spaces around the text must be ignored: the folios contain none, so a literal match
    // would find nothing instead of 4.
    QTest::keyClicks(screen->bar()->search()->edit(), u"  cot-25 "_s);
    ASSERT_TRUE(waitUntil([&] { return screen->visible().size() == 4; }));
    screen->bar()->search()->edit()->clear();
    ASSERT_TRUE(waitUntil([&] { return screen->visible().size() == 5; }));

    screen->bar()->filtersButton()->click();
    AppSelect *select = nullptr;
    // The sheet may not be open on the first tries, so both the overlay and the selector are
    // looked up again each time.
    ASSERT_TRUE(waitUntil([&] {
        const QList<AppOverlay *> open = AppOverlay::openIn(window());
        select =
            open.isEmpty() ? nullptr : open.last()->findChild<AppSelect *>(u"quoteStatusFilter"_s);
        return select != nullptr;
    }));
    choose(select, 2); // "Vencidas"
    waitForButton(window(), u"Aplicar"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return screen->filter() == QuotesScreen::Filter::expired; }));
    EXPECT_EQ(folios(screen->visible()), QStringList{u"COT-250601-BBBB"_s});
    // The button counts the filters in use: 1 with a status chosen, 0 once it is reset.
    EXPECT_EQ(screen->bar()->filtersButton()->count(), 1);
    screen->bar()->filtersButton()->click();
    waitForButton(window(), u"Restablecer"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return screen->filter() == QuotesScreen::Filter::all; }));
    EXPECT_EQ(screen->bar()->filtersButton()->count(), 0);

    // Nothing found: the search's empty state; nothing at all: the way to the till.
    screen->setSearchText(u"nadie"_s);
    EXPECT_EQ(screen->list()->emptyState()->title(), u"Sin resultados"_s);
    // The local vector hides the fixture's method of the same name, hence this->. The loop runs
    // over that copy, so removing quotes from the provider doesn't disturb it.
    for (const Quote &q : quotes)
        runTask(this->quotes().remove(q.id));
    // The search text nadie is still set, so this also checks that having no quotes at all takes
    // precedence over finding none.
    ASSERT_TRUE(
        waitUntil([&] { return screen->list()->emptyState()->title() == u"Sin cotizaciones"_s; }));
    EXPECT_NE(screen->list()->emptyState()->actionButton(), nullptr);
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, u"0 cotizaciones · 0 pendientes"_s);
}

// Walks through the states a quote can be in and checks which buttons its sheet has, then presses
// accept and reject and follows the change to the provider.
TEST_F(QuotesScreenTest, TheDetailOffersWhatEachQuoteAllows)
{
    QuotesScreen *screen = open(sample());
    struct Case
    {
        std::size_t index;
        bool acceptReject;
        bool convert;        // shown
        bool convertEnabled; // only for a quote made at a till
        bool webHint;
    };
    // q1, pending and valid, is left out here because the steps below use it for the web case and
    // for accepting.
    const Case cases[] = {
        {1, true, true, true, false},    // pending and expired: still decided and converted
        {2, false, true, true, false},   // accepted at a till
        {3, false, false, false, false}, // converted: duplicate, delete, share
        {4, false, false, false, false}, // rejected
    };
    const std::vector<Quote> kinds = sample();
    for (const Case &c : cases) {
        SCOPED_TRACE(kinds[c.index].folio.toStdString());
        details(screen, kinds[c.index]);
        // A null button means the sheet doesn't have it, which is different from a button that is
        // shown but disabled.
        EXPECT_EQ(topButton(window(), u"acceptQuote"_s) != nullptr, c.acceptReject);
        EXPECT_EQ(topButton(window(), u"rejectQuote"_s) != nullptr, c.acceptReject);
        QPushButton *convert = topButton(window(), u"convertQuote"_s);
        EXPECT_EQ(convert != nullptr, c.convert);
        if (convert) {
            EXPECT_EQ(convert->isEnabled(), c.convertEnabled);
        }
        EXPECT_NE(topButton(window(), u"duplicateQuote"_s), nullptr);
        EXPECT_NE(topButton(window(), u"removeQuote"_s), nullptr);
        EXPECT_TRUE(topTexts(window()).contains(quoteDetailHint(kinds[c.index])));
        // The lookups search the top overlay, so each sheet must be gone before the next case
        // opens its own.
        AppOverlay::openIn(window()).last()->finish();
        ASSERT_TRUE(waitForNoOverlay(window()));
    }

    // A pending quote made on the web: convert is there but off, and the hint says where.
    Quote web = kinds[0];
    // Changes only this local copy; the provider keeps q1 as made on the till, and the accept step
    // below uses it that way.
    web.origin = u"web"_s;
    details(screen, web);
    EXPECT_FALSE(topButton(window(), u"convertQuote"_s)->isEnabled());
    EXPECT_TRUE(topTexts(window()).contains(
        u"Esta cotización se creó en la web; conviértela en venta desde ahí."_s));
    const QStringList texts = topTexts(window());
    EXPECT_TRUE(texts.contains(u"2 pz x $30.00 = $60.00"_s)) << qPrintable(texts.join(u'|'));
    EXPECT_TRUE(texts.contains(u"Carla Soto"_s));
    EXPECT_TRUE(texts.contains(u"1 jul 2025"_s)); // valid until
    AppOverlay::openIn(window()).last()->finish();
    ASSERT_TRUE(waitForNoOverlay(window()));

    // "Aceptada" closes the sheet and changes the status, queued for the server.
    details(screen, kinds[0]);
    topButton(window(), u"acceptQuote"_s)->click();
    ASSERT_TRUE(waitForNoOverlay(window()));
    // The sheet closing doesn't prove that the status is already stored, so that is waited for
    // separately.
    ASSERT_TRUE(
        waitUntil([&] { return quotes().quoteById(u"q1"_s)->status == QuoteStatus::accepted; }));
    EXPECT_EQ(quotes().pendingIds(), QStringList{u"q1"_s});
    // q1 was the only quote counted as pending, so accepting it takes the subtitle from 1 to 0; q2
    // is past its date and doesn't count.
    ASSERT_TRUE(waitUntil([&] {
        return screen->scaffold()->inputs().subtitle == u"5 cotizaciones · 0 pendientes"_s;
    }));
    // Read from the provider again, since its list has changed. Being past its date doesn't stop a
    // quote from being rejected.
    details(screen, *quotes().quoteById(u"q2"_s));
    topButton(window(), u"rejectQuote"_s)->click();
    ASSERT_TRUE(
        waitUntil([&] { return quotes().quoteById(u"q2"_s)->status == QuoteStatus::rejected; }));
}

// A quote whose note was cut to be shown opens read-only and says why: only deleting and
// sharing are offered, and a tap on the others changes nothing.
TEST_F(QuotesScreenTest, AQuoteWithACutNoteOpensReadOnly)
{
    Quote cut = sample()[0];
    // The text with its ellipsis is exactly as long as the limit, the shape a cut note has.
    cut.notes = QString(kShownTextLimit - 1, u'n') + QChar(0x2026);
    cut.textsWhole = false;
    QuotesScreen *screen = open({cut});
    // Taken after loading, so the comparison at the end is against what the provider really holds
    // and not against the quote built here.
    const Quote shown = quotes().quotes().front();
    ASSERT_FALSE(shown.textsWhole);
    details(screen, shown);
    EXPECT_TRUE(topTexts(window()).contains(QuoteProvider::kTextosRecortados));
    for (const QString &name :
         {u"acceptQuote"_s, u"rejectQuote"_s, u"duplicateQuote"_s, u"convertQuote"_s}) {
        // Here the actions are present but disabled, unlike those of a converted or rejected
        // quote, which the sheet leaves out.
        QPushButton *button = topButton(window(), name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_FALSE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(topButton(window(), u"removeQuote"_s)->isEnabled());
    EXPECT_TRUE(topButton(window(), u"shareQuote"_s)->isEnabled());
    // Gives an unwanted change time to happen; checking right after the taps could pass too early.
    settleEvents();
    EXPECT_EQ(quotes().quotes(), std::vector<Quote>{shown});
    EXPECT_TRUE(quotes().pendingIds().isEmpty());
    EXPECT_TRUE(counter->state().cart().items().empty());
}

// Outside texts of one long word (a run of digits, a pasted link) break inside the word: at the
// phone's width and the desk's, every text of the detail stays inside the sheet, as tall as its
// lines.
TEST_F(QuotesScreenTest, TheDetailWrapsAWordLongerThanTheSheet)
{
    Quote wordy = sample()[0];
    QString digits;
    // Repeats 0123456789 up to the limit exactly, without a space to break at, so the note is as
    // long as it can be and still shown whole.
    for (int i = 0; i < kShownTextLimit; ++i)
        digits += QChar(u'0' + i % 10);
    wordy.notes = digits;
    wordy.customerEmail = u"pedidos@"_s + QString(300, u'x') + u".example.mx"_s;
    wordy.lines.front().name = u"Tornillo-"_s + QString(400, u'T');
    // Each pass opens its own till, so the panel and labels of the compact one are gone when the
    // wide one is measured.
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "wide");
        QuotesScreen *screen = open({wordy}, compact);
        details(screen, quotes().quotes().front());
        QWidget *panel = AppOverlay::openIn(window()).last()->panel();
        ASSERT_LE(panel->width(), window()->width());
        bool noteShown = false;
        for (KitLabel *label : panel->findChildren<KitLabel *>()) {
            // Hidden or empty labels take no part, as their geometry says nothing about what can
            // be read.
            if (!label->isVisibleTo(panel) || label->text().isEmpty())
                continue;
            // A label's position is relative to its parent, so it is mapped to the panel before
            // the edges are compared.
            const QRect box(label->mapTo(panel, QPoint(0, 0)), label->size());
            EXPECT_GE(box.left(), 0) << label->text().left(30).toStdString();
            EXPECT_LE(box.right(), panel->width()) << label->text().left(30).toStdString();
            if (label->wordWrap()) {
                // A wrapped label lower than its text needs at that width would cut off its last
                // lines.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().left(30).toStdString();
            }
            // Proves that the loop really met the long note; without this the test would also pass
            // if the sheet left it out.
            noteShown |= label->text() == digits;
        }
        EXPECT_TRUE(noteShown);
        // Nor a column of blank space under the texts to scroll through.
        for (QScrollArea *area : panel->findChildren<QScrollArea *>()) {
            QWidget *content = area->widget();
            if (!content || !content->layout())
                continue;
            // The content may be as tall as the larger of the view and its texts. With a view of
            // 600, texts needing 400 allow 600 and texts needing 900 allow 900; anything more
            // would be blank space.
            EXPECT_LE(content->height(),
                      std::max(area->viewport()->height(),
                               content->layout()->totalHeightForWidth(content->width())));
        }
        AppOverlay::openIn(window()).last()->finish();
        ASSERT_TRUE(waitForNoOverlay(window()));
    }
}

// Converts one quote into an empty ticket, then another onto the ticket the first one filled, so
// the order of the steps matters.
TEST_F(QuotesScreenTest, ConvertingAsksOnlyBeforeReplacingATicketWithLines)
{
    QuotesScreen *screen = open(sample());
    // Made before the first action, so that no message can appear before it is listening.
    SnackRecorder snacks(window());
    CartProvider &cart = counter->state().cart();
    ASSERT_TRUE(cart.items().empty());

    // An empty ticket: nothing is asked; the quote's lines, prices and customer come in and the
    // ticket stays on this till's register.
    details(screen, *quotes().quoteById(u"q1"_s));
    topButton(window(), u"convertQuote"_s)->click();
    ASSERT_TRUE(snacks.waitFor(u"Cotización COT-250601-AAAA cargada en la venta"_s));
    ASSERT_EQ(cart.items().size(), 1u);
    EXPECT_EQ(cart.items()[0].productId, u"p-arroz"_s);
    EXPECT_EQ(cart.items()[0].quantity, 2);
    EXPECT_EQ(cart.items()[0].productPrice, 30); // as quoted, not the shelf's 32.50
    ASSERT_TRUE(cart.selectedCustomer());
    EXPECT_EQ(cart.selectedCustomer()->uid, u"cli-carla"_s);
    // The snapshot names caja-9, but the ticket keeps caja-1: the quote doesn't move the sale to
    // another register.
    EXPECT_EQ(cart.selectedRegisterId(), std::optional<QString>(u"caja-1"_s));
    EXPECT_EQ(quotes().quoteById(u"q1"_s)->status, QuoteStatus::converted);

    // With lines on the ticket it asks; dismissed, nothing changes.
    const CartSnapshot before = cart.toSnapshot();
    // Called directly, without the detail sheet, so the question is the only overlay the steps
    // below have to deal with.
    screen->_convertToSale(*quotes().quoteById(u"q3"_s));
    QPushButton *replace = waitForButton(window(), u"Reemplazar"_s);
    ASSERT_NE(replace, nullptr);
    EXPECT_TRUE(topTexts(window()).contains(
        u"El carrito tiene artículos. Se reemplazarán por los de la cotización "
        u"COT-250601-CCCC."_s));
    waitForButton(window(), u"Cancelar"_s)->click();
    ASSERT_TRUE(waitForNoOverlay(window()));
    // A change made late by the dismissed question would show up in this time, before the ticket
    // is compared.
    runEventLoopFor(20ms);
    EXPECT_EQ(cart.toSnapshot(), before);
    EXPECT_EQ(quotes().quoteById(u"q3"_s)->status, QuoteStatus::accepted);

    // Confirmed: replaced. A customer this device does not have converts without one.
    screen->_convertToSale(*quotes().quoteById(u"q3"_s));
    waitForButton(window(), u"Reemplazar"_s)->click();
    ASSERT_TRUE(snacks.waitFor(u"Cotización COT-250601-CCCC cargada en la venta"_s));
    // The ticket had Carla Soto from the first conversion, so this also checks that replacing it
    // removes the previous customer.
    EXPECT_FALSE(cart.selectedCustomer());
    EXPECT_EQ(quotes().quoteById(u"q3"_s)->status, QuoteStatus::converted);
}

// Goes from one quote to many: duplicates the converted q4, deletes the copy, then deletes three
// picked rows together. The deleted ids add up across the steps.
TEST_F(QuotesScreenTest, DuplicatingDeletingAndDeletingSeveralAtOnce)
{
    QuotesScreen *screen = open(sample());
    SnackRecorder snacks(window());

    details(screen, *quotes().quoteById(u"q4"_s));
    topButton(window(), u"duplicateQuote"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return quotes().quotes().size() == 6; }));
    // Copied by value because its id and folio are still needed after the quote is deleted. The
    // new quote is expected at the front of the list.
    const Quote copy = quotes().quotes().front();
    EXPECT_TRUE(snacks.waitFor(u"Se creó "_s + copy.folio));
    EXPECT_EQ(copy.status, QuoteStatus::pending);
    // The copy doesn't keep q4's date of 1 July: it runs from the fixed day, 10 June plus 15 days,
    // to the end of 25 June.
    EXPECT_EQ(copy.validUntil, DateTime::local(2025, 6, 25, 23, 59));

    details(screen, copy);
    topButton(window(), u"removeQuote"_s)->click();
    QPushButton *confirm = waitForButton(window(), u"Eliminar"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(topTexts(window()).contains(u"Se eliminará la cotización "_s + copy.folio +
                                            u". Esta acción no se puede deshacer."_s));
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return quotes().quotes().size() == 5; }));
    EXPECT_EQ(quotes().deletedIds(), QStringList{copy.id});

    // Three picked in the list, deleted one after the other, one message.
    ASSERT_TRUE(waitUntil([&] { return screen->visible().size() == 5; }));
    DataListCanvas *canvas = screen->list()->canvas();
    // Looked up at each use, because the button may not be there until a row has been picked.
    const auto bulkButton = [&] {
        return screen->list()->bulkBar()->findChild<QPushButton *>(u"removeQuotes"_s);
    };
    int picked = 0;
    // Rows 0, 2 and 4 are q1, q3 and q5, which leaves q2 and q4 at the end.
    for (const int row : {0, 2, 4}) {
        // The check boxes aren't clicked as widgets: the canvas gives the rectangle for a row, and
        // the click goes to that point of its viewport.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->checkRect(row).center());
        ++picked;
        // The next tap only once this one is taken: never two taps read as one.
        ASSERT_TRUE(waitUntil([&] {
            return bulkButton() && bulkButton()->text() == u"Eliminar (%1)"_s.arg(picked);
        })) << row;
    }
    QPushButton *bulk = bulkButton();
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->text(), u"Eliminar (3)"_s);
    bulk->click();
    ASSERT_NE(waitForButton(window(), u"Eliminar"_s), nullptr);
    EXPECT_TRUE(topTexts(window()).contains(
        u"Se eliminarán 3 cotizaciones. Esta acción no se puede deshacer."_s));
    topButton(window(), u"Eliminar"_s)->click();
    ASSERT_TRUE(snacks.waitFor(u"Cotizaciones eliminadas"_s));
    // Three deletions give one message, not one for each quote.
    EXPECT_EQ(snacks.messages().count(u"Cotizaciones eliminadas"_s), 1);
    // The list is filtered again on the worker: wait for its answer, not for the message.
    ASSERT_TRUE(waitUntil([&] { return screen->visible().size() == 2; }));
    EXPECT_EQ(folios(screen->visible()), (QStringList{u"COT-250601-BBBB"_s, u"COT-240601-DDDD"_s}));
    // The ids are in the order of deletion: the copy from the earlier step first, then the three
    // rows from top to bottom.
    EXPECT_EQ(quotes().deletedIds(), (QStringList{copy.id, u"q1"_s, u"q3"_s, u"q5"_s}));
    // The selection must not keep keys of quotes that no longer exist.
    EXPECT_TRUE(screen->list()->selection().selectedKeys().isEmpty());
}

// Shares the same quote twice, with an opener that first accepts the document and then refuses it.
TEST_F(QuotesScreenTest, SharingWritesThePdfUnderASafeNameAndSaysWhenItCannot)
{
    std::vector<Quote> quotes = sample();
    // The slashes, dots and space can't stay in the file name: COT/../x y becomes COTxy there,
    // while the message to the customer keeps the folio as written.
    quotes[0].folio = u"COT/../x y"_s;
    QuotesScreen *screen = open(quotes);
    SnackRecorder snacks(window());
    details(screen, quotes[0]);
    topButton(window(), u"shareQuote"_s)->click();
    // The first PDF gets its own limit of 30 seconds for the document to reach the opener.
    ASSERT_TRUE(waitUntil([&] { return shared.size() == 1; }, 30s));
    EXPECT_TRUE(shared[0].path.endsWith(u"/cotizacion_COTxy.pdf"_s)) << qPrintable(shared[0].path);
    QFile file(shared[0].path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF begins with these characters, so this shows that a real document was written and not
    // just an empty file.
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    // The amount and the date come from the quote: a total of 60 and a validity that rolled over
    // from 31 June to 1 July.
    EXPECT_TRUE(shared[0].text.startsWith(u"Hola Carla Soto, te comparto la cotización COT/../x y "
                                          u"por $60.00. Vigente hasta 01/07/2025."_s))
        << qPrintable(shared[0].text);
    // The sheet stays open, so the quote can be shared again.
    EXPECT_NE(topButton(window(), u"shareQuote"_s), nullptr);

    // When the system cannot open it, the message says where the PDF was kept.
    openerWorks = false;
    topButton(window(), u"shareQuote"_s)->click();
    // The opener records the document before refusing it, so the count reaches 2 here as well.
    ASSERT_TRUE(waitUntil([&] { return shared.size() == 2; }));
    // The path is shown with the separators of the platform, so the expected text has to convert
    // them too.
    EXPECT_TRUE(snacks.waitFor(u"El sistema no pudo abrir el PDF. Quedó guardado en "_s +
                               QDir::toNativeSeparators(shared[1].path)));
}

} // namespace

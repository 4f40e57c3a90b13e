/*
 * Drives the SugeridosPos strip against a fake server and checks what it asks for, what it shows
 * and what it drops. SetUp routes the strip's path to a handler that records the query and replies
 * with whatever `answer` holds when the request arrives; give() then hands the strip a whole
 * ticket. Requests are asynchronous, so a test sets `answer` and `slowKey` before give() and waits
 * for a recorded key, a chip or a message before it asserts.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/models/cart_item.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/pos/sugeridos_pos.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/app/providers/pos/pos_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The presentation id follows from the product id ("b" gives "b-r"), so two lines of one product
// also share their presentation.
CartItem line(const QString &productId, const bool gift = false)
{
    CartItem item;
    item.productId = productId;
    item.presentationId = productId + u"-r"_s;
    item.isPromoGift = gift;
    return item;
}

Json suggestion(const QString &uid, const double porcentaje)
{
    return Json{{"producto_uid", uid.toStdString()}, {"porcentaje", porcentaje}};
}

class SugeridosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLog::init();
        ASSERT_TRUE(server.listen());
        // No session is opened in these tests, so the server has to accept requests without one.
        server.setAuthRequired(false);
        preferences = std::make_unique<Preferences>(dir.filePath(u"p.json"_s));
        secure = std::make_unique<FileSecureStore>(dir.filePath(u"s.json"_s));
        api = std::make_unique<ApiService>(server.baseUrl(), *secure, *preferences);
        for (const char *uid : {"a", "b", "c", "d", "e", "f", "g", "h", "off"})
            catalogue.addProduct(QString::fromLatin1(uid),
                                 u"Producto "_s + QString::fromLatin1(uid));
        // The catalogue hands out const products, hence the cast. This gives the tests a product
        // that exists but is inactive, as opposed to one the catalogue has never heard of.
        const_cast<Product &>(catalogue.product(u"off"_s)).isActive = false;
        // `answer` and `slowKey` are read per request, not when the route is registered, so a test
        // can change them between two calls of give().
        server.route("GET", SugeridosPos::kPath, [this](const FakeRequest &request) {
            keys.append(request.queryValue(u"producto_uid"_s));
            limits.append(request.queryValue(u"limite"_s));
            FakeResponse response = FakeResponse::json(200, {{"sugeridos", answer}});
            if (request.queryValue(u"producto_uid"_s) == slowKey)
                response.after(300ms);
            return response;
        });
        window.resize(600, 200);
        strip = new SugeridosPos(*api, &window);
        strip->resize(600, 44);
        // isVisible() is false for a child whose window is hidden, so without this the visibility
        // checks on the strip could not pass.
        window.show();
    }

    // Replaces the strip's inputs as a whole; a product chosen from a chip ends up in `added` by
    // its uid.
    void give(const std::vector<CartItem> &items, const bool online = true)
    {
        strip->setInputs(items, &catalogue, online,
                         [this](const Product &p) { added.append(p.uid); });
    }
    QStringList chipNames() const
    {
        QStringList names;
        for (QAbstractButton *chip : strip->chips())
            names.append(chip->text());
        return names;
    }

    // Members are destroyed in reverse order: the window, which owns the strip, goes before the
    // catalogue and the service the strip works with, and the directory holding the store files
    // goes last.
    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
    TestCatalogue catalogue;
    QWidget window;
    SugeridosPos *strip = nullptr;
    Json answer = Json::array();
    // The request with exactly this key has its reply held back for 300 ms.
    QString slowKey;
    // The product key of each request that reached the handler, in order of arrival; its size
    // tells how often the strip asked.
    QStringList keys;
    QStringList limits;
    QStringList added;
};

TEST_F(SugeridosTest, TheKeyIsTheTicketsProductsOnceInOrder)
{
    // Lines b, a, b and the gift z give a, b: the repeat counts once, the gift is left out, and
    // the uids are sorted instead of following the ticket.
    EXPECT_EQ(SugeridosPos::_uids({line(u"b"_s), line(u"a"_s), line(u"b"_s), line(u"z"_s, true)}),
              QStringList({u"a"_s, u"b"_s}));
    // Only gifts, or offline: nothing is asked and nothing shown.
    give({line(u"a"_s, true)});
    give({line(u"a"_s)}, false);
    // A request that must not happen cannot be waited for, so the loop runs for a while to let a
    // stray one arrive.
    runEventLoopFor(50ms);
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_FALSE(strip->isVisible());

    // The ticket lists b first, yet the query is "a,b". The sorted key is what makes the same
    // products in another order count as unchanged below.
    give({line(u"b"_s), line(u"a"_s)});
    ASSERT_TRUE(waitUntil([this] { return keys.size() == 1; }));
    EXPECT_EQ(keys.front(), u"a,b"_s);
    EXPECT_EQ(limits.front(), u"10"_s);
    // A rebuild with the same products (a quantity changed) asks nothing more.
    give({line(u"a"_s), line(u"b"_s)});
    runEventLoopFor(50ms);
    EXPECT_EQ(keys.size(), 1);
}

TEST_F(SugeridosTest, ShowsAtMostFiveFromTheCatalogueThatAreNotInTheTicket)
{
    // Nine suggestions leave five: a is already in the ticket, c has a share of only 0.5 while d
    // passes with 1, fantasma is not in the catalogue and off is inactive.
    answer = Json::array({suggestion(u"a"_s, 90), suggestion(u"c"_s, 0.5), suggestion(u"d"_s, 1),
                          suggestion(u"fantasma"_s, 80), suggestion(u"off"_s, 70),
                          suggestion(u"e"_s, 2.5), suggestion(u"f"_s, 3), suggestion(u"g"_s, 4),
                          suggestion(u"h"_s, 5)});
    give({line(u"a"_s), line(u"b"_s)});
    ASSERT_TRUE(waitUntil([this] { return !strip->chips().isEmpty(); }));
    // The chips keep the order of the answer, not the highest share first: d with 1 leads and h
    // with 5 ends.
    EXPECT_EQ(chipNames(), QStringList({u"Producto d"_s, u"Producto e"_s, u"Producto f"_s,
                                        u"Producto g"_s, u"Producto h"_s}));
    EXPECT_EQ(strip->chips()[0]->toolTip(), u"En 1% de las ventas con lo que lleva el ticket"_s);
    // The share is rounded to a whole number with halves going up, so 2.5 reads as 3%.
    EXPECT_EQ(strip->chips()[1]->toolTip(), u"En 3% de las ventas con lo que lleva el ticket"_s);
    EXPECT_TRUE(strip->isVisible());
    QTest::mouseClick(strip->chips()[0], Qt::LeftButton);
    EXPECT_EQ(added, QStringList({u"d"_s}));
}

// Five long names in a compact strip: the chips run on out of sight, the caption stays whole.
TEST_F(SugeridosTest, TheCaptionIsNeverCutByTheChips)
{
    answer = Json::array();
    for (int n = 1; n <= 5; ++n) {
        const QString uid = u"largo-%1"_s.arg(n);
        catalogue.addProduct(uid, u"Refresco de cola retornable 2.5 L %1"_s.arg(n));
        // The shares run from 9 down to 5, well above the 0.5 that keeps a suggestion out, so all
        // five become chips.
        answer.push_back(suggestion(uid, 10 - n));
    }
    window.resize(420, 200);
    strip->resize(420, 44);
    give({line(u"a"_s)});
    ASSERT_TRUE(waitUntil([this] { return strip->chips().size() == 5; }));
    PosText *caption = nullptr;
    // The search goes by text(); whether the caption is cut is judged afterwards from its width
    // and from shownText().
    for (PosText *text : strip->findChildren<PosText *>()) {
        if (text->text() == u"Se lleva con"_s)
            caption = text;
    }
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(waitUntil([caption] { return caption->isVisible(); }));
    EXPECT_GE(caption->width(), caption->sizeHint().width());
    EXPECT_EQ(caption->shownText(), u"Se lleva con"_s);
}

TEST_F(SugeridosTest, OnlyTheAnswerForTheLatestKeyIsApplied)
{
    slowKey = u"a"_s;
    answer = Json::array({suggestion(u"c"_s, 50)});
    give({line(u"a"_s)});
    // The first request must have reached the server before the ticket changes, otherwise the two
    // would not be under way together.
    ASSERT_TRUE(waitUntil([this] { return keys.size() == 1; }));
    give({line(u"a"_s), line(u"b"_s)});
    ASSERT_TRUE(waitUntil([this] { return strip->_sugeridos().size() == 1; }));
    // Both replies were built when their requests arrived, so this product could appear only if
    // the strip asked once more.
    answer = Json::array({suggestion(u"d"_s, 50)});
    // 400 ms outlasts the 300 ms delay, so the held reply has had time to come in before the
    // checks.
    runEventLoopFor(400ms);
    // The slow answer for "a" came last and was dropped.
    EXPECT_EQ(strip->_ultimaClave(), u"a,b"_s);
    EXPECT_EQ(chipNames(), QStringList({u"Producto c"_s}));
}

TEST_F(SugeridosTest, FailuresEmptyTheStripAndNeverEndTheProgram)
{
    // The strip starts out filled, so that its emptying after the failure can be seen.
    answer = Json::array({suggestion(u"c"_s, 50)});
    give({line(u"a"_s)});
    ASSERT_TRUE(waitUntil([this] { return !strip->chips().isEmpty(); }));

    // A server error empties it without a word.
    server.enqueue("GET", SugeridosPos::kPath, FakeResponse::json(500, {{"detail", "x"}}));
    // A new key is needed to make the strip ask at all; the queued error then answers that request
    // in place of the route.
    give({line(u"b"_s)});
    ASSERT_TRUE(waitUntil([this] { return strip->chips().isEmpty(); }));
    EXPECT_TRUE(AppSnackBar::of(&window)->shownMessage().isEmpty());

    // An answer of the wrong form is caught at the strip: logged, and a generic message.
    give({line(u"a"_s)});
    // Going back to "a" asks again and fills the strip from the route, which gives the next
    // failure chips to remove.
    ASSERT_TRUE(waitUntil([this] { return !strip->chips().isEmpty(); }));
    server.enqueue("GET", SugeridosPos::kPath,
                   FakeResponse::json(200, {{"sugeridos", Json::array({"c"})}}));
    // The queued reply has status 200, but its list holds a bare string where an object with
    // producto_uid and porcentaje is expected, so it fails while being read and not as a server
    // error.
    give({line(u"e"_s)});
    ASSERT_TRUE(
        waitUntil([this] { return AppSnackBar::of(&window)->shownMessage() == kPosGenericError; }));
    EXPECT_TRUE(strip->chips().isEmpty());
    EXPECT_TRUE(strip->_sugeridos().empty());
    EXPECT_FALSE(AppLog::lineas().filter(u"[POS] Vendidos juntos: "_s).isEmpty());
}

} // namespace

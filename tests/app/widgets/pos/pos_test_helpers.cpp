/*
 * Seeds a shop's records and preferences and brings the application state up over them, so that
 * tests of the sale screen start from known figures. The constructor only writes to the store and
 * the preferences; start() then builds the state tree, has the providers load and waits for them.
 * Whatever a test adds to the shop therefore goes in between the two. After start(), products,
 * presentations and the cart are read from the live state, not from the store. The free functions
 * at the end let the event loop run and read back what the widgets show.
 */
#include "tests/app/widgets/pos/pos_test_helpers.h"

#include <QAbstractButton>
#include <QLabel>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/doctor_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/tax_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/pos_pricing.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Dereferences the pointer unchecked, so the shell's local store must be open before the first
// call.
store::Database &fixtureDb(const ShellFixture &shell)
{
    return *shell.localStore->store();
}

} // namespace

// The records point at each other by uid and have to stay in step: a presentation names its
// product, the register names its current cut, and the cut names the register and the branch back.
PosFixture::PosFixture(const QString &businessType)
{
    shell.setBusiness(businessType);
    shell.addLoggedUser(UserRole::admin);
    store::Database &db = fixtureDb(shell);

    Tax iva;
    iva.uid = u"iva"_s;
    iva.name = u"IVA"_s;
    iva.percentage = 16;
    taxs(db).put(iva);
    PriceList mayoreo;
    mayoreo.uid = u"mayoreo"_s;
    mayoreo.name = u"Mayoreo"_s;
    mayoreo.isActive = true;
    priceLists(db).put(mayoreo);
    // Prices are kept before tax: the coffee at 120 with 16 % is paid at 139.20, and the ticket
    // totals that tests expect rest on that.
    shell.preferences->setBool(EnterpriseProvider::kPricesIncludeTaxKey, false);

    // Returns the product as it was stored, so that a caller can set more fields and put it again.
    const auto putProduct = [&db](const QString &uid, const QString &name, const QString &image,
                                  std::optional<QString> taxId) {
        Product p;
        p.uid = uid;
        p.name = name;
        p.image = image;
        p.taxId = std::move(taxId);
        p.stockBalances.push_back(WarehouseStock{u"alm-1"_s, 100});
        products(db).put(p);
        return p;
    };
    // Each presentation is marked as the default one, which is how add() finds it from the product
    // alone.
    const auto putPresentation = [&db](const QString &uid, const QString &productUid,
                                       const double price, const bool bulk,
                                       std::vector<ProductPrice> prices = {}) {
        ProductPresentation r;
        r.uid = uid;
        r.productUid = productUid;
        r.precio = price;
        r.isBulk = bulk;
        r.unitSymbol = bulk ? u"kg"_s : u"pz"_s;
        r.esPredeterminada = true;
        r.priceListPrices = std::move(prices);
        productPresentations(db).put(r);
    };
    putProduct(u"cafe"_s, u"Café molido"_s, u"http://127.0.0.1:9/cafe.png"_s, u"iva"_s);
    putPresentation(u"cafe-pz"_s, u"cafe"_s, 120, false);
    putProduct(u"azucar"_s, u"Azúcar a granel"_s, u"🧂"_s, std::nullopt);
    putPresentation(u"azucar-kg"_s, u"azucar"_s, 20, true, {ProductPrice{u"mayoreo"_s, 18.0, 1.5}});
    // putProduct has already written this one without its health fields, so it is put a second
    // time under the same uid once they are set.
    Product amox = putProduct(u"amox"_s, u"Amoxicilina 500 mg"_s, u"💊"_s, std::nullopt);
    amox.requiresPrescription = true;
    amox.detail.edit().clasificacionSanitaria = u"antibiotico"_s;
    products(db).put(amox);
    putPresentation(u"amox-caja"_s, u"amox"_s, 85, false);

    Branch centro;
    centro.uid = u"suc-1"_s;
    centro.name = u"Sucursal Centro"_s;
    centro.priceAdjustPct = 0;
    branchs(db).put(centro);
    // start() waits for a current branch, and this preference is what names it.
    shell.preferences->setString(BranchProvider::kSelectedBranchKey, centro.uid);

    CashRegister caja;
    caja.uid = u"caja-1"_s;
    caja.name = u"Caja 1"_s;
    caja.branchId = centro.uid;
    caja.currentCutId = u"corte-1"_s;
    cashRegisters(db).put(caja);
    CashCut corte;
    corte.uid = u"corte-1"_s;
    corte.registerId = caja.uid;
    corte.branchId = centro.uid;
    corte.openedAt = DateTime::now();
    corte.openedByUserId = u"u-0"_s;
    corte.status = CashCutStatus::open;
    cashCuts(db).put(corte);

    Customer ana;
    ana.uid = u"cli-1"_s;
    ana.name = u"Ana López"_s;
    ana.phone = u"55 1234 5678"_s;
    ana.email = u"ana@correo.mx"_s;
    ana.loyaltyPoints = 200;
    ana.totalPurchases = 1500;
    // The debt is a figure of its own: addCreditSale() does not raise it, so a test may have a
    // sale owing 400 and a customer owing 300.
    ana.creditBalance = 300;
    ana.creditLimit = 1000;
    ana.syncStatus = u"sincronizado"_s;
    customers(db).put(ana);
}

// Takes the scope off the host, then destroys the host before the state its widgets read from. The
// shell is the first member, so it outlives both. The host is null when a test never called
// start().
PosFixture::~PosFixture()
{
    if (m_host)
        AppScope::install(m_host.get(), nullptr);
    m_host.reset();
    m_state.reset();
}

// Comes before start() because the state tree is built from shell.services(), which has to hand
// over this client and not the one it replaces.
void PosFixture::useServer(const QString &baseUrl)
{
    shell.api = std::make_unique<ApiService>(baseUrl, *shell.secureStore, *shell.preferences);
}

void PosFixture::setPromotions(const Json &rules)
{
    shell.preferences->setString(PromotionProvider::kConfigKey, json::dump(rules));
}

// What the sale still owes is the total less the down payment: 500 with 100 down leaves 400. The
// subtotal equals the total, so no tax is involved, and the date is fixed so that nothing depends
// on the day of the run.
Sale PosFixture::addCreditSale(const QString &uid, const QString &folio, const double total,
                               const std::optional<double> downPayment)
{
    Sale sale;
    sale.uid = uid;
    sale.folio = folio;
    sale.date = DateTime::local(2025, 3, 10, 12);
    sale.total = total;
    sale.subtotal = total;
    sale.customerId = u"cli-1"_s;
    sale.branchId = u"suc-1"_s;
    sale.registerId = u"caja-1"_s;
    CreditDetails credit;
    credit.downPayment = downPayment;
    credit.estado = u"pendiente"_s;
    sale.creditDetails = credit;
    sales(fixtureDb(shell)).put(sale);
    return sale;
}

void PosFixture::addDoctor(const QString &uid, const QString &name, const QString &professionalId,
                           const bool active)
{
    Doctor doctor;
    doctor.uid = uid;
    doctor.name = name;
    doctor.professionalId = professionalId;
    doctor.isActive = active;
    doctors(fixtureDb(shell)).put(doctor);
}

void PosFixture::start(const bool compact)
{
    m_state = std::make_unique<AppState>(shell.services(), 0);
    m_host = std::make_unique<QWidget>();
    m_host->resize(compact ? QSize(390, 800) : QSize(1280, 800));
    // Sheets are given only a widget as their context; the scope on the host is what leads them
    // from there to the state.
    AppScope::install(m_host.get(), m_state.get());
    AppState &s = *m_state;
    // The returned providers are not used here; each is asked for so that it exists before the
    // wait below.
    s.auth();
    s.enterprise();
    s.promotions();
    s.loyalty();
    s.sales();
    s.quotes();
    s.suspendedSales();
    // An empty list may just mean not loaded yet, so the wait asks for at least one record of each
    // kind as well as for the loading flags to drop.
    waitUntil([&s] {
        return !s.products().products().empty() && s.branches().currentBranch() &&
               !s.customers().customers().empty() && !s.cash().registers().empty() &&
               !s.enterprise().isLoading() && !s.products().isLoading();
    });
    // Chosen only now, when the registers are loaded, and before the host is shown.
    s.cart().setSelectedRegister(u"caja-1"_s);
    m_host->show();
    settle();
}

CartProvider &PosFixture::cart() const
{
    return m_state->cart();
}

// The lookup is dereferenced unchecked: start() must have run and the uid must be in the
// catalogue.
const Product &PosFixture::product(const QString &uid) const
{
    return *ProductCatalogue::of(m_state->products()).productByUid(uid);
}

const ProductPresentation &PosFixture::presentation(const QString &uid) const
{
    return *ProductCatalogue::of(m_state->products()).presentationByUid(uid);
}

// The pricing is built anew on each call, so it follows the settings, branch and promotions of
// that moment.
void PosFixture::add(const QString &productUid, const double quantity)
{
    ProductCatalogue &catalogue = ProductCatalogue::of(m_state->products());
    const PosPricing pricing(PricingSettings::from(m_state->enterprise(), m_state->branches()),
                             m_state->promotions(), catalogue);
    pricing.addProductToCart(cart(), *catalogue.productByUid(productUid),
                             *catalogue.defaultPresentationFor(productUid), quantity);
}

void settle(const int ms)
{
    // At least the given time, and then until the work it started has run, however slow the
    // machine is.
    runEventLoopFor(std::chrono::milliseconds(ms));
    settleEvents();
}

QString snackText(QWidget *context)
{
    AppSnackBar *bar = AppSnackBar::of(context);
    if (!bar)
        return {};
    // A message asked for while another is on screen comes after the other one leaves.
    waitUntil([bar] { return bar->queue().pendingCount() == 0 && !bar->queue().leaving(); });
    return bar->shownMessage();
}

// Labels come first and buttons after them, whatever their place on screen, so look for a text
// with contains() and do not rely on the order. A label with a tooltip is given by its tooltip.
// Visibility is judged relative to the root, which need not be on screen itself.
QString visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << (label->toolTip().isEmpty() ? label->text() : label->toolTip());
    }
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(root) && !button->text().isEmpty())
            texts << button->text();
    }
    return texts.join(u'|');
}

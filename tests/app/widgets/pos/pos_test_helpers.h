#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "app/models/customer.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/sale.h"
#include "app/widgets/common/app_overlay.h"
#include "platform/core/json.h"
#include "tests/app/routes/shell_test_helpers.h"

class AppState;
class CartProvider;

// Tests only: one shop of the point of sale on temporary files: a branch ("Sucursal Centro")
// with one register ("Caja 1") whose turn is open, one customer (Ana López, 55 1234 5678, 200
// points, 1,500 bought, 300 owed) and three products: "Café molido" (120 a piece, tax 16 %),
// "Azúcar a granel" (20 a kilo, bulk; 18 a kilo from 1.5 kg on list "mayoreo") and "Amoxicilina
// 500 mg" (85, prescription, classified "antibiotico"). The state tree is built by start(),
// under a host widget standing for the sale screen.
class PosFixture
{
public:
    explicit PosFixture(const QString &businessType = QStringLiteral("general"));
    ~PosFixture();

    // Before start(): the API client's address (the fake server's).
    void useServer(const QString &baseUrl);
    // Before start(): the promotions of the company.
    void setPromotions(const Json &rules);
    // Before start(): a credit sale of the customer, with an optional down payment.
    Sale addCreditSale(const QString &uid, const QString &folio, double total,
                       std::optional<double> downPayment = std::nullopt);
    void addDoctor(const QString &uid, const QString &name, const QString &professionalId,
                   bool active = true);
    // Builds the state tree and the host (1280 × 800 unless compact) and waits for every list.
    void start(bool compact = false);

    AppState &state() const { return *m_state; }
    CartProvider &cart() const;
    QWidget *host() const { return m_host.get(); }
    const Product &product(const QString &uid) const;
    const ProductPresentation &presentation(const QString &uid) const;
    // Adds through the sale screen's pricing, as a tap on the catalogue would.
    void add(const QString &productUid, double quantity = 1);

    ShellFixture shell;

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_host;
};

// The panel of the topmost open overlay over `context`, as T; null when there is none of T.
template <class T> T *topPanel(const QWidget *context)
{
    const QList<AppOverlay *> open = AppOverlay::openIn(context);
    if (open.isEmpty())
        return nullptr;
    QWidget *panel = open.last()->panel();
    if (auto *direct = qobject_cast<T *>(panel))
        return direct;
    return panel ? panel->findChild<T *>() : nullptr;
}

// Lets queued work (redraws, overlays, coroutines resumed from futures) run.
void settle(int ms = 30);
// The message of the snack on screen once those waiting have come; empty when none.
QString snackText(QWidget *context);
// Every visible text of the labels under `root`, joined by "|".
QString visibleTexts(const QWidget *root);

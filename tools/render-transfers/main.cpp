// Usage: render-transfers <output folder>
// Writes transfers-list, transfer-detail, transfer-form, transfer-form-all and transfer-receipt,
// each -wide/-compact and -light/-dark, drawn over the demo company synchronised from the fake
// server, with transfers in several states made through the store.

#include <cstdio>

#include <QApplication>
#include <QLineEdit>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/routes/my_app.h"
#include "app/screens/transfers/transfer_form_page.h"
#include "app/screens/transfers/transfer_receive_page.h"
#include "app/screens/transfers/transfers_screen.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/form_page.h"
#include "tools/fake-vendor-server/demo_transfers.h"
#include "tools/render-support/render_demo.h"
#include "tools/render-support/render_support.h"

namespace {

// The warehouse that the transfers built here leave from; DemoTransfers::kSecondWarehouse receives
// them.
const QString kMain = QStringLiteral("alm-matriz");

TransfersScreen *openTransfers(MyApp &root)
{
    return render::openRoute<TransfersScreen>(root, QStringLiteral("/transfers"));
}

TransferItem line(const char *product, double quantity)
{
    TransferItem item;
    item.productId = QString::fromLatin1(product);
    item.quantity = quantity;
    return item;
}

// Stores a transfer through the provider and waits for it.
void storeTransfer(AppState &state, Transfer transfer, bool update)
{
    bool done = false;
    [](AppState *s, Transfer t, bool edit, bool *flag) -> QCoro::Task<void> {
        // Adding and updating return the same kind of task, so a single co_await serves both. The
        // transfer is a parameter of the coroutine and so lives in its frame for as long as the
        // store needs it.
        QCoro::Task<std::optional<QString>> storing =
            edit ? s->inventory().updateTransfer(t, QString(), QString())
                 : s->inventory().addTransfer(t, QString(), QString());
        // A value here is the reason for a refusal and an empty optional means the transfer was
        // stored. A refusal is printed and the run goes on.
        const std::optional<QString> refused = co_await std::move(storing);
        if (refused)
            std::fprintf(stderr, "refused: %s\n", qPrintable(*refused));
        *flag = true;
    }(&state, std::move(transfer), update, &done);
    render::pumpUntil([&] { return done; });
}

Transfer transfer(const QString &uid, int day, std::vector<TransferItem> items,
                  std::optional<QString> stateName)
{
    Transfer t;
    t.uid = uid;
    t.fromWarehouseId = kMain;
    t.toWarehouseId = DemoTransfers::kSecondWarehouse;
    t.date = DateTime::local(2026, 12, day, 9, 30);
    t.items = std::move(items);
    t.workflowState = std::move(stateName);
    // Tests the member because `stateName` has just been moved from. An empty optional equals no
    // string, so a transfer without a state gets no sender. One in transit for day 14 is dated
    // 9:30 and sent at 9:35.
    if (t.workflowState == QStringLiteral("en_transito")) {
        t.sentBy = QStringLiteral("Ana López");
        t.sentAt = DateTime::local(2026, 12, day, 9, 35);
        t.sentNote = QStringLiteral("Van 2 cajas; la de vidrio, con cuidado.");
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    // Declared before `root`, so the server and the fixture's services outlive the window that
    // uses them.
    render::DemoShop shop;
    if (!shop.start())
        return 1;
    // Comes before the window is built and synchronised, so both find the tokens and the logged-in
    // administrator.
    shop.signIn();
    MyApp root(shop.fixture.services(true));
    render::showAndSync(root);
    AppState &state = *root.state();
    // The transfers below need the second warehouse as their destination and the two-step setting
    // for their states, so storing waits for both to reach the providers.
    render::pumpUntil([&] {
        return state.enterprise().warehouses().size() >= 2 &&
               state.enterprise().transferenciasDosPasos();
    });

    // One of each state the list shows.
    storeTransfer(state,
                  transfer(QStringLiteral("1765790000101"), 10,
                           {line("prod-agua-1l", 12), line("prod-refresco-cola-600", 24)},
                           std::nullopt),
                  false);
    // Stored twice under one uid: first in transit, then updated to its received state, as a real
    // receipt would follow a shipment.
    Transfer received = transfer(QStringLiteral("1765790000202"), 12,
                                 {line("prod-refresco-cola-600", 10), line("prod-agua-1l", 6)},
                                 QStringLiteral("en_transito"));
    storeTransfer(state, received, false);
    // The items keep the order given above: all 10 of the first arrived, but 4 of the 6 waters,
    // hence the incidence on that line and the partial state.
    received.items[0].receivedQuantity = 10;
    received.items[1].receivedQuantity = 4;
    received.items[1].incidencia = QStringLiteral("faltante");
    received.items[1].nota = QStringLiteral("La caja venía abierta");
    received.workflowState = QStringLiteral("recibido_parcial");
    received.receivedBy = QStringLiteral("Luis Pérez");
    received.receivedAt = DateTime::local(2026, 12, 12, 17, 5);
    storeTransfer(state, received, true);
    storeTransfer(state,
                  transfer(QStringLiteral("1765790000303"), 13, {line("prod-agua-1l", 3)},
                           QStringLiteral("borrador")),
                  false);
    // Kept in a variable because the receipt page at the end is opened for this same transfer.
    const Transfer transit = transfer(
        QStringLiteral("1765790000404"), 14,
        {line("prod-refresco-cola-600", 12), line("prod-agua-1l", 8), line("prod-garrafon-20l", 2)},
        QStringLiteral("en_transito"));
    storeTransfer(state, transit, false);
    render::settle(400);

    render::Shot shot{root, out};
    TransfersScreen *screen = openTransfers(root);
    if (!screen) {
        std::fprintf(stderr, "the transfers screen did not open\n");
        return 1;
    }
    shot.save(QStringLiteral("transfers-list"));
    // Serves as the `again` step of Shot::save(), so it first closes the details drawn at the
    // previous size. It shows the provider's stored copy, found by uid, rather than the local one.
    const auto detail = [&] {
        render::closeOverlays(&root);
        for (const Transfer &t : state.inventory().transfers())
            if (t.uid == received.uid)
                screen->_showTransferDetails(t);
    };
    detail();
    shot.save(QStringLiteral("transfer-detail"), detail);
    // save() leaves its last overlay open, and the form has to be drawn without it.
    render::closeOverlays(&root);

    // The form: a new transfer with two lines.
    TransferFormPage *form = screen->_openTransferForm();
    render::settle(300);
    form->setTo(DemoTransfers::kSecondWarehouse);
    form->setProduct(0, QStringLiteral("prod-refresco-cola-600"));
    // Unlike setProduct(), quantityEdit() takes no line index, so each amount is entered straight
    // after its line's product, the first one before addLine().
    form->quantityEdit()->setText(QStringLiteral("24"));
    form->addLine();
    form->setProduct(1, QStringLiteral("prod-agua-1l"));
    form->quantityEdit()->setText(QStringLiteral("12"));
    render::settle(300);
    shot.save(QStringLiteral("transfer-form"));
    form->toggleShowAll();
    render::settle(300);
    shot.save(QStringLiteral("transfer-form-all"));
    // The form was filled but not stored, so its dirty mark is cleared before the page is popped.
    form->page()->setDirty(false);
    root.pageStack()->pop();
    render::settle(400);

    // The receipt of the transfer in transit, the water one short.
    screen = openTransfers(root);
    TransferReceivePage *receipt = screen->_openReceipt(transit);
    render::settle(300);
    // Index 1 is the second item of `transit`, the water: 8 were sent and 6 are entered, which
    // leaves 2 missing and calls for the incidence below.
    receipt->cards()[1].received->setText(QStringLiteral("6"));
    receipt->setIncidence(1, QStringLiteral("faltante"));
    // The card's select is set as well as the page, so that the picture shows the same incidence
    // the page was given.
    receipt->cards()[1].incidence->setValue(QStringLiteral("faltante"));
    render::settle(300);
    shot.save(QStringLiteral("transfer-receipt"));
    // Reflects the pictures alone: one failed save among all the shots is enough for 1.
    return shot.ok ? 0 : 1;
}

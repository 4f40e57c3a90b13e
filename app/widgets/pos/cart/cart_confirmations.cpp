/*
 * Puts the app's confirm dialog in front of two actions that discard the ticket's lines and hands
 * its answer back as the task's result. Nothing here changes the cart: the caller acts when the
 * answer is true.
 */
#include "app/widgets/pos/cart/cart_confirmations.h"

#include "app/providers/cart_provider.h"
#include "app/widgets/common/app_dialog.h"

using namespace Qt::StringLiterals;

QCoro::Task<bool> confirmEmptyTicket(QWidget *context)
{
    AppConfirmOptions options;
    options.icon = AppIconName::trash;
    options.style = AppConfirmStyle::danger;
    co_return co_await showAppConfirmDialog(
        context, u"Vaciar venta"_s,
        u"Se quitarán los productos, el cliente y los descuentos de esta venta."_s, u"Vaciar"_s,
        options);
}

QCoro::Task<bool> confirmReplaceTicket(QWidget *context, const CartProvider &cart,
                                       const QString message)
{
    // The cart is read only here, before the coroutine first suspends, so the reference is not
    // used after the wait for an answer.
    if (cart.items().empty())
        co_return true;
    AppConfirmOptions options;
    options.style = AppConfirmStyle::warning;
    co_return co_await showAppConfirmDialog(
        context, u"Reemplazar venta actual"_s,
        message.isEmpty() ? u"El ticket tiene productos. Si continúas, se reemplazarán por los de "
                            u"la venta elegida."_s
                          : message,
        u"Reemplazar"_s, options);
}

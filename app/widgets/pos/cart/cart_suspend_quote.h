#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/quote.h"
#include "app/widgets/ui/bounded_text_edit.h"

class CartModal;
class CartProvider;
class KitLabel;
class QButtonGroup;
class QPushButton;
class QuoteProvider;

// "Suspender venta": holds the ticket under a label and empties it.
QCoro::Task<void> _suspendCurrentSale(CartModal &modal);
// The label dialog: the trimmed label, or none when cancelled.
QCoro::Task<std::optional<QString>> _pedirEtiqueta(QWidget *context, QString proposal);
// "Cotizar": stores the ticket as a quote, empties it and offers to share the quote.
QCoro::Task<void> _quoteCurrentSale(CartModal &modal);
// "Cotización … guardada", over `context` (the sale screen).
QCoro::Task<void>
showSavedQuoteDialog(QWidget *context, Quote quote,
                     std::function<QCoro::Task<void>(QWidget *context, Quote quote)> sharePdf);

// The quote form (`_QuoteForm`).
class QuoteForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuoteForm)

public:
    QuoteForm(CartProvider &cart, QuoteProvider &quotes, std::optional<QString> branchUid,
              std::function<void(const Quote &)> onCreated, QWidget *parent = nullptr);

    // Stores the quote; true when stored.
    QCoro::Task<bool> submit();

    int validDays() const { return m_validDays; }
    QString customerText() const;
    // Empty when the tip is not shown.
    QString tipText() const;
    QPushButton *chip(int days) const;
    BoundedTextEdit *notesField() const { return m_notes; }
    BoundedTextBox *notesBox() const { return m_notesBox; }

private:
    QPointer<CartProvider> m_cart;
    QPointer<QuoteProvider> m_quotes;
    std::optional<QString> m_branchUid;
    std::function<void(const Quote &)> m_onCreated;
    int m_validDays = 15;
    KitLabel *m_customer = nullptr;
    KitLabel *m_tip = nullptr;
    QButtonGroup *m_chips = nullptr;
    BoundedTextEdit *m_notes = nullptr;
    BoundedTextBox *m_notesBox = nullptr;
};

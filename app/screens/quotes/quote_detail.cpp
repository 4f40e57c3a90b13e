/*
 * Builds the two halves of a quote's detail sheet: a body that only displays, and a bar of buttons
 * that run the callbacks it is given. It keeps no state and changes no quote; the caller decides
 * what each action does. Both halves look at whether the quote's texts are whole, its status and
 * its origin: the body explains with an alert or a hint what the bar expresses by hiding or
 * disabling buttons. A change to those conditions must be made in both.
 */
#include "app/screens/quotes/quote_detail.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/quote_provider.h"
#include "app/screens/quotes_screen.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/detail_row.h"

using namespace Qt::StringLiterals;

namespace {

// The margins set the heading off from the block above (12) and keep it close to its own rows (4).
KitLabel *heading(const QString &text)
{
    auto *label = new KitLabel(text, &AppTextTheme::titleSmall);
    label->setContentsMargins(0, 12, 0, 4);
    return label;
}

// An outlined button keeps its ink when disabled: faded, it reads as unavailable.
void setAvailable(QPushButton *button, const bool available)
{
    // Meant for a newly built button: the fade is added when it is unavailable, but making it
    // available does not remove an earlier one.
    button->setEnabled(available);
    if (!available) {
        // The button takes ownership of the effect, so each button needs its own.
        auto *faded = new QGraphicsOpacityEffect(button);
        faded->setOpacity(0.45);
        button->setGraphicsEffect(faded);
    }
}

// A name made only of spaces counts as missing. The trimming is just for the test: a real name is
// returned as stored.
QString customerText(const Quote &quote)
{
    return quote.customerName.trimmed().isEmpty() ? u"Público en general"_s : quote.customerName;
}

} // namespace

// Tax is added to the unit price before multiplying, so both amounts shown include it. With a
// price of 100, a tax of 16 and a quantity of 2, the unit is 116 and the line comes to 232.
QString quoteLineText(const QuoteLine &line)
{
    const double unit = line.unitPrice + line.unitTax;
    QString quantity = formatQuantity(line.quantity);
    // Without a symbol the quantity stands alone, with no space left dangling after it.
    if (!line.unitSymbol.isEmpty())
        quantity += u' ' + line.unitSymbol;
    return quantity + u" x "_s + AppFormat::money(unit) + u" = "_s +
           AppFormat::money(unit * line.quantity);
}

// Only a quote that could still become a sale is sent to the web. One made there but already
// rejected or converted gets the sharing hint, as does any made with the origin "movil".
QString quoteDetailHint(const Quote &quote)
{
    if (QuotesScreen::convertible(quote) && quote.origin != u"movil"_s)
        return u"Esta cotización se creó en la web; conviértela en venta desde ahí."_s;
    return u"Comparte el PDF por WhatsApp, correo o cualquier app."_s;
}

// Returns a widget without a parent, for the caller to place. The rows follow a fixed order
// because the wrapping loop in the middle acts on whatever has been added so far.
QWidget *quoteDetailContent(const Quote &quote)
{
    auto *box = new QWidget;
    box->setObjectName(u"QuoteDetail"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Comes first so the reader learns that the texts are incomplete before reading them;
    // quoteDetailButtons() disables the matching actions.
    if (!quote.textsWhole) {
        auto *cut = new AppAlert(u"Textos recortados"_s, QuoteProvider::kTextosRecortados,
                                 AppBadgeVariant::warning);
        cut->setObjectName(u"quoteTextsCut"_s);
        column->addWidget(cut);
        column->addSpacing(12);
    }
    column->addWidget(new DetailRow(u"Cliente"_s, customerText(quote)));
    // Phone and email get a row only when present, while the customer row is always there, thanks
    // to its fallback text.
    if (!quote.customerPhone.isEmpty())
        column->addWidget(new DetailRow(u"Teléfono"_s, quote.customerPhone));
    if (!quote.customerEmail.isEmpty())
        column->addWidget(new DetailRow(u"Correo"_s, quote.customerEmail));
    // Turned into local time before formatting, so a quote made late in the evening shows the day
    // it was here.
    column->addWidget(new DetailRow(u"Fecha"_s, AppFormat::date(quote.createdAt.toLocal())));
    column->addWidget(
        new DetailRow(u"Válida hasta"_s, AppFormat::date(quote.validUntil.toLocal())));
    // Expiry takes precedence over the stored status: a pending quote past its date reads
    // "Vencida".
    column->addWidget(
        new DetailRow(u"Estado"_s, quote.isExpired() ? u"Vencida"_s : label(quote.status)));
    // Texts from outside may hold a word longer than the sheet is wide (a pasted link, a run of
    // digits): the customer's values and the lines' names break inside such a word.
    for (DetailRow *row : box->findChildren<DetailRow *>())
        row->setWrapAnywhere(false, true);

    // The articles are added after the loop above, which would otherwise reach them too. They need
    // the opposite setting: here the name may be long, while the amounts should not be split.
    column->addWidget(heading(u"Artículos"_s));
    for (const QuoteLine &line : quote.lines) {
        auto *row = new DetailRow(line.name, quoteLineText(line), true);
        row->setWrapAnywhere(true, false);
        column->addWidget(row);
    }

    column->addSpacing(8);
    column->addWidget(new DetailRow(u"Subtotal"_s, AppFormat::money(quote.subtotal), true));
    // Discount and tax are shown only when above zero; subtotal and total always appear.
    if (quote.discount > 0)
        column->addWidget(new DetailRow(u"Descuento"_s, AppFormat::money(quote.discount), true));
    if (quote.tax > 0)
        column->addWidget(new DetailRow(u"Impuestos"_s, AppFormat::money(quote.tax), true));
    column->addWidget(new DetailRow(u"Total"_s, AppFormat::money(quote.total), true, true));

    if (!quote.notes.isEmpty()) {
        column->addWidget(heading(u"Notas"_s));
        auto *notes = new KitLabel(quote.notes, &AppTextTheme::bodyMedium);
        notes->setObjectName(u"quoteNotes"_s);
        // Notes are free text, so a long unbroken word must be able to wrap here too.
        notes->setWrapAnywhere(true);
        column->addWidget(notes);
    }
    auto *hint =
        new KitLabel(quoteDetailHint(quote), &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    hint->setObjectName(u"quoteHint"_s);
    hint->setWordWrap(true);
    hint->setContentsMargins(0, 16, 0, 0);
    column->addWidget(hint);
    return box;
}

// Lays the buttons out row by row with two small local helpers. The helpers capture this
// function's variables by reference and are used only while it runs; what a click needs later is
// copied into its handler.
QWidget *quoteDetailButtons(AppOverlay &overlay, const Quote &quote, QuoteDetailActions actions)
{
    auto *bar = new QWidget;
    auto *rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // A click can arrive when the sheet is already gone, so it is held through a guarded pointer.
    QPointer<AppOverlay> sheet(&overlay);
    // Points at the row being filled. `button` adds to it, so newRow() must be called before the
    // first button.
    QHBoxLayout *row = nullptr;
    const auto newRow = [&] {
        row = new QHBoxLayout;
        row->setSpacing(8);
        rows->addLayout(row);
    };
    // `closes`: the sheet is finished before the action runs.
    const auto button = [&](const QString &name, const QString &text, const AppIconName icon,
                            const KitButtonVariant variant, std::function<void()> then,
                            const bool closes = true) {
        auto *b = kitButton(text, variant);
        b->setObjectName(name);
        // The kit's destructive button is red ink on a light tint: its icon is red as well.
        b->setIcon(AppIcons::icon(
            icon, variant == KitButtonVariant::filled        ? &AppColors::primaryForeground
                  : variant == KitButtonVariant::destructive ? &AppColors::destructive
                                                             : &AppColors::foreground));
        // Closing first lets an action open its own dialog or message without the sheet still in
        // front. An empty callback is skipped, so a caller may leave actions unset.
        QObject::connect(b, &QPushButton::clicked, b, [sheet, then, closes] {
            if (closes && sheet)
                sheet->finish();
            if (then)
                then();
        });
        // Equal stretch splits a row evenly between its buttons; a button alone takes the full
        // width.
        row->addWidget(b, 1);
        return b;
    };
    // A quote shown with cut texts is only read: nothing here sends it, or a copy, back.
    const bool changeable = quote.textsWhole;
    // Tests the stored status only, so a pending quote that has expired can still be marked as
    // accepted or rejected.
    if (quote.status == QuoteStatus::pending) {
        newRow();
        setAvailable(button(u"acceptQuote"_s, u"Aceptada"_s, AppIconName::check,
                            KitButtonVariant::outlined, actions.accept),
                     changeable);
        setAvailable(button(u"rejectQuote"_s, u"Rechazada"_s, AppIconName::cancel,
                            KitButtonVariant::outlined, actions.reject),
                     changeable);
    }
    newRow();
    setAvailable(button(u"duplicateQuote"_s, u"Duplicar"_s, AppIconName::copy,
                        KitButtonVariant::outlined, actions.duplicate),
                 changeable);
    // Not tied to `changeable`: a quote with cut texts can still be deleted.
    button(u"removeQuote"_s, u"Eliminar"_s, AppIconName::trash, KitButtonVariant::destructive,
           actions.remove);
    newRow();
    // When the quote cannot be converted the button is left out, and sharing fills the row by
    // itself.
    if (QuotesScreen::convertible(quote)) {
        QPushButton *convert = button(u"convertQuote"_s, u"Convertir"_s, AppIconName::pointOfSale,
                                      KitButtonVariant::outlined, actions.convert);
        // Disabled instead of hidden for a quote from elsewhere, so that the hint in the body has
        // a visible button to explain.
        setAvailable(convert, changeable && quote.origin == u"movil"_s);
    }
    button(u"shareQuote"_s, u"Compartir PDF"_s, AppIconName::share, KitButtonVariant::filled,
           actions.share, false);
    return bar;
}

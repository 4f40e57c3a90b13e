/*
 * Builds the page on which the user records what arrived of a transfer. It keeps a working copy of
 * the lines in m_items and one card per line in m_cards; both run in the same order, and card
 * callbacks carry an index into them, so a change in the number of lines goes through
 * redrawLines(). Quantity and incidence edits go straight into m_items and refresh the badge with
 * the resulting state. Registering validates, asks for confirmation and stores a copy of the
 * transfer with the working lines, while importing merges the server's reading into those same
 * lines. The coroutines hold the page in a QPointer, since it can be destroyed while they wait.
 */
#include "app/screens/transfers/transfer_receive_page.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/inventory_provider.h"
#include "app/screens/transfers/transfer_helpers.h"
#include "app/screens/transfers/transfer_rules.h"
#include "app/services/ai_product_service.h"
#include "app/services/api_exception.h"
#include "app/services/app_log.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ia/ia_pickers.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/quantity_input.h"

using namespace Qt::StringLiterals;

namespace {

const QString kReading = u"Leyendo…"_s;
const QString kImport = u"Importar hoja con IA"_s;

// Chooses the text by the exception's dynamic type, so callers must catch by reference to keep
// that type. Anything not recognised gets the general text, and its what() is not shown to the
// user.
QString readingFailure(const std::exception &failure)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&failure))
        return api->mensaje();
    if (dynamic_cast<const JsonTypeError *>(&failure))
        return u"La respuesta del servidor no se pudo leer. Intenta de nuevo."_s;
    if (const auto *pick = dynamic_cast<const IaPickError *>(&failure))
        return pick->message();
    return u"No se pudo leer la hoja. Intenta de nuevo."_s;
}

} // namespace

// m_items is computed from m_transfer and not from the parameter, which has been moved from by
// then. This relies on m_transfer being declared before m_items in the class, because members are
// initialised in declaration order.
TransferReceivePage::TransferReceivePage(AppState &state, Transfer transfer, QWidget *parent)
    : QWidget(parent), m_state(state), m_transfer(std::move(transfer)),
      m_items(transferrules::receiptLines(m_transfer))
{
    setObjectName(u"TransferReceivePage"_s);
    m_sheetButton = kitButton(u"Hoja PDF"_s, KitButtonVariant::outlined);
    m_sheetButton->setIcon(MaterialIcons::icon(u"picture_as_pdf"_s, &AppColors::foreground));
    // The sheet is made from m_transfer, the transfer as it was sent, so edits on the cards do not
    // appear in it. The returned task is dropped, as compartirHoja() reports its own failures.
    connect(m_sheetButton, &QPushButton::clicked, this,
            [this] { transferui::compartirHoja(this, m_transfer); });
    m_importButton = kitButton(kImport, KitButtonVariant::outlined);
    m_importButton->setIcon(MaterialIcons::icon(u"document_scanner"_s, &AppColors::foreground));
    connect(m_importButton, &QPushButton::clicked, this, [this] { _importarHoja(); });

    m_note = new QPlainTextEdit;
    m_note->setObjectName(u"NotaRecepcion"_s);
    m_note->setPlaceholderText(u"Ej. La caja venía abierta; faltaron 2 piezas."_s);
    m_note->setTabChangesFocus(true);
    // Room for three text lines plus 24 pixels for frame and margins: a line spacing of 16 gives a
    // height of 72.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 3 + 24);

    FormPage::Inputs inputs;
    inputs.title = u"Recibir transferencia"_s;
    inputs.saveLabel = u"Registrar recepción"_s;
    inputs.cancelLabel = u"Cancelar"_s;
    inputs.actions = {m_sheetButton, m_importButton};
    // buildLines() runs while this list is assembled and sets m_previewRow and m_linesLayout,
    // which redrawLines() needs further down.
    inputs.sections = {
        {u"Lo que llegó"_s,
         u"Ajusta lo recibido y di qué pasó cuando no cuadre. Puedes compartir la hoja, revisar "
         u"la mercancía a mano y luego importarla con IA."_s,
         {buildLines()}},
        {u"Nota de recepción"_s, QString(), {new AppField(u"Nota (opcional)"_s, m_note)}},
    };
    inputs.validate = [this] { return validate(); };
    // The lambda is not a coroutine itself; it hands over the task of _registrar(), whose frame
    // keeps the page pointer without depending on the lambda's captures.
    inputs.onSave = [this]() -> QCoro::Task<void> { return _registrar(); };
    m_page = new FormPage(std::move(inputs));
    // Leaving without registering always asks.
    m_page->setDirty(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    connect(m_page, &FormPage::closeAccepted, this, [this] {
        if (PageStack *stack = PageStack::of(this))
            stack->pop();
    });
    // Must follow the creation of the inputs, since the layouts it fills come from buildLines().
    redrawLines();
}

// Returns null when the context sits in no page stack. The stack is looked up before the page is
// created, so no page without a parent is left behind in that case.
TransferReceivePage *TransferReceivePage::open(QWidget *context, AppState &state,
                                               Transfer transfer)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto *page = new TransferReceivePage(state, std::move(transfer));
    stack->push(page, PageStack::settingsOf(context));
    // A transfer without lines gives no cards, and front() on an empty vector is undefined, hence
    // the check before focusing the first quantity.
    if (!page->cards().empty() && page->cards().front().received)
        page->cards().front().received->setFocus();
    return page;
}

// Computed from the working lines at each call and never cached, so the badge and the registration
// follow the same rule.
QString TransferReceivePage::previewState() const
{
    return transferEstadoRecibido(m_items);
}

// Creates the parts that stay for the life of the page: the preview row, the sender's remarks, the
// box for the cards and the button for extras. The box is left empty here; redrawLines() fills it
// and can empty it again without touching the rest.
QWidget *TransferReceivePage::buildLines()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_previewRow = new QWidget;
    auto *preview = new QHBoxLayout(m_previewRow);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(8);
    m_previewLabel = new KitLabel(u"Quedará como "_s, &AppTextTheme::bodyMedium);
    preview->addWidget(m_previewLabel);
    preview->addStretch(1);
    column->addWidget(m_previewRow);
    const QString sentNote = m_transfer.sentNote.value_or(QString());
    if (!sentNote.isEmpty()) {
        auto *note = new KitLabel(u"Observaciones del envío: "_s + sentNote,
                                  &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    m_linesBox = new QWidget;
    m_linesLayout = new QVBoxLayout(m_linesBox);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(12);
    column->addWidget(m_linesBox);
    m_extraButton = kitButton(u"Elegir producto…"_s, KitButtonVariant::outlined);
    m_extraButton->setObjectName(u"TransferExtra"_s);
    m_extraButton->setIcon(AppIcons::icon(AppIconName::add));
    connect(m_extraButton, &QPushButton::clicked, this, [this] { chooseExtra(); });
    column->addWidget(new AppField(u"Llegó algo que no venía en la lista"_s, m_extraButton));
    return box;
}

// Replaces the badge instead of updating it. On the first call m_badge is null and delete does
// nothing; later, deleting the widget also takes it out of the layout. Position 1 puts the new one
// between the label at 0 and the stretch.
void TransferReceivePage::refreshPreview()
{
    delete m_badge;
    m_badge = transferui::estadoBadge(previewState());
    m_badge->setObjectName(u"TransferPreviewBadge"_s);
    static_cast<QHBoxLayout *>(m_previewRow->layout())->insertWidget(1, m_badge);
}

// Rebuilds every card from m_items, because each card's callbacks captured their index when it was
// made and an insertion or removal would leave them pointing at another line. Anything typed must
// already be in m_items to survive this.
void TransferReceivePage::redrawLines()
{
    // Gone from the page at once; deleted later, since a button of one may be running.
    for (const Card &card : m_cards) {
        // A widget without a parent is a top-level window, so the card is hidden before it is
        // detached.
        card.card->hide();
        card.card->setParent(nullptr);
        card.card->deleteLater();
    }
    m_cards.clear();
    // Cards are added in line order, which keeps m_cards[i] showing m_items[i].
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Card card = renglon(int(i));
        m_linesLayout->addWidget(card.card);
        m_cards.push_back(card);
    }
    refreshPreview();
}

// Builds the card for one working line and returns its widgets; the caller places it in the layout
// and in m_cards. The card writes back through the index, not through a reference to the line,
// since the vector may reallocate when an extra is added.
TransferReceivePage::Card TransferReceivePage::renglon(const int index)
{
    const TransferItem &line = m_items[std::size_t(index)];
    // The sent lines come first in m_items and the extras after them. With three lines sent,
    // indexes 0 to 2 are listed goods and 3 onwards are extras.
    const bool extra = std::size_t(index) >= m_transfer.items.size();
    Card card;
    auto *surface = new KitSurface;
    surface->setObjectName(u"TransferReceiptCard"_s);
    card.card = surface;
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new KitLabel(transferui::productName(m_state, line), &AppTextTheme::titleSmall);
    title->setWordWrap(true);
    titles->addWidget(title);
    QString detail;
    if (extra) {
        detail = u"No venía en la lista"_s;
    } else {
        detail = u"Enviado: "_s + formatQuantity(line.quantity);
        if (!line.lotCode.value_or(QString()).isEmpty())
            detail += u" · Lote "_s + *line.lotCode;
    }
    titles->addWidget(new KitLabel(detail, &AppTextTheme::bodySmall, &AppColors::mutedForeground));
    header->addLayout(titles, 1);
    if (extra) {
        QToolButton *remove = kitIconButton(AppIconName::close, 20, u"Quitar"_s);
        remove->setObjectName(u"TransferExtraRemove"_s);
        // The removal is queued so that the click handler returns first: removeExtra() redraws all
        // cards, including the one that holds this button.
        connect(remove, &QToolButton::clicked, this, [this, index] {
            QMetaObject::invokeMethod(this, [this, index] { removeExtra(index); },
                                      Qt::QueuedConnection);
        });
        header->addWidget(remove, 0, Qt::AlignTop);
        card.remove = remove;
    }
    column->addLayout(header);

    // The text is given before textChanged is connected, so filling the field does not count as
    // typing and does not run setReceived().
    card.received = new QLineEdit(formatQuantity(line.receivedQuantity.value_or(0)));
    card.received->setObjectName(u"Recibido"_s);
    card.received->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectsAllOnFocus(card.received);
    card.receivedField = new AppField(u"Recibido"_s, card.received);
    connect(card.received, &QLineEdit::textChanged, this,
            [this, index](const QString &text) { setReceived(index, text); });
    QList<AppSelect::Option> options{{QVariant(), u"Todo bien"_s}};
    for (const transferrules::Incidence &incidence : transferrules::incidences())
        options.append({incidence.key, incidence.label});
    const QString current = line.incidencia.value_or(QString());
    // The validator ignores the value it is given and judges the working line, because the error
    // depends on the received quantity as well. The index is checked since a card awaiting
    // deletion may refer to a line that is gone.
    card.incidence = new AppSelect(
        u"¿Qué pasó?"_s, current.isEmpty() ? QVariant() : QVariant(current), options,
        [this, index](const QVariant &value) {
            setIncidence(index, value.isValid() ? value.toString() : QString());
        },
        QString(), [this, index](const QVariant &) {
            return std::size_t(index) < m_items.size()
                       ? transferrules::incidenceError(m_items[std::size_t(index)])
                       : QString();
        });
    card.incidence->setObjectName(u"QuePaso"_s);
    column->addWidget(new FieldRow({card.receivedField, card.incidence}));
    card.note = new QLineEdit(line.nota.value_or(QString()));
    card.note->setObjectName(u"Nota"_s);
    card.note->setMaxLength(200);
    // Stored on each change, so the note is still there when a redraw replaces this field. It does
    // not refresh the preview.
    connect(card.note, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        if (std::size_t(index) < m_items.size())
            m_items[std::size_t(index)].nota = text;
    });
    column->addWidget(new AppField(u"Nota"_s, card.note, QString(), true));
    return card;
}

// Stores the typed quantity in the working line, then brings the card and the badge up to date.
// With 10 sent and no incidence, typing "12" makes typedReceived() set "sobrante", and the select
// is moved to match.
void TransferReceivePage::setReceived(const int index, const QString &typed)
{
    if (index < 0 || std::size_t(index) >= m_items.size())
        return;
    TransferItem &line = m_items[std::size_t(index)];
    // Kept from before typedReceived(), which may fill in the incidence; the comparison below
    // tells whether the select has to change.
    const QString before = line.incidencia.value_or(QString());
    transferrules::typedReceived(line, transferrules::parseQuantity(typed));
    if (std::size_t(index) < m_cards.size()) {
        const Card &card = m_cards[std::size_t(index)];
        // A fraction of a product counted in pieces is told at once.
        const std::optional<double> received = transferrules::parseQuantity(typed);
        // Empty, unreadable or negative text shows no error here, so a half-typed number is not
        // complained about; validate() judges the text again on registering.
        card.receivedField->setError(received && *received >= 0
                                         ? transferrules::receivedError(typed, wholeAt(index))
                                         : QString());
        // The dereference holds because typedReceived() can set an incidence but does not clear
        // one, so a difference means there is a value.
        if (line.incidencia.value_or(QString()) != before)
            card.incidence->setValue(*line.incidencia);
    }
    refreshPreview();
}

// The index is tested before the line is read, and the product before it is dereferenced. A line
// without a product counts as not limited to whole quantities.
bool TransferReceivePage::wholeAt(const int index) const
{
    if (index < 0 || std::size_t(index) >= m_items.size() || !m_items[std::size_t(index)].productId)
        return false;
    return takesWholeQuantities(m_state.products(), *m_items[std::size_t(index)].productId);
}

// Stores an empty key as no value at all, so "nothing happened" has one form when it comes from
// the select. The field's old error is cleared at once and is not computed again until the next
// validation.
void TransferReceivePage::setIncidence(const int index, const QString &key)
{
    if (index < 0 || std::size_t(index) >= m_items.size())
        return;
    m_items[std::size_t(index)].incidencia =
        key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    if (std::size_t(index) < m_cards.size())
        m_cards[std::size_t(index)].incidence->field()->setError(QString());
    refreshPreview();
}

// An extra has 0 sent and starts with 1 received and its incidence already chosen, so it passes
// incidenceError() as it stands. It goes at the end to keep the sent lines first. Adding the same
// product twice gives two lines.
void TransferReceivePage::addExtra(const QString &productUid)
{
    TransferItem extra;
    extra.productId = productUid;
    extra.quantity = 0;
    extra.receivedQuantity = 1;
    extra.incidencia = u"no_solicitado"_s;
    m_items.push_back(std::move(extra));
    redrawLines();
}

// Only extras can be removed. With three lines sent and five on the page, indexes 3 and 4 are
// accepted; the first test also turns away negative indexes before the cast to an unsigned type.
void TransferReceivePage::removeExtra(const int index)
{
    if (index < int(m_transfer.items.size()) || std::size_t(index) >= m_items.size())
        return;
    m_items.erase(m_items.begin() + index);
    redrawLines();
}

// Waits for the chooser and adds the product only if one was chosen and the page still exists; a
// dismissed chooser changes nothing.
QCoro::Task<void> TransferReceivePage::chooseExtra()
{
    QPointer<TransferReceivePage> self(this);
    QCoro::Task<std::optional<QString>> choosing =
        transferui::chooseProduct(this, m_state, u"Llegó algo que no venía en la lista"_s);
    const std::optional<QString> uid = co_await std::move(choosing);
    if (uid && self)
        addExtra(*uid);
}

// Checks every card even after a failure, so all errors show together. It reads the field's text
// and not the stored number, because unreadable text has already become an empty value in m_items.
bool TransferReceivePage::validate()
{
    bool ok = true;
    for (std::size_t i = 0; i < m_cards.size() && i < m_items.size(); ++i) {
        const QString error =
            transferrules::receivedError(m_cards[i].received->text(), wholeAt(int(i)));
        m_cards[i].receivedField->setError(error);
        ok = error.isEmpty() && ok;
        // The call stands to the left of &&, so short-circuiting cannot skip it when an earlier
        // card has failed.
        ok = m_cards[i].incidence->validate().isEmpty() && ok;
    }
    return ok;
}

// Asks, stores and leaves the page. Nothing is marked as saving until the user confirms, so
// backing out of the dialog needs no clean-up.
QCoro::Task<void> TransferReceivePage::_registrar()
{
    if (m_saving)
        co_return;
    QPointer<TransferReceivePage> self(this);
    // Taken once, so the confirmation, the stored transfer and the closing message all name the
    // same state.
    const QString state = previewState();
    AppConfirmOptions options;
    options.cancelLabel = u"Volver"_s;
    QCoro::Task<bool> asking =
        showAppConfirmDialog(this, u"Registrar recepción"_s,
                             transferrules::receiptConfirmText(state), u"Registrar"_s, options);
    // The page may have been closed while the dialog was open; self is tested before any member is
    // used.
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    m_saving = true;
    m_page->setSaving(true);
    // Works on a copy: m_transfer keeps the transfer as sent, so the user can register again after
    // a failure. The reception time is the moment of confirmation, not of opening the page.
    Transfer received = m_transfer.copyWith({.items = m_items,
                                             .workflowState = state,
                                             .receivedBy = transferui::usuarioActual(m_state),
                                             .receivedAt = DateTime::now(),
                                             .receiptNote = m_note->toPlainText().trimmed(),
                                             .syncStatus = u"pendiente"_s});
    const auto [userUid, branchUid] = transferui::actorOf(m_state);
    std::optional<QString> failure;
    // Exceptions are turned into a failure text so that control reaches the lines below that lift
    // the saving state. An empty failure means the transfer was stored.
    try {
        QCoro::Task<std::optional<QString>> storing =
            m_state.inventory().updateTransfer(std::move(received), userUid, branchUid);
        failure = co_await std::move(storing);
    } catch (const std::exception &e) {
        qDebug().noquote() << u"[Transferencias] Recepción fallida: "_s +
                                  QString::fromUtf8(e.what());
        failure = u"No se pudo registrar la recepción. Intenta de nuevo."_s;
    } catch (...) {
        // What lands here does not derive from std::exception and has no what() to print.
        AppLog::noAtrapadoActual();
        failure = u"No se pudo registrar la recepción. Intenta de nuevo."_s;
    }
    if (!self)
        co_return;
    m_saving = false;
    m_page->setSaving(false);
    if (failure) {
        // The page stays open with its lines and note intact for another try.
        showAppSnack(this, *failure, AppSnackKind::error);
        co_return;
    }
    showAppSnack(this, transferrules::receiptDoneText(state), AppSnackKind::success);
    // Lifts the mark set in the constructor, since there is no longer anything unregistered to ask
    // about.
    m_page->setDirty(false);
    if (PageStack *stack = PageStack::of(this))
        stack->pop();
}

// Picks a file, has the server read it and merges the answer into the working lines. Nothing is
// registered here; the user still checks the cards and registers them.
QCoro::Task<void> TransferReceivePage::_importarHoja()
{
    if (m_reading)
        co_return;
    QPointer<TransferReceivePage> self(this);
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> picking = IaPickers::current().pickFile(this);
        path = co_await std::move(picking);
    } catch (const std::exception &e) {
        if (self)
            showAppSnack(this, readingFailure(e), AppSnackKind::error);
        co_return;
    }
    // A dismissed picker ends the import without a message.
    if (!path || path->isEmpty() || !self)
        co_return;
    m_reading = true;
    m_importButton->setEnabled(false);
    m_importButton->setText(kReading);
    try {
        ApiService *api = m_state.services().api;
        // Thrown inside the try so that a missing service takes the same path as a failed request:
        // a message, then the button restored.
        if (!api)
            throw ApiException(u"Sin conexión a internet"_s, TipoError::sinConexion);
        QCoro::Task<Json> request =
            AiProductService::leerHojaTransferencia(*api, m_transfer.uid, *path);
        const Json recepcion = co_await std::move(request);
        if (!self)
            co_return;
        // Hand corrections on the note survive the merge; the lines take the answer.
        QString note = m_note->toPlainText();
        // The number of sent lines tells the merge where the extras begin. The note is passed by
        // reference and comes back with the sheet's note added.
        const transferrules::MergeReport report = transferrules::mergeReading(
            m_items, int(m_transfer.items.size()), recepcion, note);
        // setPlainText() resets the cursor and the undo history, so the field is left alone when
        // the merge added nothing.
        if (note != m_note->toPlainText())
            m_note->setPlainText(note);
        redrawLines();
        showAppSnack(this, report.text(),
                     report.warning() ? AppSnackKind::warning : AppSnackKind::success);
    } catch (const std::exception &e) {
        // The lines stay as they were.
        if (self)
            showAppSnack(this, readingFailure(e), AppSnackKind::error);
    } catch (...) {
        AppLog::noAtrapadoActual();
        if (self)
            showAppSnack(this, u"No se pudo leer la hoja. Intenta de nuevo."_s,
                         AppSnackKind::error);
    }
    // Success and failure both arrive here, so the button is usable again in either case as long
    // as the page exists.
    if (!self)
        co_return;
    m_reading = false;
    m_importButton->setEnabled(true);
    m_importButton->setText(kImport);
}

/*
 * Builds the sections of the contract screen: dates and customer, delivery data, lines and totals.
 * They share one RentalFormState, reached through the screen. Typing writes into that state, while
 * actions call either the state or a screen method, and refresh() then copies the state back into
 * the widgets. Two sections rebuild part of their contents when a key made from the state changes,
 * the totals when their shown text changes, and the delivery section swaps only the wrapper of its
 * deposit. Each constructor ends with its own refresh(), so a section is filled as soon as it
 * exists.
 */
#include "app/screens/rentals/rental_form_sections.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/rentals/rental_form_rules.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;
using Campo = RentalFormState::Campo;

namespace {

// The fixed "$ " before the deposit, whatever the business's currency.
void sectionsPesoPrefix(QLineEdit *edit)
{
    // The label is a child of the edit itself, so it moves and dies with it and needs no layout.
    auto *prefix =
        new KitLabel(u"$ "_s, &AppTextTheme::bodyLarge, &AppColors::mutedForeground, edit);
    // Clicks on the prefix pass through to the edit beneath, so they still focus it and place the
    // cursor.
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix->adjustSize();
    // Centres the label for an edit 44 high: a label 20 high lands at y = 12. An edit of another
    // height would need another number here.
    prefix->move(12, (44 - prefix->height()) / 2);
    // Reserves the width of the prefix plus a gap of 2, so typed digits start after the sign and
    // not under it.
    edit->setTextMargins(prefix->width() + 2, 0, 0, 0);
}

// Hands back two things: the box as the result and its layout through `inner`. The box has no
// parent yet, so the caller must add it to a layout to give it an owner; the inner layout already
// belongs to the box.
QWidget *sectionsOutlinedBox(QVBoxLayout *&inner, const int radius, const int padding)
{
    auto *box = new KitSurface(
        KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, double(radius), false, false},
        nullptr);
    inner = new QVBoxLayout(box);
    inner->setContentsMargins(padding, padding, padding, padding);
    inner->setSpacing(0);
    return box;
}

} // namespace

// Keeps a reference to the screen, not a copy, so the screen must outlive the part.
RentalPart::RentalPart(RentalFormScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen)
{}

// Asks the screen on each call instead of caching the state. The reference is mutable even from a
// const part, which lets the handlers write through it.
RentalFormState &RentalPart::form() const
{
    return m_screen.form();
}

// The section comes back without a parent, for the caller to place. Adding the views to its column
// makes them children of the section, so they are destroyed along with it.
QWidget *rentalSeccion(const QString &title, const QList<QWidget *> &views)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    column->addWidget(new KitLabel(title, &AppTextTheme::titleMedium, &AppColors::foreground));
    column->addSpacing(12);
    for (QWidget *view : views)
        column->addWidget(view);
    return section;
}

// Starts with no text and no tap action; set() supplies both, so a field that has not been set
// does not react to taps.
RentalDateField::RentalDateField(const QString &etiqueta, QWidget *parent) : QWidget(parent)
{
    m_box = new KitSurface(
        KitSurface::Look{&AppColors::background, &AppColors::input, 1.0, 10, false, false},
        nullptr);
    m_box->setFixedHeight(44);
    // The field watches the box's events from outside, and eventFilter() turns a mouse release on
    // it into the tap.
    m_box->installEventFilter(this);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_value = new KitLabel(QString(), &AppTextTheme::bodyMedium, &AppColors::foreground);
    // Ignoring the text's own width lets the label shrink, so a long date cannot push its
    // neighbour out of the row.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_value, 1);
    m_icon = new rentalui::Glyph(u"calendar_today"_s, 16, &AppColors::foreground);
    row->addWidget(m_icon);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppField(etiqueta, m_box));
}

// Replaces value and action together. An empty `onTap` makes the field read-only: greyed icon,
// plain arrow cursor, and a filter that lets the release through.
void RentalDateField::set(const DateTime &valor, std::function<void()> onTap)
{
    const QString text = AppFormat::dateTime(valor);
    // Cut with an ellipsis when the box is too narrow.
    m_value->setText(text);
    // Gives access to the whole date when the label shows it cut.
    m_value->setToolTip(text);
    m_onTap = std::move(onTap);
    // Tests the member and not the parameter, which was moved from on the line before and no
    // longer tells whether there was an action.
    m_icon->setColor(m_onTap ? &AppColors::foreground : &AppColors::mutedForeground);
    m_box->setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString RentalDateField::text() const
{
    return m_value->text();
}

// Consumes the release only when there is an action to run; other events, and releases on a
// read-only field, go on to the base class.
bool RentalDateField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::MouseButtonRelease && m_onTap) {
        // Runs a copy because the action may lead to a refresh(), whose set() replaces m_onTap.
        // Without the copy, the function could be destroyed while it is still running.
        const std::function<void()> onTap = m_onTap;
        onTap();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Sets up only the fixed frame: the two date fields and two empty layouts. What goes into those
// layouts depends on the state and is built by refresh().
RentalFechasClienteSection::RentalFechasClienteSection(RentalFormScreen &screen, QWidget *parent)
    : RentalPart(screen, parent), m_inicio(new RentalDateField(u"Sale (entrega)"_s)),
      m_fin(new RentalDateField(u"Regresa (devolución)"_s)), m_diasBox(new QVBoxLayout),
      m_clienteBox(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(8);
    dates->addWidget(m_inicio, 1);
    dates->addWidget(m_fin, 1);
    column->addLayout(dates);
    column->addSpacing(12);
    m_diasBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_diasBox);
    column->addSpacing(20);
    m_clienteBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_clienteBox);
    // Both shape members start at -1, a value refresh() never computes, so this first call is sure
    // to build the days and the customer.
    refresh();
}

// Works in two stages for the days and for the customer: rebuild if the shape number changed, then
// bring the texts and enabled states up to date on whatever controls stand. Typing alone leaves
// the shape as it was, so the input in use is not replaced.
void RentalFechasClienteSection::refresh()
{
    RentalFormState &f = form();
    const bool editable = f.editable();
    // The handlers capture the screen, not this section, and ask it for the state when they run.
    RentalFormScreen *s = &screen();
    m_inicio->set(f.inicio(), editable ? std::function<void()>([s] { s->_cambiarInicio(); })
                                       : std::function<void()>());
    m_fin->set(f.fin(), editable ? std::function<void()>([s] { s->_cambiarFin(); })
                                 : std::function<void()>());

    // The input shows if it was opened or the days were set by hand, but a read-only contract or
    // an already charged article overrides both.
    const bool editor =
        (f.editandoDias() || f.diasManuales()) && editable && !f.hayArticuloCobrado();
    // One number per layout: 1 is the editor; the text view starts at 2, plus 2 with a charged
    // article, plus 1 if editable. An editable contract with a charged article gives 2 + 2 + 1 =
    // 5, and a read-only one without gives 2, so no two layouts share a number.
    const int diasShape =
        editor ? 1 : 2 + (f.hayArticuloCobrado() ? 1 : 0) * 2 + (editable ? 1 : 0);
    if (diasShape != m_diasShape) {
        m_diasShape = diasShape;
        buildDias(editor);
    }
    // These are QPointers, which turn null when their widget is destroyed, so the checks here skip
    // the controls of a layout that is gone.
    if (m_diasEdit)
        rentalui::syncText(m_diasEdit, f.texto(Campo::dias));
    if (m_diasText)
        m_diasText->setText(u"Se cobran <b>"_s + rentalform::_diasTexto(f.diasCobrados()) +
                            u"</b>"_s);
    // Being busy is not part of the shape, so it only disables the button and rebuilds nothing.
    if (m_calcularDias)
        m_calcularDias->setEnabled(!f.ocupado());

    const bool linked = f.clienteUid().has_value();
    // Packs two flags into one number: 1 for a linked customer, 2 for an editable contract. Linked
    // and editable gives 3, linked and read-only gives 1. A new condition that alters the layout
    // must be added here, or buildCliente() will not run for it.
    const int clienteShape = (linked ? 1 : 0) + (editable ? 2 : 0);
    if (clienteShape != m_clienteShape) {
        m_clienteShape = clienteShape;
        buildCliente(linked);
    }
    // The label exists in the linked layout. A name that is blank after trimming falls back to a
    // generic word, so the heading is not left empty.
    if (m_clienteNombre) {
        const QString name = f.texto(Campo::nombre).trimmed();
        m_clienteNombre->setText(name.isEmpty() ? u"Cliente"_s : name);
    }
    rentalui::syncText(m_nombre, f.texto(Campo::nombre));
    rentalui::syncText(m_telefono, f.texto(Campo::telefono));
}

// Empties the box and builds one of two views: an input with a button that computes the days from
// the dates, or a line of text. The text is left blank here because refresh() fills it right after
// the build.
void RentalFechasClienteSection::buildDias(const bool editor)
{
    rentalui::clear(m_diasBox);
    RentalFormScreen *s = &screen();
    if (editor) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        m_diasEdit = rentalui::lineEdit(form().texto(Campo::dias));
        m_diasEdit->setObjectName(u"RentalDias"_s);
        m_diasEdit->setFixedWidth(96);
        // This only suggests a keyboard layout to the input method; it does not filter what is
        // typed, so the state may receive text that is not a number.
        m_diasEdit->setInputMethodHints(Qt::ImhDigitsOnly);
        // textEdited fires for the user's typing and not for setText(), so a refresh that writes
        // the state into the field does not come back as an edit.
        connect(m_diasEdit, &QLineEdit::textEdited, this,
                [s](const QString &text) { s->form().escribir(Campo::dias, text); });
        line->addWidget(m_diasEdit);
        m_calcularDias = rentalui::button(u"Calcular con las fechas"_s, KitButtonVariant::text);
        connect(m_calcularDias, &QPushButton::clicked, this, [s] { s->form().diasPorFechas(); });
        line->addWidget(m_calcularDias);
        line->addStretch(1);
        m_diasBox->addWidget(new AppField(u"Días que se cobran"_s, row));
        return;
    }
    auto *box = new KitSurface(
        KitSurface::Look{&AppColors::muted, &AppColors::muted, 0.0, 10, false, false}, nullptr);
    box->setMinimumHeight(44);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    m_diasText = new KitLabel(QString(), &AppTextTheme::bodyMedium, &AppColors::foreground);
    // Fixed to rich text because refresh() wraps the count in <b> tags.
    m_diasText->setTextFormat(Qt::RichText);
    m_diasText->setTabular(true);
    row->addWidget(m_diasText);
    // Charged articles are tested before editability, so an editable contract with one shows the
    // explanation where the button would have been.
    if (form().hayArticuloCobrado()) {
        m_diasNote = rentalui::muted(u"No se puede cambiar: ya hay artículos cobrados."_s);
        row->addWidget(m_diasNote, 1);
    } else if (form().editable()) {
        m_cambiarDias = rentalui::button(u"Cambiar"_s, KitButtonVariant::text);
        connect(m_cambiarDias, &QPushButton::clicked, this, [s] { s->form().mostrarEditorDias(); });
        row->addWidget(m_cambiarDias);
        row->addStretch(1);
    } else {
        row->addStretch(1);
    }
    m_diasBox->addWidget(box);
}

// Builds either the card of a linked customer or the search button with free name and phone
// fields. The name edit exists only in the second; in the first the name is a label.
void RentalFechasClienteSection::buildCliente(const bool linked)
{
    rentalui::clear(m_clienteBox);
    RentalFormScreen *s = &screen();
    const bool editable = form().editable();
    // Both layouts need the phone, so it is created and connected once before they part, and each
    // then places it in its own box.
    m_telefono = rentalui::lineEdit(form().texto(Campo::telefono));
    m_telefono->setObjectName(u"RentalTelefono"_s);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_telefono->setEnabled(editable);
    connect(m_telefono, &QLineEdit::textEdited, this,
            [s](const QString &text) { s->form().escribir(Campo::telefono, text); });
    if (linked) {
        QVBoxLayout *inner = nullptr;
        QWidget *box = sectionsOutlinedBox(inner, 14, 12);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(new rentalui::Glyph(u"person"_s, 20, &AppColors::mutedForeground));
        m_clienteNombre =
            new KitLabel(QString(), &AppTextTheme::titleSmall, &AppColors::foreground);
        // As with the dates, the name gives up its own width so that a long one leaves room for
        // the remove button.
        m_clienteNombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        top->addWidget(m_clienteNombre, 1);
        // A read-only contract has no remove button at all, whereas the search button of the other
        // layout stays visible but disabled.
        if (editable) {
            QToolButton *quitar = kitIconButton(AppIconName::close, 18, u"Quitar cliente"_s);
            connect(quitar, &QToolButton::clicked, this, [s] { s->form().quitarCliente(); });
            top->addWidget(quitar);
            m_quitar = quitar;
        }
        inner->addLayout(top);
        inner->addSpacing(8);
        inner->addWidget(new AppField(u"Teléfono"_s, m_telefono, QString(), true));
        m_clienteBox->addWidget(new AppField(u"Cliente"_s, box));
        return;
    }
    m_buscar = rentalui::button(u"Buscar cliente registrado"_s, KitButtonVariant::outlined,
                                u"person_search"_s);
    m_buscar->setEnabled(editable);
    // Choosing a customer goes through the screen, unlike the typed fields, which write straight
    // to the state.
    connect(m_buscar, &QPushButton::clicked, this, [s] { s->_elegirCliente(); });
    m_clienteBox->addWidget(new AppField(u"Cliente"_s, m_buscar));
    m_clienteBox->addSpacing(12);
    QVBoxLayout *inner = nullptr;
    QWidget *box = sectionsOutlinedBox(inner, 14, 16);
    inner->addWidget(rentalui::muted(u"¿No está registrado? Escribe su nombre y teléfono. Si lo "
                                     u"dejas vacío, queda como público en general."_s));
    inner->addSpacing(12);
    m_nombre = rentalui::lineEdit(form().texto(Campo::nombre));
    m_nombre->setObjectName(u"RentalNombre"_s);
    m_nombre->setEnabled(editable);
    connect(m_nombre, &QLineEdit::textEdited, this,
            [s](const QString &text) { s->form().escribir(Campo::nombre, text); });
    inner->addWidget(new AppField(u"Nombre"_s, m_nombre, QString(), true));
    inner->addSpacing(20);
    inner->addWidget(new AppField(u"Teléfono"_s, m_telefono, QString(), true));
    m_clienteBox->addWidget(box);
}

// The three inputs are created once and live as long as the section, so their text, cursor and
// connections survive every refresh. Only the AppField around the deposit is ever replaced.
RentalEntregaSection::RentalEntregaSection(RentalFormScreen &screen, QWidget *parent)
    : RentalPart(screen, parent), m_deposito(rentalui::lineEdit()),
      m_direccion(rentalui::textArea()), m_notas(rentalui::textArea())
{
    RentalFormScreen *s = &screen;
    m_deposito->setObjectName(u"RentalDeposito"_s);
    moneyInputFormatters(m_deposito);
    m_deposito->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    sectionsPesoPrefix(m_deposito);
    connect(m_deposito, &QLineEdit::textEdited, this,
            [s](const QString &text) { s->form().escribir(Campo::deposito, text); });
    m_direccion->setObjectName(u"RentalDireccion"_s);
    // QPlainTextEdit's textChanged also fires when code sets the text, so the handler first
    // compares with the state. When refresh() copies the state in, both are equal and nothing is
    // written back; without the check each refresh would count as an edit.
    connect(m_direccion, &QPlainTextEdit::textChanged, this, [this, s] {
        if (m_direccion->toPlainText() != s->form().texto(Campo::direccion))
            s->form().escribir(Campo::direccion, m_direccion->toPlainText());
    });
    m_notas->setObjectName(u"RentalNotas"_s);
    m_notas->setPlaceholderText(u"Color del mantel, horario de entrega, referencias…"_s);
    // The same comparison as for the address, for the same reason.
    connect(m_notas, &QPlainTextEdit::textChanged, this, [this, s] {
        if (m_notas->toPlainText() != s->form().texto(Campo::notas))
            s->form().escribir(Campo::notas, m_notas->toPlainText());
    });
    // A provisional wrapper without a help line; the refresh() at the end of this constructor
    // swaps it for one that has it.
    m_depositoField = new AppField(u"Depósito en garantía"_s, m_deposito);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(m_depositoField);
    column->addWidget(new AppField(u"Dirección de entrega"_s, m_direccion,
                                   u"Vacía si el cliente recoge en la tienda."_s, true));
    column->addWidget(new AppField(u"Notas"_s, m_notas, QString(), true));
    // Deliberately stores the opposite of the real value. If the deposit is not charged this holds
    // true, refresh() sees true against false, and so it builds the help text the first time.
    m_depositoCobrado = !form().depositoCobrado();
    refresh();
}

// Copies the texts first, then the enabled states, and touches the layout only when the deposit
// passes from uncharged to charged or back.
void RentalEntregaSection::refresh()
{
    RentalFormState &f = form();
    const bool editable = f.editable();
    rentalui::syncText(m_deposito, f.texto(Campo::deposito));
    rentalui::syncText(m_direccion, f.texto(Campo::direccion));
    rentalui::syncText(m_notas, f.texto(Campo::notas));
    // A charged deposit stays locked even while the rest of the contract can be edited.
    m_deposito->setEnabled(editable && !f.depositoCobrado());
    m_direccion->setEnabled(editable);
    m_notas->setEnabled(editable);
    if (m_depositoCobrado != f.depositoCobrado()) {
        m_depositoCobrado = f.depositoCobrado();
        // The help line under the deposit: AppField takes it at construction.
        auto *column = static_cast<QVBoxLayout *>(layout());
        // The same m_deposito is handed to the new wrapper, so what was typed and its connection
        // are kept.
        auto *field = new AppField(u"Depósito en garantía"_s, m_deposito,
                                   m_depositoCobrado
                                       ? u"Ya cobrado."_s
                                       : u"Se cobra con la renta y se devuelve cuando regresa todo "
                                         u"completo. Déjalo en 0 si no pides depósito."_s);
        // Puts the new wrapper in the old one's position, first in the column. This comes before
        // the old wrapper is discarded, so the deposit input has already changed hands.
        column->replaceWidget(m_depositoField, field);
        m_depositoField->deleteLater();
        m_depositoField = field;
    }
}

// `botonArticulo` decides two things: whether the button for adding articles exists, and which
// hint an empty list shows. Without the button, the hint points to the list of articles above.
RentalLineasSection::RentalLineasSection(RentalFormScreen &screen, const bool botonArticulo,
                                         QWidget *parent)
    : RentalPart(screen, parent), m_botonArticulo(botonArticulo), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    refresh();
}

void RentalLineasSection::refresh()
{
    RentalFormState &f = form();
    const bool editable = f.editable();
    // Rebuilt when what the rows show changes (lines, days, editability).
    QString shape = QString::number(editable) + u'|' + QString::number(f.diasCobrados());
    // Each line adds its fields in order, so a moved line changes the key too. An editable
    // contract of 3 days with 2 uncharged "Silla" at 50 and uid "a" gives "1|3|a:2:50:Silla:0". A
    // field newly shown in the rows must be added here, or its changes will not appear. The key is
    // never empty, so the first call always builds.
    for (const RentalLine &line : f.lineas())
        shape += u'|' + line.uid + u':' + QString::number(line.cantidad) + u':' +
                 QString::number(line.precioUnitario) + u':' + line.nombre + u':' +
                 QString::number(line.cobrado);
    if (shape != m_shape) {
        m_shape = shape;
        rentalui::clear(m_column);
        // m_rows holds plain pointers to the tiles being cleared, so it has to be emptied with
        // them. Resetting the two buttons keeps the lines at the end of this method from acting on
        // old ones, and leaves them null when the contract is read-only.
        m_rows.clear();
        m_articulo = nullptr;
        m_cargo = nullptr;
        RentalFormScreen *s = &screen();
        if (editable) {
            auto *buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            if (m_botonArticulo) {
                m_articulo =
                    rentalui::button(u"Agregar artículo"_s, KitButtonVariant::filled, u"add"_s);
                connect(m_articulo, &QPushButton::clicked, this, [s] { s->_agregarArticulo(); });
                buttons->addWidget(m_articulo);
            }
            m_cargo =
                rentalui::button(u"Agregar cargo"_s, KitButtonVariant::outlined, u"receipt_long"_s);
            // No line means a new charge; the rows below pass their line to open the same form for
            // editing.
            connect(m_cargo, &QPushButton::clicked, this, [s] { s->_abrirLinea(std::nullopt); });
            buttons->addWidget(m_cargo);
            buttons->addStretch(1);
            m_column->addLayout(buttons);
            m_column->addSpacing(12);
        }
        if (f.lineas().empty()) {
            m_column->addWidget(rentalui::vacio(
                m_botonArticulo ? u"Aún no hay artículos. Usa \"Agregar artículo\"."_s
                                : u"Aún no hay artículos. Toca uno de la lista de arriba."_s));
        } else {
            QList<QWidget *> tiles;
            for (const RentalLine &line : f.lineas()) {
                // Stays empty for a charged line or a read-only contract, and the tile then shows
                // no chevron. Otherwise the handler keeps its own copy of the line, which is
                // renewed on each rebuild.
                std::function<void()> onTap;
                if (editable && !line.cobrado)
                    onTap = [s, line] { s->_abrirLinea(line); };
                auto *tile = new RentalLineaTile(line, f.importe(line), f.diasCobrados(), onTap);
                tiles.append(tile);
            }
            m_rows = tiles;
            m_column->addWidget(new RowGroup(tiles));
        }
    }
    // Done on every call, outside the rebuild: the busy state is not in the key, so it switches
    // the buttons without recreating the rows.
    if (m_articulo)
        m_articulo->setEnabled(!f.ocupado());
    if (m_cargo)
        m_cargo->setEnabled(!f.ocupado());
}

RentalTotalesSection::RentalTotalesSection(RentalFormScreen &screen, QWidget *parent)
    : RentalPart(screen, parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Lists the rows as plain data first, compares them with what is on screen, and creates widgets
// only if something differs.
void RentalTotalesSection::refresh()
{
    RentalFormState &f = form();
    struct Row
    {
        QString label;
        double value;
        bool emphasize;
    };
    std::vector<Row> rows = {{u"Subtotal"_s, f.subtotal(), false},
                             {u"Depósito"_s, f.depositoValor(), false},
                             {u"Total"_s, f.total(), true}};
    if (f.renta()) {
        rows.push_back({u"Cobrado"_s, f.renta()->cobrado, false});
        rows.push_back({u"Pendiente"_s, f.pendiente(), true});
    }
    // The key uses the formatted amounts, so a difference too small to change the text causes no
    // rebuild. Labels are part of it, so the two extra rows of a saved contract change it as well.
    // The emphasis is left out because it is fixed for each label.
    QString shape;
    for (const Row &row : rows)
        shape += row.label + u'=' + AppFormat::money(row.value) + u';';
    if (shape == m_shape)
        return;
    m_shape = shape;
    rentalui::clear(m_column);
    QList<QWidget *> details;
    for (const Row &row : rows)
        details.append(new DetailRow(row.label, AppFormat::money(row.value), true, row.emphasize));
    m_column->addWidget(new RowGroup(details));
}

// Reads the live widgets, not the state, so it answers what is really displayed.
QList<std::pair<QString, QString>> RentalTotalesSection::rowTexts() const
{
    QList<std::pair<QString, QString>> out;
    // The search is recursive, which it must be, since the rows sit inside a RowGroup. isHidden()
    // does not turn true merely because a parent is off screen, so the texts can be read before
    // the section is shown.
    for (const DetailRow *row : findChildren<DetailRow *>()) {
        if (!row->isHidden())
            out.append({row->label(), row->value()});
    }
    return out;
}

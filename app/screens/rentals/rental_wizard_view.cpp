/*
 * Shows the new-rental form as four steps, with a progress header, the step's content and a bottom
 * bar of actions. The form state lives in the screen; this view reads it in refresh(), and its
 * buttons call back into the screen or its form. refresh() rebuilds the content when the step
 * changes and otherwise updates what is there, then brings the bar in line. Text signatures of
 * what was last shown (picker, confirmation, bar) decide whether a piece is rebuilt, so an
 * unchanged refresh leaves widgets and focus alone. A small painted progress bar, determinate or
 * running, completes it.
 */
#include "app/screens/rentals/rental_wizard_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/providers/rentals/rental_form_rules.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_form_sections.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/enter_action.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/detail_row.h"

using namespace Qt::StringLiterals;
using Campo = RentalFormState::Campo;

// Title, question and help of each step, by step index. The order must match the switch in
// buildContent() and the step numbers that the confirmation's edit buttons jump to.
const QList<RentalWizardView::Paso> &RentalWizardView::pasos()
{
    static const QList<Paso> list = {
        {u"Fechas y cliente"_s, u"¿Cuándo sale y quién renta?"_s,
         u"Las fechas definen qué artículos están libres y cuántos días se cobran."_s},
        {u"Artículos"_s, u"¿Qué se lleva?"_s,
         u"Solo aparecen las unidades libres en esas fechas. Toca un artículo para agregar 1."_s},
        {u"Entrega y depósito"_s, u"Entrega y depósito"_s,
         u"El depósito protege contra daños o faltantes y se devuelve al regresar todo."_s},
        {u"Confirmar"_s, u"Revisa y confirma"_s,
         u"Puedes cobrar ahora en caja o dejarla reservada y cobrar al entregar."_s},
    };
    return list;
}

RentalWizardView::RentalWizardView(RentalFormScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen)
{
    setObjectName(u"RentalWizardView"_s);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    m_pageColumn = column;
    // The view has no size of its own yet, so the first gutter comes from the screen;
    // resizeEvent() sets both margins again.
    const int gutter = AppScaffold::gutter(&screen);
    column->setContentsMargins(gutter, 8, gutter, 40);
    column->setSpacing(0);
    m_progress = new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::foreground);
    column->addWidget(m_progress);
    column->addSpacing(6);
    m_progressBar = new RentalProgressBar;
    column->addWidget(m_progressBar);
    column->addSpacing(20);
    m_pregunta = new KitLabel(QString(), &AppTextTheme::titleLarge, &AppColors::foreground);
    m_pregunta->setWordWrap(true);
    column->addWidget(m_pregunta);
    column->addSpacing(4);
    m_ayuda = rentalui::muted(QString());
    column->addWidget(m_ayuda);
    column->addSpacing(20);
    m_contentBox = new QVBoxLayout;
    m_contentBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentBox);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"RentalWizardScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);

    m_bar = new rentalui::BarSurface;
    m_barColumn = new QVBoxLayout(m_bar);
    m_barColumn->setContentsMargins(gutter, 12, gutter, 12);
    m_barColumn->setSpacing(8);
    // This label and the note are made once and survive each rebuild of the bar, which moves them
    // in and out; the action buttons are made anew.
    m_summary = new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::mutedForeground);
    m_summary->setTabular(true);
    m_note = new KitLabel(u"Abre un turno de caja para cobrar ahora."_s, &AppTextTheme::bodySmall,
                          &AppColors::mutedForeground);

    AppScaffold::Inputs inputs;
    inputs.title = u"Nueva renta"_s;
    inputs.subtitle = screen.form().folio();
    inputs.body = scroll;
    inputs.footer = m_bar;
    RentalFormScreen *s = &screen;
    // Back on a later step goes one step back instead of leaving.
    inputs.onBack = [s] {
        if (s->form().paso() <= 0)
            return s->_salirSinPerder();
        s->_atras();
        return true;
    };
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    // A person's Enter on the last step saves and charges; a scan there does nothing.
    new EnterAction(this, [this] { return m_paso == 3 ? button(u"Guardar y cobrar"_s) : nullptr; });
    refresh();
}

void RentalWizardView::refresh()
{
    RentalFormState &f = m_screen.form();
    const int paso = std::clamp(f.paso(), 0, 3);
    const Paso &info = pasos().at(paso);
    // Steps count from 0 in the form and from 1 on screen: index 1 reads "Paso 2 de 4 · Artículos"
    // and fills the bar to 0.5.
    m_progress->setText(u"Paso "_s + QString::number(paso + 1) + u" de 4 · "_s + info.titulo);
    m_progressBar->setValue((paso + 1) / 4.0);
    m_progressBar->setBusy(f.ocupado());
    m_pregunta->setText(info.pregunta);
    m_ayuda->setText(info.ayuda);
    if (paso != m_paso) {
        m_paso = paso;
        buildContent();
    } else {
        // On the same step the sections refresh in place, so fields being typed in are not
        // replaced.
        for (RentalPart *part : std::as_const(m_parts))
            part->refresh();
        if (paso == 1) {
            // The picker is made for one branch and one date range, so a change in any of them
            // needs a new one. The key must be put together exactly as in buildContent(), or each
            // refresh on this step would rebuild the content.
            const QString key = m_screen.sucursalUid() + u'|' + f.inicio().toIso8601String() +
                                u'|' + f.fin().toIso8601String();
            if (key != m_pickerKey) {
                buildContent();
            } else {
                if (m_sinArticulos)
                    m_sinArticulos->setVisible(f.sinArticulos());
                // The picker's counts follow the lines, however they changed.
                QString lines;
                // Two lines with quantities 2 and 1 give "uidA:2;uidB:1;", so a changed quantity,
                // an added or removed line and a new order all count as a change.
                for (const RentalLine &line : f.lineas())
                    lines += line.uid + u':' + QString::number(line.cantidad) + u';';
                if (lines != m_pickerLines) {
                    m_pickerLines = lines;
                    // Without a branch there is no picker; the cast then gives null and nothing is
                    // rebuilt.
                    if (auto *picker = qobject_cast<RentalArticuloPicker *>(m_picker.data()))
                        picker->rebuild();
                }
            }
        } else if (paso == 3) {
            // Null means the summary on screen is still right. The new one is made before the old
            // is cleared, and confirmacion() has by then dropped the old edit buttons from
            // m_editar, so the loop below touches none that await deletion.
            QWidget *fresh = confirmacion();
            if (fresh) {
                rentalui::clear(m_contentBox);
                m_content = fresh;
                m_contentBox->addWidget(fresh);
            }
        }
    }
    for (QPushButton *editar : std::as_const(m_editar))
        editar->setEnabled(!f.ocupado());
    // Comes last because the bar is built from m_paso, which is updated above.
    buildBar();
}

void RentalWizardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int gutter = AppScaffold::gutter(this);
    m_pageColumn->setContentsMargins(gutter, 8, gutter, 40);
    m_barColumn->setContentsMargins(gutter, 12, gutter, 12);
}

void RentalWizardView::buildContent()
{
    rentalui::clear(m_contentBox);
    // clear() deletes the old widgets later, so every pointer to them is dropped now; otherwise
    // the next refresh would reach into sections that are gone.
    m_parts.clear();
    m_picker = nullptr;
    m_sinArticulos = nullptr;
    m_editar.clear();
    // Without this, coming back to the last step with unchanged data would make confirmacion()
    // return null and leave the page empty.
    m_confirmShape.clear();
    RentalFormState &f = m_screen.form();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    switch (m_paso) {
    case 0: {
        auto *part = new RentalFechasClienteSection(m_screen);
        m_parts.append(part);
        column->addWidget(part);
        break;
    }
    case 1: {
        const QString sucursal = m_screen.sucursalUid();
        // Stored even without a branch, so that choosing one later differs from the key and brings
        // the picker in.
        m_pickerKey =
            sucursal + u'|' + f.inicio().toIso8601String() + u'|' + f.fin().toIso8601String();
        if (sucursal.isEmpty()) {
            column->addWidget(rentalui::vacio(RentalFormState::kSinSucursal));
        } else {
            m_picker = m_screen._picker(sucursal);
            column->addWidget(m_picker);
        }
        column->addSpacing(24);
        column->addWidget(
            new KitLabel(u"En la renta"_s, &AppTextTheme::titleMedium, &AppColors::foreground));
        column->addSpacing(8);
        auto *missing = new KitLabel(u"Agrega al menos un artículo para continuar."_s,
                                     &AppTextTheme::bodySmall, &AppColors::destructive);
        // The label is always created and only shown or hidden, which lets refresh() toggle it
        // without a rebuild.
        missing->setVisible(f.sinArticulos());
        m_sinArticulos = missing;
        column->addWidget(missing);
        column->addSpacing(8);
        auto *lines = new RentalLineasSection(m_screen, false);
        m_parts.append(lines);
        column->addWidget(lines);
        break;
    }
    case 2: {
        auto *part = new RentalEntregaSection(m_screen);
        m_parts.append(part);
        column->addWidget(part);
        break;
    }
    default:
        // The signature was cleared above and the new one is never empty, so a summary does come
        // back here.
        if (QWidget *summary = confirmacion())
            column->addWidget(summary);
        break;
    }
    m_content = content;
    m_contentBox->addWidget(content);
}

// Builds the confirmation page, or returns null when it would show the same as the last one. All
// rows are collected as text first, and their signature is compared before any widget is made. A
// caller that gets a widget must put it in place of the old one, since m_editar already refers to
// the new edit buttons.
QWidget *RentalWizardView::confirmacion()
{
    RentalFormState &f = m_screen.form();
    const QString nombre = f.texto(Campo::nombre).trimmed();
    const QString telefono = f.texto(Campo::telefono).trimmed();
    QList<std::pair<QString, QString>> fechas = {
        {u"Sale"_s, AppFormat::dateTime(f.inicio())},
        {u"Regresa"_s, AppFormat::dateTime(f.fin())},
        {u"Se cobran"_s, rentalform::_diasTexto(f.diasCobrados())},
        {u"Cliente"_s, nombre.isEmpty() ? u"Público en general"_s : nombre},
    };
    if (!telefono.isEmpty())
        fechas.append({u"Teléfono"_s, telefono});
    QList<std::pair<QString, QString>> lineas;
    for (const RentalLine &line : f.lineas()) {
        // Articles carry their quantity, as in "3 × Silla"; lines of another type show the name
        // alone.
        const QString label = line.tipo == u"articulo"_s
                                  ? AppFormat::number(line.cantidad) + u" × "_s + line.nombre
                                  : line.nombre;
        lineas.append({label, AppFormat::money(f.importe(line))});
    }
    const QString direccion = f.texto(Campo::direccion).trimmed();
    const QString notas = f.texto(Campo::notas).trimmed();
    QList<std::pair<QString, QString>> entrega = {
        {u"Depósito"_s,
         f.depositoValor() > 0 ? AppFormat::money(f.depositoValor()) : u"Sin depósito"_s},
        {u"Entrega"_s, direccion.isEmpty() ? u"Recoge en la tienda"_s : direccion},
    };
    if (!notas.isEmpty())
        entrega.append({u"Notas"_s, notas});
    QString shape;
    for (const auto &rows : {fechas, lineas, entrega})
        for (const auto &[label, value] : rows)
            shape += label + u'=' + value + u';';
    // The totals section below is not in m_parts, so refresh() does not reach it. Having the total
    // in the signature means a changed total rebuilds the page, even when no row differs.
    shape += AppFormat::money(f.total());
    if (shape == m_confirmShape)
        return nullptr;
    m_confirmShape = shape;
    m_editar.clear();

    auto *summary = new QWidget;
    auto *column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bloqueResumen(u"Fechas y cliente"_s, 0, fechas, false));
    column->addWidget(bloqueResumen(u"Artículos y cargos"_s, 1, lineas, true));
    column->addWidget(bloqueResumen(u"Entrega y depósito"_s, 2, entrega, false));
    auto *totals = new RentalTotalesSection(m_screen);
    column->addWidget(rentalSeccion(u"Totales"_s, {totals}));
    return summary;
}

// `paso` is the step that the edit button leads to, not the one being shown. The button is added
// to m_editar so refresh() can disable it while the form is busy; the caller must have emptied
// that list of old buttons.
QWidget *RentalWizardView::bloqueResumen(const QString &titulo, const int paso,
                                         const QList<std::pair<QString, QString>> &rows,
                                         const bool lineRows)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(4);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new KitLabel(titulo, &AppTextTheme::titleMedium, &AppColors::foreground), 1);
    auto *editar = rentalui::button(u"Editar"_s, KitButtonVariant::text);
    editar->setEnabled(!m_screen.form().ocupado());
    RentalFormScreen *s = &m_screen;
    connect(editar, &QPushButton::clicked, this, [s, paso] { s->form().irAPaso(paso); });
    m_editar.append(editar);
    heading->addWidget(editar);
    column->addLayout(heading);
    for (const auto &[label, value] : rows)
        column->addWidget(new DetailRow(label, value, lineRows));
    return block;
}

// Updates the summary text on every call, but rebuilds the buttons only when the step, the busy
// state or the right to charge has changed.
void RentalWizardView::buildBar()
{
    RentalFormState &f = m_screen.form();
    const bool canCharge = m_screen.puedeCobrar();
    const int paso = m_paso;
    int articulos = 0;
    // Counts article lines, not pieces: one line of 5 chairs and one of 1 table give "2
    // artículos".
    for (const RentalLine &line : f.lineas())
        articulos += line.tipo == u"articulo"_s ? 1 : 0;
    // The total here includes the deposit: a subtotal of 500 with a deposit of 200 shows 700.
    m_summary->setText(QString::number(articulos) +
                       (articulos == 1 ? u" artículo"_s : u" artículos"_s) + u" · Total "_s +
                       AppFormat::money(f.subtotal() + f.depositoValor()));
    // For example "3|0|1" is the last step, idle, with charging possible.
    const QString shape = QString::number(paso) + u'|' + QString::number(f.ocupado()) + u'|' +
                          QString::number(canCharge);
    if (shape == m_barShape)
        return;
    // Must be read before m_barShape is overwritten. It is true only on arrival at the last step;
    // going from "3|0|1" to "3|1|1" when saving starts does not take the focus again.
    const bool entering = paso == 3 && !m_barShape.startsWith(u"3|"_s);
    m_barShape = shape;
    // The two lasting labels are moved out of the bar before it is cleared; left inside, they
    // would be deleted with the buttons and the members would dangle. They stay hidden unless the
    // step shows them, which summaryText() and noteText() rely on.
    m_summary->setParent(this);
    m_summary->hide();
    m_note->setParent(this);
    m_note->hide();
    rentalui::clear(m_barColumn);
    m_buttons.clear();
    if (paso >= 1) {
        m_barColumn->addWidget(m_summary);
        m_summary->show();
    }
    if (paso == 3 && !canCharge) {
        m_barColumn->addWidget(m_note);
        m_note->show();
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    RentalFormScreen *s = &m_screen;
    const auto add = [&](QPushButton *b, const int stretch) {
        b->setEnabled(!f.ocupado());
        row->addWidget(b, stretch);
        m_buttons.append(b);
    };
    if (paso == 3) {
        QPushButton *reservada =
            rentalui::button(u"Guardar reservada"_s, KitButtonVariant::outlined);
        connect(reservada, &QPushButton::clicked, this, [s] { s->_confirmar(false); });
        add(reservada, 1);
        QPushButton *cobrar =
            rentalui::button(u"Guardar y cobrar"_s, KitButtonVariant::filled, u"point_of_sale"_s);
        connect(cobrar, &QPushButton::clicked, this, [s] { s->_confirmar(true); });
        add(cobrar, 1);
        // Set after add(), which enables by the busy state alone and would otherwise undo the
        // extra condition.
        cobrar->setEnabled(!f.ocupado() && canCharge);
        // The last step takes Enter here, wherever the step before left the focus.
        if (entering)
            setFocus(Qt::OtherFocusReason);
    } else {
        if (paso > 0) {
            QPushButton *atras = rentalui::button(u"Atrás"_s, KitButtonVariant::outlined);
            connect(atras, &QPushButton::clicked, this, [s] { s->_atras(); });
            add(atras, 1);
        }
        QPushButton *next =
            rentalui::button(paso == 2 ? u"Revisar"_s : u"Siguiente"_s, KitButtonVariant::filled);
        next->setDefault(true);
        connect(next, &QPushButton::clicked, this, [s] { s->_siguiente(); });
        // Stretch 2 against 1 gives the forward button about two thirds of the row when the back
        // button is beside it.
        add(next, 2);
    }
    m_barColumn->addLayout(row);
}

QString RentalWizardView::progressText() const
{
    return m_progress->text();
}

QString RentalWizardView::pregunta() const
{
    return m_pregunta->text();
}

// Searches only the bar's current buttons, so the result is null on a step that does not offer
// that text. The pointer holds until the next rebuild of the bar.
QPushButton *RentalWizardView::button(const QString &text) const
{
    for (QPushButton *b : m_buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QString RentalWizardView::summaryText() const
{
    // isHidden() reports the label's own flag, so the text is also returned while the window
    // itself is not on screen.
    return m_summary->isHidden() ? QString() : m_summary->text();
}

QString RentalWizardView::noteText() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

bool RentalWizardView::sinArticulosShown() const
{
    // The label exists only on the articles step; elsewhere the pointer is null and the answer is
    // false.
    return m_sinArticulos && !m_sinArticulos->isHidden();
}

RentalProgressBar::RentalProgressBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(4);
    setObjectName(u"RentalProgressBar"_s);
}

void RentalProgressBar::setValue(const double share)
{
    if (m_value == share)
        return;
    m_value = share;
    update();
}

void RentalProgressBar::setBusy(const bool busy)
{
    // Besides saving a repaint, this keeps a repeated call from starting a second timer and losing
    // the id of the first.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (m_busy) {
        // The timer runs only while busy, so an idle bar costs no wakeups.
        m_timer = startTimer(16);
    } else if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    update();
}

void RentalProgressBar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    // Each tick adds 0.012, so a pass takes about 83 ticks of 16 ms, some 1.3 seconds. The
    // remainder starts the next pass, keeping the phase below 1.
    m_phase = std::fmod(m_phase + 0.012, 1.0);
    update();
}

void RentalProgressBar::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    painter.setBrush(colors.muted);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(colors.primary);
    if (m_busy) {
        // A third of the width running from left to right.
        const double w = width() / 3.0;
        // Starts fully outside on the left and ends fully outside on the right. At a width of 300
        // the piece is 100 wide, and x runs from -100 at phase 0 through 100 at 0.5 towards 300.
        const double x = -w + (width() + w) * m_phase;
        painter.setClipRect(rect());
        painter.drawRoundedRect(QRectF(x, 0, w, height()), radius, radius);
        return;
    }
    painter.drawRoundedRect(QRectF(0, 0, width() * m_value, height()), radius, radius);
}

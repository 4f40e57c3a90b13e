/*
 * Presents a rental contract as a scrolling page inside an AppScaffold, with status notices at the
 * top and a bar of actions that depends on the contract's state. The data is read from the
 * screen's RentalFormState, and the buttons call back into RentalFormScreen. refresh() is the way
 * in for changes: it updates the sections, then the status, the bar and the frame. Each of these
 * three describes what it would show in a "shape" string and rebuilds its widgets only when that
 * string differs from the last one.
 */
#include "app/screens/rentals/rental_contract_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_form_sections.h"
#include "app/screens/rentals/rental_stage_strip.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/screens/rentals/rental_wizard_view.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"

using namespace Qt::StringLiterals;

namespace {

// A returned or cancelled contract is not active: it offers no cancel action and no
// pending-payment notice.
bool contractActive(const Rental &renta)
{
    return renta.estado == RentalStatus::reservada || renta.estado == RentalStatus::entregada;
}

} // namespace

RentalContractView::RentalContractView(RentalFormScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_layout(new QVBoxLayout(this)), m_body(new QScrollArea),
      m_bar(new rentalui::BarSurface), m_busy(new RentalProgressBar), m_status(new QVBoxLayout)
{
    setObjectName(u"RentalContractView"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    m_pageColumn = column;
    // Measured on the screen for the first layout; resizeEvent() measures it again on this view.
    const int gutter = AppScaffold::gutter(&screen);
    column->setContentsMargins(gutter, 8, gutter, 40);
    column->setSpacing(0);
    // Set once; from here on refresh() only shows or hides the bar.
    m_busy->setBusy(true);
    column->addWidget(m_busy);
    column->addSpacing(8);
    m_status->setContentsMargins(0, 0, 0, 0);
    m_status->setSpacing(12);
    column->addLayout(m_status);
    column->addSpacing(20);
    auto *lineas = new RentalLineasSection(screen, true);
    auto *fechas = new RentalFechasClienteSection(screen);
    auto *entrega = new RentalEntregaSection(screen);
    auto *totales = new RentalTotalesSection(screen);
    m_parts = {lineas, fechas, entrega, totales};
    column->addWidget(rentalSeccion(u"Artículos y cargos"_s, {lineas}));
    column->addWidget(rentalSeccion(u"Fechas y cliente"_s, {fechas}));
    column->addWidget(rentalSeccion(u"Entrega y depósito"_s, {entrega}));
    column->addWidget(rentalSeccion(u"Totales"_s, {totales}));
    column->addStretch(1);
    // The cast holds because the initializer list creates m_body as a QScrollArea.
    auto *scroll = static_cast<QScrollArea *>(m_body);
    scroll->setObjectName(u"RentalContractScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(gutter, 12, gutter, 12);
    barRow->setSpacing(8);
    // Must come last, as it uses the parts, the status column and the layout of m_bar. If the form
    // has no rental yet it does nothing, and the first frame is built by a later call.
    refresh();
}

// Page and bar take the same gutter, so their edges stay aligned at any width.
void RentalContractView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int gutter = AppScaffold::gutter(this);
    m_pageColumn->setContentsMargins(gutter, 8, gutter, 40);
    m_bar->layout()->setContentsMargins(gutter, 12, gutter, 12);
}

void RentalContractView::refresh()
{
    RentalFormState &f = m_screen.form();
    // The rebuild steps below dereference f.renta() without a check of their own, so they must be
    // reached only through this guard.
    if (!f.renta())
        return;
    m_busy->setVisible(f.ocupado() || f.cargando());
    for (RentalPart *part : std::as_const(m_parts))
        part->refresh();
    rebuildStatus();
    // The bar is settled before rebuildFrame() asks hasBar() and places it.
    rebuildBar();
    rebuildFrame();
}

void RentalContractView::rebuildFrame()
{
    RentalFormState &f = m_screen.form();
    const Rental &renta = *f.renta();
    const bool active = contractActive(renta);
    // Whatever the frame shows or enables must be part of this string, or a change to it would not
    // be drawn. When the form becomes busy, for instance, the fourth field goes from 0 to 1 and
    // the header actions are made again without handlers.
    const QString shape = renta.folio + u'|' + label(renta.estado) + u'|' +
                          QString::number(active) + u'|' + QString::number(f.ocupado()) + u'|' +
                          QString::number(hasBar());
    if (shape == m_frameShape && m_scaffold)
        return;
    m_frameShape = shape;

    RentalFormScreen *s = &m_screen;
    QList<AppAction> actions;
    m_actions.clear();
    AppAction pdf{u"Contrato PDF"_s,
                  MaterialIcons::icon(u"picture_as_pdf"_s, &AppColors::foreground),
                  {},
                  false};
    // While the form is busy the action stays listed but has no handler; m_actions records its
    // label and whether it has one.
    if (!f.ocupado())
        pdf.onPressed = [s] { s->_contratoPdf(); };
    actions.append(pdf);
    m_actions.append({pdf.label, bool(pdf.onPressed)});
    if (active) {
        AppAction cancel{u"Cancelar renta"_s,
                         MaterialIcons::icon(u"cancel"_s, &AppColors::destructive),
                         {},
                         true};
        if (!f.ocupado())
            cancel.onPressed = [s] { s->_cancelar(); };
        actions.append(cancel);
        m_actions.append({cancel.label, bool(cancel.onPressed)});
    }

    // The page widgets move to the new frame; the old one goes at once, its buttons are idle
    // (this runs on a queued refresh, never inside one of their handlers).
    m_body->setParent(this);
    m_bar->setParent(this);
    // Deleting a widget deletes its children. The two setParent() calls above must therefore come
    // first, or m_body and m_bar would be destroyed with the old frame.
    if (m_scaffold) {
        m_layout->removeWidget(m_scaffold);
        delete m_scaffold;
    }
    AppScaffold::Inputs inputs;
    inputs.title = renta.folio;
    inputs.subtitle = label(renta.estado);
    inputs.actions = actions;
    inputs.body = m_body;
    inputs.footer = hasBar() ? m_bar : nullptr;
    inputs.onBack = [s = &m_screen] { return s->_salirSinPerder(); };
    // Without a footer the bar remains a child of this view, outside the layout, so it is hidden.
    if (!hasBar())
        m_bar->hide();
    m_scaffold = new AppScaffold(inputs);
    m_layout->addWidget(m_scaffold);
    // setParent() hides a widget, so the body and the bar need an explicit show() after the move.
    m_body->show();
    if (hasBar())
        m_bar->show();
}

// Runs a header action by its label under the same conditions as the buttons: not while busy, and
// cancelling only for an active contract. The texts must match those in rebuildFrame(). True means
// that the action was called, not that it succeeded.
bool RentalContractView::triggerHeaderAction(const QString &labelText)
{
    RentalFormState &f = m_screen.form();
    if (!f.renta() || f.ocupado())
        return false;
    if (labelText == u"Contrato PDF"_s) {
        m_screen._contratoPdf();
        return true;
    }
    if (labelText == u"Cancelar renta"_s && contractActive(*f.renta())) {
        m_screen._cancelar();
        return true;
    }
    return false;
}

void RentalContractView::rebuildStatus()
{
    RentalFormState &f = m_screen.form();
    const Rental &renta = *f.renta();
    const bool active = contractActive(renta);
    const double pendiente = f.pendiente();
    // What is pending is made of the amounts: none is offered when some did not read.
    const bool due = active && renta.importesLegibles && pendiente > 0;
    const QString shape = QString::number(int(renta.estado)) + u'|' + QString::number(due) + u'|' +
                          AppFormat::money(pendiente) + u'|' +
                          QString::number(renta.importesLegibles) +
                          QString::number(renta.textosCompletos);
    // Comes before the shape check, so a change in the rental that leaves the shape equal still
    // reaches the strip.
    if (m_stages)
        m_stages->setRental(renta);
    // The busy state is not part of this shape; the button is switched in place and the notices
    // are kept.
    if (m_pendingButton)
        m_pendingButton->setEnabled(!f.ocupado());
    if (shape == m_statusShape)
        return;
    m_statusShape = shape;
    rentalui::clear(m_status);
    // The column has just been cleared, so these pointers are reset before the branches below set
    // some of them again. Otherwise the next refresh() would use m_stages or m_pendingButton from
    // the former content.
    m_stages = nullptr;
    m_cancelled = nullptr;
    m_pending = nullptr;
    m_pendingButton = nullptr;
    m_unreadable = nullptr;
    // At most one of these two notices appears, and unreadable amounts come before shortened
    // texts.
    if (!renta.importesLegibles) {
        m_unreadable = new AppAlert(u"Importes no disponibles"_s,
                                    RentalFormState::kImportesIlegibles, AppBadgeVariant::warning);
        m_status->addWidget(m_unreadable);
    } else if (!renta.textosCompletos) {
        m_unreadable = new AppAlert(u"Textos recortados"_s, RentalFormState::kTextosRecortados,
                                    AppBadgeVariant::warning);
        m_status->addWidget(m_unreadable);
    }
    // A cancelled rental gets a notice in place of the stage strip, which leaves m_stages null.
    if (renta.estado == RentalStatus::cancelada) {
        m_cancelled = new AppAlert(u"Renta cancelada"_s, u"Ya no ocupa disponibilidad."_s,
                                   AppBadgeVariant::outline);
        m_status->addWidget(m_cancelled);
    } else {
        m_stages = new RentalStageStrip(renta);
        m_status->addWidget(m_stages);
    }
    // A reserved contract with 300 pending gets this notice and its button. A returned one with
    // the same 300 does not, since it is no longer active; rebuildBar() offers that charge
    // instead.
    if (due) {
        RentalFormScreen *s = &m_screen;
        m_pendingButton =
            rentalui::button(u"Cobrar en caja"_s, KitButtonVariant::text, u"point_of_sale"_s);
        m_pendingButton->setEnabled(!f.ocupado());
        connect(m_pendingButton, &QPushButton::clicked, this, [s] { s->_cobrarEnPos(); });
        m_pending = new AppAlert(u"Falta cobrar "_s + AppFormat::money(pendiente),
                                 renta.estado == RentalStatus::reservada
                                     ? u"Puedes cobrarlo ahora como anticipo o al entregar."_s
                                     : u"Cóbralo antes de cerrar el contrato."_s,
                                 AppBadgeVariant::warning, m_pendingButton);
        m_status->addWidget(m_pending);
    }
}

void RentalContractView::rebuildBar()
{
    RentalFormState &f = m_screen.form();
    const Rental &renta = *f.renta();
    const double pendiente = f.pendiente();
    const bool devuelta = renta.estado == RentalStatus::devuelta;
    const bool moneyDue = devuelta && renta.importesLegibles && pendiente > 0;
    // Offered only after the return, for a deposit that was collected, is above zero and has no
    // date of being given back.
    const bool depositToReturn = devuelta && f.depositoCobrado() && renta.deposito > 0 &&
                                 !renta.depositoDevueltoEn.has_value();
    RentalFormScreen *s = &m_screen;
    struct Spec
    {
        QString text;
        QString glyph;
        std::function<void()> run;
    };
    // The first match wins, and a cancelled rental matches none. A returned rental with 80 pending
    // and a deposit to give back has the charge as its main action and the deposit as a secondary
    // one; once nothing is pending, the deposit becomes the main action.
    std::optional<Spec> main;
    if (renta.estado == RentalStatus::reservada)
        main = Spec{u"Entregar"_s, u"local_shipping"_s, [s] { s->_entregar(); }};
    else if (renta.estado == RentalStatus::entregada)
        main = Spec{u"Registrar devolución"_s, u"assignment_return"_s,
                    [s] { s->_registrarDevolucion(); }};
    else if (moneyDue)
        main = Spec{u"Cobrar "_s + AppFormat::money(pendiente), u"point_of_sale"_s,
                    [s] { s->_cobrarEnPos(); }};
    else if (depositToReturn)
        main = Spec{u"Devolver depósito"_s, u"payments"_s, [s] { s->_devolverDeposito(); }};
    std::vector<Spec> secondary;
    if (f.sucio() && f.editable())
        secondary.push_back({u"Guardar"_s, u"save"_s, [s] { s->_guardar(); }});
    if (moneyDue && depositToReturn)
        secondary.push_back({u"Devolver depósito"_s, QString(), [s] { s->_devolverDeposito(); }});

    QString shape = QString::number(f.ocupado());
    for (const Spec &spec : secondary)
        shape += u'|' + spec.text;
    // The prefix tells the roles apart: "Devolver depósito" as a secondary and as the main button
    // give different shapes. The charge text includes the amount, so a new amount also rebuilds
    // the bar.
    if (main)
        shape += u"|main:"_s + main->text;
    if (shape == m_barShape)
        return;
    m_barShape = shape;
    // The constructor gave m_bar a QHBoxLayout, which this cast relies on.
    auto *row = static_cast<QHBoxLayout *>(m_bar->layout());
    rentalui::clear(row);
    m_buttons.clear();
    for (const Spec &spec : secondary) {
        QPushButton *b = rentalui::button(spec.text, KitButtonVariant::outlined, spec.glyph);
        b->setEnabled(!f.ocupado());
        // Copied into the handler because the specs are local and gone when this method returns,
        // long before a click.
        const std::function<void()> run = spec.run;
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        row->addWidget(b, 1);
        m_buttons.append(b);
    }
    if (main) {
        QPushButton *b = rentalui::button(main->text, KitButtonVariant::filled, main->glyph);
        b->setEnabled(!f.ocupado());
        const std::function<void()> run = main->run;
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        // Stretch 2 against 1 favours the main action: with one secondary button and 308 of inner
        // width, less 8 of spacing, they get about 100 and 200 if their size hints allow.
        row->addWidget(b, 2);
        m_buttons.append(b);
    }
}

// Compares the whole text, so the charge button is found only with its formatted amount. Gives
// null when the present state has no such button.
QPushButton *RentalContractView::barButton(const QString &text) const
{
    for (QPushButton *b : m_buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

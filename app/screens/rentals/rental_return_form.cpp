/*
 * Builds the form where the return of a contract is typed in: one quantity input per article, then
 * a list of charge rows, each input writing what is typed straight into m_draft. The article rows
 * are made once, in the constructor, while the charge rows are remade from the draft when a charge
 * is added or removed, or when a quantity changes the draft's estructura(). Other quantity edits
 * only refresh the amounts in place. submit() lets the draft check everything and then awaits the
 * owner's callback.
 */
#include "app/screens/rentals/rental_return_form.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/rentals/rental_form_rules.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"

using namespace Qt::StringLiterals;

RentalDevolucionForm::RentalDevolucionForm(const Rental &renta, OnConfirmar onConfirmar,
                                           QWidget *parent)
    : QWidget(parent), m_draft(renta), m_onConfirmar(std::move(onConfirmar)),
      m_cargos(new QVBoxLayout)
{
    setObjectName(u"RentalDevolucionForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        new KitLabel(u"Artículos"_s, &AppTextTheme::titleSmall, &AppColors::foreground));
    QWidget *first = nullptr;
    for (const RentalLine &line : m_draft.articulos()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new KitLabel(line.nombre, &AppTextTheme::bodyMedium, &AppColors::foreground);
        name->setWordWrap(true);
        texts->addWidget(name);
        texts->addWidget(rentalui::muted(u"Rentados "_s + rentalform::_numero(line.cantidad)));
        row->addLayout(texts, 1);
        QLineEdit *edit = rentalui::lineEdit(m_draft.devuelto(line.uid));
        edit->setObjectName(u"RentalDevuelto"_s);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->setFixedWidth(110);
        // The handler outlives this loop, so it captures its own copy of the uid and not the
        // loop's reference.
        const QString uid = line.uid;
        // textEdited fires for the user's typing but not for setText(), so text written by the
        // program does not come back into the draft.
        connect(edit, &QLineEdit::textEdited, this, [this, uid](const QString &text) {
            m_draft.setDevuelto(uid, text);
            // The new quantity is in the draft by now. If estructura() differs from the value kept
            // at the last rebuild, the charge rows on screen no longer match the draft and are
            // remade; if not, the existing inputs stay and only their amounts are updated.
            if (m_draft.estructura() != m_estructura)
                rebuildCargos();
            else
                syncAmounts();
        });
        connect(edit, &QLineEdit::returnPressed, this, [this] { rentalui::pressPrimary(this); });
        m_devueltos[uid] = edit;
        if (!first)
            first = edit;
        row->addWidget(new AppField(u"Devuelto"_s, edit));
        column->addLayout(row);
    }
    auto *heading = new QHBoxLayout;
    heading->addWidget(new KitLabel(u"Cargos"_s, &AppTextTheme::titleSmall, &AppColors::foreground),
                       1);
    auto *agregar = rentalui::button(u"Agregar cargo"_s, KitButtonVariant::text, u"add"_s);
    // The rows are rebuilt before the search because the new charge has no input until then. It is
    // found by the id the draft returned, not by its position.
    connect(agregar, &QPushButton::clicked, this, [this] {
        const int id = m_draft.agregarCargo();
        rebuildCargos();
        for (const Row &row : m_rows) {
            if (row.id == id)
                rentalui::focusSoon(row.nombre);
        }
    });
    m_agregar = agregar;
    heading->addWidget(agregar);
    column->addLayout(heading);
    m_cargos->setContentsMargins(0, 0, 0, 0);
    m_cargos->setSpacing(18);
    column->addLayout(m_cargos);
    column->addStretch(1);
    // Focus given to the form lands on the first quantity. A contract without articles leaves no
    // proxy.
    if (first)
        setFocusProxy(first);
    rebuildCargos();
}

// Remakes the charge rows from the draft. m_rows is emptied together with the layout, so
// syncAmounts() and the accessors do not reach rows that were taken out.
void RentalDevolucionForm::rebuildCargos()
{
    // Stored before the early return below, so an empty list also counts as drawn and the next
    // quantity edit compares against it.
    m_estructura = m_draft.estructura();
    rentalui::clear(m_cargos);
    m_rows.clear();
    if (m_draft.cargos().empty()) {
        m_cargos->addWidget(rentalui::muted(u"Sin cargos."_s));
        return;
    }
    for (const RentalReturnDraft::Cargo &cargo : m_draft.cargos()) {
        // The handlers find their charge by id, which still fits when other charges are removed
        // and the positions shift.
        const int id = cargo.id;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLineEdit *nombre = rentalui::lineEdit(cargo.nombre);
        nombre->setObjectName(u"RentalCargoConcepto"_s);
        connect(nombre, &QLineEdit::textEdited, this,
                [this, id](const QString &text) { m_draft.setNombre(id, text); });
        QLineEdit *monto = rentalui::lineEdit(cargo.monto);
        monto->setObjectName(u"RentalCargoMonto"_s);
        monto->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(monto, &QLineEdit::textEdited, this,
                [this, id](const QString &text) { m_draft.setMonto(id, text); });
        for (QLineEdit *edit : {nombre, monto})
            connect(edit, &QLineEdit::returnPressed, this,
                    [this] { rentalui::pressPrimary(this); });
        // The concept ("Faltante: " and an article's whole name) takes the sheet's width; the
        // amount and the remove button go under it. Side by side, a sheet of at most 440 px
        // cut the concept.
        auto *stack = new QVBoxLayout;
        stack->setSpacing(8);
        stack->addWidget(new AppField(u"Concepto"_s, nombre));
        auto *under = new QHBoxLayout;
        under->setSpacing(8);
        under->addWidget(new AppField(u"Monto"_s, monto), 1);
        line->addLayout(stack, 1);
        QToolButton *quitar = kitIconButton(AppIconName::close, 18, u"Quitar cargo"_s);
        connect(quitar, &QToolButton::clicked, this, [this, id] {
            // The draft drops the charge at once but its row stays until the queued rebuild, so
            // for a moment m_rows can hold an id the draft no longer has.
            m_draft.quitarCargo(id);
            // The button pressed goes with its row: rebuild once its handler has returned.
            QMetaObject::invokeMethod(
                this, [this] { rebuildCargos(); }, Qt::QueuedConnection);
        });
        under->addWidget(quitar, 0, Qt::AlignBottom);
        stack->addLayout(under);
        m_cargos->addWidget(row);
        m_rows.append({id, nombre, monto, quitar});
    }
}

// Copies the draft's amounts into the existing inputs after a quantity edit. A row whose charge is
// already gone from the draft is skipped.
void RentalDevolucionForm::syncAmounts()
{
    for (const Row &row : m_rows) {
        if (const RentalReturnDraft::Cargo *cargo = m_draft.cargo(row.id))
            rentalui::syncText(row.monto, cargo->monto);
    }
}

// Answers false, with the warning shown and the callback not called, when the draft's check
// returns a text; otherwise the answer is the callback's own. No member is read after the await.
QCoro::Task<bool> RentalDevolucionForm::submit()
{
    const std::variant<RentalReturnDraft::Envio, QString> checked = m_draft.submit();
    if (const QString *warning = std::get_if<QString>(&checked)) {
        showAppSnack(this, *warning, AppSnackKind::warning);
        co_return false;
    }
    const RentalReturnDraft::Envio envio = std::get<RentalReturnDraft::Envio>(checked);
    QCoro::Task<bool> confirming = m_onConfirmar(envio.lineas, envio.cargos);
    co_return co_await std::move(confirming);
}

// Gives null for a uid that has no article row.
QLineEdit *RentalDevolucionForm::devueltoEdit(const QString &uid) const
{
    const auto found = m_devueltos.find(uid);
    return found == m_devueltos.end() ? nullptr : found->second;
}

// The pairs follow the order of m_rows. The next rebuild makes new inputs, so the pointers should
// be fetched again and not kept.
QList<std::pair<QLineEdit *, QLineEdit *>> RentalDevolucionForm::cargoEdits() const
{
    QList<std::pair<QLineEdit *, QLineEdit *>> out;
    for (const Row &row : m_rows)
        out.append(std::make_pair(row.nombre, row.monto));
    return out;
}

QList<QWidget *> RentalDevolucionForm::quitarButtons() const
{
    QList<QWidget *> out;
    for (const Row &row : m_rows)
        out.append(row.quitar);
    return out;
}

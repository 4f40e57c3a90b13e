// RegistrationScreen: the bodies of the steps and the password checklist.

#include "app/screens/registration/registration_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/screens/registration/account_glyphs.h"
#include "app/screens/registration/creando_empresa_scene.h"
#include "app/screens/registration/registration_parts.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/field_row.h"

namespace {

// An empty `leadingGlyph` leaves the line without an icon, as the two name lines are built. The
// icon is an action with no slot connected here, so clicking it does nothing.
QLineEdit *registrationLine(const QString &placeholder, const QString &leadingGlyph = {})
{
    auto *line = new QLineEdit;
    line->setPlaceholderText(placeholder);
    if (!leadingGlyph.isEmpty())
        line->addAction(AccountGlyphs::icon(leadingGlyph, &AppColors::mutedForeground),
                        QLineEdit::LeadingPosition);
    return line;
}

// Enter in `from` moves on to `to`, as a keyboard's "next" key.
void nextOnEnter(QLineEdit *from, QWidget *to)
{
    // `to` is also the context object of the connection, so Qt drops the connection when either
    // widget is destroyed and the lambda never holds a dead pointer.
    QObject::connect(from, &QLineEdit::returnPressed, to, [to] { to->setFocus(); });
}

// `clear` tells whether the text is readable now. The icon shows what a click will do next, so a
// readable password gets the crossed-out eye.
QIcon eyeIcon(const bool clear)
{
    return AccountGlyphs::icon(clear ? QStringLiteral("visibility_off")
                                     : QStringLiteral("visibility"),
                               &AppColors::mutedForeground);
}

// A small icon and a text in one colour.
class GlyphLine final : public QWidget
{
public:
    // The colour arrives as a pointer to a member of AppColors, which names a palette entry
    // instead of fixing one colour value.
    GlyphLine(const QString &glyph, const int size, const QString &text, QColor AppColors::*color,
              QWidget *parent = nullptr)
        : QWidget(parent), m_glyph(new GlyphView(glyph, size, color, this)),
          m_text(new KitLabel(text, &AppTextTheme::bodySmall, color, this))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(m_glyph, 0, Qt::AlignVCenter);
        row->addWidget(m_text, 0, Qt::AlignVCenter);
        row->addStretch();
    }

    // Glyph and text are changed together so that they cannot end up in different colours. The
    // text's style role is passed again because setStyleRole() takes role and colour as a pair.
    void set(const QString &glyph, const QString &text, QColor AppColors::*color)
    {
        m_glyph->setGlyph(glyph);
        m_glyph->setColor(color);
        m_text->setText(text);
        m_text->setStyleRole(&AppTextTheme::bodySmall, color);
    }
    QString text() const { return m_text->text(); }

private:
    GlyphView *m_glyph;
    KitLabel *m_text;
};

} // namespace

// Each pattern is unanchored, so one matching character anywhere is enough. "Abcdefg1" meets the
// length, capital and digit lines but not the symbol line. Length is counted in UTF-16 units, and
// the capital and digit patterns cover only A-Z and 0-9. refreshPasswordStep() and
// shownRequirements() both rely on this order.
QList<std::pair<QString, bool>> RegistrationScreen::requirementsOf(const QString &password)
{
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression symbol(QStringLiteral("[!@#$&*~_.]"));
    return {
        {QStringLiteral("8+ caracteres"), password.size() >= 8},
        {QStringLiteral("Mayúscula"), password.contains(upper)},
        {QStringLiteral("Número"), password.contains(digit)},
        {QStringLiteral("Símbolo"), password.contains(symbol)},
    };
}

// The bodies already exist; this only picks one. The two access methods share steps 0 and 1 and
// part at step 2: Google goes straight to its review, e-mail goes on to the administrator, the
// password (3) and its review (4).
QWidget *RegistrationScreen::_buildCurrentStep()
{
    switch (m_step) {
    case 0:
        return m_companyBody;
    case 1:
        return m_methodBody;
    case 2:
        if (m_google) {
            // The review box holds copies of the field texts, so it is filled again each time it
            // is about to be shown; otherwise it would keep what was typed before the user went
            // back and edited.
            refreshReview();
            return m_googleReview;
        }
        return m_adminBody;
    case 3:
        return m_passwordBody;
    default:
        refreshReview();
        return m_emailReview;
    }
}

QWidget *RegistrationScreen::buildCompanyStep()
{
    // The line is kept as a member because refreshReview() reads the company name from it.
    m_company =
        registrationLine(QStringLiteral("Ej. Abarrotes La Esperanza"), QStringLiteral("business"));
    auto *field = new AppField(
        QStringLiteral("Nombre de la empresa"), m_company,
        QStringLiteral("Este nombre se usará para identificar tu negocio y como base de la "
                       "configuración inicial."));
    return field;
}

QWidget *RegistrationScreen::buildMethodStep()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *lead = new KitLabel(QStringLiteral("Selecciona cómo quieres iniciar sesión como "
                                             "administrador de la empresa."),
                              &AppTextTheme::bodyMedium, nullptr, body);
    lead->setWordWrap(true);
    column->addWidget(lead);
    m_googleTile =
        new _MethodTile(_MethodTile::Mark::google, QStringLiteral("Continuar con Google"),
                        QStringLiteral("Recomendado, rápido y seguro. Sin contraseñas."), body);
    m_emailTile = new _MethodTile(_MethodTile::Mark::envelope,
                                  QStringLiteral("Correo electrónico y contraseña"),
                                  QStringLiteral("Crea tu cuenta manualmente."), body);
    // Exactly one tile starts selected, taken from m_google. Later clicks go through setGoogle(),
    // so the choice has a single way in.
    m_googleTile->setSelected(m_google);
    m_emailTile->setSelected(!m_google);
    column->addWidget(m_googleTile);
    column->addWidget(m_emailTile);
    connect(m_googleTile, &QAbstractButton::clicked, this, [this] { setGoogle(true); });
    connect(m_emailTile, &QAbstractButton::clicked, this, [this] { setGoogle(false); });
    return body;
}

QWidget *RegistrationScreen::buildAdminStep()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_firstNames = registrationLine(QString());
    m_lastNames = registrationLine(QString());
    column->addWidget(new FieldRow({new AppField(QStringLiteral("Nombre(s)"), m_firstNames),
                                    new AppField(QStringLiteral("Apellidos"), m_lastNames)},
                                   body));
    column->addSpacing(20);
    m_email =
        registrationLine(QStringLiteral("Ej. admin@tunegocio.mx"), QStringLiteral("mail_outline"));
    // These hints steer an on-screen keyboard; they do not check what a hardware keyboard types.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(new AppField(
        QStringLiteral("Correo electrónico"), m_email,
        QStringLiteral("Este usuario será el acceso principal para administrar la empresa.")));
    // Enter walks from first names to last names to e-mail. Enter in the e-mail line itself is not
    // connected in this method.
    nextOnEnter(m_firstNames, m_lastNames);
    nextOnEnter(m_lastNames, m_email);
    return body;
}

// Creates the widgets first, then connects them, and ends with one refreshPasswordStep() that sets
// the starting visibility. That method dereferences both lines, the hint, the requirement row and
// the match line, so it must not run before all of them exist.
QWidget *RegistrationScreen::buildPasswordStep()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_password = registrationLine(QString(), QStringLiteral("lock_outline"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    m_passwordEye = m_password->addAction(eyeIcon(false), QLineEdit::TrailingPosition);
    m_passwordEye->setToolTip(QStringLiteral("Mostrar contraseña"));
    column->addWidget(new AppField(QStringLiteral("Contraseña"), m_password));
    column->addSpacing(6);
    m_passwordHint = new KitLabel(
        QStringLiteral("Usa al menos 8 caracteres e incluye mayúscula, minúscula y número."),
        &AppTextTheme::bodySmall, nullptr, body);
    m_passwordHint->setWordWrap(true);
    column->addWidget(m_passwordHint);
    m_requirements = new WrapRow(12, 4, body);
    m_requirements->setContentsMargins(0, 2, 0, 0);
    column->addWidget(m_requirements);
    column->addSpacing(20);

    m_confirmation = registrationLine(QString(), QStringLiteral("lock_reset"));
    m_confirmation->setEchoMode(QLineEdit::Password);
    m_confirmation->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    m_confirmationEye = m_confirmation->addAction(eyeIcon(false), QLineEdit::TrailingPosition);
    m_confirmationEye->setToolTip(QStringLiteral("Mostrar contraseña"));
    column->addWidget(new AppField(QStringLiteral("Confirmar contraseña"), m_confirmation));
    // Built with no text; refreshPasswordStep() sets glyph, text and colour, and hides the line
    // while there is no confirmation.
    auto *match =
        new GlyphLine(QStringLiteral("check_circle"), 16, QString(), &AppColors::success, body);
    match->setContentsMargins(0, 8, 0, 0);
    // GlyphLine is local to this source file, so the header can only hold a QWidget pointer.
    // refreshPasswordStep() and matchText() cast it back with static_cast, which is valid only
    // while a GlyphLine is stored here.
    m_matchLine = match;
    column->addWidget(m_matchLine);

    // `shown` refers to the member flag of the line in question, so each field keeps its own
    // state. Both flags start false, matching the Password echo mode set above. Icon and tooltip
    // are changed with the echo mode so that they keep describing the next click.
    const auto toggle = [this](QLineEdit *line, QAction *eye, bool &shown) {
        shown = !shown;
        line->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(eyeIcon(shown));
        eye->setToolTip(shown ? QStringLiteral("Ocultar contraseña")
                              : QStringLiteral("Mostrar contraseña"));
    };
    connect(m_passwordEye, &QAction::triggered, this,
            [this, toggle] { toggle(m_password, m_passwordEye, m_passwordShown); });
    connect(m_confirmationEye, &QAction::triggered, this,
            [this, toggle] { toggle(m_confirmation, m_confirmationEye, m_confirmationShown); });
    // Both lines lead to the same refresh, because editing either one can change whether the two
    // match.
    connect(m_password, &QLineEdit::textChanged, this, &RegistrationScreen::refreshPasswordStep);
    connect(m_confirmation, &QLineEdit::textChanged, this,
            &RegistrationScreen::refreshPasswordStep);
    nextOnEnter(m_password, m_confirmation);
    // Enter in the last field acts as the continue step. A QCoro task starts at once and runs on
    // after its Task object is dropped, so the slot returns without waiting for it.
    connect(m_confirmation, &QLineEdit::returnPressed, this, [this] {
        QCoro::Task<void> pressed = _handleContinue();
        Q_UNUSED(pressed)
    });
    refreshPasswordStep();
    return body;
}

// A line is built for one fixed state and is not updated later; refreshPasswordStep() replaces the
// whole set instead.
QWidget *RegistrationScreen::_buildRequirementLine(const QString &label, const bool met)
{
    return new GlyphLine(met ? QStringLiteral("check") : QStringLiteral("remove"), 14, label,
                         met ? &AppColors::success : &AppColors::mutedForeground);
}

// Runs on every edit of either line. The hint and the requirement lines exclude each other: an
// empty password shows the hint, any other text shows the lines. For "abc" all four lines appear,
// none of them met.
void RegistrationScreen::refreshPasswordStep()
{
    const QString password = m_password->text();
    m_passwordHint->setVisible(password.isEmpty());
    // The old lines go first; without this every keystroke would add four more.
    m_requirements->clear();
    m_requirements->setVisible(!password.isEmpty());
    if (!password.isEmpty()) {
        for (const auto &[label, met] : requirementsOf(password))
            m_requirements->addItem(_buildRequirementLine(label, met));
    }
    const QString confirmation = m_confirmation->text();
    // The text below is set even while the line is hidden. With both fields empty it says that
    // they match, which is why matchText() looks at the hidden flag first.
    m_matchLine->setVisible(!confirmation.isEmpty());
    auto *match = static_cast<GlyphLine *>(m_matchLine);
    // The comparison is exact, with case and spaces counting, unlike the review, which trims its
    // values.
    if (confirmation == password) {
        match->set(QStringLiteral("check_circle"), QStringLiteral("Las contraseñas coinciden"),
                   &AppColors::success);
    } else {
        match->set(QStringLiteral("error"), QStringLiteral("Las contraseñas no coinciden"),
                   &AppColors::destructive);
    }
}

// Fills both review boxes whatever the chosen method, so it also reads the administrator fields on
// the Google path. The company, administrator and review widgets must therefore all be built
// before the first call.
void RegistrationScreen::refreshReview()
{
    const QString company = m_company->text().trimmed();
    m_googleReview->setRows({{QStringLiteral("Empresa"), company},
                             {QStringLiteral("Acceso"), QStringLiteral("Google Sign-In")}});
    // The joined name is trimmed once more below: with no first names and "Ruiz" as last name, "
    // Ruiz" becomes "Ruiz", and two empty fields give an empty text.
    const QString admin =
        m_firstNames->text().trimmed() + QLatin1Char(' ') + m_lastNames->text().trimmed();
    m_emailReview->setRows({{QStringLiteral("Empresa"), company},
                            {QStringLiteral("Administrador"), admin.trimmed()},
                            {QStringLiteral("Correo"), m_email->text().trimmed()}});
}

// isHidden() reports the widget's own flag, not whether it is on screen, so the answer also holds
// while another step is showing or the window is not open.
QString RegistrationScreen::passwordHint() const
{
    return m_passwordHint->isHidden() ? QString() : m_passwordHint->text();
}

// The states are worked out again from the password instead of being read from the widgets. The
// loop stops at the shorter of the two lists, so it never reports more lines than the row holds.
QList<std::pair<QString, bool>> RegistrationScreen::shownRequirements() const
{
    QList<std::pair<QString, bool>> shown;
    if (m_requirements->isHidden())
        return shown;
    const QList<std::pair<QString, bool>> all = requirementsOf(m_password->text());
    for (int i = 0; i < m_requirements->items().size() && i < all.size(); ++i)
        shown.append(all.at(i));
    return shown;
}

QString RegistrationScreen::matchText() const
{
    return m_matchLine->isHidden() ? QString() : static_cast<GlyphLine *>(m_matchLine)->text();
}

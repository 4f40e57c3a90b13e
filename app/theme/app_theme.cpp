/*
 * Holds the two looks as objects that live until the program ends, and a pointer to the one in
 * use. Applying a look moves the pointer and then pushes a palette, a font and one large style
 * sheet, all derived from its colour tokens and type scale, to the application. Views read colours
 * and text styles through the context functions, which follow the same pointer. Values already
 * read do not change with it, so views have to read them again after a switch.
 */
#include "app/theme/app_theme.h"

#include <QApplication>
#include <QWidget>

namespace {

// Null until the first apply(). It points at one of the function statics below, so it does not own
// anything.
const AppTheme *g_current = nullptr;

QString c(const QColor &color)
{
    return cssColor(color);
}

} // namespace

AppTheme::AppTheme(const AppColors &colors, const bool dark)
    : m_dark(dark), m_colors(colors),
      m_text(AppTextTheme::build(colors.foreground, colors.mutedForeground))
{}

const AppTheme &AppTheme::light()
{
    // Built on first use, which also makes sure the colours it copies exist by then, whatever the
    // order in which source files are initialised.
    static const AppTheme theme(AppColors::light(), false);
    return theme;
}

const AppTheme &AppTheme::dark()
{
    static const AppTheme theme(AppColors::dark(), true);
    return theme;
}

const AppTheme &AppTheme::current()
{
    // The fallback leaves the pointer null, so a first apply(dark()) still counts as a change and
    // installs the palette, font and style sheet.
    return g_current ? *g_current : dark();
}

void AppTheme::apply(const AppTheme &theme)
{
    // Looks are compared by address, which works because each exists once.
    if (g_current == &theme)
        return;
    // Set before the calls below: they send change events to widgets, whose handlers may ask for
    // the current look and must get the new one.
    g_current = &theme;
    // Without a QApplication only the pointer moves, and repeating the call with the same look
    // returns early above. The first call for a look therefore belongs after the application
    // object is made.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setPalette(theme.palette());
        QApplication::setFont(theme.text().bodyMedium.font());
        app->setStyleSheet(theme.styleSheet());
    }
}

QPalette AppTheme::palette() const
{
    const AppColors &k = m_colors;
    QPalette p;
    // Every group gets the full set, so a window that loses focus keeps its colours, including
    // those of selected text.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, k.background);
        p.setColor(group, QPalette::WindowText, k.foreground);
        p.setColor(group, QPalette::Base, k.background);
        p.setColor(group, QPalette::AlternateBase, k.muted);
        p.setColor(group, QPalette::Text, k.foreground);
        p.setColor(group, QPalette::Button, k.secondary);
        p.setColor(group, QPalette::ButtonText, k.secondaryForeground);
        p.setColor(group, QPalette::BrightText, k.primaryForeground);
        // Selected text in the primary colour, readable in both looks.
        p.setColor(group, QPalette::Highlight, k.primary);
        p.setColor(group, QPalette::HighlightedText, k.primaryForeground);
        p.setColor(group, QPalette::ToolTipBase, k.primary);
        p.setColor(group, QPalette::ToolTipText, k.primaryForeground);
        p.setColor(group, QPalette::PlaceholderText, k.mutedForeground);
        p.setColor(group, QPalette::Link, k.primary);
        p.setColor(group, QPalette::Light, k.card);
        p.setColor(group, QPalette::Midlight, k.secondary);
        p.setColor(group, QPalette::Mid, k.border);
        p.setColor(group, QPalette::Dark, k.input);
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // These must follow the loop, which has just given the disabled group the normal text colours.
    p.setColor(QPalette::Disabled, QPalette::Text, k.mutedForeground);
    p.setColor(QPalette::Disabled, QPalette::WindowText, k.mutedForeground);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, k.mutedForeground);
    return p;
}

// Rules of equal weight are decided by order, the later one winning, so moving a block can change
// the result. An attribute such as [variant="text"] weighs as much as a state such as :pressed.
// Each arg() call fills all markers of its block at once, so inserted text is not searched for
// markers again.
QString AppTheme::styleSheet() const
{
    const AppColors &k = m_colors;
    const AppTextTheme &t = m_text;
    // In the dark look the fill is a faint veil of the text colour: 0.045 * 255 = 11.5, stored as
    // alpha 11.
    const QString inputFill =
        m_dark ? c(AppColors::withOpacity(k.foreground, 0.045)) : QStringLiteral("transparent");
    QString s;
    // The label style brings its own colour and comes last in the rule, so it has to be recoloured
    // first or the tooltip text would take the normal foreground.
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: 8px;"
                        " padding: 4px 8px; %3 }\n")
             .arg(c(k.primary), c(k.primaryForeground),
                  t.labelMedium.withColor(k.primaryForeground).css());
    s +=
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                       " min-height: 44px; padding: 0px 16px; %3 }\n"
                       "QPushButton:disabled { background: %4; color: %5; }\n"
                       // Focus and press follow the rounded shape: no square focus frame.
                       "QPushButton:focus { outline: none; border: 2px solid %6; }\n"
                       "QPushButton:pressed { background: %7; }\n")
            .arg(c(k.primary), c(k.primaryForeground),
                 t.labelLarge.withColor(k.primaryForeground).css(),
                 c(AppColors::withOpacity(k.primary, 0.5)),
                 c(AppColors::withOpacity(k.primaryForeground, 0.8)), c(k.ring),
                 c(AppColors::withOpacity(k.primary, 0.85)));
    // The variant rules come later than QPushButton:pressed and :focus and weigh the same, so
    // their background and border would win over those states. That is why the variants repeat
    // them. The destructive variant sets no border, so the general focus ring still reaches it.
    s += QStringLiteral(
             "QPushButton[variant=\"outlined\"] { background: transparent; color: %1;"
             " border: 1px solid %2; }\n"
             "QPushButton[variant=\"text\"] { background: transparent; color: %1; border: none; }\n"
             "QPushButton[variant=\"destructive\"] { background: %3; color: %4; }\n"
             "QPushButton[variant=\"outlined\"]:pressed, QPushButton[variant=\"text\"]:pressed"
             " { background: %5; }\n"
             "QPushButton[variant=\"outlined\"]:focus, QPushButton[variant=\"text\"]:focus"
             " { border: 2px solid %6; }\n"
             "QPushButton[variant=\"destructive\"]:pressed { background: %7; }\n")
             .arg(c(k.foreground), c(k.input), c(k.destructiveTint()), c(k.destructive),
                  c(k.accent), c(k.ring), c(AppColors::withOpacity(k.destructive, 0.25)));
    // A field is 44 pixels high, like the buttons: 20 of content, 2 * 11 of padding and 2 * 1 of
    // border; focused it is 20 + 2 * 10 + 2 * 2. The focus padding also resets the right side, so
    // combo boxes get 35 back, which with the 2 pixel border equals their normal 36 + 1. The error
    // focus rule carries both an attribute and a state, so it outweighs plain focus.
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox,"
             " QDateEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
             " padding: 11px 12px; min-height: 20px; selection-background-color: %4;"
             " selection-color: %10; %5 }\n"
             // The focused field's border doubles; the padding gives the pixel back so the
             // text stays put.
             "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus,"
             " QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus { border: 2px solid %6;"
             " padding: 10px 11px; }\n"
             "QComboBox:focus { padding-right: 35px; }\n"
             "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled,"
             " QComboBox:disabled { border: 1px solid %7; color: %8; }\n"
             "QLineEdit[error=\"true\"] { border: 1px solid %9; }\n"
             "QLineEdit[error=\"true\"]:focus { border: 2px solid %9; }\n")
             .arg(inputFill, c(k.foreground), c(k.input), c(k.primary), t.bodyMedium.css(),
                  c(k.ring), c(k.border), c(k.mutedForeground), c(k.destructive),
                  c(k.primaryForeground));
    // The drop-down: the kit draws its chevron (AppSelect) and styles the open list, which opens
    // under the box as a plain list: the menu-like list that opens over the box was sized short
    // of its rows, the first scrolled away and the last half hidden under its scroll arrows.
    s += QStringLiteral(
             "QComboBox { padding-right: 36px; combobox-popup: 0; }\n"
             "QComboBox::drop-down { border: none; width: 32px; }\n"
             "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }\n"
             "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
             " padding: 4px; outline: none; selection-background-color: %4;"
             " selection-color: %2; }\n"
             "QComboBox QAbstractItemView::item { min-height: 32px; padding: 0px 8px; }\n")
             .arg(c(k.card), c(k.foreground), c(k.border), c(k.accent));
    // The radio dot is a gradient: solid up to 45% of the radius and clear from 50%, so a gap
    // remains between dot and ring while the short step softens its edge.
    s += QStringLiteral("QCheckBox::indicator { width: 16px; height: 16px; border-radius: 4px;"
                        " border: 1.5px solid %1; background: transparent; }\n"
                        "QCheckBox::indicator:checked { background: %2; border-color: %2; }\n"
                        "QCheckBox::indicator:focus, QRadioButton::indicator:focus"
                        " { border: 2px solid %3; }\n"
                        // A full style for both states: the platform's own unchecked circle is
                        // dark on dark in the dark look.
                        "QRadioButton::indicator { width: 16px; height: 16px; border-radius: 8px;"
                        " border: 1.5px solid %1; background: transparent; }\n"
                        "QRadioButton::indicator:checked { border-color: %2; background:"
                        " qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %2,"
                        " stop:0.45 %2, stop:0.5 transparent, stop:1 transparent); }\n")
             .arg(c(k.input), c(k.primary), c(k.ring));
    // The transparent text colour hides the percentage that the bar would otherwise write over
    // itself.
    s += QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; color: "
                        "transparent; }\n"
                        "QProgressBar::chunk { background: %2; border-radius: 2px; }\n")
             .arg(c(k.muted), c(k.primary));
    s += QStringLiteral(
             "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
             " padding: 4px; }\n"
             "QMenu::item { padding: 6px 12px; border-radius: 6px; }\n"
             "QMenu::item:selected { background: %4; }\n")
             .arg(c(k.card), c(k.foreground), c(k.border), c(k.accent));
    // Unselected tabs keep a transparent 2 pixel line at the bottom, so the selected tab's
    // underline takes no extra room and the labels do not move.
    s += QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 8px 12px;"
                        " border: none; border-bottom: 2px solid transparent; %3 }\n"
                        "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }\n"
                        // The arrows of tabs that do not fit: the platform's grey boxes
                        // otherwise.
                        "QTabBar QToolButton { background: %4; color: %2; border: none; }\n"
                        "QTabBar QToolButton:disabled { color: %1; }\n")
             .arg(c(k.mutedForeground), c(k.foreground),
                  t.labelLarge.withColor(k.mutedForeground).css(), c(k.background));
    // One handle rule serves both directions, hence both minimum sizes; they keep the handle large
    // enough to grab on long pages. Zero-sized line parts remove the arrow buttons.
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 0px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0px; }\n"
             "QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px;"
             " min-width: 24px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(c(k.border));
    return s;
}

namespace AppThemeContext {

// The widget is not consulted: one look serves the whole application. A reference kept across
// apply() goes on naming the old look's colours.
const AppColors &colors(const QWidget *)
{
    return AppTheme::current().colors();
}

const AppTextTheme &text(const QWidget *)
{
    return AppTheme::current().text();
}

bool isCompact(const QWidget *widget)
{
    // A widget without a parent is its own window, so only a null widget gives null here, and that
    // counts as not compact. The limit itself is not compact: 599 is, 600 is not.
    const QWidget *window = widget ? widget->window() : nullptr;
    return window && window->width() < kCompactWidth;
}

} // namespace AppThemeContext

namespace AppButtonStyles {

// The colours are fixed into the text when it is built, so a widget that uses it needs a new
// string after a change of look.
QString destructive(const QWidget *widget)
{
    const AppColors &k = AppThemeContext::colors(widget);
    return QStringLiteral("QPushButton { background: %1; color: %2; }")
        .arg(cssColor(k.destructiveTint()), cssColor(k.destructive));
}

} // namespace AppButtonStyles

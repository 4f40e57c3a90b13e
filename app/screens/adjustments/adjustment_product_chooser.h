#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

class AppField;
class AppState;
struct Product;
class QPushButton;
class QToolButton;

// A labelled product field that opens the searchable product chooser in a sheet, so a card
// never lists the whole catalogue. It shows the chosen product's name, found by its uid.
class AdjustmentProductChooser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdjustmentProductChooser)

public:
    struct Options
    {
        QString label;
        // Shown while no product is chosen.
        QString placeholder;
        // The products the chooser offers; all without one.
        std::function<bool(const Product &)> offers;
        // With a button that clears the choice while one is made.
        bool clearable = false;
    };

    AdjustmentProductChooser(AppState &state, Options options,
                             const std::optional<QString> &productUid,
                             std::function<void(const std::optional<QString> &)> onChosen,
                             QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    AppField *field() const { return m_field; }
    // Null unless clearable with a product chosen.
    QToolButton *clearButton() const { return m_clear; }
    // The product shown; none when nothing (or nothing offered) is chosen.
    const std::optional<QString> &productUid() const { return m_uid; }

    // Opens the chooser; the answer, when there is one, is taken as the user's choice.
    QCoro::Task<void> open();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose(const std::optional<QString> &uid);
    // The name (or the placeholder), shortened to the button's width.
    void showText(const QString &text);

    AppState &m_state;
    Options m_options;
    std::optional<QString> m_uid;
    QString m_text;
    std::function<void(const std::optional<QString> &)> m_onChosen;
    AppField *m_field = nullptr;
    QPushButton *m_button = nullptr;
    QToolButton *m_clear = nullptr;
    bool m_open = false;
};

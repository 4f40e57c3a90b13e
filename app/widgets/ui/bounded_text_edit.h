#pragma once

#include <QPlainTextEdit>

class AppField;
class KitLabel;
class QLineEdit;

// A plain-text editor that takes no more characters (UTF-16 units, as the stores count them)
// than its store keeps: a key that would pass the limit is refused and a paste or a drop is cut
// at it, so nothing typed here is cut later without a word.
class BoundedTextEdit final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoundedTextEdit)

public:
    explicit BoundedTextEdit(qsizetype limit, QWidget *parent = nullptr);

    qsizetype limit() const { return m_limit; }
    qsizetype length() const;

signals:
    // Text that did not fit: `cut` when part of it went in (a paste), else a refused key.
    void overflowed(bool cut);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // How many characters still fit in place of the selection.
    qsizetype room() const;
    // `text` up to `room()` characters, never half a surrogate pair; `cut` tells whether it was.
    QString fitted(const QString &text, bool &cut) const;
    // Any other way in (setPlainText, an undo): the end past the limit goes.
    void cutToLimit();

    qsizetype m_limit;
    bool m_holding = false;
};

// The editor with a line under it: what did not fit, at the left, and the count of characters
// against the limit ("12/1000"), at the right.
class BoundedTextBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoundedTextBox)

public:
    // `what` names the text in the messages ("Las notas").
    BoundedTextBox(BoundedTextEdit *edit, const QString &what, QWidget *parent = nullptr);

    BoundedTextEdit *edit() const { return m_edit; }
    QString counterText() const;
    // Empty while nothing was refused or cut.
    QString messageText() const;

private:
    void showCount();

    BoundedTextEdit *m_edit;
    KitLabel *m_message;
    KitLabel *m_counter;
};

// A one-line editor held to `limit` the same way: it takes no more (a longer text already in it
// is cut), and once it is full the field's error line says how many `what` ("El nombre") admits.
void holdToLimit(QLineEdit *edit, qsizetype limit, AppField *field, const QString &what);

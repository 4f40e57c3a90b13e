/*
 * Holds text editors to a fixed number of UTF-16 units and tells the user when something didn't
 * fit. In `BoundedTextEdit`, keys, input methods and pastes are measured against `room()` before
 * they reach the document, and `cutToLimit` runs on each text change to catch the rest.
 * `BoundedTextBox` listens to `overflowed` for its message and to `textChanged` for its counter.
 * `holdToLimit` gives a `QLineEdit` a similar bound, with the message shown in its field.
 */
#include "app/widgets/ui/bounded_text_edit.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>

#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"

using namespace Qt::StringLiterals;

namespace {

// The characters a key puts in the text; empty for a key that edits or moves instead.
QString typedBy(const QKeyEvent *event)
{
    // Shortcuts count as typing nothing, so copy or undo still works when the text is full.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return {};
    // The event's own text for these keys is a control character, which the loop below would
    // reject, though the key adds one line break.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return u"\n"_s;
    const QString text = event->text();
    for (const QChar c : text) {
        // A character outside the basic plane arrives as two surrogates, neither printable alone;
        // it must count as 2. Backspace carries a control character and so yields empty.
        if (!c.isPrint() && !c.isSurrogate())
            return {};
    }
    return text;
}

} // namespace

BoundedTextEdit::BoundedTextEdit(const qsizetype limit, QWidget *parent)
    : QPlainTextEdit(parent), m_limit(limit)
{
    connect(this, &QPlainTextEdit::textChanged, this, &BoundedTextEdit::cutToLimit);
}

qsizetype BoundedTextEdit::length() const
{
    // One less than the document's count: its closing paragraph mark is not text.
    return document()->characterCount() - 1;
}

qsizetype BoundedTextEdit::room() const
{
    // The selection counts as free because the new text replaces it: at 10 of 10 with 3 selected,
    // 3 still fit.
    return m_limit - length() + textCursor().selectedText().size();
}

QString BoundedTextEdit::fitted(const QString &text, bool &cut) const
{
    // `room()` can be negative while the text is over the limit; nothing is kept then.
    qsizetype keep = std::max<qsizetype>(0, room());
    cut = text.size() > keep;
    if (!cut)
        return text;
    // With `keep` at 5 and a high surrogate at index 4, only 4 units go in, so the pair is left
    // out whole.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

void BoundedTextEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = typedBy(event);
    if (!typed.isEmpty() && typed.size() > room()) {
        // Accepted although refused, so the key doesn't travel on to a parent widget.
        event->accept();
        emit overflowed(false);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void BoundedTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    bool cut = false;
    const QString commit = fitted(event->commitString(), cut);
    if (!cut) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // Only the commit string is shortened; the preedit text, attributes and replacement range are
    // carried over so that the composition goes on as the input method expects.
    QInputMethodEvent fitting(event->preeditString(), event->attributes());
    fitting.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&fitting);
    emit overflowed(true);
}

void BoundedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // The two replacements must run in this order: turning lone `\r` first would make two breaks
    // out of each `\r\n`.
    QString text = source->text();
    // Counted as the document keeps it: one mark per line break.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    bool cut = false;
    const QString kept = fitted(text, cut);
    QTextCursor cursor = textCursor();
    cursor.insertText(kept);
    setTextCursor(cursor);
    ensureCursorVisible();
    // Sent after the insertion, because the text change may make `BoundedTextBox` hide its
    // message.
    if (cut)
        emit overflowed(true);
}

void BoundedTextEdit::cutToLimit()
{
    // Removing the tail raises `textChanged` again; `m_holding` makes that nested call return at
    // once.
    if (m_holding || length() <= m_limit)
        return;
    m_holding = true;
    const QString text = toPlainText();
    qsizetype keep = m_limit;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    QTextCursor cursor(document());
    // Cursor positions are UTF-16 units too: with a limit of 10 and 13 units of text, positions 10
    // to 13 are selected and removed.
    cursor.setPosition(int(keep));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_holding = false;
    emit overflowed(true);
}

BoundedTextBox::BoundedTextBox(BoundedTextEdit *edit, const QString &what, QWidget *parent)
    : QWidget(parent), m_edit(edit),
      m_message(new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::destructive, this)),
      m_counter(
          new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::mutedForeground, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The box becomes the editor's parent and so its owner; `edit` must not be null.
    edit->setParent(this);
    column->addWidget(edit);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    m_message->setObjectName(u"limitMessage"_s);
    m_message->setWordWrap(true);
    m_message->hide();
    m_counter->setObjectName(u"limitCounter"_s);
    m_counter->setTabular(true);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    line->addWidget(m_message, 1, Qt::AlignTop);
    line->addWidget(m_counter, 0, Qt::AlignTop);
    column->addLayout(line);

    const QString limit = QString::number(edit->limit());
    connect(edit, &BoundedTextEdit::overflowed, this, [this, what, limit](const bool cut) {
        m_message->setText(cut ? u"Se recortó lo pegado: "_s + what.toLower() +
                                     u" admiten hasta "_s + limit + u" caracteres."_s
                               : what + u" admiten hasta "_s + limit + u" caracteres."_s);
        m_message->show();
    });
    connect(edit, &QPlainTextEdit::textChanged, this, &BoundedTextBox::showCount);
    // No change has been signalled yet, so the first count is written by hand.
    showCount();
}

QString BoundedTextBox::counterText() const
{
    return m_counter->text();
}

QString BoundedTextBox::messageText() const
{
    // Asks `isHidden` rather than `isVisible`, so the message can be read even while the box
    // itself isn't on screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

void BoundedTextBox::showCount()
{
    const qsizetype length = m_edit->length();
    // At exactly the limit the message stays, so a paste that fills the editor keeps its notice
    // until something is deleted.
    m_counter->setText(QString::number(length) + u'/' + QString::number(m_edit->limit()));
    // Room again: what was said no longer holds.
    if (length < m_edit->limit())
        m_message->hide();
}

void holdToLimit(QLineEdit *edit, const qsizetype limit, AppField *field, const QString &what)
{
    const QString full = what + u" admite hasta "_s + QString::number(limit) + u" caracteres."_s;
    // A longer text put in before (a search carried over) is cut here: said as well.
    const bool cut = edit->text().size() > limit;
    // Shortens the present text as well, which is why `cut` is worked out first.
    edit->setMaxLength(int(limit));
    if (cut)
        field->setError(full);
    // `textEdited` follows the user's edits, not `setText`. The message comes on reaching the
    // limit, since the line edit drops further characters silently, and only this message is
    // cleared, so another error stays.
    QObject::connect(edit, &QLineEdit::textEdited, field,
                     [field, full, limit](const QString &text) {
                         if (text.size() >= limit)
                             field->setError(full);
                         else if (field->error() == full)
                             field->setError({});
                     });
}

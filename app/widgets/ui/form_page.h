#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class KitLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StatusDot;

// One titled part of a form page.
struct FormSection
{
    QString title;
    QString description;
    QList<QWidget *> fields;
};

// The full page of the larger editors: titled sections, a side list of them on wide windows,
// a save bar, and a guard that asks before unsaved changes are dropped. The screen owns the
// values, the dirty and saving flags, and closes the page itself after a good save.
class FormPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormPage)

public:
    struct Inputs
    {
        QString title;
        QList<FormSection> sections;
        std::function<QCoro::Task<void>()> onSave;
        // The form's validation: shows each failing field's message, answers false when any
        // fails. Absent: nothing is validated.
        std::function<bool()> validate;
        QString saveLabel;
        QString cancelLabel;
        QList<QWidget *> actions;
        // Enter in a field saves (a person's Enter; a scanner's burst never does).
        bool enterSaves = false;
    };

    static constexpr int kSideListMinWidth = 1024;
    static constexpr int kActiveLine = 200;

    explicit FormPage(Inputs inputs, QWidget *parent = nullptr);

    // The screen's flags, rebuilt as they change.
    void setSaving(bool saving);
    void setDirty(bool dirty);
    bool saving() const { return m_saving; }
    // A save started by the page has not ended yet.
    bool isSaveRunning() const { return m_saveRunning; }
    bool dirty() const { return m_dirty; }

    // Closing is free unless the page is dirty and the guard is armed.
    bool mayClose() const { return !m_dirty || m_leaveAllowed; }
    // A request to close (back, the top bar's back, "Cancelar"): asks "Descartar cambios" when
    // the guard is armed; answers whether the page may close, and emits closeAccepted then.
    QCoro::Task<bool> requestClose();

    int activeSection() const { return m_activeSection; }
    bool showsSideList() const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *sectionWidget(int index) const { return m_sectionWidgets.value(index); }
    QWidget *dirtyMark() const;
    QWidget *sideList() const { return m_sideList; }

    // The first field of the first section; the focus starts there when the page opens.
    QWidget *firstField() const;

    // Runs the save as the save button does.
    QCoro::Task<void> save();

signals:
    // The page may go: the owner pops it.
    void closeAccepted();
    // Any field changed (the screen sets its dirty flag).
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void trackSection();
    void updateSideList();
    void updateSaveBar();
    void watchFields(QWidget *root);

    Inputs m_inputs;
    bool m_saving = false;
    bool m_dirty = false;
    bool m_leaveAllowed = false;
    bool m_saveRunning = false;
    bool m_focused = false;
    int m_activeSection = 0;
    QWidget *m_dirtyDot = nullptr;
    QWidget *m_sideList = nullptr;
    QList<QPushButton *> m_sideEntries;
    QScrollArea *m_scroll = nullptr;
    QList<QWidget *> m_sectionWidgets;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_saveSpinner = nullptr;
};

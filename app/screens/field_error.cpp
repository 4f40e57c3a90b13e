#include "app/screens/field_error.h"

#include <QStyle>
#include <QWidget>

#include "app/widgets/ui/app_field.h"

void showFieldError(AppField *field, const QString &error)
{
    field->setError(error);
    QWidget *input = field->child();
    const bool flagged = !error.isEmpty();
    if (input->property("error").toBool() == flagged)
        return;
    input->setProperty("error", flagged);
    // The style sheet reads the property only when the widget is polished again.
    input->style()->unpolish(input);
    input->style()->polish(input);
    input->update();
}

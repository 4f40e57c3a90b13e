#pragma once

#include <QString>

class AppField;

// Shows `error` under the field and draws its input's border in the destructive colour; an
// empty text clears both.
void showFieldError(AppField *field, const QString &error);

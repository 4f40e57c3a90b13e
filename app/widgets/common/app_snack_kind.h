/*
 * Severity levels of a snack message and their text form.
 */
#pragma once

#include <QString>

enum class AppSnackKind { info, success, warning, error };

// "AppSnackKind.info" … "AppSnackKind.error".
QString appSnackKindText(AppSnackKind kind);

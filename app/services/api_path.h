#pragma once

#include <QString>

// An id from outside as one path segment: every character but the unreserved ones
// percent-encoded, so "/", "?" or "#" in an id cannot reach another endpoint or add a query.
// "." and ".." cannot be encoded (the address keeps them as dot segments and resolves them), so
// they are refused with ApiException (kind solicitud) before anything is sent, as is an id longer
// than any identifier is (kIdTextLimit).
QString apiPathSegment(const QString &id);

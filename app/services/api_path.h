#pragma once

#include <QString>

// An id from outside as one path segment: every character but the unreserved ones
// percent-encoded, so "/", "?", "#" or ".." in an id cannot reach another endpoint.
QString apiPathSegment(const QString &id);

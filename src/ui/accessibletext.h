#pragma once

#include <QString>
#include <QStringList>

namespace wm::AccessibleText {

// The most UTF-16 units a name or description handed to assistive tools carries: a clip's title
// is short in characters but one character may hold any number of combining marks.
inline constexpr qsizetype maximumLength = 300;

// `text` with its white space simplified, cut after `maximumLength` units (never inside a
// surrogate pair) and then marked with "…".
QString bounded(const QString &text);

// The non-empty parts, each bounded, joined by ", ": the lines a painted row shows, read as one.
QString joined(const QStringList &parts);

} // namespace wm::AccessibleText

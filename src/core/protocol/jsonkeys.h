// SPDX-License-Identifier: MIT
#ifndef JSONKEYS_H
#define JSONKEYS_H

#include <QByteArray>

namespace JsonKeys {

// True when some object in the JSON text names a key again after an
// occurrence whose value is a non-empty object or array. Qt 5's parser keeps
// the last occurrence of a repeated key and never frees a container it
// drops, so such text is refused before parsing; repeats whose earlier values
// are scalars or empty containers cost nothing and are left to the parser.
// Spellings that differ only in escapes ("a" and "\u0061") are one key. For
// text that is not valid JSON the answer holds up to its first fault, which
// is as far as the parser gets.
bool repeatsKeyAfterContainer(const QByteArray &json);

// The value of a hexadecimal digit of a \u escape, -1 for any other character.
int hexValue(char c);

} // namespace JsonKeys

#endif // JSONKEYS_H

// SPDX-License-Identifier: MIT
#ifndef JSONKEYS_H
#define JSONKEYS_H

#include <QByteArray>

namespace JsonKeys {

// True when some object in the JSON text names a key twice (also when the
// two spellings differ only in escapes, "a" and "\u0061"). Qt 5's parser
// leaks memory on such objects, so they are refused before parsing. Text
// that is not valid JSON may give either answer; the parser refuses it.
bool hasRepeatedKey(const QByteArray &json);

} // namespace JsonKeys

#endif // JSONKEYS_H

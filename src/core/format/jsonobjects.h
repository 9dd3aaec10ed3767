// SPDX-License-Identifier: MIT
#ifndef JSONOBJECTS_H
#define JSONOBJECTS_H

#include "core/format/formatreader.h"

#include <QByteArray>
#include <QString>

#include <bitset>

// The Save text (TextFormat) and the JSON lines (JsonLinesFormat) are JSON
// objects back to back: one walk reads both, each object held to the
// bounds before the parser sees it, the kind of the first device deciding
// what all of them must be. The command line's reports of searches that
// found nothing, and devices a comparison reported missing, are skipped.
namespace JsonObjects {

bool read(const QByteArray &bytes, const QString &name, FormatReader::List *list, QString *error,
          const FormatReader::Options &options);

// One pass over JSON bytes from pos, on line, that holds them to the bounds
// of a saved list before a parser sees them, whose costs grow with depth and
// keys: no raw control character, no text (key or string) longer than
// maxFieldBytes, no bracket closing what was not opened, no deeper nesting
// than MaxDepth. The visitor is told each text, bracket and member (a key,
// or an array's item after its first) at the depth it stands, holds its own
// bounds, and says where the walk ends:
//   QString tooLongText() const;  the reason given for a text too long
//   void text(int depth, const char *begin, int size);
//   bool open(char bracket, int depth, int line, QString *why);  false: stop, *why
//   bool member(int depth, QString *why);  false: stop, *why
//   bool close(int depth, int end, int line);  true: the walk ends here
// False with *fault at the first bound passed; true where the visitor ended
// the walk or the bytes end.
template<int MaxDepth, typename Visitor>
bool walk(const QByteArray &bytes, int pos, int line, Visitor &visitor, FormatReader::Fault *fault)
{
    const char *data = bytes.constData();
    const int size = bytes.size();
    int depth = 0;
    // Whether each open container is an array, whose items count as members.
    std::bitset<MaxDepth + 1> inArray;
    QString why;
    const auto fail = [&](const QString &reason) {
        *fault = FormatReader::Fault { reason, line };
        return false;
    };
    for (int i = pos; i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            const int start = i;
            bool escaped = false;
            for (++i; i < size; ++i) {
                const char s = data[i];
                if (s == '\n')
                    ++line;
                if (FormatReader::isControl(s))
                    return fail(FormatReader::controlText(s));
                if (i - start > FormatReader::maxFieldBytes)
                    return fail(visitor.tooLongText());
                if (escaped)
                    escaped = false;
                else if (s == '\\')
                    escaped = true;
                else if (s == '"')
                    break;
            }
            visitor.text(depth, data + start + 1, qMax(0, i - start - 1));
            continue;
        }
        if (c == '\n') {
            ++line;
        } else if (FormatReader::isControl(c)) {
            return fail(FormatReader::controlText(c));
        } else if (c == '{' || c == '[') {
            if (++depth > MaxDepth)
                return fail(QCoreApplication::translate("SavedList", "nested deeper than %1 levels")
                                .arg(MaxDepth));
            inArray[size_t(depth)] = c == '[';
            if (!visitor.open(c, depth, line, &why))
                return fail(why);
        } else if (c == '}' || c == ']') {
            if (--depth < 0)
                return fail(QCoreApplication::translate("SavedList",
                                                        "a bracket closes what was not opened"));
            if (visitor.close(depth, i + 1, line))
                return true;
        } else if (c == ':' || (c == ',' && inArray[size_t(depth)])) {
            if (!visitor.member(depth, &why))
                return fail(why);
        }
    }
    return true;
}

} // namespace JsonObjects

#endif // JSONOBJECTS_H

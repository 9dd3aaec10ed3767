// SPDX-License-Identifier: MIT
#ifndef OUTSIDETEXT_H
#define OUTSIDETEXT_H

#include <QByteArray>
#include <QChar>
#include <QJsonObject>
#include <QString>

// Text from outside (device fields, host ids, sender addresses, file names,
// what a file holds, the system's interface names) made safe for where it is
// shown: read, never obeyed, never taken for markup, never reordering or
// hiding what stands beside it. Every place the tool shows such text goes
// through one of these.
namespace OutsideText {

// True for what a terminal would act on instead of showing, or what would
// reorder, hide or break a line: the control and format characters (C0,
// DEL, C1, the bidirectional embeddings, overrides, isolates and marks, the
// zero-width characters), the line and paragraph separators, and the
// letters that are drawn blank. The functions below also take for a
// control a lone surrogate and, beyond the first plane, the format
// characters and the tags that can spell hidden text; each of its halves
// is then escaped.
bool isControl(QChar c);

// One piece of outside text, to stand in a line of a terminal or inside a
// message: each control as \xHH (below U+0100) or \uHHHH, and a backslash as
// \\, so that an escape always stands for one character and no line break
// can forge a line.
QString escaped(const QString &text);

// A file's path as it stands in a message: escaped(), so that a name
// holding a line break or a control stays one line and one name. Every
// message that names a path takes it through here (FileError::message()).
QString path(const QString &path);

// text within limit UTF-16 units: a longer one keeps what fits before an
// ellipsis, the mark of a cut, which counts in the limit. The cut never
// falls inside an escape escaped() wrote, so that what is kept reads back as
// the start of the text, nor between the halves of a surrogate pair.
QString cut(const QString &text, int limit);

// What escaped() made of a text, back to the text: each \\, \xHH and \uHHHH
// to the character it stands for; a backslash that begins no escape stays.
QString unescaped(const QString &text);

// A whole message as it is shown (on standard error, in a message box or a
// label): every isControl() character but the line feed as escaped() writes
// it, and nothing else changed, so that what escaped() made passes as it is.
// The window's boxes and labels and the command line's standard error apply
// it to every message, so that a piece of outside text that a message forgot
// to escape is still shown, not obeyed.
QString shown(const QString &text);

// One piece of outside text in a cell of its own (the window's table, what
// a screen reader is told of it): shown() with line feeds escaped too, so
// that what the cell shows is all there is, in the order it came.
QString line(const QString &text);

// escaped() for a widget that reads rich text (a tooltip): HTML-escaped too.
QString html(const QString &text);

// The one JSON writer of the tool's output: object as one compact line
// ending in LF, every isControl() character \u-escaped. QJsonDocument
// escapes the C0 controls but writes DEL, C1 and the bidirectional controls
// as they are; the escapes read back as the same text.
QByteArray jsonLine(const QJsonObject &object);

} // namespace OutsideText

#endif // OUTSIDETEXT_H

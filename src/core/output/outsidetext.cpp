// SPDX-License-Identifier: MIT
#include "core/output/outsidetext.h"

#include "core/protocol/jsonkeys.h"

#include <QJsonDocument>

namespace OutsideText {

namespace {

void appendEscape(QString *out, QChar c)
{
    const bool byte = c.unicode() < 0x100;
    *out += byte ? QLatin1String("\\x") : QLatin1String("\\u");
    *out += QStringLiteral("%1").arg(uint(c.unicode()), byte ? 2 : 4, 16, QLatin1Char('0'));
}

bool isControlCode(uint code)
{
    if (code < 0x10000)
        return isControl(QChar(ushort(code)));
    // Beyond the first plane: the format characters (Egyptian and shorthand
    // format controls, musical beams) and the whole special-purpose plane
    // (tags, which spell hidden text, and the variation selectors).
    return QChar::category(code) == QChar::Other_Format || (code >= 0xe0000 && code <= 0xeffff);
}

// How the character that starts at i of text is written: its length (2 for
// a surrogate pair) and whether it is a control. A lone surrogate is one,
// since no terminal or file can show it.
struct Piece
{
    int length;
    bool control;
};

Piece pieceAt(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return { 2, isControlCode(QChar::surrogateToUcs4(c, text.at(i + 1))) };
    return { 1, c.isSurrogate() || isControl(c) };
}

enum class Form { Escaped, Shown, Line, Json };

// The one walk over outside text: each control escaped as form writes it
// (JSON: always \uHHHH), everything else as it came.
QString rewritten(const QString &text, Form form)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        const Piece piece = pieceAt(text, i);
        if (form == Form::Escaped && c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (!piece.control || (form == Form::Shown && c == QLatin1Char('\n'))) {
            out.append(text.constData() + i, piece.length);
        } else {
            for (int k = i; k < i + piece.length; ++k) {
                if (form == Form::Json)
                    out += QStringLiteral("\\u%1").arg(uint(text.at(k).unicode()), 4, 16,
                                                       QLatin1Char('0'));
                else
                    appendEscape(&out, text.at(k));
            }
        }
        i += piece.length;
    }
    return out;
}

} // namespace

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    switch (c.category()) {
    case QChar::Other_Control: // C0, DEL, C1
    case QChar::Other_Format: // bidirectional controls and marks, zero-width characters, soft hyphen
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    return u == 0x180e // Mongolian vowel separator, a format character until Unicode 6.3
        || u == 0x034f // combining grapheme joiner, invisible
        || u == 0x115f || u == 0x1160 || u == 0x3164 || u == 0xffa0; // Hangul fillers, drawn blank
}

QString escaped(const QString &text) { return rewritten(text, Form::Escaped); }

QString path(const QString &path) { return escaped(path); }

QString cut(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    const int room = qMax(0, limit - 1);
    // The character an escape escaped() wrote at i stands for, if any.
    const auto escapedUnit = [&text](int i) {
        bool hex = i + 6 <= text.size() && text.at(i) == QLatin1Char('\\')
            && text.at(i + 1) == QLatin1Char('u');
        ushort code = 0;
        for (int k = i + 2; hex && k < i + 6; ++k) {
            const int value = text.at(k).unicode() < 0x80
                ? JsonKeys::hexValue(char(text.at(k).unicode()))
                : -1;
            hex = value >= 0;
            code = ushort(code * 16 + value);
        }
        return hex ? QChar(code) : QChar();
    };
    int keep = 0;
    while (keep < text.size()) {
        int length = 1;
        if (text.at(keep) == QLatin1Char('\\') && keep + 1 < text.size())
            length = text.at(keep + 1) == QLatin1Char('x') ? 4
                : text.at(keep + 1) == QLatin1Char('u')    ? 6
                                                           : 2;
        else if (text.at(keep).isHighSurrogate())
            length = 2;
        // A pair beyond the first plane is escaped half by half: both go together.
        if (length == 6 && escapedUnit(keep).isHighSurrogate()
            && escapedUnit(keep + 6).isLowSurrogate())
            length = 12;
        if (keep + length > room)
            break;
        keep += length;
    }
    return text.left(keep) + QChar(0x2026);
}

QString unescaped(const QString &cell)
{
    if (!cell.contains(QLatin1Char('\\')))
        return cell;
    QString text;
    text.reserve(cell.size());
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        const QChar next = i + 1 < cell.size() ? cell.at(i + 1) : QChar();
        if (c != QLatin1Char('\\')) {
            text += c;
        } else if (next == QLatin1Char('\\')) {
            text += next;
            ++i;
        } else {
            const int digits = next == QLatin1Char('x') ? 2 : next == QLatin1Char('u') ? 4 : 0;
            ushort code = 0;
            bool hex = digits > 0 && i + 1 + digits < cell.size();
            for (int k = 0; hex && k < digits; ++k) {
                const QChar h = cell.at(i + 2 + k);
                const int value = h.unicode() < 0x80 ? JsonKeys::hexValue(char(h.unicode())) : -1;
                hex = value >= 0;
                code = ushort(code * 16 + value);
            }
            if (hex) {
                text += QChar(code);
                i += 1 + digits;
            } else {
                text += c;
            }
        }
    }
    return text;
}

QString shown(const QString &text) { return rewritten(text, Form::Shown); }

QString line(const QString &text) { return rewritten(text, Form::Line); }

QString html(const QString &text) { return escaped(text).toHtmlEscaped(); }

QByteArray jsonLine(const QJsonObject &object)
{
    const QByteArray utf8 = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return rewritten(QString::fromUtf8(utf8.constData(), utf8.size()), Form::Json).toUtf8() + '\n';
}

} // namespace OutsideText

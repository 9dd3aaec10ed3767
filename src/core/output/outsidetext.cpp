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

} // namespace

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) // C0, DEL, C1
        || u == 0x061c || u == 0x200e || u == 0x200f // bidirectional marks
        || (u >= 0x2028 && u <= 0x202e) // line and paragraph separators, embeddings, overrides
        || (u >= 0x2066 && u <= 0x2069) // isolates
        || (u >= 0x200b && u <= 0x200d) || (u >= 0x2060 && u <= 0x2064) // zero-width
        || u == 0xfeff || u == 0x180e; // zero-width no-break space, Mongolian vowel separator
}

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (isControl(c))
            appendEscape(&out, c);
        else
            out += c;
    }
    return out;
}

QString path(const QString &path) { return escaped(path); }

QString cut(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    const int room = qMax(0, limit - 1);
    int keep = 0;
    while (keep < text.size()) {
        int length = 1;
        if (text.at(keep) == QLatin1Char('\\') && keep + 1 < text.size())
            length = text.at(keep + 1) == QLatin1Char('x') ? 4
                : text.at(keep + 1) == QLatin1Char('u')    ? 6
                                                           : 2;
        else if (text.at(keep).isHighSurrogate())
            length = 2;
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

QString shown(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c != QLatin1Char('\n') && isControl(c))
            appendEscape(&out, c);
        else
            out += c;
    }
    return out;
}

QString line(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isControl(c))
            appendEscape(&out, c);
        else
            out += c;
    }
    return out;
}

QString html(const QString &text) { return escaped(text).toHtmlEscaped(); }

QByteArray jsonLine(const QJsonObject &object)
{
    const QByteArray utf8 = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QString json = QString::fromUtf8(utf8.constData(), utf8.size());
    QString safe;
    safe.reserve(json.size());
    for (const QChar c : json) {
        if (isControl(c))
            safe += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe.toUtf8() + '\n';
}

} // namespace OutsideText

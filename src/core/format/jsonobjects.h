// SPDX-License-Identifier: MIT
#ifndef JSONOBJECTS_H
#define JSONOBJECTS_H

#include "core/format/formatreader.h"

#include <QByteArray>
#include <QString>

// The Save text (TextFormat) and the JSON lines (JsonLinesFormat) are JSON
// objects back to back: one walk reads both, each object held to the
// bounds before the parser sees it, the kind of the first device deciding
// what all of them must be. The command line's reports of searches that
// found nothing, and devices a comparison reported missing, are skipped.
namespace JsonObjects {

bool read(const QByteArray &bytes, const QString &name, FormatReader::List *list, QString *error,
          const FormatReader::Options &options);

} // namespace JsonObjects

#endif // JSONOBJECTS_H

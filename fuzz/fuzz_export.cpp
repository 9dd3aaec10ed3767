// SPDX-License-Identifier: MIT
// Lists what the intake accepts from one fuzz input and checks the export of
// it: each device's text must read back as the object the device sent.
#include "core/format/textformat.h"
#include "core/output/deviceexport.h"
#include "intakeharness.h"
#include "jsoncompare.h"
#include "widget.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

// Feeds one input's datagrams to the shared harness, collects the "device" object of each reply
// listed, then walks the exported bytes record by record. The list has to start empty, because
// devices.at(i) is matched with sent.at(i) by position alone. Creating the harness in the
// initializer puts the application and the window in place before the first input runs.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    IntakeHarness::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    IntakeHarness &harness = IntakeHarness::instance();
    // The harness outlives the input, so records of the one before may still be listed and would
    // upset the count and the pairing below.
    if (!harness.widget().devices().isEmpty())
        harness.clear();

    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QList<QJsonObject> sent;
    for (const QByteArray &datagram : harness.datagramsFor(input)) {
        QJsonObject device;
        if (harness.feed(datagram, &device))
            sent << device;
    }

    const QList<DEVICEINFO> &devices = harness.widget().devices();
    if (devices.size() != sent.size())
        fuzzFailure("the list holds other devices than this input's");
    const QByteArray exported = TextFormat::write(devices);
    int offset = 0;
    for (int i = 0; i < devices.size(); ++i) {
        const QByteArray json = TextFormat::recordText(devices.at(i));
        // With texts of 120 and 80 bytes the parts start at 0 and 120, and offset ends at 200, the
        // size the whole export must have. mid() past the end gives a shorter or empty array, so a
        // cut export fails the comparison.
        const QByteArray part = exported.mid(offset, json.size());
        if (part != json)
            fuzzFailure("export is not the records' texts back to back");
        QJsonParseError error;
        const QJsonDocument readBack = QJsonDocument::fromJson(part, &error);
        if (error.error != QJsonParseError::NoError || !readBack.isObject())
            fuzzFailure("exported device does not read back as a JSON object",
                        error.errorString() + QLatin1Char('\n')
                            + QString::fromUtf8(part.left(2000)));
        // Numbers as doubles: Qt 5.15 prints whole numbers beyond 2^53 rounded.
        if (!JsonCompare::sameAsDoubles(readBack.object(), sent.at(i)))
            fuzzFailure("exported device reads back differently from what it sent",
                        QString::fromUtf8(part.left(2000)));
        offset += json.size();
    }
    if (offset != exported.size())
        fuzzFailure("export holds more than the listed devices");
    return 0;
}

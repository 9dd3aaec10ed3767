<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CliApp</name>
    <message numerus="yes">
        <source>%n searches</source>
        <translation>
            <numerusform>%n search</numerusform>
            <numerusform>%n searches</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devices present</source>
        <translation>
            <numerusform>%n device present</numerusform>
            <numerusform>%n devices present</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>the metrics file %1 is written again, after %n failed writes</source>
        <translation>
            <numerusform>the metrics file %1 is written again, after %n failed write</numerusform>
            <numerusform>the metrics file %1 is written again, after %n failed writes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>warning: the watch follows at most %1 devices; %n more were not followed in this search</source>
        <translation>
            <numerusform>warning: the watch follows at most %1 devices; %n more was not followed in this search</numerusform>
            <numerusform>warning: the watch follows at most %1 devices; %n more were not followed in this search</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>warning: the report %1 leaves out %n table rows past its size bound; the CSV and JSON lines list every device</source>
        <translation>
            <numerusform>warning: the report %1 leaves out %n table row past its size bound; the CSV and JSON lines list every device</numerusform>
            <numerusform>warning: the report %1 leaves out %n table rows past its size bound; the CSV and JSON lines list every device</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CountLabel</name>
    <message numerus="yes">
        <source>%n transmitters TVX100T</source>
        <translation>
            <numerusform>%n transmitter TVX100T</numerusform>
            <numerusform>%n transmitters TVX100T</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n receivers TVX100R</source>
        <translation>
            <numerusform>%n receiver TVX100R</numerusform>
            <numerusform>%n receivers TVX100R</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n wall-plate transmitters TVX100P</source>
        <translation>
            <numerusform>%n wall-plate transmitter TVX100P</numerusform>
            <numerusform>%n wall-plate transmitters TVX100P</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeviceComparison</name>
    <message numerus="yes">
        <source>%n devices, all the same</source>
        <translation>
            <numerusform>%n device, the same</numerusform>
            <numerusform>%n devices, all the same</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeviceTableModel</name>
    <message numerus="yes">
        <source>Gone: no answer to %n searches in a row, the last ended at %1</source>
        <translation>
            <numerusform>Gone: no answer to the search that ended at %1</numerusform>
            <numerusform>Gone: no answer to %n searches in a row, the last ended at %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>EmptySearch</name>
    <message numerus="yes">
        <source>%n senders</source>
        <translation>
            <numerusform>%n sender</numerusform>
            <numerusform>%n senders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n requests</source>
        <translation>
            <numerusform>%n request</numerusform>
            <numerusform>%n requests</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n datagrams</source>
        <translation>
            <numerusform>%n datagram</numerusform>
            <numerusform>%n datagrams</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n replies</source>
        <translation>
            <numerusform>%n reply</numerusform>
            <numerusform>%n replies</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n datagrams were</source>
        <translation>
            <numerusform>%n datagram was</numerusform>
            <numerusform>%n datagrams were</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n replies to our request were refused: %1.</source>
        <translation>
            <numerusform>%n reply to our request was refused: %1.</numerusform>
            <numerusform>%n replies to our request were refused: %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>EventLogPane</name>
    <message numerus="yes">
        <source>Event log: %n events</source>
        <translation>
            <numerusform>Event log: %n event</numerusform>
            <numerusform>Event log: %n events</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FirewallProbe</name>
    <message numerus="yes">
        <source> (its counter: %n packets)</source>
        <translation>
            <numerusform> (its counter: %n packet)</numerusform>
            <numerusform> (its counter: %n packets)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FirmwareSummary</name>
    <message numerus="yes">
        <source>firmware %1, while %n other %2 run %3</source>
        <translation>
            <numerusform>firmware %1, while %n other %2 runs %3</numerusform>
            <numerusform>firmware %1, while %n other %2 run %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n %1 do not run %2, the site&apos;s target: %3</source>
        <translation>
            <numerusform>%n %1 does not run %2, the site&apos;s target: %3</numerusform>
            <numerusform>%n %1 do not run %2, the site&apos;s target: %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 %2 do not run %3, which %n others run: %4</source>
        <translation>
            <numerusform>%1 %2 do not run %3, which %n other runs: %4</numerusform>
            <numerusform>%1 %2 do not run %3, which %n others run: %4</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HandoverReport</name>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>and %n more</numerusform>
            <numerusform>and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>NoticeBox</name>
    <message numerus="yes">
        <source>%n earlier notices are not shown.</source>
        <translation>
            <numerusform>%n earlier notice is not shown.</numerusform>
            <numerusform>%n earlier notices are not shown.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RepeatPanel</name>
    <message numerus="yes">
        <source>%n searches</source>
        <translation>
            <numerusform>%n search</numerusform>
            <numerusform>%n searches</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SearchNotices</name>
    <message numerus="yes">
        <source>%n datagrams longer than any reply (over %1 bytes) reached port %2 and were skipped.</source>
        <translation>
            <numerusform>%n datagram longer than any reply (over %1 bytes) reached port %2 and was skipped.</numerusform>
            <numerusform>%n datagrams longer than any reply (over %1 bytes) reached port %2 and were skipped.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n datagrams sent to port %1 were lost in this search, so devices may be missing: </source>
        <translation>
            <numerusform>%n datagram sent to port %1 was lost in this search, so a device may be missing: </numerusform>
            <numerusform>%n datagrams sent to port %1 were lost in this search, so devices may be missing: </numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SearchProgress</name>
    <message numerus="yes">
        <source>Searching: %n s left</source>
        <translation>
            <numerusform>Searching: %n s left</numerusform>
            <numerusform>Searching: %n s left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Next search in %n s</source>
        <translation>
            <numerusform>Next search in %n s</numerusform>
            <numerusform>Next search in %n s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SiteFile</name>
    <message numerus="yes">
        <source>more than %n devices, the most a list holds</source>
        <translation>
            <numerusform>more than %n device, the most a list holds</numerusform>
            <numerusform>more than %n devices, the most a list holds</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SurveyBar</name>
    <message numerus="yes">
        <source>%n devices need attention</source>
        <translation>
            <numerusform>%n device needs attention</numerusform>
            <numerusform>%n devices need attention</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Widget</name>
    <message numerus="yes">
        <source>Save this search&apos;s %n devices as the site&apos;s expected devices? No keeps the %1 expected now.</source>
        <translation>
            <numerusform>Save this search&apos;s %n device as the site&apos;s expected devices? No keeps the %1 expected now.</numerusform>
            <numerusform>Save this search&apos;s %n devices as the site&apos;s expected devices? No keeps the %1 expected now.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The report %1 leaves out %n table rows past its size bound; Save lists every device.</source>
        <translation>
            <numerusform>The report %1 leaves out %n table row past its size bound; Save lists every device.</numerusform>
            <numerusform>The report %1 leaves out %n table rows past its size bound; Save lists every device.</numerusform>
        </translation>
    </message>
</context>
</TS>

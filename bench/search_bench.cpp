// SPDX-License-Identifier: MIT
// One real search with the real window, answered by a device fleet on the
// other side of a lab link: presses Search, watches until the expected
// devices are listed and the search has gone quiet, then times a sort by
// every sortable column and Clear. Prints one line of key=value figures.
// Run it in the lab's tool namespace; bench/scale.sh does.
#include "application.h"
#include "core/list/devicesorter.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/net/interfaceselection.h"
#include "searchwatch.h"
#include "udpqueuesampler.h"
#include "widget.h"
#include "core/net/replyreceiver.h"
#include "benchlib.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QThread>

#include <cstdio>
#include <ctime>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Times every outermost event the GUI thread delivers and tells the watch.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // Null except while a search runs; notify() then only forwards. main() sets it before the
    // watch starts and clears it before that watch is destroyed.
    SearchWatch *watch = nullptr;

    // An event delivered from inside another handler is not timed by itself: its time is already
    // in the outer event's, and counting both would inflate the totals. Events of other threads
    // pass straight through, as the watch measures only what holds up the GUI thread.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (nested || !watch || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Read before delivery, so that the accounting afterwards need not touch the event again.
        const QEvent::Type type = event->type();
        QElapsedTimer timer;
        timer.start();
        nested = true;
        const bool result = QApplication::notify(receiver, event);
        nested = false;
        watch->accountEvent(receiver, type, timer.nsecsElapsed());
        return result;
    }

private:
    bool nested = false;
};

// The initial values are the defaults that hold when an option is not given. A count of 0 and an
// empty address are no usable defaults: parseOptions() refuses them, which makes both options
// required.
struct Options
{
    QString address;
    int count = 0;
    int timeoutMs = 60000;
    int quietMs = 1000;
    int durationMs = 0;
    int memoryLimitMiB = 0;
    int searches = 1;
};

bool parseOptions(const QStringList &arguments, Options *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Presses Search in the real window and measures the search. Runs offscreen\n"
        "unless DISPLAY or QT_QPA_PLATFORM is set. Run it in a lab namespace only."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("address"), QStringLiteral("Interface address to search on."),
          QStringLiteral("A") },
        { QStringLiteral("count"), QStringLiteral("Devices the fleet has."), QStringLiteral("N") },
        { QStringLiteral("timeout"), QStringLiteral("Give up after MS ms (default 60000)."),
          QStringLiteral("MS") },
        { QStringLiteral("quiet"),
          QStringLiteral("The run ends once the search cycle is over and no datagram came "
                         "for MS ms (default 1000)."),
          QStringLiteral("MS") },
        { QStringLiteral("duration"),
          QStringLiteral("Instead, the run ends MS ms after the press, quiet or not: for "
                         "searches beside a flood, which never goes quiet."),
          QStringLiteral("MS") },
        { QStringLiteral("searches"),
          QStringLiteral("After the first search and its sorts, search K - 1 more times in "
                         "the same window, each until quiet, noting the memory after each "
                         "(default 1)."),
          QStringLiteral("K") },
        { QStringLiteral("memory-limit"),
          QStringLiteral("End the run early once the window's resident memory passes MIB "
                         "MiB (default: no limit)."),
          QStringLiteral("MIB") },
    });
    // Ends the process itself for --help and for unknown options, so the code below sees only
    // options declared above.
    parser.process(arguments);
    options->address = parser.value(QStringLiteral("address"));
    // One flag for each number. The optional ones start as true and are touched only when their
    // option is given, so a default survives, while "--timeout abc" clears ok[1]. The count is
    // converted in any case: without --count the empty text fails to convert and ok[0] becomes
    // false.
    bool ok[6] = { true, true, true, true, true, true };
    options->count = parser.value(QStringLiteral("count")).toInt(&ok[0]);
    if (parser.isSet(QStringLiteral("timeout")))
        options->timeoutMs = parser.value(QStringLiteral("timeout")).toInt(&ok[1]);
    if (parser.isSet(QStringLiteral("quiet")))
        options->quietMs = parser.value(QStringLiteral("quiet")).toInt(&ok[2]);
    if (parser.isSet(QStringLiteral("duration")))
        options->durationMs = parser.value(QStringLiteral("duration")).toInt(&ok[3]);
    if (parser.isSet(QStringLiteral("memory-limit")))
        options->memoryLimitMiB = parser.value(QStringLiteral("memory-limit")).toInt(&ok[4]);
    if (parser.isSet(QStringLiteral("searches")))
        options->searches = parser.value(QStringLiteral("searches")).toInt(&ok[5]);
    // Zero is accepted for quiet, duration and memory-limit, but not for count, timeout or
    // searches.
    if (options->address.isEmpty() || !ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4] || !ok[5]
        || options->searches <= 0 || options->count <= 0 || options->timeoutMs <= 0
        || options->quietMs < 0 || options->durationMs < 0 || options->memoryLimitMiB < 0) {
        std::fputs("search_bench: --address and a positive --count are required, and "
                   "no option may be negative; see --help\n",
                   stderr);
        return false;
    }
    return true;
}

// A value in kB from /proc/self/status, in MiB.
double statusMiB(const char *field)
{
    // A negative result is passed on as -1, so a failed reading cannot be taken for a small
    // figure; 2048 kB become 2.0.
    const qint64 kib = BenchLib::statusKiB(field);
    return kib < 0 ? -1 : kib / 1024.0;
}

// GL driver libraries mapped into the process (Qt's xcb GL integration
// plugin, the vendor's GLX and EGL libraries, Mesa's DRI drivers with
// llvmpipe, and LLVM): none when the window loads no GL integration. The dispatch stubs (libGL, libGLX, libEGL) that
// QtGui links are left out, as they are always there.
int glDriverLibrariesMapped()
{
    QFile file(QStringLiteral("/proc/self/maps"));
    // -1 keeps an unreadable map apart from 0, which means that no such library is mapped.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The underscore after libGLX and libEGL tells vendor libraries from the dispatch stubs:
    // libGLX_mesa.so.0 matches, libGLX.so.0 does not. Static, so the pattern is built once.
    static const QRegularExpression driver(
        QStringLiteral("/(libqxcb-[a-z]+-integration|libGLX_|libEGL_|libgallium|libLLVM|libglapi\\."
                       "|[a-z0-9_]+_dri\\.so)"));
    // A library usually appears on several lines, one for each mapped segment; the set counts its
    // path once.
    QSet<QString> paths;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Anonymous mappings and entries such as [heap] have no slash. The path runs from the
        // first slash to the end of the line.
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (driver.match(path).hasMatch())
            paths.insert(path);
    }
    return paths.size();
}

// Picks the entry as a user would and then asks the window which address it uses, so a selection
// the window did not take up also counts as failure. A missing box or no matching entry gives
// false too, and main() then stops before any search.
bool selectInterface(Widget *window, const QString &address)
{
    auto *box = window->findChild<QComboBox *>(QStringLiteral("networkInterfaceComboBox"));
    if (!box)
        return false;
    for (int i = 0; i < box->count(); ++i) {
        if (InterfaceSelection::addressOf(box->itemText(i)) == address) {
            box->setCurrentIndex(i);
            return window->localAddress() == address;
        }
    }
    return false;
}

// Listed records that are the same device as another listed one.
int duplicates(const QList<DEVICEINFO> &devices)
{
    // Each device counts once here, so the difference below is the number of surplus records:
    // three records of one device count as 2.
    QSet<DeviceIdentity> seen;
    for (const DEVICEINFO &d : devices)
        seen.insert({ d });
    return devices.size() - seen.size();
}

// The heap's bytes in use (glibc's count: small blocks and mapped ones), in
// MiB; -1 where the C library does not tell.
double heapMiB()
{
#ifdef __GLIBC__
    // Both fields are needed: uordblks covers blocks inside the arenas, hblkhd the large ones that
    // malloc maps separately. Unlike those of mallinfo(), the fields are wide enough for heaps
    // beyond 2 GiB.
    const struct mallinfo2 info = mallinfo2();
    return (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// A negative time stands for something that did not happen and is printed as -1; 1500000 ns give
// 1.5.
double ms(qint64 ns) { return ns < 0 ? -1 : ns / 1e6; }

double msSince(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

// CPU time of the calling thread: on a shared machine, wall time also counts
// the time spent waiting for a core.
double threadCpuMs()
{
    // The clock's absolute value means little here: callers take it twice on the same thread and
    // use the difference.
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double processCpuMs()
{
    // Sums all threads of the process, so the GUI thread's share is included.
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs step, then the events it left behind; returns " NAME_ms=W NAME_cpu_ms=C".
template<typename Step>
QString timed(const QString &name, Step step)
{
    // The events are processed before the clocks are read, so work that the step only posted, such
    // as a repaint, is counted too. The text starts with a space so that results can be strung
    // together: the name sort0 gives " sort0_ms=3.2 sort0_cpu_ms=3.1".
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    step();
    QCoreApplication::processEvents();
    const double wallMs = msSince(timer);
    const double cpuMs = threadCpuMs() - cpuStart;
    return QStringLiteral(" %1_ms=%2 %1_cpu_ms=%3")
        .arg(name)
        .arg(wallMs, 0, 'f', 1)
        .arg(cpuMs, 0, 'f', 1);
}

} // namespace

// Measures the first search, reads its figures, then times the sorts and Clear, and only then
// repeats the search. The order matters, as each stage changes the list and the memory that the
// earlier figures describe. Wrong options or an unknown interface end with status 2.
int main(int argc, char *argv[])
{
    // Must come before the application object, whose constructor loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setUpEnvironment();
    BenchApplication app(argc, argv);
    setUpApplication();
    Options options;
    if (!parseOptions(QCoreApplication::arguments(), &options))
        return 2;

    // Shown and given its first events before anything is measured, so that start-up painting does
    // not count towards the search.
    Widget window;
    window.show();
    QCoreApplication::processEvents();
    if (!selectInterface(&window, options.address)) {
        std::fprintf(stderr, "search_bench: no interface entry for %s\n",
                     qPrintable(options.address));
        return 2;
    }
    // Lets the window finish what the selection set off before the memory baseline is read.
    QCoreApplication::processEvents();
    const double rssStart = statusMiB("VmRSS");
    const int glDriverLibraries = glDriverLibrariesMapped();

    SearchWatch watch(&window, options.count, options.timeoutMs, options.quietMs);
    watch.setDuration(options.durationMs);
    watch.setMemoryLimit(options.memoryLimitMiB);
    app.watch = &watch;
    // Queued, because quit() has no effect before exec() runs: a finish signalled during start()
    // is still delivered once the loop is going.
    QObject::connect(&watch, &SearchWatch::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Works with the watch's own counter of handed datagrams, so it is declared after the watch
    // and destroyed before it.
    UdpQueueSampler queues(DiscoveryProtocol::replyPort, &watch.handedCounter());
    queues.start();
    // Both CPU clocks start after the sampler is set going and are read again right after exec(),
    // so the differences cover the search and little else.
    const double guiCpuStart = threadCpuMs();
    const double processCpuStart = processCpuMs();
    watch.start();
    app.exec();
    const double guiCpuMs = threadCpuMs() - guiCpuStart;
    const double processCpuMsUsed = processCpuMs() - processCpuStart;
    // From here on events are no longer accounted, which keeps the sorts and Clear out of the
    // search's figures.
    app.watch = nullptr;
    queues.stop();
    const SearchWatch::Figures &f = watch.figures();

    // May be null; the counters and the buffer size are then reported as zeros.
    const ReplyReceiver *receiver = window.receiver();
    // Taken before the sorts and Clear below, which empty the intake's counts.
    const ReceiverCounters taken = receiver ? receiver->counters() : ReceiverCounters {};
    // Read now: a further search replaces the receiver.
    const int receiveBuffer = receiver ? receiver->receiveBufferSize() : 0;
    const IntakeCounters intake = window.intakeCounters();
    const int listed = window.devices().size();
    const int repeated = duplicates(window.devices());
    const double rssEnd = statusMiB("VmRSS");
    const double heapEnd = heapMiB();
    // The peak up to the end of the first search. VmHWM is read again for the final line, where it
    // also covers the sorts, Clear and further searches.
    const double rssPeakRun = statusMiB("VmHWM");

    QString sorts;
    auto *table = window.findChild<QTableView *>(QStringLiteral("tableWidget"));
    // The column number goes into the key, so keys can have gaps where a column is not sortable.
    for (int column = 0; column < table->model()->columnCount(); ++column) {
        if (DeviceSorter::isSortable(column)) {
            sorts += timed(QStringLiteral("sort%1").arg(column),
                           [&] { window.hearSortChange(column, Qt::AscendingOrder); });
        }
    }
    auto *clearButton = window.findChild<QPushButton *>(QStringLiteral("clearBtn"));
    // Comes after the sorts, which need the full list.
    const QString clear = timed(QStringLiteral("clear"), [&] { clearButton->click(); });
    const int leftAfterClear = window.devices().size();

    // Searches again in the same window: what each search leaves behind.
    QStringList listedAfter { QString::number(listed) };
    // These lists open with the first search's values, taken before the sorts and Clear, so
    // --searches 3 gives three values each and the default gives one.
    QStringList rssAfter { QString::number(rssEnd, 'f', 1) };
    QStringList heapAfter { QString::number(heapEnd, 'f', 1) };
    for (int search = 1; search < options.searches; ++search) {
        // A fresh watch for each search. It gets neither the duration nor the memory limit, so
        // these rounds rely on the quiet time and the timeout. Clear is not pressed between them.
        SearchWatch next(&window, options.count, options.timeoutMs, options.quietMs);
        app.watch = &next;
        QObject::connect(&next, &SearchWatch::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        next.start();
        app.exec();
        // The watch ends with this iteration, so the pointer must not outlast it.
        app.watch = nullptr;
        listedAfter << QString::number(window.devices().size());
        rssAfter << QString::number(statusMiB("VmRSS"), 'f', 1);
        heapAfter << QString::number(heapMiB(), 'f', 1);
    }
    const QString afterSearches = QStringLiteral(" searches=%1 listed_after=%2 rss_after_mb=%3 "
                                                 "heap_after_mb=%4")
                                      .arg(options.searches)
                                      .arg(listedAfter.join(QLatin1Char(',')),
                                           rssAfter.join(QLatin1Char(',')),
                                           heapAfter.join(QLatin1Char(',')));

    // What a run beside a flood adds: the receiver's and the intake's own
    // counts, and what the window told its user.
    const QString guarded =
        QStringLiteral(" memory_limit_hit=%1 notice_at_ms=%2 received=%3 oversized=%4 "
                       "kernel_drops=%5 pauses=%6 refused=%7 intake_duplicates=%8 unlisted=%9")
            .arg(f.memoryLimitHit ? 1 : 0)
            .arg(ms(f.noticeShownNs), 0, 'f', 1)
            .arg(taken.received)
            .arg(taken.oversized)
            .arg(taken.kernelDrops)
            .arg(taken.pauses)
            .arg(intake.refused + taken.screened)
            .arg(intake.duplicates)
            .arg(intake.unlisted)
        + QStringLiteral(" notice_count=%1 drops_counted=%2 refusing_ms=%3 list_bound=%4")
              .arg(f.notices.size())
              .arg(taken.dropsCounted ? 1 : 0)
              .arg(f.refusingStartNs < 0 ? 0 : ms(f.refusingEndNs - f.refusingStartNs), 0, 'f', 1)
              .arg(DeviceList::defaultLimit);
    // Last on the line, as they hold spaces.
    QString notices = f.notices.join(QLatin1String(" | ")).simplified();
    // The text is printed between double quotes, so one inside it would end the value early. Line
    // breaks are already gone through simplified(), which keeps the output on one line.
    notices.replace(QLatin1Char('"'), QLatin1Char('\''));

    // The arguments must follow the order of the keys. The sorts, clear and later %s parts bring
    // their own leading space, and modal and notices vanish when empty. The strings behind
    // qPrintable() are temporaries that live until printf returns, so the pointers stay valid for
    // the call.
    std::printf(
        "search_bench n=%d listed=%d duplicates=%d read=%lld handed=%d deliveries=%d "
        "max_backlog=%lld queue_peak_kb=%.0f socket_drops=%lld rcvbuf=%d click_ms=%.1f "
        "first_listed_ms=%.1f count_reached_ms=%.1f last_listed_ms=%.1f first_handed_ms=%.1f "
        "last_handed_ms=%.1f cycle_over_ms=%.1f run_ms=%.1f stall_max_ms=%.1f stall_at_ms=%.1f "
        "stall_handed=%d stall_paint_ms=%.1f stalls_over_16ms=%d stalls_over_100ms=%d ticks=%d "
        "delivery_ms=%.1f delivery_max_ms=%.2f paint_ms=%.1f other_ms=%.1f gui_cpu_ms=%.1f "
        "process_cpu_ms=%.1f sampler_cpu_ms=%.1f samples=%d rss_start_mb=%.1f rss_end_mb=%.1f "
        "rss_peak_run_mb=%.1f "
        "rss_peak_mb=%.1f heap_end_mb=%.1f gl_driver_libs=%d%s%s left_after_clear=%d "
        "timed_out=%d%s%s platform=%s%s%s\n",
        options.count, listed, repeated, qlonglong(queues.read()), f.handed, f.deliveries,
        qlonglong(queues.peakBacklog()), queues.peakQueueBytes() / 1024.0,
        qlonglong(queues.drops()), receiveBuffer, ms(f.clickNs), ms(f.firstListedNs),
        ms(f.countReachedNs), ms(f.lastListedNs), ms(f.firstHandedNs), ms(f.lastHandedNs),
        ms(f.cycleOverNs), ms(f.endNs), ms(f.maxStallNs), ms(f.maxStallAtNs), f.maxStallHanded,
        ms(f.maxStallPaintNs), f.stallsOverFrame, f.stallsOver100, f.ticks, ms(f.deliveryNs),
        ms(f.deliveryMaxNs), ms(f.paintNs), ms(f.otherNs), guiCpuMs, processCpuMsUsed,
        queues.cpuMs(), queues.samples(), rssStart, rssEnd, rssPeakRun, statusMiB("VmHWM"), heapEnd,
        glDriverLibraries, qPrintable(sorts), qPrintable(clear), leftAfterClear, f.timedOut ? 1 : 0,
        qPrintable(guarded), qPrintable(afterSearches), qPrintable(QGuiApplication::platformName()),
        f.modalText.isEmpty() ? "" : qPrintable(QStringLiteral(" modal=\"%1\"").arg(f.modalText)),
        notices.isEmpty() ? "" : qPrintable(QStringLiteral(" notices=\"%1\"").arg(notices)));
    std::fflush(stdout);
    // The status is 0 even if the search timed out or hit the memory limit; a caller learns that
    // from timed_out and memory_limit_hit.
    return 0;
}

// fabricor-cli twin PROJECT_DIR --live: listens for a packet forwarder, plays each frame through the
// twin as it arrives and prints the event at once; the downlinks go back in the device's window.
// Ctrl-C (SIGINT) or SIGTERM ends the run: the threads are stopped, the state (data array, frame
// counters) is saved, the recording closed, and the exit code is 0.
#include "TwinLive.h"

#include "CliVerbs.h"

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "compiler/Compiler.h"
#include "twin/LiveTwin.h"
#include "twin/TelegramLog.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace fabricor::cli {

namespace {

// The only state the signal handler touches; the main thread polls it.
volatile std::sig_atomic_t g_liveInterrupted = 0;

extern "C" void onLiveSignal(int) {
    g_liveInterrupted = 1;
}

// "2026-12-13T23:59:58.123Z"
std::string utcTime(std::chrono::system_clock::time_point t) {
    // Milliseconds since the epoch; for example, 1500 ms gives second 1 and the fraction ".500".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &seconds);
#else
    gmtime_r(&seconds, &tm);
#endif
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

// The telegram log beside the recording: "run.events" -> "run.events.telegrams.xml".
std::string telegramLogPathOf(const std::string& record) {
    return record + ".telegrams.xml";
}

constexpr std::size_t kRecordedTelegramsKept = 200000; // the telegram log's bound in a long run

} // namespace

int runTwinLive(const TwinLiveArgs& args) {
    const char* name = "fabricor-cli twin: ";
    // The listening address.
    const auto colon = args.forwarder.rfind(':');
    const auto port =
        colon == std::string::npos ? std::nullopt : parseStrictInt(args.forwarder.substr(colon + 1));
    if (colon == std::string::npos || !port || *port < 0 || *port > 65535) {
        std::cerr << name << "--forwarder \"" << args.forwarder << "\" is not HOST:PORT with an IPv4 host\n";
        return kExitInvalid;
    }
    twin::LiveOptions options;
    options.forwarderHost = args.forwarder.substr(0, colon);
    options.forwarderPort = static_cast<std::uint16_t>(*port);
    if (!args.knx.empty()) {
        auto parsed = twin::parseKnxEndpoint(args.knx);
        if (!parsed) {
            std::cerr << name << "--knx \"" << args.knx << "\": " << parsed.error() << '\n';
            return kExitInvalid;
        }
        options.knx = std::move(parsed).value();
    }
    if (!args.txPower.empty()) {
        const auto power = parseStrictInt(trim(args.txPower));
        // Only whole numbers from 0 to 36 are taken; surrounding spaces are trimmed first.
        if (!power || *power < 0 || *power > 36) {
            std::cerr << name << "--tx-power \"" << args.txPower << "\" is not a power in dBm (0 to 36)\n";
            return kExitInvalid;
        }
        options.powe = static_cast<int>(*power);
    }

    const std::filesystem::path projectDir(args.project);
    std::error_code ec;
    if (!std::filesystem::is_directory(projectDir, ec)) {
        std::cerr << name << "\"" << args.project << "\" is not a folder\n";
        return kExitCompile;
    }
    // The project is loaded once and then used for two things: the twin and the device list, each
    // of which fails the run with kExitCompile.
    auto project = loadProjectFolder(projectDir);
    if (!project) {
        std::cerr << name << project.error() << '\n';
        return kExitCompile;
    }
    auto made = twin::GatewayTwin::create(project->documents(), args.options);
    if (!made) {
        std::cerr << name << made.error() << '\n';
        return kExitCompile;
    }
    auto devices = twin::readLiveProject(project->documents());
    if (!devices) {
        std::cerr << name << devices.error() << '\n';
        return kExitCompile;
    }
    // Without --state, the state lives in the project folder, so it is both read and saved there.
    const std::filesystem::path statePath =
        args.state.empty() ? projectDir / "GatewayTwin.state.json" : std::filesystem::path(args.state);
    bool restoredState = false;
    // If the existence check fails, the file counts as absent and the run starts fresh.
    if (!args.fresh && std::filesystem::exists(statePath, ec)) {
        std::ifstream in(statePath, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        const Status restored = twin::restoreTwinState(**made, *devices, content.str());
        // A read failure or a rejected restore stops the run before anything listens, rather than
        // silently starting fresh; --fresh skips this block.
        if (!in || !restored) {
            std::cerr << name << "the kept state \"" << statePath.string() << "\" cannot be read"
                      << (restored ? std::string() : ": " + restored.errorText)
                      << " (--fresh starts without it)\n";
            return kExitInvalid;
        }
        std::cerr << name << "state taken from \"" << statePath.string() << "\"\n";
        restoredState = true;
    }

    std::ofstream record;
    if (!args.record.empty()) {
        record.open(args.record, std::ios::binary | std::ios::trunc);
        if (!record) {
            std::cerr << name << "--record: cannot write \"" << args.record << "\"\n";
            return kExitIo;
        }
        // The header line records the start time and whether the state was restored, before any
        // event line follows.
        record << "# fabricor-cli twin --live, " << utcTime(std::chrono::system_clock::now())
               << (restoredState ? ", from the kept state \"" + statePath.string() + "\""
                                 : std::string(", from a fresh state"))
               << "\n";
        record.flush();
    }

    if (!args.json) {
        std::cout << twin::twinModelNote() << '\n' << std::flush;
    }
    // The mutex also guards eventNumber, telegrams, telegramsNotKept and record, which only
    // onReport changes while the run is live.
    std::mutex outputMutex; // reports come from the live run's threads, one at a time
    std::vector<twin::KnxTelegram> telegrams;
    std::size_t telegramsNotKept = 0;
    int eventNumber = 0;
    // The callback captures locals by reference; they outlive it because the live run is stopped
    // before this function returns.
    const auto onReport = [&](const twin::LiveReport& r) {
        std::lock_guard lock(outputMutex);
        const std::string time = utcTime(r.time);
        if (!r.message.empty()) {
            std::cerr << name << time << " " << r.message << '\n';
        }
        // A report without a result carries only a message and is not counted as an event.
        if (!r.result) {
            return;
        }
        ++eventNumber;
        if (args.json) {
            // twinJson of one result holds that event at events[0]; the time is added and the
            // event is printed as one compact line.
            auto doc = nlohmann::ordered_json::parse(twin::twinJson({*r.result}));
            nlohmann::ordered_json event = doc["events"][0];
            event["time"] = time;
            std::cout << event.dump() << '\n' << std::flush;
        } else {
            std::string text = twin::twinText({*r.result});
            // If the text has no newline, find gives npos and npos + 1 wraps to 0, so the whole
            // text is kept.
            text = text.substr(text.find('\n') + 1); // the model line was printed once
            const std::string first = "Event 1:";
            // twinText numbers its single event "Event 1:"; this replaces that with the run's
            // count and time, so the third event reads "Event 3 (time):".
            if (text.rfind(first, 0) == 0) {
                text =
                    "Event " + std::to_string(eventNumber) + " (" + time + "):" + text.substr(first.size());
            }
            std::cout << text << std::flush;
        }
        if (record.is_open()) {
            record << r.eventLine << '\n';
            record.flush();
            for (const twin::KnxTelegram& t : r.result->knx) {
                // Telegrams past the bound are only counted, which caps memory in a long run;
                // their event lines still reach the record.
                if (telegrams.size() < kRecordedTelegramsKept) {
                    telegrams.push_back(t);
                } else {
                    ++telegramsNotKept;
                }
            }
        }
    };

    // The flag is cleared and the handlers are installed before the start, so a signal during
    // start-up is caught and ends the run at once.
    g_liveInterrupted = 0;
    const auto previousInt = std::signal(SIGINT, onLiveSignal);
    const auto previousTerm = std::signal(SIGTERM, onLiveSignal);
    // If start fails, the previous handlers are restored before returning.
    auto live = twin::LiveTwin::start(std::move(*made), std::move(*devices), options, onReport);
    if (!live) {
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        std::cerr << name << live.error() << '\n';
        return kExitIo;
    }
    std::cerr << name << "listening for the packet forwarder on " << options.forwarderHost << ":"
              << (*live)->forwarderPort()
              << (options.knx
                      ? ", KNX tunnel to " + options.knx->host + ":" + std::to_string(options.knx->port)
                      : std::string())
              << " (Ctrl-C ends the run)\n"
              << std::flush;
    const auto started = std::chrono::system_clock::now();
    // The main thread only polls, so the run ends within about 100 ms of a signal.
    while (g_liveInterrupted == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    (*live)->stop();
    // The handlers are restored only after stop, so a second Ctrl-C during the stop just sets the
    // flag again.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);

    // The counters are read after stop, so they are the run's final figures.
    const twin::LiveCounters c = (*live)->counters();
    std::cerr << name << "stopped after "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - started)
                     .count()
              << " s: " << c.uplinks << " frames played (" << c.refused << " refused), " << c.telegrams
              << " telegrams"
              << (options.knx ? " (" + std::to_string(c.telegramsSent) + " sent)" : std::string()) << ", "
              << c.downlinksSent << " downlinks sent (" << c.downlinksRetried << " in RX2 again), "
              << c.malformed() << " datagrams not taken, " << c.queue.dropped + c.knxQueue.dropped
              << " dropped in a flood\n";
    if (options.knx) {
        std::cerr << name << "KNX tunnel "
                  << (c.knxConnects > 0 ? "opened " + std::to_string(c.knxConnects) + " times"
                                        : std::string("never opened"))
                  << " (" << c.knxReconnects << " reconnections), " << c.knxTelegramsIn
                  << " telegrams heard on the bus, " << c.knxEventsPlayed << " played as events, "
                  << c.knxReadsAnswered << " reads answered, " << c.knxFailures
                  << " telegrams not sent; DISCONNECT sent\n";
    }
    if (args.json) {
        // The last line: the run's figures, under "summary" so no reader takes it for an event.
        nlohmann::ordered_json summary;
        summary["frames"] = c.uplinks;
        summary["refused"] = c.refused;
        summary["telegrams"] = c.telegrams;
        summary["downlinks_sent"] = c.downlinksSent;
        summary["downlinks_retried"] = c.downlinksRetried;
        summary["datagrams_not_taken"] = c.malformed();
        // Drops from both queues are reported as one figure, as in the text summary above.
        summary["dropped"] = c.queue.dropped + c.knxQueue.dropped;
        if (options.knx) {
            nlohmann::ordered_json knx;
            knx["connected"] = c.knxConnected;
            knx["connects"] = c.knxConnects;
            knx["reconnects"] = c.knxReconnects;
            knx["telegrams_sent"] = c.telegramsSent;
            knx["telegrams_not_sent"] = c.knxFailures;
            knx["bus_telegrams_in"] = c.knxTelegramsIn;
            knx["bus_events"] = c.knxEventsPlayed;
            knx["own_ignored"] = c.knxOwnIgnored;
            knx["reads_answered"] = c.knxReadsAnswered;
            knx["repeats"] = c.knxRepeats;
            knx["out_of_sequence"] = c.knxOutOfSequence;
            summary["knx"] = std::move(knx);
        }
        std::cout << nlohmann::ordered_json{{"summary", std::move(summary)}}.dump() << '\n' << std::flush;
    }

    int exit = kExitOk;
    // The state is saved whether it was restored or fresh. A save failure gives kExitIo but does
    // not skip the telegram log.
    const Status saved = writeFileAtomic(statePath, twin::twinStateJson((*live)->twin(), (*live)->project()));
    if (!saved) {
        std::cerr << name << "the state could not be saved: " << saved.errorText << '\n';
        exit = kExitIo;
    }
    if (record.is_open()) {
        // The events file is closed before the telegram log is written beside it.
        record.close();
        const Status logged =
            writeFileAtomic(telegramLogPathOf(args.record), twin::telegramLogXml(telegrams, started));
        if (!logged) {
            std::cerr << name << "--record: " << logged.errorText << '\n';
            exit = kExitIo;
        } else if (telegramsNotKept > 0) {
            std::cerr << name << "--record: the telegram log holds the first " << kRecordedTelegramsKept
                      << " telegrams, " << telegramsNotKept << " more are in the events file only\n";
        }
    }
    // kExitOk unless the state or the telegram log could not be written.
    return exit;
}

} // namespace fabricor::cli

// fabricor-cli twin PROJECT_DIR [--json] EVENT...: plays LoRaWAN frames and KNX telegrams, in the
// order given, through a model of the gateway's rule engine built from the project's rules, and
// prints what each event changes in the data array and what the gateway sends.
//
// Exit codes: 0 every event was taken; 1 an event was refused (a MIC that fails, an unknown
// DevAddr: it changes nothing and the run goes on); 2 a frame or option that cannot be read
// (nothing is run); 3 a project the compiler cannot read; 4 the KNX/IP interface of --knx-send did
// not take the telegrams.
#include "CliVerbs.h"
#include "TwinLive.h"

#include "common/Text.h"
#include "twin/GatewayTwin.h"
#include "twin/KnxTunnel.h"
#include "twin/TelegramLog.h"

#include "common/AtomicFile.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace fabricor::cli {

namespace {

// Everything the twin verb's command line gives. The counters, nonce and NetID stay text so that
// runTwin can check them and name the option that holds a bad value.
struct TwinArgs {
    std::string project;
    bool json = false;
    bool showKeys = false;
    // Checked by decimal32 in runTwin; the default "0" means the first uplink counter expected is
    // 0.
    std::string fcntUp = "0";
    std::string fcntDown = "0";
    // Checked by hex24: one to six hexadecimal digits, so "000001" gives AppNonce 1 and "1A" gives
    // 26.
    std::string appNonce = "000001";
    std::string netId = "000000";
    std::string knxSend;     // HOST[:PORT], empty: not sent
    std::string telegramLog; // the telegrams sent, as a telegram log; empty: none written
    // The events in the order they were given: (kind, text); kind "file" for --events.
    std::vector<std::pair<std::string, std::string>> events;
    bool live = false; // --live: the events come from a packet forwarder
    // Filled by --forwarder, --knx, --record, --state, --fresh and --tx-power. Without --live,
    // runTwin refuses any of these that differs from a default-built TwinLiveArgs.
    TwinLiveArgs liveArgs;
};

// A frame counter: decimal text, trimmed, from 0 to 4294967295. So " 12 " gives 12, while "-1" and
// "4294967296" give nothing. The range is checked before the cast, so no value wraps.
std::optional<std::uint32_t> decimal32(const std::string& text) {
    const auto value = parseStrictInt(trim(text));
    if (!value || *value < 0 || *value > 0xFFFFFFFFLL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// Allows at most six hex digits, so the value is at most 0xFFFFFF and stoul cannot overflow. A
// sign, a "0x" prefix or an inner space is refused, because none of these is a hex digit.
std::optional<std::uint32_t> hex24(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(t, nullptr, 16));
}

// Checks every option, reads every event, then builds the twin from the project and applies the
// events in order. After that it prints, writes the telegram log and sends. A bad option or event
// returns 2 before the project folder is even looked at.
int runTwin(const TwinArgs& args) {
    const char* name = "fabricor-cli twin: ";
    twin::TwinOptions options;
    options.showKeys = args.showKeys;
    const auto up = decimal32(args.fcntUp);
    const auto down = decimal32(args.fcntDown);
    const auto nonce = hex24(args.appNonce);
    const auto netId = hex24(args.netId);
    // When several values are bad, only the first in the order up, down, nonce, NetID is reported.
    if (!up || !down || !nonce || !netId) {
        std::cerr << name
                  << (!up      ? "--fcnt-up \"" + args.fcntUp + "\" is not a counter (0 to 4294967295)"
                      : !down  ? "--fcnt-down \"" + args.fcntDown + "\" is not a counter (0 to 4294967295)"
                      : !nonce ? "--app-nonce \"" + args.appNonce + "\" is not 3 bytes of hexadecimal"
                               : "--net-id \"" + args.netId + "\" is not 3 bytes of hexadecimal")
                  << '\n';
        return kExitInvalid;
    }
    std::optional<twin::KnxEndpoint> endpoint;
    // Parsed before any event is read or applied, so a malformed --knx-send stops the run with
    // nothing played.
    if (!args.knxSend.empty()) {
        auto parsed = twin::parseKnxEndpoint(args.knxSend);
        if (!parsed) {
            std::cerr << name << "--knx-send \"" << args.knxSend << "\": " << parsed.error() << '\n';
            return kExitInvalid;
        }
        endpoint = std::move(parsed).value();
    }
    options.fcntUp = *up;
    options.fcntDown = *down;
    options.appNonce = *nonce;
    options.netId = *netId;
    if (args.live) {
        // --live hands over to runTwinLive with the checked options. One-shot events and one-shot
        // outputs have no place there, so they are refused instead of being ignored.
        if (!args.events.empty() || endpoint || !args.telegramLog.empty()) {
            std::cerr << name
                      << "--live plays what the packet forwarder sends: give no events, --knx-send or "
                         "--telegram-log with it (--knx and --record do their work live)\n";
            return kExitInvalid;
        }
        TwinLiveArgs live = args.liveArgs;
        live.project = args.project;
        live.json = args.json;
        live.options = options;
        return runTwinLive(live);
    }
    // Comparing --forwarder with a default-built TwinLiveArgs catches a forwarder given without
    // --live, even when every other live field is empty.
    if (!args.liveArgs.knx.empty() || !args.liveArgs.record.empty() || !args.liveArgs.state.empty() ||
        args.liveArgs.fresh || !args.liveArgs.txPower.empty() ||
        args.liveArgs.forwarder != TwinLiveArgs{}.forwarder) {
        std::cerr << name << "--forwarder, --knx, --record, --state, --fresh and --tx-power go with --live\n";
        return kExitInvalid;
    }

    // Every event is read before any runs.
    std::vector<twin::TwinEvent> events;
    // Options are walked in the order given. A telegram log or an event file puts all its events
    // at its own place in that order.
    for (const auto& [kind, text] : args.events) {
        // Starts as an error. Each branch either fills it with events that were read or returns,
        // so the copy loop below only ever sees a success.
        Result<std::vector<twin::TwinEvent>> read = Error{};
        if (kind == "telegrams") {
            std::ifstream in(text, std::ios::binary);
            if (!in) {
                std::cerr << name << "--telegrams: cannot read \"" << text << "\"\n";
                return kExitInvalid;
            }
            std::ostringstream content;
            content << in.rdbuf();
            auto log = twin::readTelegramLog(content.str());
            if (!log) {
                std::cerr << name << "--telegrams \"" << text << "\": " << log.error() << '\n';
                return kExitInvalid;
            }
            // Telegrams other than group writes and responses do not refuse the log; they are only
            // counted in a warning.
            if (log->skipped > 0) {
                std::cerr << name << "--telegrams \"" << text << "\": " << log->skipped
                          << " telegrams that are no group write or response skipped\n";
            }
            read = std::move(log->events);
        } else if (kind == "file") {
            std::ifstream in(text, std::ios::binary);
            if (!in) {
                std::cerr << name << "--events: cannot read \"" << text << "\"\n";
                return kExitInvalid;
            }
            std::ostringstream content;
            content << in.rdbuf();
            read = twin::readEventFile(content.str());
            if (!read) {
                std::cerr << name << "--events \"" << text << "\", " << read.error() << '\n';
                return kExitInvalid;
            }
        } else if (kind == "event") {
            // The kind follows from the text, as in the window.
            read = twin::readRecognisedEvent(text);
            if (!read) {
                std::cerr << name << "--event " << read.error() << '\n';
                return kExitInvalid;
            }
        } else {
            // The remaining kinds (uplink, join, knx-write, knx-response) are passed on with the
            // kind named by their option.
            read = twin::readEvent(kind, text);
            if (!read) {
                std::cerr << name << "--" << read.error() << '\n';
                return kExitInvalid;
            }
        }
        for (auto& e : *read) {
            events.push_back(std::move(e));
        }
    }

    // A path that is not a folder counts as a project that cannot be compiled, so it gives exit 3
    // rather than 4.
    const std::filesystem::path projectDir(args.project);
    std::error_code ec;
    if (!std::filesystem::is_directory(projectDir, ec)) {
        std::cerr << name << "\"" << args.project << "\" is not a folder\n";
        return kExitCompile;
    }
    auto twin = twin::GatewayTwin::create(projectDir, options);
    if (!twin) {
        std::cerr << name << twin.error() << '\n';
        return kExitCompile;
    }
    std::vector<twin::EventResult> results;
    bool refused = false;
    // Every event is applied, even after a refusal; a refusal only changes the exit code at the
    // end.
    for (const twin::TwinEvent& event : events) {
        results.push_back((*twin)->apply(event));
        refused = refused || results.back().refused;
    }
    // The result is printed before the log is written or anything is sent, so it appears even when
    // those steps fail.
    std::cout << (args.json ? twin::twinJson(results) : twin::twinText(results));
    // The log holds the telegrams of all events, in order. It is written before anything is sent,
    // so a log that cannot be written returns 4 with nothing sent to the interface.
    if (!args.telegramLog.empty()) {
        std::vector<twin::KnxTelegram> telegrams;
        for (const auto& r : results) {
            telegrams.insert(telegrams.end(), r.knx.begin(), r.knx.end());
        }
        const Status written = writeFileAtomic(
            args.telegramLog, twin::telegramLogXml(telegrams, std::chrono::system_clock::now()));
        if (!written) {
            std::cerr << name << "--telegram-log: " << written.errorText << '\n';
            return kExitIo;
        }
    }
    if (endpoint) {
        // Only each telegram's cEMI bytes go to the tunnel, all in one call after every event was
        // applied.
        std::vector<twin::Bytes> frames;
        for (const auto& r : results) {
            for (const auto& t : r.knx) {
                frames.push_back(t.cemi);
            }
        }
        const Status sent = twin::sendByTunnel(*endpoint, frames);
        if (!sent) {
            std::cerr << name << "--knx-send: " << sent.errorText << '\n';
            return kExitIo;
        }
        // The count goes to standard error, so standard output holds only the printed result (text
        // or JSON).
        std::cerr << name << frames.size() << " telegrams sent to " << endpoint->host << ":" << endpoint->port
                  << '\n';
    }
    // A refused event gives 1 only when logging and sending succeeded; an I/O failure above has
    // already returned 4.
    return refused ? kExitUsage : kExitOk;
}

const VerbRegistration kTwin{
    45, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<TwinArgs>();
        CLI::App* verb = root.add_subcommand(
            "twin", "Play LoRaWAN frames and KNX telegrams through a model of the gateway's rules");
        verb->add_option("PROJECT_DIR", args->project, "Project folder")->required();
        verb->add_flag("--json", args->json, "Print one JSON object {events} instead of text");
        // Each event option appends (kind, text) as it is parsed, so events of different options
        // keep their command-line order. TakeAll keeps every repetition of the option.
        const auto addEvent = [&](const char* flag, const char* kind, const char* help) {
            verb->add_option_function<std::string>(
                    flag, [args, kind](const std::string& text) { args->events.emplace_back(kind, text); },
                    help)
                ->trigger_on_parse()
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        };
        addEvent(
            "--uplink", "uplink",
            "A received frame: PHYPayload in hex or base64, an rxpk object, an {\"rxpk\":[...]} line or a "
            "PUSH_DATA datagram in hex");
        addEvent("--join", "join", "A Join Request (hex or base64)");
        addEvent("--event", "event",
                 "An event whose kind follows from its text: a frame (a Join Request by its MHDR, else a "
                 "received data frame) or GROUP_ADDRESS=HEX (a GroupValueWrite)");
        addEvent("--knx-write", "knx-write", "A GroupValueWrite: GROUP_ADDRESS=HEX, such as 3/1/1=0c1a");
        addEvent("--knx-response", "knx-response", "A GroupValueResponse: GROUP_ADDRESS=HEX");
        addEvent("--telegrams", "telegrams",
                 "A telegram log of the KNX commissioning tool's bus monitor (XML): its group writes and "
                 "responses, in order");
        addEvent("--events", "file",
                 "A file of events, one a line (uplink FRAME, join FRAME, knx-write GA=HEX, "
                 "knx-response GA=HEX; # comments)");
        verb->add_option("--fcnt-up", args->fcntUp, "The first uplink frame counter expected (default 0)");
        verb->add_option("--fcnt-down", args->fcntDown, "The first downlink frame counter (default 0)");
        verb->add_option("--app-nonce", args->appNonce,
                         "AppNonce of join answers, 3 bytes hex (default 000001)");
        verb->add_option("--net-id", args->netId, "NetID of join answers, 3 bytes hex (default 000000)");
        verb->add_option(
            "--knx-send", args->knxSend,
            "Also send the KNX telegrams to a KNXnet/IP interface by tunnelling (HOST[:PORT], HOST an "
            "IPv4 address or a host name, port 3671 when not given)");
        verb->add_option("--telegram-log", args->telegramLog,
                         "Also write the KNX telegrams sent as a telegram log (XML) to this file");
        verb->add_flag("--show-keys", args->showKeys, "Print the session keys a join derives");
        verb->add_flag("--live", args->live,
                       "Listen for a LoRaWAN packet forwarder and play its frames as they arrive, until "
                       "interrupted (Ctrl-C)");
        verb->add_option("--forwarder", args->liveArgs.forwarder,
                         "With --live: the HOST:PORT to listen on for the packet forwarder (default "
                         "0.0.0.0:1700)");
        verb->add_option("--knx", args->liveArgs.knx,
                         "With --live: send the telegrams to a KNXnet/IP interface (HOST[:PORT], port 3671 "
                         "when not given)");
        verb->add_option("--record", args->liveArgs.record,
                         "With --live: write the events played to this file (replayed by --events) and "
                         "their telegrams to FILE.telegrams.xml");
        verb->add_option("--state", args->liveArgs.state,
                         "With --live: the file of the kept state (data array, frame counters); default "
                         "GatewayTwin.state.json in the project folder");
        verb->add_flag("--fresh", args->liveArgs.fresh, "With --live: start from a fresh state");
        verb->add_option("--tx-power", args->liveArgs.txPower,
                         "With --live: the downlinks' transmit power in dBm (default: the band's)");
        verb->callback([args, &exitCode] { exitCode = runTwin(*args); });
    }};

} // namespace

} // namespace fabricor::cli

// The results of a run for people (text) and programs (JSON).
#include "twin/TwinModel.h"

#include "common/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace fabricor::twin {

// Heads both the text and the JSON output, so every report says what produced it.
std::string_view twinModelNote() {
    return "Gateway twin: a model of the gateway's rule engine played from the project's rules, not the "
           "device's program";
}

// Each event becomes one object, in run order. ordered_json keeps the keys in insertion order, so
// the output's field order is fixed.
std::string twinJson(const std::vector<EventResult>& results) {
    using Json = nlohmann::ordered_json;
    Json events = Json::array();
    for (const EventResult& r : results) {
        Json e;
        e["kind"] = std::string(eventKindName(r.kind));
        const bool lora = r.kind == EventKind::Uplink || r.kind == EventKind::Join;
        if (lora) {
            // A device number of 0 or less is left out, and so is every LoRaWAN field that is
            // empty.
            if (r.device > 0) {
                e["device"] = r.device;
            }
            if (r.devAddr) {
                e["dev_addr"] = hex32(*r.devAddr);
            }
            if (r.fcnt) {
                e["fcnt"] = *r.fcnt;
            }
            if (r.port) {
                e["port"] = *r.port;
            }
            if (r.micOk) {
                // An unset MIC result leaves the key out, while a set one reads "ok" or "failed".
                e["mic"] = *r.micOk ? "ok" : "failed";
            }
            if (r.payload) {
                e["payload"] = toHex(*r.payload);
            }
        } else {
            // KNX events always carry destination and data, with a missing destination shown as
            // group address 0 and missing data as empty.
            e["destination"] = groupAddressText(r.destination.value_or(0));
            e["data"] = toHex(r.data.value_or(Bytes{}));
        }
        // Rule outcomes are written only for uplinks.
        if (r.kind == EventKind::Uplink) {
            Json rules = Json::array();
            for (const RuleResult& rr : r.rules) {
                rules.push_back(
                    Json{{"rule", rr.rule}, {"result", std::string(ruleOutcomeName(rr.outcome))}});
            }
            e["rules"] = rules;
        }
        // array_changes, knx, downlinks and notes are always present, as empty arrays when there
        // is nothing to show.
        Json changes = Json::array();
        for (const ArrayChange& c : r.arrayChanges) {
            changes.push_back(
                Json{{"position", c.position}, {"before", toHex(c.before)}, {"after", toHex(c.after)}});
        }
        e["array_changes"] = changes;
        Json knx = Json::array();
        for (const KnxTelegram& t : r.knx) {
            knx.push_back(Json{{"row", t.row},
                               {"source", individualAddressText(t.frame.source)},
                               {"destination", t.frame.group ? groupAddressText(t.frame.destination)
                                                             : individualAddressText(t.frame.destination)},
                               {"priority", std::string(priorityName(t.frame.priority))},
                               {"data", toHex(t.frame.data)},
                               {"cemi", toHex(t.cemi)}});
        }
        e["knx"] = knx;
        Json downs = Json::array();
        for (const LoRaWANFrameOut& d : r.downlinks) {
            Json o;
            o["device"] = d.device;
            if (d.port) {
                o["port"] = *d.port;
            }
            if (d.fcnt) {
                o["fcnt"] = *d.fcnt;
            }
            if (d.payload) {
                o["payload"] = toHex(*d.payload);
            }
            // The whole frame is base64, while the other byte fields are hex.
            o["phy_payload"] = toBase64(d.phyPayload);
            downs.push_back(o);
        }
        e["downlinks"] = downs;
        e["notes"] = r.notes;
        events.push_back(e);
    }
    Json root;
    root["events"] = events;
    root["model"] = std::string(twinModelNote());
    // Compact JSON on one line, ending in a newline.
    return root.dump() + "\n";
}

// The model note comes first on one line. Each event then gets a header line "Event n: ..." and
// two-space-indented detail lines. Unlike the JSON, the payload and rule lines are printed for any
// event kind that has them.
std::string twinText(const std::vector<EventResult>& results) {
    std::ostringstream out;
    out << twinModelNote() << "\n";
    int n = 0;
    for (const EventResult& r : results) {
        out << "Event " << ++n << ": " << eventKindName(r.kind);
        if (r.kind == EventKind::Uplink || r.kind == EventKind::Join) {
            if (r.device > 0) {
                out << ", device " << r.device;
            }
            if (r.devAddr) {
                out << ", DevAddr " << hex32(*r.devAddr);
            }
            if (r.fcnt) {
                out << ", FCnt " << *r.fcnt;
            }
            if (r.port) {
                out << ", port " << *r.port;
            }
            if (r.micOk) {
                out << ", MIC " << (*r.micOk ? "ok" : "failed");
            }
        } else {
            out << " " << groupAddressText(r.destination.value_or(0)) << " = "
                << toHex(r.data.value_or(Bytes{}));
        }
        // A refused event is marked at the end of its header line.
        out << (r.refused ? " - refused" : "") << "\n";
        if (r.payload) {
            out << "  payload " << toHex(*r.payload) << "\n";
        }
        for (const RuleResult& rr : r.rules) {
            out << "  uplink rule " << rr.rule << ": " << ruleOutcomeName(rr.outcome) << "\n";
        }
        for (const ArrayChange& c : r.arrayChanges) {
            out << "  array " << c.position << ": " << toHex(c.before) << " -> " << toHex(c.after) << "\n";
        }
        for (const KnxTelegram& t : r.knx) {
            out << "  KNX row " << t.row << ": " << individualAddressText(t.frame.source) << " -> "
                << (t.frame.group ? groupAddressText(t.frame.destination)
                                  : individualAddressText(t.frame.destination))
                << " " << priorityName(t.frame.priority) << " data " << toHex(t.frame.data) << " cEMI "
                << toHex(t.cemi) << "\n";
        }
        for (const LoRaWANFrameOut& d : r.downlinks) {
            out << "  frame to device " << d.device;
            if (d.port) {
                out << " port " << *d.port;
            }
            if (d.fcnt) {
                out << " FCnt " << *d.fcnt;
            }
            if (d.payload) {
                out << " payload " << toHex(*d.payload);
            }
            out << ": " << toBase64(d.phyPayload) << "\n";
        }
        for (const std::string& note : r.notes) {
            out << "  note: " << note << "\n";
        }
    }
    return out.str();
}

// Compares two results of the same event line by line, returning "+ " for lines only in `after`,
// then "- " for lines only in `before`. For example, before {A, B, B} and after {B, C} give "+ C",
// "- A", "- B".
std::vector<std::string> outcomeChanges(const EventResult& before, const EventResult& after) {
    // The lines of one event's text, less the model note and the event's number.
    const auto lines = [](const EventResult& r) {
        std::vector<std::string> out;
        // Rendering one event alone always numbers it 1, so the header prefix is known.
        std::istringstream text(twinText({r}));
        std::string line;
        std::getline(text, line); // the model note
        while (std::getline(text, line)) {
            // 9 is the length of "Event 1: ". Detail lines are trimmed so that indentation does
            // not count.
            out.push_back(line.rfind("Event 1: ", 0) == 0 ? line.substr(9) : trim(line));
        }
        return out;
    };
    const std::vector<std::string> was = lines(before);
    const std::vector<std::string> now = lines(after);
    // Each line counted once per occurrence, in the order the text gives them.
    const auto missing = [](const std::vector<std::string>& from, std::vector<std::string> in,
                            std::string_view sign, std::vector<std::string>& out) {
        // `in` is a copy, and each match is erased from it, so a repeated line must be matched
        // once per occurrence.
        for (const std::string& line : from) {
            const auto at = std::find(in.begin(), in.end(), line);
            if (at == in.end()) {
                out.push_back(std::string(sign) + line);
            } else {
                in.erase(at);
            }
        }
    };
    std::vector<std::string> changes;
    missing(now, was, "+ ", changes);
    missing(was, now, "- ", changes);
    return changes;
}

} // namespace fabricor::twin

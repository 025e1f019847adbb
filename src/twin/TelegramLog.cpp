/*
 * Converts between the XML telegram log of a KNX bus monitor and the twin's KNX data.
 * readTelegramLog parses the document with pugixml, decodes each Telegram's RawData through
 * fromHex and readCemi, and keeps group writes and responses as TwinEvent values. telegramLogXml
 * goes the other way: it encodes each KnxTelegram with cemiFrame as an L_Data.ind and stamps it
 * with a millisecond timestamp counted from a start time.
 */
#include "twin/TelegramLog.h"

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>

namespace fabricor::twin {

Result<TelegramLogRead> readTelegramLog(std::string_view xml) {
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        return Error{std::string("the telegram log is not well-formed XML: ") + parsed.description() +
                     " at byte " + std::to_string(parsed.offset)};
    }
    const pugi::xml_node root = doc.document_element();
    // Both the root element's name and its plain xmlns attribute must equal the expected values
    // exactly.
    if (std::string_view(root.name()) != "CommunicationLog" ||
        std::string_view(root.attribute("xmlns").value()) != kTelegramLogNamespace) {
        return Error{"not a telegram log (a \"CommunicationLog\" of " + std::string(kTelegramLogNamespace) +
                     ")"};
    }
    TelegramLogRead read;
    std::size_t number = 0;
    for (const pugi::xml_node telegram : root.children("Telegram")) {
        // number counts every Telegram element, skipped ones included, so an error message or
        // event label names the telegram by its position in the log.
        ++number;
        const std::string raw = telegram.attribute("RawData").value();
        // A missing RawData attribute reads as empty text. fromHex turns that into zero bytes,
        // which readCemi rejects, so it fails like any other bad frame.
        const auto bytes = fromHex(raw);
        const auto cemi = bytes ? readCemi(*bytes) : std::nullopt;
        if (!cemi) {
            return Error{"telegram " + std::to_string(number) + ": \"RawData\" \"" + raw +
                         "\" is not a cEMI L_Data frame"};
        }
        const KnxFrame& f = cemi->frame;
        const bool write = f.apci == 0x080;
        const bool response = f.apci == 0x040;
        // Telegrams to individual addresses, and services other than the two group APCIs, are
        // counted in skipped rather than failing the read.
        if (!f.group || (!write && !response)) {
            ++read.skipped;
            continue;
        }
        TwinEvent event;
        event.kind = write ? EventKind::KnxWrite : EventKind::KnxResponse;
        event.destination = f.destination;
        event.data = f.data;
        event.label = "telegram " + std::to_string(number);
        read.events.push_back(std::move(event));
    }
    return read;
}

std::string telegramLogXml(const std::vector<KnxTelegram>& telegrams,
                           std::chrono::system_clock::time_point start) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("CommunicationLog");
    root.append_attribute("xmlns") = std::string(kTelegramLogNamespace).c_str();
    // UTC with milliseconds: "2026-12-13T07:00:00.001Z".
    const auto stamp = [&](std::size_t ms) {
        // Truncates start to milliseconds and adds ms, then splits the result into a calendar day
        // and the time within that day. A start at 07:00:00.000 with ms 1 ends in ".001Z".
        const auto at =
            std::chrono::time_point_cast<std::chrono::milliseconds>(start) + std::chrono::milliseconds(ms);
        const auto day = std::chrono::floor<std::chrono::days>(at);
        const std::chrono::year_month_day date{day};
        const std::chrono::hh_mm_ss time{at - day};
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
        return std::string(text);
    };
    pugi::xml_node recordStart = root.append_child("RecordStart");
    recordStart.append_attribute("Timestamp") = stamp(0).c_str();
    recordStart.append_attribute("Mode") = "LinkLayer";
    recordStart.append_attribute("Host") = "Fabricor gateway twin";
    recordStart.append_attribute("ConnectorType") = "KNXNETIPTunnel";
    recordStart.append_attribute("MediumType") = "TP";
    std::size_t ms = 0;
    // Telegram i is stamped start plus i milliseconds. RecordStop falls one millisecond after the
    // last telegram, or at start when the list is empty.
    for (const KnxTelegram& t : telegrams) {
        pugi::xml_node node = root.append_child("Telegram");
        node.append_attribute("Timestamp") = stamp(ms++).c_str();
        node.append_attribute("Service") = "L_Data.ind";
        node.append_attribute("FrameFormat") = "CommonEmi";
        node.append_attribute("RawData") = toHex(cemiFrame(t.frame, kCemiLDataInd)).c_str();
    }
    root.append_child("RecordStop").append_attribute("Timestamp") = stamp(ms).c_str();
    std::ostringstream out;
    doc.save(out, "  ");
    return out.str();
}

} // namespace fabricor::twin

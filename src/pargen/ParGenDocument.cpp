/*
 * Maps "ParGen.xml" to and from a ParGenRecord, driven by the element table of parGenElements.
 * Each element's position is its field index, its encoding decides how its text is read, and its
 * default fills in when the element or a usable value is missing. Reading parses the file twice:
 * once through the shared loader for presence and the error report, and once with whitespace-only
 * values kept for the data. Writing rebuilds the whole document in table order and replaces the
 * file atomically.
 */
#include "pargen/ParGenDocument.h"
#include "common/Utf8Path.h"

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "common/XmlDoc.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fabricor {

namespace {

using E = ParGenEncoding;

// Whitespace-only values belong to the document: keep a whitespace-only text when it is an
// element's only content.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// The comparison is exact and case-sensitive: "eu868" is not found in a list holding "EU868".
bool inList(std::span<const std::string_view> items, std::string_view text) {
    return std::find(items.begin(), items.end(), text) != items.end();
}

// The record's text for one element read as `raw`, or nothing when the default applies.
std::optional<std::string> decode(const ParGenElement& element, std::span<const std::string_view> items,
                                  const std::string& raw) {
    // Returning nothing makes the caller use the element's default. An empty or "-1" text means a
    // value was read but names no item, which is not the same as the default.
    switch (element.encoding) {
    case E::Text:
    case E::Octet:
        return raw;
    case E::Flag:
        // Only the exact text "1" is on; "true", " 1" or any other text reads as "0", never as the
        // default.
        return std::string(raw == "1" ? "1" : "0");
    // A non-integer falls back to the default, while any integer other than 1, such as 0 or 2,
    // reads as "0".
    case E::NumberFlag: {
        const auto value = parseStrictInt(raw);
        if (!value) {
            return std::nullopt;
        }
        return std::string(*value == 1 ? "1" : "0");
    }
    // A text not among the items becomes empty rather than the default. With an empty item list,
    // as for the data rate of KR920 or AS923, every text becomes empty.
    case E::ItemText:
        return inList(items, raw) ? raw : std::string();
    // Example: WiFi_Channel has 12 items, so "11" stays "11", "12" becomes "-1", and "abc" falls
    // back to the default "1".
    case E::Index: {
        const auto value = parseStrictInt(raw);
        if (!value) {
            return std::nullopt;
        }
        const bool inside = *value >= 0 && *value < static_cast<long long>(items.size());
        return inside ? std::to_string(*value) : std::string("-1");
    }
    }
    // Reached only for an encoding outside the named cases, and then the caller uses the default.
    return std::nullopt;
}

} // namespace

ParGenRecord parGenFromXml(const pugi::xml_node& root) {
    ParGenRecord record;
    const auto elements = parGenElements();
    // Elements are read in table order, so by the time the two data-rate fields come up the band
    // has already been stored in the record.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const ParGenElement& element = elements[i];
        const auto field = static_cast<ParGenField>(i);
        // The band-dependent lists follow the band read so far (the band comes first).
        std::span<const std::string_view> items = element.items;
        std::string defaultValue(element.defaultValue);
        if (field == ParGenField::DataRate || field == ParGenField::Rx2DataRate) {
            const std::string& band = record[ParGenField::RfBand];
            items = field == ParGenField::DataRate ? dataRateItems(band) : rx2DataRateItems(band);
            // A band-dependent default is the first item of that band's list, and empty when the
            // band has no list.
            defaultValue = items.empty() ? std::string() : std::string(items.front());
        }
        // With a null root every field takes its default. Of several children with the same name,
        // pugixml's child() returns the first.
        const pugi::xml_node node = root ? root.child(std::string(element.name).c_str()) : pugi::xml_node();
        std::optional<std::string> value;
        if (node) {
            value = decode(element, items, node.text().get());
        }
        record.values[i] = value ? std::move(*value) : defaultValue;
    }
    return record;
}

DocumentLoad<ParGenRecord> readParGenDocument(const std::filesystem::path& path) {
    DocumentLoad<ParGenRecord> load;
    pugi::xml_document probe;
    const XmlLoad state = loadXmlFile(path, probe);
    // For a missing file, exists stays false and the data keeps the record's default values.
    if (state.state == LoadState::Missing) {
        return load;
    }
    load.exists = true;
    // The loader's error takes precedence; the second parse's description is used only when the
    // loader reported none.
    load.error = state.errorText;
    // Parse again keeping whitespace-only values; a document that breaks off keeps the
    // elements that stood before the fault, so the window can show what was read.
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as raw bytes. Parsing from a buffer lets the tree keep the elements
    // built before a syntax error.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), kParseOptions);
    if (!parsed && load.error.empty()) {
        load.error =
            "\"" + pathUtf8(path.filename()) + "\" is not a valid XML document: " + parsed.description();
    }
    // parGenFromXml copes with a null node, so a document with no root gives all defaults.
    load.data = parGenFromXml(firstNode(doc));
    return load;
}

// Every element is written, in table order, holding the record's text unchanged. The one exception
// is LoRaWAN_Mode, which always holds the gateway mode whatever the record says.
std::string parGenToString(const ParGenRecord& record) {
    pugi::xml_document doc;
    pugi::xml_node root = beginDocument(doc, std::string(kParGenRoot).c_str());
    const auto elements = parGenElements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto field = static_cast<ParGenField>(i);
        pugi::xml_node node = root.append_child(std::string(elements[i].name).c_str());
        const std::string& value =
            field == ParGenField::LoRaWanMode ? std::string(kLoRaWanGatewayMode) : record.values[i];
        node.append_child(pugi::node_pcdata).set_value(value.c_str());
    }
    return xmlToString(doc);
}

Status writeParGenDocument(const std::filesystem::path& path, const ParGenRecord& record) {
    return writeFileAtomic(path, parGenToString(record));
}

} // namespace fabricor

/*
 * Test helpers that turn attribute lists into the compiler's XML input texts, parse those texts
 * back into pugixml nodes, compile them and read bytes out of the resulting images. The row
 * builders start from a complete default attribute list and apply `changes` and `drop`. knxXml,
 * loraXml and parGenXml then serialize the lists as raw XML. Doc parses such a text, and Project
 * hands three Doc nodes to Compile_Project as ProjectDocuments. storedForwarder and stripComments
 * extract the forwarder text from image 2 and make it parseable as JSON. Problems are reported as
 * gtest failures, not exceptions, and the helpers then return an empty value.
 */
#pragma once
// Small builders for compiler tests: documents from XML text, compiles, byte reads.
#include "compiler/Compiler.h"
#include "compiler/ImageBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fabricor::test {

// A parsed document; an empty text means the document is absent.
class Doc {
public:
    // A default Doc has no document, so node() returns an empty node; the compiler sees that as a
    // missing file.
    Doc() = default;
    // A parse failure is recorded as a test failure, but the Doc is still built, so the test keeps
    // running.
    explicit Doc(const std::string& xml) : m_doc(std::make_unique<pugi::xml_document>()) {
        const auto result = m_doc->load_string(xml.c_str());
        EXPECT_TRUE(result) << "test document does not parse: " << result.description() << "\n" << xml;
    }
    // Returns the document node, not its root element, so the consumer finds the root element by
    // name.
    pugi::xml_node node() const { return m_doc ? pugi::xml_node(*m_doc) : pugi::xml_node(); }

private:
    // Held through a pointer because pugi::xml_document cannot be copied; this keeps Doc movable,
    // so a Project member can be assigned Doc(...).
    std::unique_ptr<pugi::xml_document> m_doc;
};

// "<Par_Gen><name>value</name>...</Par_Gen>" with the elements in the given order.
inline std::string parGenXml(const std::vector<std::pair<std::string, std::string>>& elements) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Par_Gen");
    for (const auto& [name, value] : elements) {
        root.append_child(name.c_str()).text().set(value.c_str());
    }
    // The version comment goes after the root element, as a sibling of it. format_raw with
    // format_no_declaration writes no indentation, no newlines and no XML declaration.
    doc.append_child(pugi::node_comment).set_value("SW_VERSION = 1.001");
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// One KNX row as the window writes it; `changes` replace values, `drop` removes attributes.
inline Attributes knxRow(const std::map<std::string, std::string>& changes = {},
                         const std::vector<std::string>& drop = {}) {
    // The defaults in the order the window writes them. Output keeps this order whatever `changes`
    // says.
    Attributes row = {{"Enable", "Y"},
                      {"Source_Address", "1.1.20"},
                      {"Destination_Address", "1/2/3"},
                      {"APCI", "Write"},
                      {"Priority", "Low"},
                      {"Format", "None"},
                      {"MultiplicationFactor", ""},
                      {"Extended", "N"},
                      {"ReTest", "N"},
                      {"On_Command", "N"},
                      {"On_Change", "N"},
                      {"On_Timer", "N"},
                      {"Poll_Time", "1000"},
                      {"Position", "0"},
                      {"Bit_Mode", "No"},
                      {"Length", "1"},
                      {"TimeOut", "0"},
                      {"Mnemonic", ""}};
    // A dropped name is skipped even when `changes` also names it. A change for a name not in the
    // list is ignored. Example: knxRow({}, {"Position"}) gives 17 attributes, without "Position".
    Attributes out;
    for (auto& [name, value] : row) {
        if (std::find(drop.begin(), drop.end(), name) != drop.end()) {
            continue;
        }
        const auto change = changes.find(name);
        out.emplace_back(name, change == changes.end() ? value : change->second);
    }
    return out;
}

// Builds BACnet_to_KNX/KNX_in_Write with one <row> per entry and the attributes in list order. An
// empty vector gives an empty list element.
inline std::string knxXml(const std::vector<Attributes>& rows) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("BACnet_to_KNX").append_child("KNX_in_Write");
    for (const auto& row : rows) {
        pugi::xml_node r = list.append_child("row");
        for (const auto& [name, value] : row) {
            r.append_attribute(name.c_str()).set_value(value.c_str());
        }
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// An unset member stays a default Doc, whose empty node stands for an absent file. documents()
// passes parGen, knx and lorawan in that order.
struct Project {
    Doc parGen;
    Doc knx;
    Doc lorawan;
    ProjectDocuments documents() const { return {parGen.node(), knx.node(), lorawan.node()}; }
};

// On failure the error is recorded and a default Images is returned, so the caller continues and
// sees empty byte vectors rather than a crash.
inline Images compileOk(const Project& project, const CompileOptions& options = {}) {
    auto result = Compile_Project(project.documents(), options);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    return result.ok() ? std::move(result).value() : Images{};
}

// The check is written as n > size - at, after at <= size, so at + n cannot overflow. Example:
// size 10, at 8, n 3 gives 3 > 2, a failure and an empty result.
inline std::vector<std::uint8_t> slice(const Bytes& bytes, std::size_t at, std::size_t n) {
    if (at > bytes.size() || n > bytes.size() - at) {
        ADD_FAILURE() << "slice " << at << "+" << n << " outside " << bytes.size();
        return {};
    }
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

} // namespace fabricor::test

namespace fabricor::test {

// One device: its own attributes plus one attribute list per uplink and per downlink Rule.
struct LoRaDevice {
    Attributes attributes;
    std::vector<Attributes> uplink;
    std::vector<Attributes> downlink;
};

// The same drop-then-change filter as knxRow, order kept. The base list is taken by value so each
// builder can pass a temporary.
inline Attributes withChanges(Attributes base, const std::map<std::string, std::string>& changes,
                              const std::vector<std::string>& drop) {
    Attributes out;
    for (auto& [name, value] : base) {
        if (std::find(drop.begin(), drop.end(), name) != drop.end()) {
            continue;
        }
        const auto change = changes.find(name);
        out.emplace_back(name, change == changes.end() ? value : change->second);
    }
    return out;
}

// A gateway-mode device as the window writes it; `changes` replace values, `drop` removes attributes.
inline Attributes loraDevice(const std::map<std::string, std::string>& changes = {},
                             const std::vector<std::string>& drop = {}) {
    // Defaults for an ABP device; ApplicationKey is left empty because ABP does not use it.
    Attributes base = {{"Enable", "Y"},
                       {"DeviceEUI", "0011223344556677"},
                       {"JoinEUI", "0102030405060708"},
                       {"DeviceName", "dev"},
                       {"ActivationMethod", "Activation by Personalization [ABP]"},
                       {"NetworkSessionKey", "000102030405060708090A0B0C0D0E0F"},
                       {"ApplicationSessionKey", "F0E0D0C0B0A090807060504030201000"},
                       {"ApplicationKey", ""},
                       {"DeviceAddress", "26011BDA"},
                       {"Class", "A"},
                       {"DiagTimeOut", "0"},
                       {"RX2_Datarate", "SF12BW125"},
                       {"Mnemonic", ""}};
    return withChanges(base, changes, drop);
}

inline Attributes uplinkRule(const std::map<std::string, std::string>& changes = {},
                             const std::vector<std::string>& drop = {}) {
    return withChanges({{"Enable", "Y"},
                        {"Port", "10"},
                        {"StartTest", ""},
                        {"LenTest", ""},
                        {"HexTest", "N"},
                        {"ValueTest", ""},
                        {"StartBit", "0"},
                        {"NumberBits", "1"},
                        {"PositionBit", "0"},
                        {"Mnemonic", ""}},
                       changes, drop);
}

inline Attributes downlinkRule(const std::map<std::string, std::string>& changes = {},
                               const std::vector<std::string>& drop = {}) {
    return withChanges({{"Enable", "Y"},
                        {"Port", "20"},
                        {"StartBit", "0"},
                        {"NumberBits", "1"},
                        {"OnChange", "N"},
                        {"OnCommand", "N"},
                        {"OnTimer", "N"},
                        {"Time", "0"},
                        {"PositionBit", "0"},
                        {"Mnemonic", ""}},
                       changes, drop);
}

// Builds LoRaWAN_Gateway/LoRaWAN_Devices_List/LoRaWAN_Device, each device holding LoRaWAN_Rules
// with an uplink and a downlink list of Rule elements. Both lists are written even when they are
// empty.
inline std::string loraXml(const std::vector<LoRaDevice>& devices) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("LoRaWAN_Gateway").append_child("LoRaWAN_Devices_List");
    const auto fill = [](pugi::xml_node node, const Attributes& attributes) {
        for (const auto& [name, value] : attributes) {
            node.append_attribute(name.c_str()).set_value(value.c_str());
        }
    };
    for (const auto& device : devices) {
        pugi::xml_node d = list.append_child("LoRaWAN_Device");
        fill(d, device.attributes);
        pugi::xml_node rules = d.append_child("LoRaWAN_Rules");
        pugi::xml_node up = rules.append_child("LoRaWAN_UpLink_Rules");
        for (const auto& rule : device.uplink) {
            fill(up.append_child("Rule"), rule);
        }
        pugi::xml_node down = rules.append_child("LoRaWAN_DownLink_Rules");
        for (const auto& rule : device.downlink) {
            fill(down.append_child("Rule"), rule);
        }
    }
    doc.append_child(pugi::node_comment).set_value("SW_VERSION = 1.001");
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Image 2 offset of a device address stored in image 2.
inline std::size_t fileOffset(std::uint32_t deviceAddress) {
    // Image 2 sits at device address 0x80000, so 0x86000 maps to file offset 0x6000.
    return deviceAddress - 0x80000;
}

// The forwarder text stored at the header's Address_ConfFile, up to (not including) its zero byte.
inline std::string storedForwarder(const Bytes& bank2) {
    // The header at 0x6000 holds at byte 16 the device address of the forwarder text. Reading
    // stops at the first zero byte or at the image end.
    const std::size_t at = fileOffset(load32(bank2, 0x6000 + 16));
    std::string text;
    for (std::size_t i = at; i < bank2.size() && bank2[i] != 0; ++i) {
        text += static_cast<char>(bank2[i]);
    }
    return text;
}

// Removes /* ... */ comments outside of strings, as the forwarder's reader does.
inline std::string stripComments(const std::string& text) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            // A backslash inside a string copies the following character too, so an escaped quote
            // does not end the string.
            if (c == '\\' && i + 1 < text.size()) {
                out += text[++i];
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) {
                // An unterminated comment is a test failure; the text collected so far is
                // returned.
                ADD_FAILURE() << "unterminated comment";
                return out;
            }
            i = end + 1;
        } else {
            inString = c == '"';
            out += c;
        }
    }
    return out;
}

} // namespace fabricor::test

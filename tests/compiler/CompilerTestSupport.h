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
    Doc() = default;
    explicit Doc(const std::string& xml) : m_doc(std::make_unique<pugi::xml_document>()) {
        const auto result = m_doc->load_string(xml.c_str());
        EXPECT_TRUE(result) << "test document does not parse: " << result.description() << "\n" << xml;
    }
    pugi::xml_node node() const { return m_doc ? pugi::xml_node(*m_doc) : pugi::xml_node(); }

private:
    std::unique_ptr<pugi::xml_document> m_doc;
};

// "<Par_Gen><name>value</name>...</Par_Gen>" with the elements in the given order.
inline std::string parGenXml(const std::vector<std::pair<std::string, std::string>>& elements) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Par_Gen");
    for (const auto& [name, value] : elements) {
        root.append_child(name.c_str()).text().set(value.c_str());
    }
    doc.append_child(pugi::node_comment).set_value("SW_VERSION = 1.001");
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// One KNX row as the window writes it; `changes` replace values, `drop` removes attributes.
inline Attributes knxRow(const std::map<std::string, std::string>& changes = {},
                         const std::vector<std::string>& drop = {}) {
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

struct Project {
    Doc parGen;
    Doc knx;
    Doc lorawan;
    ProjectDocuments documents() const { return {parGen.node(), knx.node(), lorawan.node()}; }
};

inline Images compileOk(const Project& project, const CompileOptions& options = {}) {
    auto result = Compile_Project(project.documents(), options);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    return result.ok() ? std::move(result).value() : Images{};
}

inline std::vector<std::uint8_t> slice(const Bytes& bytes, std::size_t at, std::size_t n) {
    if (at > bytes.size() || n > bytes.size() - at) {
        ADD_FAILURE() << "slice " << at << "+" << n << " outside " << bytes.size();
        return {};
    }
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

} // namespace fabricor::test

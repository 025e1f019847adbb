/*
 * Keeps one KNX/IP interface address in a small XML document. The reader gives an empty string
 * when loading fails, and the writer builds a new document holding only that element before saving
 * it.
 */
#include "twin/TwinSettings.h"

#include "common/XmlDoc.h"

#include <pugixml.hpp>

namespace fabricor::twin {

namespace {
constexpr const char* kRoot = "Gateway_Twin";
constexpr const char* kInterface = "knx_interface";
} // namespace

std::string readTwinInterface(const std::filesystem::path& file) {
    pugi::xml_document doc;
    if (loadXmlFile(file, doc).state != LoadState::Loaded) {
        return {};
    }
    return firstNode(doc).child(kInterface).text().get();
}

Status writeTwinInterface(const std::filesystem::path& file, std::string_view address) {
    pugi::xml_document doc;
    pugi::xml_node root = beginDocument(doc, kRoot);
    root.append_child(kInterface).text().set(std::string(address).c_str());
    return saveXmlFile(file, doc);
}

} // namespace fabricor::twin

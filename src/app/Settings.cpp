#include "app/Settings.h"

#include "common/AtomicFile.h"

#include <pugixml.hpp>

namespace fabricor {

namespace {

struct FlagElement {
    const char* name;
    bool SharedState::*flag;
};

// The four flags inside "lastinternet", in the order they are written.
constexpr FlagElement kFlags[] = {
    {"enable_internet", &SharedState::Enable_Internet},
    {"enable_update", &SharedState::Enable_Update},
    {"enable_jump_field_tables", &SharedState::Enable_Jump_Field_Tables},
    {"Double_Click_Auto_Size", &SharedState::Double_Click_Auto_Size},
};

void setDefaults(SharedState& state) {
    state.Project_Name.clear();
    state.Project_Dir.clear();
    state.Last_IP_Address = std::string(kDefaultIpAddress);
    state.Language_Sel = std::string(kDefaultLanguage);
    for (const auto& f : kFlags) {
        state.*f.flag = false;
    }
}

// The element text of group/name, or nothing when either element is missing.
bool readValue(pugi::xml_node root, const char* group, const char* name, std::string& out) {
    const pugi::xml_node element = root.child(group).child(name);
    if (!element) {
        return false;
    }
    out = element.text().get();
    return true;
}

} // namespace

std::filesystem::path settingsFilePath(const SharedState& state) {
    return state.Data_Dir / kSettingsFileName;
}

LoadState readSettings(const std::filesystem::path& file, SharedState& state) {
    setDefaults(state);
    pugi::xml_document doc;
    const XmlLoad load = loadXmlFile(file, doc);
    if (load.state != LoadState::Loaded) {
        return load.state;
    }
    const pugi::xml_node root = firstNode(doc);
    readValue(root, "lastproj", "projectname", state.Project_Name);
    readValue(root, "lastipadd", "ipaddress", state.Last_IP_Address);
    readValue(root, "lastlang", "language", state.Language_Sel);
    const pugi::xml_node internet = root.child("lastinternet");
    for (const auto& f : kFlags) {
        const pugi::xml_node element = internet.child(f.name);
        state.*f.flag = element && std::string_view(element.text().get()) == "1";
    }
    return LoadState::Loaded;
}

namespace {
void buildDocument(const SharedState& state, pugi::xml_document& doc) {
    doc.reset();
    pugi::xml_node root = doc.append_child("Conf_Settings");
    root.append_child("lastproj").append_child("projectname").text().set(state.Project_Name.c_str());
    root.append_child("lastipadd").append_child("ipaddress").text().set(state.Last_IP_Address.c_str());
    root.append_child("lastlang").append_child("language").text().set(state.Language_Sel.c_str());
    pugi::xml_node internet = root.append_child("lastinternet");
    for (const auto& f : kFlags) {
        internet.append_child(f.name).text().set(state.*f.flag ? "1" : "0");
    }
}
} // namespace

std::string settingsDocumentText(const SharedState& state) {
    pugi::xml_document doc;
    buildDocument(state, doc);
    return xmlToString(doc);
}

Status writeSettings(const std::filesystem::path& file, const SharedState& state) {
    return writeFileAtomic(file, settingsDocumentText(state));
}

} // namespace fabricor

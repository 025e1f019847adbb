/*
 * Loads and saves the program settings as an XML document through pugixml. readSettings first
 * resets the shared state to defaults and then overwrites each value the file holds, so any
 * missing part keeps its default. Writing builds a fresh document from the state in a fixed order
 * and hands its text to an atomic file write. The kFlags table drives the reset, the read and the
 * write of the four flags, so their order in the file follows that table. Window layouts are a
 * name-keyed collection whose size is capped while reading.
 */
#include "app/Settings.h"

#include "common/AtomicFile.h"

#include <pugixml.hpp>

namespace fabricor {

namespace {

// Pairs an element name with a pointer to a bool member of SharedState, so that one loop can
// reset, read or write every flag.
struct FlagElement {
    const char* name;
    bool SharedState::*flag;
};

// A hand-edited file cannot make the program keep an endless list of window layouts.
constexpr std::size_t kMaxWindowLayouts = 200;

// The four flags inside "lastinternet", in the order they are written.
constexpr FlagElement kFlags[] = {
    {"enable_internet", &SharedState::Enable_Internet},
    {"enable_update", &SharedState::Enable_Update},
    {"enable_jump_field_tables", &SharedState::Enable_Jump_Field_Tables},
    {"Double_Click_Auto_Size", &SharedState::Double_Click_Auto_Size},
};

// Resets every value readSettings can load, and also Project_Dir. A missing file or element then
// leaves a default rather than a value from an earlier load.
void setDefaults(SharedState& state) {
    state.Project_Name.clear();
    state.Project_Dir.clear();
    state.Last_IP_Address = std::string(kDefaultIpAddress);
    state.Language_Sel = std::string(kDefaultLanguage);
    for (const auto& f : kFlags) {
        state.*f.flag = false;
    }
    state.Window_Layouts.clear();
}

// The element text of group/name, or nothing when either element is missing.
bool readValue(pugi::xml_node root, const char* group, const char* name, std::string& out) {
    // In pugixml, child() on a null node gives a null node, so a missing group and a missing name
    // both end in the test below.
    const pugi::xml_node element = root.child(group).child(name);
    if (!element) {
        return false;
    }
    // An element that is present but empty sets `out` to an empty text, which replaces the
    // default.
    out = element.text().get();
    return true;
}

} // namespace

std::filesystem::path settingsFilePath(const SharedState& state) {
    return state.Data_Dir / kSettingsFileName;
}

LoadState readSettings(const std::filesystem::path& file, SharedState& state) {
    // Defaults are set first, so that the early return below still leaves a complete state.
    setDefaults(state);
    pugi::xml_document doc;
    const XmlLoad load = loadXmlFile(file, doc);
    if (load.state != LoadState::Loaded) {
        return load.state;
    }
    // The root's name is not checked here; only the group names under it matter.
    const pugi::xml_node root = firstNode(doc);
    // The results are ignored because a missing element already holds the default set above.
    readValue(root, "lastproj", "projectname", state.Project_Name);
    readValue(root, "lastipadd", "ipaddress", state.Last_IP_Address);
    readValue(root, "lastlang", "language", state.Language_Sel);
    const pugi::xml_node internet = root.child("lastinternet");
    for (const auto& f : kFlags) {
        const pugi::xml_node element = internet.child(f.name);
        // A flag is on only when its text is exactly "1". "true", " 1" or a missing element all
        // give false.
        state.*f.flag = element && std::string_view(element.text().get()) == "1";
    }
    for (const pugi::xml_node window : root.child("windows").children("window")) {
        const std::string name = window.attribute("name").value();
        // Unnamed windows are skipped. A repeated name overwrites the earlier layout while fewer
        // than 200 are held. Once 200 are held, every later window is ignored, even one whose name
        // is already stored.
        if (!name.empty() && state.Window_Layouts.size() < kMaxWindowLayouts) {
            state.Window_Layouts[name] = window.text().get();
        }
    }
    return LoadState::Loaded;
}

namespace {
void buildDocument(const SharedState& state, pugi::xml_document& doc) {
    // Clears any earlier contents, so the same document object can be built again.
    doc.reset();
    pugi::xml_node root = doc.append_child("Conf_Settings");
    root.append_child("lastproj").append_child("projectname").text().set(state.Project_Name.c_str());
    root.append_child("lastipadd").append_child("ipaddress").text().set(state.Last_IP_Address.c_str());
    root.append_child("lastlang").append_child("language").text().set(state.Language_Sel.c_str());
    pugi::xml_node internet = root.append_child("lastinternet");
    for (const auto& f : kFlags) {
        internet.append_child(f.name).text().set(state.*f.flag ? "1" : "0");
    }
    // With no layouts the "windows" group is left out, so such a file has only the four fixed
    // groups.
    if (!state.Window_Layouts.empty()) {
        pugi::xml_node windows = root.append_child("windows");
        for (const auto& [name, layout] : state.Window_Layouts) {
            pugi::xml_node window = windows.append_child("window");
            window.append_attribute("name").set_value(name.c_str());
            window.text().set(layout.c_str());
        }
    }
}
} // namespace

std::string settingsDocumentText(const SharedState& state) {
    pugi::xml_document doc;
    buildDocument(state, doc);
    return xmlToString(doc);
}

Status writeSettings(const std::filesystem::path& file, const SharedState& state) {
    // Returns the Status of writeFileAtomic unchanged; the text is complete before the file is
    // touched.
    return writeFileAtomic(file, settingsDocumentText(state));
}

} // namespace fabricor

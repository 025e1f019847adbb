/*
 * Reads a KNX project archive into a GroupAddressFile for the import. Reader::run reads the schema
 * number from the head of knx_master.xml, then takes the project's 0.xml and project.xml either
 * directly or from an inner zip opened with the project password, which is first turned into a
 * derived key for newer schemas. Project information is read before the group addresses so that
 * addresses are written in the project's style. typesFromLinks then fills in the types of untyped
 * addresses from linked communication objects, reading manufacturers' Hardware.xml and program
 * files in further passes over the same archive. Every pass draws on one shared byte budget, and
 * each failure becomes a refused read with a message.
 */
#include "interop/KnxProject.h"

#include "common/Text.h"
#include "common/XmlDoc.h"
#include "interop/Delimited.h"
#include "lang/StringTable.h"

#include <nettle/base64.h>
#include <nettle/pbkdf2.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace fabricor {

namespace {

constexpr int kTextNotAZip = 6106;
constexpr int kTextDamaged = 6107;
constexpr int kTextWrongPassword = 6108;
constexpr int kTextWrongOrDamaged = 6133;
constexpr int kTextNoProject = 6110;
constexpr int kTextNoMaster = 6111;
constexpr int kTextOldSchema = 6112;
constexpr int kTextUnknownSchema = 6113;
constexpr int kTextEntryTooLarge = 6114;
constexpr int kTextTotalTooLarge = 6116;
constexpr int kTextTooManyEntries = 6117;
constexpr int kTextBadXml = 6118;
constexpr int kTextProjectNote = 6119;
constexpr int kTextNoProjectElement = 6120;

constexpr const char* kMasterName = "knx_master.xml";
constexpr std::uint64_t kMasterHead = 64 * 1024; // the root element with its namespace is at the start

// ---- names of the archive's entries ------------------------------------------------------------------

bool isProjectId(std::string_view text) {
    // Needs "P-" followed by at least one letter, digit or '-'; a slash fails, so only names at
    // the top of the archive qualify.
    return text.size() > 2 && text.substr(0, 2) == "P-" &&
           std::all_of(text.begin() + 2, text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; });
}

// "P-XXXX/0.xml" -> "P-XXXX"; "P-XXXX.zip" -> "P-XXXX"; otherwise empty.
std::string projectOf(const std::string& name, std::string_view tail) {
    // The tail is compared without regard to case, and the rest must be a project Id: "P-12/0.xml"
    // gives "P-12", while "X/0.xml" and "a/P-12/0.xml" give nothing.
    if (name.size() <= tail.size() ||
        !equalsIgnoreCaseAscii(std::string_view(name).substr(name.size() - tail.size()), tail)) {
        return {};
    }
    const std::string id = name.substr(0, name.size() - tail.size());
    return isProjectId(id) ? id : std::string();
}

bool isProjectXml(std::string_view name) {
    // Matches both spellings, "project.xml" and "Project.xml".
    return equalsIgnoreCaseAscii(name, "project.xml");
}

// ---- XML ------------------------------------------------------------------------------------------

bool isNamed(const pugi::xml_node& node, const char* name) {
    // Compares the local name after the last colon, so prefixed and unprefixed elements both
    // match.
    const char* full = node.name();
    const char* colon = std::strrchr(full, ':');
    return std::strcmp(colon != nullptr ? colon + 1 : full, name) == 0;
}

int lineAt(std::string_view text, std::ptrdiff_t offset) {
    const auto end = static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size())));
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// Parses an entry; the error names the entry and the line.
std::optional<std::string> parseEntry(const std::string& name, const std::string& text,
                                      pugi::xml_document& doc) {
    // On success `doc` holds the parsed entry. A second check refuses any element that repeats an
    // attribute and reports that element's line.
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!parsed) {
        return langText(kTextBadXml) + " " + name + ", " +
               fillMessage("line %d: ", {lineAt(text, parsed.offset)}) + parsed.description();
    }
    if (const auto repeated = findRepeatedAttribute(doc)) {
        return langText(kTextBadXml) + " " + name + ", " +
               fillMessage("line %d: ", {lineAt(text, repeated->element.offset_debug())}) +
               repeatedAttributeText(*repeated);
    }
    return std::nullopt;
}

// The N of "http://knx.org/xml/project/N" in the first bytes of knx_master.xml; 0 when the text
// names no such namespace, -1 when it names one whose number cannot be read.
int schemaOf(std::string_view head) {
    // Reads at most six digits after the prefix, so ".../project/20" gives 20.
    constexpr std::string_view prefix = "http://knx.org/xml/project/";
    const std::size_t at = head.find(prefix);
    if (at == std::string_view::npos) {
        return 0;
    }
    std::size_t end = at + prefix.size();
    while (end < head.size() && end - at - prefix.size() < 6 &&
           std::isdigit(static_cast<unsigned char>(head[end]))) {
        ++end;
    }
    const auto number = parseStrictInt(head.substr(at + prefix.size(), end - at - prefix.size()));
    return number ? static_cast<int>(*number) : -1;
}

// Returns the default namespace, cut to 200 characters. When the closing quote is missing, `end`
// is npos and the cap alone bounds the text.
std::string namespaceText(std::string_view head) {
    const std::size_t at = head.find("xmlns=\"");
    if (at == std::string_view::npos) {
        return "(none)";
    }
    const std::size_t end = head.find('"', at + 7);
    return std::string(head.substr(at + 7, std::min<std::size_t>(end, at + 7 + 200) - at - 7));
}

// ---- the refusals of a zip read -----------------------------------------------------------------------

KnxProjectRead refused(std::string message) {
    KnxProjectRead read;
    read.status = KnxProjectStatus::Refused;
    read.message = std::move(message);
    return read;
}

// `where` names the inner archive being read. A TooLarge problem with no entry means the total
// bound was hit. Limits are shown in MiB by shifting by 20: 67108864 bytes shows as 64. A None
// problem still ends as a generic damaged refusal.
KnxProjectRead zipProblem(const ZipRead& zip, const ZipLimits& limits, std::string_view where) {
    const std::string in = where.empty() ? std::string() : " (" + std::string(where) + ")";
    switch (zip.problem) {
    case ZipProblem::NotAZip:
        return refused(langText(kTextNotAZip) + in);
    case ZipProblem::Damaged:
        return refused(langText(kTextDamaged) + " " + (zip.entry.empty() ? std::string(where) : zip.entry) +
                       (zip.detail.empty() ? "" : ": " + zip.detail));
    case ZipProblem::PasswordNeeded: {
        KnxProjectRead read;
        read.status = KnxProjectStatus::PasswordNeeded;
        return read;
    }
    case ZipProblem::WrongPassword: {
        KnxProjectRead read;
        read.status = KnxProjectStatus::WrongPassword;
        // The password failed the entry's own check (libarchive's words for both encryptions), or it
        // passed PKWARE's one-byte check by chance and the content did not read: then the file may
        // also be damaged.
        read.message = zip.detail.find("Incorrect passphrase") != std::string::npos
                           ? langText(kTextWrongPassword)
                           : langText(kTextWrongOrDamaged) + " " + zip.entry + ": " + zip.detail;
        return read;
    }
    case ZipProblem::TooLarge:
        if (zip.entry.empty()) {
            return refused(
                fillMessage(langText(kTextTotalTooLarge), {static_cast<long long>(limits.totalBytes >> 20)}));
        }
        return refused(
            fillMessage(langText(kTextEntryTooLarge), {static_cast<long long>(limits.entryBytes >> 20)}) +
            " " + zip.entry);
    case ZipProblem::TooManyEntries:
        return refused(fillMessage(langText(kTextTooManyEntries), {static_cast<long long>(limits.entries)}) +
                       in);
    case ZipProblem::None:
        break;
    }
    return refused(langText(kTextDamaged));
}

// ---- types from the linked communication objects ------------------------------------------------------

// One communication object linked to an address that has no type of its own.
struct Link {
    std::string hardwareProgram; // the device's Hardware2ProgramRefId
    std::string refId;           // the ComObjectInstanceRef's RefId
    std::string dpt;             // the instance's own DatapointType (may be empty)
};

// What an object says of its type: a datapoint type, or only its size.
struct ObjectType {
    std::string dpt;
    std::string size;
};

// Trims the text and cuts it at the first space, tab, comma or semicolon; with no separator the
// whole trimmed text is kept.
std::string firstToken(std::string_view text) {
    const std::string all = trim(text);
    const std::size_t end = all.find_first_of(" \t,;");
    return all.substr(0, end);
}

// The text before the first '_', kept only when it starts with "M-" and has more after it:
// "M-0083_A-12" gives "M-0083".
std::string manufacturerOf(std::string_view id) {
    const std::size_t underscore = id.find('_');
    const std::string m(id.substr(0, underscore));
    return m.size() > 2 && m.substr(0, 2) == "M-" ? m : std::string();
}

// Several objects linked to one address: one type when they all agree, the main type when only
// their subtypes differ; objects that give only a size must agree with it. Fills the entry.
void combineTypes(GroupAddressEntry& entry, const std::vector<ObjectType>& types) {
    // Objects that give neither a readable type nor a size leave the entry untouched. Sizes given
    // without a type must match the first type's byte count and bit flag; a size or type whose
    // size cannot be read passes. Types that share a main type but differ in subtype give "DPT-"
    // and that main type.
    std::vector<std::pair<std::string, Dpt>> dpts;
    std::vector<std::string> sizes;
    for (const ObjectType& t : types) {
        if (const auto dpt = parseDpt(t.dpt)) {
            dpts.emplace_back(firstToken(t.dpt), *dpt);
        } else if (!trim(t.size).empty()) {
            sizes.push_back(trim(t.size));
        }
    }
    if (dpts.empty() && sizes.empty()) {
        return;
    }
    entry.typeSource = TypeSource::LinkedObjects;
    if (!dpts.empty()) {
        const Dpt first = dpts.front().second;
        const bool sameMain =
            std::all_of(dpts.begin(), dpts.end(), [&](const auto& d) { return d.second.main == first.main; });
        const bool same =
            std::all_of(dpts.begin(), dpts.end(), [&](const auto& d) { return d.second == first; });
        const auto size = dptSize(first.main);
        const bool sizesAgree = std::all_of(sizes.begin(), sizes.end(), [&](const std::string& s) {
            const auto objectSize = objectSizeOf(s);
            return !size || !objectSize ||
                   (dptBytes(*size) == dptBytes(*objectSize) && size->bits == objectSize->bits);
        });
        if (!sameMain || !sizesAgree) {
            entry.linkedTypesDiffer = true;
            return;
        }
        entry.dpt = same ? dpts.front().first : "DPT-" + std::to_string(first.main);
        return;
    }
    // With only sizes, all must be equal apart from case. An unreadable size is still stored, and
    // the import then skips the entry for having no size.
    if (!std::all_of(sizes.begin(), sizes.end(),
                     [&](const std::string& s) { return equalsIgnoreCaseAscii(s, sizes.front()); })) {
        entry.linkedTypesDiffer = true;
        return;
    }
    entry.objectSizeText = sizes.front();
    entry.objectSize = objectSizeOf(sizes.front());
}

// ---- the reader ------------------------------------------------------------------------------------

class Reader {
public:
    // Keeps the bytes and the password by reference, so the Reader must not outlive them;
    // readKnxProject runs it at once.
    Reader(std::string_view bytes, const std::optional<std::string>& password, const ZipLimits& limits)
        : m_bytes(bytes), m_password(password), m_limits(limits) {}

    KnxProjectRead run();

private:
    // Reads entries of an archive within what is left of the total bound.
    ZipRead read(std::string_view archive, const ZipWanted& wanted, const std::string* password) {
        // Each read may use only what earlier reads left. The budget is charged with the bytes
        // actually returned, so a head-only read of knx_master.xml costs only its head.
        ZipLimits limits = m_limits;
        limits.totalBytes = m_left;
        ZipRead zip = readZip(archive, wanted, password, limits);
        for (const auto& [name, content] : zip.contents) {
            m_left -= std::min<std::uint64_t>(m_left, content.size());
        }
        return zip;
    }
    KnxProjectRead problem(const ZipRead& zip, std::string_view where) const {
        return zipProblem(zip, m_limits, where);
    }
    std::optional<std::string> readGroupAddresses(const std::string& name, const std::string& text);
    std::optional<std::string> readProjectInformation(const std::string& name, const std::string& text);
    std::optional<std::string> typesFromLinks();

    std::string_view m_bytes;
    const std::optional<std::string>& m_password;
    ZipLimits m_limits;
    // Initialized from m_limits, which works because m_limits is declared above it.
    std::uint64_t m_left = m_limits.totalBytes;
    KnxProjectRead m_read;
    pugi::xml_document m_project;
    // emplace keeps the first entry when two addresses share an Id.
    std::map<std::string, std::size_t> m_entryOfId;   // GroupAddress Id (full and "GA-n") -> entry
    std::map<std::size_t, std::vector<Link>> m_links; // entry -> objects linked to it
};

KnxProjectRead Reader::run() {
    // First look: the entries, the schema, the project's own files.
    std::string projectId;
    // The first pass reads the head of knx_master.xml and whole project files and inner zips, and
    // nothing else; no password is used.
    ZipRead outer = read(
        m_bytes,
        [](const std::string& name) -> std::optional<std::uint64_t> {
            if (name == kMasterName) {
                return kMasterHead;
            }
            if (!projectOf(name, "/0.xml").empty() || !projectOf(name, "/project.xml").empty() ||
                !projectOf(name, ".zip").empty()) {
                return kWholeEntry;
            }
            return std::nullopt;
        },
        nullptr);
    if (!outer.ok()) {
        return problem(outer, {});
    }
    const auto master = outer.contents.find(kMasterName);
    if (master == outer.contents.end()) {
        return refused(langText(kTextNoMaster));
    }
    // A missing or unreadable namespace is refused and the namespace found is shown; a readable
    // schema below the oldest supported one gets its own message.
    m_read.schema = schemaOf(master->second);
    if (m_read.schema <= 0) {
        return refused(langText(kTextUnknownSchema) + " " + namespaceText(master->second));
    }
    if (m_read.schema < kOldestKnxSchema) {
        return refused(fillMessage(langText(kTextOldSchema), {m_read.schema}));
    }

    std::string zeroName;
    std::string projectName;
    std::string zero;
    std::string information;
    // When several projects are present, the first 0.xml in entry order decides the project.
    for (const ZipEntry& entry : outer.entries) {
        if (const std::string id = projectOf(entry.name, "/0.xml"); !id.empty() && zeroName.empty()) {
            zeroName = entry.name;
            projectId = id;
        }
    }
    if (!zeroName.empty()) {
        zero = outer.contents[zeroName];
        // Takes the project.xml of the same project whatever its case; when several match, the
        // last one in map order wins.
        for (const auto& [name, content] : outer.contents) {
            if (projectOf(name, "/project.xml") == projectId) {
                projectName = name;
                information = content;
            }
        }
    } else {
        // A protected project: the inner zip holds "0.xml" and "project.xml" ("Project.xml" in
        // schema 11), encrypted with the project password (schema 21 on: a key derived from it).
        std::string innerName;
        // Only the first inner zip in entry order is used.
        for (const ZipEntry& entry : outer.entries) {
            if (!projectOf(entry.name, ".zip").empty()) {
                innerName = entry.name;
                break;
            }
        }
        if (innerName.empty()) {
            return refused(langText(kTextNoProject));
        }
        const std::string inner = outer.contents[innerName];
        std::string zipPassword;
        // With no password a null pointer is passed, so an encrypted entry reports PasswordNeeded
        // rather than a wrong password.
        if (m_password) {
            zipPassword =
                m_read.schema >= kFirstAesKnxSchema ? knxProjectZipPassword(*m_password) : *m_password;
        }
        ZipRead files = read(
            inner,
            [](const std::string& name) -> std::optional<std::uint64_t> {
                if (name == "0.xml" || isProjectXml(name)) {
                    return kWholeEntry;
                }
                return std::nullopt;
            },
            m_password ? &zipPassword : nullptr);
        // The derived key is wiped once the inner read is done, whether it succeeded or failed.
        std::fill(zipPassword.begin(), zipPassword.end(), '\0');
        if (!files.ok()) {
            return problem(files, innerName);
        }
        if (files.contents.count("0.xml") == 0) {
            return refused(langText(kTextNoProject));
        }
        // The name joins the inner zip and the entry, so parse errors can point at the right file.
        zeroName = innerName + "/0.xml";
        zero = std::move(files.contents["0.xml"]);
        for (auto& [name, content] : files.contents) {
            if (isProjectXml(name)) {
                projectName = innerName + "/" + name;
                information = std::move(content);
            }
        }
    }
    // Project information is optional; without it the address style stays at its default.
    if (!information.empty()) {
        if (auto error = readProjectInformation(projectName, information)) {
            return refused(*error);
        }
    }
    if (auto error = readGroupAddresses(zeroName, zero)) {
        return refused(*error);
    }
    if (auto error = typesFromLinks()) {
        return refused(*error);
    }
    countRangeAddresses(m_read.file);
    m_read.status = KnxProjectStatus::Read;
    // Moves the result out, so run is meant to be called once.
    return std::move(m_read);
}

// Only the first ProjectInformation element is read. A style other than TwoLevel or Free leaves
// the default in place.
std::optional<std::string> Reader::readProjectInformation(const std::string& name, const std::string& text) {
    pugi::xml_document doc;
    if (auto error = parseEntry(name, text, doc)) {
        return error;
    }
    for (const pugi::xpath_node& found : doc.select_nodes("//*[local-name()='ProjectInformation']")) {
        const pugi::xml_node info = found.node();
        m_read.projectName = trim(oneLineText(info.attribute("Name").value()));
        const std::string style = trim(info.attribute("GroupAddressStyle").value());
        if (style == "TwoLevel") {
            m_read.file.style = GroupAddressStyle::TwoLevel;
        } else if (style == "Free") {
            m_read.file.style = GroupAddressStyle::Free;
        }
        break;
    }
    return std::nullopt;
}

std::optional<std::string> Reader::readGroupAddresses(const std::string& name, const std::string& text) {
    if (auto error = parseEntry(name, text, m_project)) {
        return error;
    }
    const pugi::xml_node root = m_project.document_element();
    // The Project element must be a direct child of a root named KNX.
    pugi::xml_node project;
    for (const pugi::xml_node& node : root.children()) {
        if (isNamed(node, "Project")) {
            project = node;
            break;
        }
    }
    if (!isNamed(root, "KNX") || !project) {
        return langText(kTextNoProjectElement) + " " + name;
    }
    GroupAddressFile& file = m_read.file;
    // Each installation's group ranges, at any depth.
    struct Walk {
        Reader& reader;
        const std::string& text;
        std::vector<std::size_t> lineStarts;
        int lineOf(std::ptrdiff_t offset) const {
            return static_cast<int>(
                std::upper_bound(lineStarts.begin(), lineStarts.end(),
                                 static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0))) -
                lineStarts.begin());
        }
        void walk(const pugi::xml_node& parent, int range, int depth) {
            // Nodes nested deeper than 64 levels are ignored without an error.
            if (depth > 64) {
                return;
            }
            GroupAddressFile& file = reader.m_read.file;
            for (const pugi::xml_node& node : parent.children()) {
                if (node.type() != pugi::node_element) {
                    continue;
                }
                if (isNamed(node, "GroupRange")) {
                    GroupRangeInfo info;
                    info.name = trim(oneLineText(node.attribute("Name").value()));
                    info.start = node.attribute("RangeStart").as_int();
                    info.end = node.attribute("RangeEnd").as_int();
                    info.parent = range;
                    // Top ranges are level 1 and nested ones their parent's level plus one; a
                    // parent's index is valid because parents are pushed before their children.
                    info.level = range < 0 ? 1 : file.rangeTree[static_cast<std::size_t>(range)].level + 1;
                    ++file.ranges;
                    const int index = static_cast<int>(file.rangeTree.size());
                    file.rangeTree.push_back(std::move(info));
                    walk(node, index, depth + 1);
                } else if (isNamed(node, "GroupAddress")) {
                    GroupAddressEntry entry;
                    entry.line = lineOf(node.offset_debug());
                    entry.name = trim(oneLineText(node.attribute("Name").value()));
                    entry.description = trim(oneLineText(node.attribute("Description").value()));
                    entry.dpt = trim(node.attribute("DatapointType").value());
                    // An address counts as secure when it has a non-empty Key attribute.
                    entry.secure = !trim(node.attribute("Key").value()).empty();
                    entry.range = range;
                    const std::string address = trim(node.attribute("Address").value());
                    const auto value = parseStrictInt(address);
                    // A number in 1..65535 is written in the project's style, which is why project
                    // information is read first; anything else keeps its raw text.
                    entry.address = value && *value > 0 && *value <= 65535
                                        ? groupAddressText(static_cast<int>(*value), file.style)
                                        : address;
                    const std::string id = trim(node.attribute("Id").value());
                    if (!id.empty()) {
                        const std::size_t index = file.entries.size();
                        reader.m_entryOfId.emplace(id, index);
                        // Schema 20 on, links name the address by the last part of its Id ("GA-1").
                        const std::size_t underscore = id.rfind('_');
                        if (underscore != std::string::npos) {
                            reader.m_entryOfId.emplace(id.substr(underscore + 1), index);
                        }
                    }
                    file.entries.push_back(std::move(entry));
                } else {
                    // Other elements are walked with the same range, so addresses under
                    // intermediate elements are still found.
                    walk(node, range, depth + 1);
                }
            }
        }
    } walk{*this, text, {0}};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            walk.lineStarts.push_back(i + 1);
        }
    }
    // Only Installations, then each installation, then its GroupAddresses are searched.
    for (const pugi::xml_node& installations : project.children()) {
        if (!isNamed(installations, "Installations")) {
            continue;
        }
        for (const pugi::xml_node& installation : installations.children()) {
            for (const pugi::xml_node& part : installation.children()) {
                if (isNamed(part, "GroupAddresses")) {
                    walk.walk(part, -1, 0);
                }
            }
        }
    }

    // The communication objects linked to addresses that have no type of their own.
    std::set<std::size_t> untyped;
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
        if (trim(file.entries[i].dpt).empty()) {
            untyped.insert(i);
        }
    }
    if (untyped.empty()) {
        return std::nullopt;
    }
    // Device instances anywhere in the project are searched. Their objects name addresses in the
    // Links attribute and in the Send and Receive connectors; both are collected.
    for (const pugi::xpath_node& found : project.select_nodes(".//*[local-name()='DeviceInstance']")) {
        const pugi::xml_node device = found.node();
        const std::string hardwareProgram = trim(device.attribute("Hardware2ProgramRefId").value());
        for (const pugi::xml_node& refs : device.children()) {
            if (!isNamed(refs, "ComObjectInstanceRefs")) {
                continue;
            }
            for (const pugi::xml_node& object : refs.children()) {
                if (!isNamed(object, "ComObjectInstanceRef")) {
                    continue;
                }
                std::vector<std::string> ids = split(trim(object.attribute("Links").value()), ' ');
                for (const pugi::xml_node& connectors : object.children()) {
                    if (!isNamed(connectors, "Connectors")) {
                        continue;
                    }
                    for (const pugi::xml_node& c : connectors.children()) {
                        if (isNamed(c, "Send") || isNamed(c, "Receive")) {
                            ids.push_back(trim(c.attribute("GroupAddressRefId").value()));
                        }
                    }
                }
                for (const std::string& id : ids) {
                    const auto entry = m_entryOfId.find(id);
                    // Ids that are empty, unknown, or name an address with its own type are
                    // ignored.
                    if (id.empty() || entry == m_entryOfId.end() || untyped.count(entry->second) == 0) {
                        continue;
                    }
                    m_links[entry->second].push_back(Link{hardwareProgram,
                                                          trim(object.attribute("RefId").value()),
                                                          trim(object.attribute("DatapointType").value())});
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> Reader::typesFromLinks() {
    if (m_links.empty()) {
        return std::nullopt;
    }
    // The application programs of the devices: "M-XXXX/Hardware.xml" maps a device's hardware and
    // program to the program's Id, whose objects are in "M-XXXX/<program Id>.xml".
    std::set<std::string> manufacturers;
    // Manufacturers are needed only for links without a type of their own.
    for (const auto& [entry, links] : m_links) {
        for (const Link& link : links) {
            if (link.dpt.empty() && !manufacturerOf(link.hardwareProgram).empty()) {
                manufacturers.insert(manufacturerOf(link.hardwareProgram));
            }
        }
    }
    std::map<std::string, std::string> programOf; // Hardware2Program Id -> application program Id
    if (!manufacturers.empty()) {
        // The second pass reads "<manufacturer>/Hardware.xml", matching the case exactly, from the
        // outer archive.
        ZipRead hardware = read(
            m_bytes,
            [&](const std::string& name) -> std::optional<std::uint64_t> {
                const std::size_t slash = name.find('/');
                if (slash != std::string::npos && manufacturers.count(name.substr(0, slash)) != 0 &&
                    name.substr(slash + 1) == "Hardware.xml") {
                    return kWholeEntry;
                }
                return std::nullopt;
            },
            nullptr);
        if (!hardware.ok()) {
            return problem(hardware, {}).message;
        }
        for (const auto& [name, text] : hardware.contents) {
            pugi::xml_document doc;
            if (auto error = parseEntry(name, text, doc)) {
                return error;
            }
            // Each Hardware2Program maps to its first ApplicationProgramRef; across files the
            // first mapping of an Id is kept.
            for (const pugi::xpath_node& found : doc.select_nodes("//*[local-name()='Hardware2Program']")) {
                const pugi::xml_node hp = found.node();
                for (const pugi::xml_node& ref : hp.children()) {
                    if (isNamed(ref, "ApplicationProgramRef")) {
                        programOf.emplace(trim(hp.attribute("Id").value()),
                                          trim(ref.attribute("RefId").value()));
                        break;
                    }
                }
            }
        }
    }
    // The full Id of each object's ComObjectRef: the instance's RefId is relative to the program
    // from schema 14 on ("O-1_R-2"), the full Id before ("M-0083_A-..._O-1_R-2").
    std::map<std::string, std::set<std::string>> wantedRefs;          // program file -> ComObjectRef Ids
    // Keyed by the Link's address, which stays valid because m_links is not changed after
    // readGroupAddresses.
    std::map<const Link*, std::pair<std::string, std::string>> refOf; // link -> (file, ComObjectRef Id)
    // For program "M-0083_A-1" and RefId "O-1_R-2", the file is "M-0083/M-0083_A-1.xml" and the Id
    // is "M-0083_A-1_O-1_R-2". A RefId that already starts with "M-" is used as given.
    for (const auto& [entry, links] : m_links) {
        for (const Link& link : links) {
            if (!link.dpt.empty()) {
                continue;
            }
            const auto program = programOf.find(link.hardwareProgram);
            if (program == programOf.end() || program->second.empty()) {
                continue;
            }
            const std::string fileName = manufacturerOf(program->second) + "/" + program->second + ".xml";
            const std::string refId =
                link.refId.rfind("M-", 0) == 0 ? link.refId : program->second + "_" + link.refId;
            wantedRefs[fileName].insert(refId);
            refOf[&link] = {fileName, refId};
        }
    }
    std::map<std::string, ObjectType> refTypes; // "file|ComObjectRef Id" -> type
    if (!wantedRefs.empty()) {
        // The third pass reads exactly the program files that links need.
        ZipRead programs = read(
            m_bytes,
            [&](const std::string& name) -> std::optional<std::uint64_t> {
                return wantedRefs.count(name) != 0 ? std::optional<std::uint64_t>(kWholeEntry) : std::nullopt;
            },
            nullptr);
        if (!programs.ok()) {
            return problem(programs, {}).message;
        }
        for (const auto& [name, text] : programs.contents) {
            pugi::xml_document doc;
            if (auto error = parseEntry(name, text, doc)) {
                return error;
            }
            const std::set<std::string>& refs = wantedRefs[name];
            std::unordered_map<std::string, pugi::xml_node> objects;
            std::vector<pugi::xml_node> found;
            // One walk over the program: its ComObjectRefs asked for, and every ComObject.
            std::vector<pugi::xml_node> stack{doc.document_element()};
            while (!stack.empty()) {
                const pugi::xml_node node = stack.back();
                stack.pop_back();
                if (isNamed(node, "ComObject")) {
                    objects.emplace(node.attribute("Id").value(), node);
                } else if (isNamed(node, "ComObjectRef") && refs.count(node.attribute("Id").value()) != 0) {
                    found.push_back(node);
                }
                for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                    if (child.type() == pugi::node_element) {
                        stack.push_back(child);
                    }
                }
            }
            for (const pugi::xml_node& ref : found) {
                // The ref's own type and size come first; blanks are filled from the ComObject it
                // refers to.
                ObjectType type{trim(ref.attribute("DatapointType").value()),
                                trim(ref.attribute("ObjectSize").value())};
                if (const auto object = objects.find(ref.attribute("RefId").value());
                    object != objects.end()) {
                    if (type.dpt.empty()) {
                        type.dpt = trim(object->second.attribute("DatapointType").value());
                    }
                    if (type.size.empty()) {
                        type.size = trim(object->second.attribute("ObjectSize").value());
                    }
                }
                // File and Id are joined, so equal Ids in different programs stay apart.
                refTypes[name + "|" + ref.attribute("Id").value()] = type;
            }
        }
    }
    // Links whose program or ref was not found add nothing. An entry left with no types is
    // untouched by combineTypes.
    for (const auto& [entry, links] : m_links) {
        std::vector<ObjectType> types;
        for (const Link& link : links) {
            if (!link.dpt.empty()) {
                types.push_back({link.dpt, {}});
            } else if (const auto ref = refOf.find(&link); ref != refOf.end()) {
                if (const auto type = refTypes.find(ref->second.first + "|" + ref->second.second);
                    type != refTypes.end()) {
                    types.push_back(type->second);
                }
            }
        }
        combineTypes(m_read.file.entries[entry], types);
    }
    return std::nullopt;
}

} // namespace

// Needs exactly two space-separated parts: "1 Bit" gives 1 bit and "2 Bytes" gives 2 bytes. More
// than 7 bits or 14 bytes is refused.
std::optional<DptSize> objectSizeOf(std::string_view text) {
    const auto parts = split(trim(text), ' ');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const auto count = parseStrictInt(parts[0]);
    if (!count || *count < 1) {
        return std::nullopt;
    }
    const std::string unit = toUpperAscii(parts[1]);
    if (unit == "BIT" || unit == "BITS") {
        return *count <= 7 ? std::optional<DptSize>(DptSize{static_cast<int>(*count), true}) : std::nullopt;
    }
    if (unit == "BYTE" || unit == "BYTES") {
        return *count <= 14 ? std::optional<DptSize>(DptSize{static_cast<int>(*count), false}) : std::nullopt;
    }
    return std::nullopt;
}

// The UTF-16LE password goes through PBKDF2-HMAC-SHA256 with 65536 iterations into a 32-byte key,
// given as 44 base64 characters. A surrogate pair is formed like this: U+1F600 less 0x10000 is
// 0xF600, which gives 0xD83D and 0xDE00.
std::string knxProjectZipPassword(std::string_view password) {
    // The password's UTF-16LE bytes (characters beyond U+FFFF as surrogate pairs).
    std::string utf16;
    for (char32_t c : decodeUtf8(password)) {
        auto put = [&](char32_t unit) {
            utf16.push_back(static_cast<char>(unit & 0xFF));
            utf16.push_back(static_cast<char>((unit >> 8) & 0xFF));
        };
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    static constexpr char kSalt[] = "21.project.ets.knx.org";
    std::array<std::uint8_t, 32> key{};
    // The salt is passed without its terminating NUL.
    pbkdf2_hmac_sha256(utf16.size(), reinterpret_cast<const std::uint8_t*>(utf16.data()), 65536,
                       sizeof kSalt - 1, reinterpret_cast<const std::uint8_t*>(kSalt), key.size(),
                       key.data());
    std::string text(BASE64_ENCODE_RAW_LENGTH(32), '\0');
    base64_encode_raw(reinterpret_cast<char*>(text.data()), key.size(), key.data());
    // The UTF-16 copy and the key are wiped before returning; only the base64 text leaves.
    std::fill(utf16.begin(), utf16.end(), '\0');
    key.fill(0);
    return text;
}

KnxProjectRead readKnxProject(std::string_view bytes, const std::optional<std::string>& password,
                              const ZipLimits& limits) {
    // A fresh Reader for each call, since run consumes its result.
    return Reader(bytes, password, limits).run();
}

// "-" stands in when the project has no name.
std::string knxProjectNote(const KnxProjectRead& read) {
    return langText(kTextProjectNote) + " " +
           (read.projectName.empty() ? std::string("-") : read.projectName) +
           fillMessage(" (schema %d)", {read.schema});
}

} // namespace fabricor

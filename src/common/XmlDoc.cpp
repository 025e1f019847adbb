/*
 * Loads, checks and writes the editors' XML documents with pugixml. loadXmlFile reads the file
 * into one buffer that the document parses in place, then runs findRepeatedAttribute, which walks
 * every element and lets repeatedOn look for an attribute named twice. A parse error and a
 * repeated name are both reported with a line and column that lineAndColumn counts on a second
 * read of the file. beginDocument starts a new document, and xmlToString and saveXmlFile write it
 * back as compact UTF-8 without a declaration.
 */
#include "common/XmlDoc.h"

#include "common/AtomicFile.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fabricor {

namespace {

// Line and column (both from 1) of a byte offset in the file's text.
std::pair<std::size_t, std::size_t> lineAndColumn(const std::filesystem::path& path, std::ptrdiff_t at) {
    std::ifstream again(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()};
    const auto offset = at < 0 ? std::size_t{0} : static_cast<std::size_t>(at);
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The name of an attribute that occurs twice on `element`, or nothing.
const char* repeatedOn(pugi::xml_node element, std::vector<std::string_view>& names) {
    // The caller's vector is reused for every element to spare allocations. Its views point into
    // the document's own names and stay valid only while the document lives.
    names.clear();
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        names.emplace_back(a.name());
    }
    if (names.size() < 2) {
        return nullptr;
    }
    if (names.size() <= 16) {
        // The usual row: a handful of names, compared pairwise.
        for (std::size_t i = 1; i < names.size(); ++i) {
            // Only earlier names are compared, so for the names a, b, a the result is the second
            // a.
            for (std::size_t j = 0; j < i; ++j) {
                if (names[i] == names[j]) {
                    return names[i].data();
                }
            }
        }
        return nullptr;
    }
    // Many names: one hashed pass, still naming the first repeated copy in document order.
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    for (const std::string_view name : names) {
        if (!seen.insert(name).second) {
            return name.data();
        }
    }
    return nullptr;
}

} // namespace

std::optional<RepeatedAttribute> findRepeatedAttribute(pugi::xml_node root) {
    std::vector<std::string_view> names;
    // Document order without recursion, so a deeply nested document cannot exhaust the stack.
    pugi::xml_node node = root;
    while (node) {
        if (node.type() == pugi::node_element) {
            if (const char* name = repeatedOn(node, names)) {
                return RepeatedAttribute{node, name};
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until an ancestor has a next sibling. Reaching root ends the walk, so nodes after
        // root are never visited.
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
        }
        if (!node || node == root) {
            break;
        }
        node = node.next_sibling();
    }
    return std::nullopt;
}

std::string repeatedAttributeText(const RepeatedAttribute& repeated) {
    return "the element \"" + std::string(repeated.element.name()) + "\" carries the attribute \"" +
           repeated.attribute + "\" twice";
}

XmlLoad loadXmlFile(const std::filesystem::path& path, pugi::xml_document& doc) {
    // Reset first, so every failure leaves the caller an empty document.
    doc.reset();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // A folder or another non-file at the path is Broken; a path that is not there at all is
        // Missing.
        if (std::filesystem::exists(path, ec)) {
            return {LoadState::Broken, "\"" + path.string() + "\" is not a file"};
        }
        return {LoadState::Missing, {}};
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {LoadState::Broken, "Cannot read \"" + path.string() + "\""};
    }
    // One read into a buffer the document takes over and parses in place: no copy of the text.
    const std::streamoff length = in.tellg();
    if (length < 0) {
        return {LoadState::Broken, "Cannot read \"" + path.string() + "\""};
    }
    const auto size = static_cast<std::size_t>(length);
    // Allocated with pugixml's own function because load_buffer_inplace_own takes ownership and
    // frees the buffer with the matching one. The one-byte request keeps an empty file from asking
    // for zero bytes.
    void* buffer = pugi::get_memory_allocation_function()(size == 0 ? 1 : size);
    if (buffer == nullptr) {
        return {LoadState::Broken, "\"" + path.filename().string() + "\" is too large to load"};
    }
    in.seekg(0);
    if (!in.read(static_cast<char*>(buffer), length)) {
        // The document does not own the buffer yet, so it is freed here.
        pugi::get_memory_deallocation_function()(buffer);
        return {LoadState::Broken, "Cannot read \"" + path.string() + "\""};
    }
    const pugi::xml_parse_result result = doc.load_buffer_inplace_own(buffer, size);
    if (!result) {
        // The buffer was parsed in place; the position is counted on a fresh copy of the text.
        const auto [line, column] = lineAndColumn(path, result.offset);
        doc.reset();
        std::ostringstream msg;
        msg << "\"" << path.filename().string() << "\" is not a valid XML document (line " << line
            << ", column " << column << "): " << result.description();
        return {LoadState::Broken, msg.str()};
    }
    if (const auto repeated = findRepeatedAttribute(doc)) {
        // offset_debug gives the element's byte offset in the parsed text, or -1 when it is
        // unknown.
        const auto [line, column] = lineAndColumn(path, repeated->element.offset_debug());
        std::ostringstream msg;
        msg << "\"" << path.filename().string() << "\" is not a valid XML document (line " << line
            << ", column " << column << "): " << repeatedAttributeText(*repeated);
        doc.reset();
        return {LoadState::Broken, msg.str()};
    }
    return {LoadState::Loaded, {}};
}

pugi::xml_node firstNode(const pugi::xml_document& doc) {
    return doc.first_child();
}

std::string xmlToString(const pugi::xml_document& doc) {
    std::ostringstream out;
    // format_raw writes no indentation or line breaks, so the text stays compact.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

Status saveXmlFile(const std::filesystem::path& path, const pugi::xml_document& doc) {
    return writeFileAtomic(path, xmlToString(doc));
}

pugi::xml_node beginDocument(pugi::xml_document& doc, const char* rootName, const char* versionComment) {
    doc.reset();
    pugi::xml_node root = doc.append_child(rootName);
    // The comment is appended after the root as a sibling at document level. The root is returned
    // for the caller to fill.
    doc.append_child(pugi::node_comment).set_value(versionComment);
    return root;
}

} // namespace fabricor

#pragma once
// Reads a node's attributes by name in one pass when they are asked for in the order they are
// written: each lookup first tries the attribute after the last one found, and only scans the
// node when that is not the one. Documents the program writes keep a fixed attribute order, so a
// row costs one comparison per attribute instead of a scan per attribute.
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

namespace fabricor {

class AttributeCursor {
public:
    explicit AttributeCursor(pugi::xml_node node) : m_node(node), m_next(node.first_attribute()) {}

    // The attribute's text (pointing into the document), or nothing when it is absent.
    std::optional<std::string_view> find(const char* name) const {
        pugi::xml_attribute attr = m_next;
        if (!attr || std::strcmp(attr.name(), name) != 0) {
            attr = m_node.attribute(name);
            if (!attr) {
                return std::nullopt;
            }
        }
        m_next = attr.next_attribute();
        return std::string_view(attr.value());
    }

private:
    pugi::xml_node m_node;
    mutable pugi::xml_attribute m_next;
};

} // namespace fabricor

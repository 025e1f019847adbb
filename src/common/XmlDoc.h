#pragma once
// Loading and saving the program's XML documents.
// Documents are written raw (no declaration, no indentation) and atomically.
#include "common/Result.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>

namespace fabricor {

// The version comment every document carries after its root.
inline constexpr const char* kVersionComment = "SW_VERSION = 1.001";

enum class LoadState { Loaded, Missing, Broken };

struct XmlLoad {
    LoadState state = LoadState::Missing;
    std::string errorText; // for Broken: file name, line and column, reason
};

// Loads `path` into `doc`. A missing file gives Missing; a file that is not well-formed gives Broken
// with a message naming the file, the line and column and the parser's reason. An element that
// carries one attribute twice is not well-formed either (readers would disagree on which copy
// counts), so it is Broken too, naming the element and the attribute.
XmlLoad loadXmlFile(const std::filesystem::path& path, pugi::xml_document& doc);

// The first element (in document order) under `root` that carries an attribute twice.
struct RepeatedAttribute {
    pugi::xml_node element;
    std::string attribute;
};
std::optional<RepeatedAttribute> findRepeatedAttribute(pugi::xml_node root);

// "the element "<name>" carries the attribute "<name>" twice"
std::string repeatedAttributeText(const RepeatedAttribute& repeated);

// The document's first node, taken as the root whatever its name (may be empty).
pugi::xml_node firstNode(const pugi::xml_document& doc);

// The document as raw bytes: no declaration, no indentation, UTF-8.
std::string xmlToString(const pugi::xml_document& doc);

// Writes the document atomically.
Status saveXmlFile(const std::filesystem::path& path, const pugi::xml_document& doc);

// Starts a new document with the given root element followed by the version comment at top level.
pugi::xml_node beginDocument(pugi::xml_document& doc, const char* rootName,
                             const char* versionComment = kVersionComment);

} // namespace fabricor

#pragma once
// Reading and writing "ParGen.xml".
#include "common/AtomicFile.h"
#include "common/Result.h"
#include "pargen/ParGenRecord.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string>

namespace fabricor {

struct ParGenLoad {
    // What was read: defaults for a missing file, a missing element or an unusable value.
    // For a document that is not well-formed, the values that stood before the error.
    ParGenRecord record;
    // Empty when the document was read completely (or is absent); otherwise the reason,
    // naming the file and the line and column.
    std::string errorText;
    bool fileExists = false;

    bool complete() const { return errorText.empty(); }
};

// Reads the document. The first node is taken as the root whatever its name; each element is
// found by name among the root's children (the first one with that name). The band is applied
// before the two band-dependent data-rate texts are looked up. Never throws for bad content.
ParGenLoad read_ParGen(const std::filesystem::path& path);

// Reads the values out of an already parsed root (used by read_ParGen).
ParGenRecord parGenFromXml(const pugi::xml_node& root);

// The document's bytes: root "Par_Gen", the version comment at top level after it, the 89
// elements in document order; "LoRaWAN_Mode" is always "Gateway".
std::string parGenToString(const ParGenRecord& record);

// Writes the document atomically.
Status write_ParGen(const std::filesystem::path& path, const ParGenRecord& record);

} // namespace fabricor

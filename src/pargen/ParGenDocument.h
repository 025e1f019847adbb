#pragma once
// Reading and writing "ParGen.xml".
#include "common/AtomicFile.h"
#include "common/DocumentLoad.h"
#include "common/Result.h"
#include "pargen/ParGenRecord.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string>

namespace fabricor {

// Reads the document. The first node is taken as the root whatever its name; each element is
// found by name among the root's children (the first one with that name). The band is applied
// before the two band-dependent data-rate texts are looked up. Never throws for bad content.
// The record holds the defaults for a missing file, a missing element or an unusable value; for a
// document that is not well-formed, the values that stood before the error. The error of an
// incomplete read is the XML loader's, naming the file and the line and column (`problem` stays 0).
DocumentLoad<ParGenRecord> readParGenDocument(const std::filesystem::path& path);

// Reads the values out of an already parsed root (used by readParGenDocument).
ParGenRecord parGenFromXml(const pugi::xml_node& root);

// The document's bytes: root "Par_Gen", the version comment at top level after it, the 89
// elements in document order; "LoRaWAN_Mode" is always "Gateway".
std::string parGenToString(const ParGenRecord& record);

// Writes the document atomically.
Status writeParGenDocument(const std::filesystem::path& path, const ParGenRecord& record);

} // namespace fabricor

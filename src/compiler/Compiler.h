#pragma once
// The compile driver: the project's three documents in, the device's two flash images out.
// Compile_Project is a pure function: it keeps no state between compiles, so the same documents
// always give the same bytes. Nothing is written to disk until Write_Images.
#include "common/Result.h"
#include "compiler/ImageBytes.h"
#include "compiler/Layout.h"

#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>

namespace fabricor {

struct CompileOptions {
    char decimalSeparator = ','; // the user's decimal separator, for the KNX factors
    std::string defaultServer{layout::kDefaultServerAddress};
};

// The documents of a project; an empty node means the document is absent. Each node is the
// loaded document itself (a pugi::xml_document converts to it).
struct ProjectDocuments {
    pugi::xml_node parGen;
    pugi::xml_node knxSetAccess;
    pugi::xml_node loRaWANGateway;
};

struct Images {
    Bytes bank1; // the parameter block, 2048 bytes
    Bytes bank2; // KNX table, LoRaWAN tables and the packet-forwarder text
};

// Compiles the documents. On failure the error names the document, the row (device, rule) and
// the attribute, or the capacity that was exceeded.
Result<Images> Compile_Project(const ProjectDocuments& documents, const CompileOptions& options);

// The project's documents as loaded from its folder; absent files stay empty.
struct LoadedProject {
    std::unique_ptr<pugi::xml_document> parGen;
    std::unique_ptr<pugi::xml_document> knxSetAccess;
    std::unique_ptr<pugi::xml_document> loRaWANGateway;
    ProjectDocuments documents() const;
};

// Loads "ParGen.xml", "KNX_SetAccess.xml" and "LoRaWAN_Gateway.xml" from the folder. A document
// that exists but is not well-formed XML is an error (file, line and column).
Result<LoadedProject> loadProjectDocuments(const std::filesystem::path& projectDir);
// The same, refusing a folder that does not exist (a missing folder is a typing error, not an
// empty project).
Result<LoadedProject> loadProjectFolder(const std::filesystem::path& projectDir);

// Loads and compiles the project in `projectDir`.
Result<Images> compileProjectFolder(const std::filesystem::path& projectDir, const CompileOptions& options);

// Writes "bank1.bin" and "bank2.bin" into `folder` (created when missing), each atomically.
Status writeImageFiles(const std::filesystem::path& folder, const Images& images);

// Writes the images into the project's "bin" folder, creating it when missing.
Status Write_Images(const std::filesystem::path& projectDir, const Images& images);

} // namespace fabricor

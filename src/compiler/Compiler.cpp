/*
 * Drives a compile from loaded documents to two byte images and loads and writes around it.
 * Compile_Project resets a fresh block, lets the ParGen step fill it and the LoRaWAN structures,
 * adds the KNX rules, then reads the LoRaWAN document and lays image 2 out behind the KNX table.
 * Loading gives each file an owned document or leaves it empty when missing; documents() hands out
 * non-owning nodes, so a LoadedProject must outlive any compile using them.
 */
#include "compiler/Compiler.h"
#include "common/Utf8Path.h"
#include "compiler/CompileTexts.h"

#include "common/AtomicFile.h"
#include "common/XmlDoc.h"
#include "compiler/CompileParGen.h"
#include "compiler/ForwarderConf.h"
#include "compiler/KnxRuleTable.h"
#include "compiler/LoRaWANTables.h"
#include "compiler/ParameterBlock.h"

#include <string_view>
#include <system_error>

namespace fabricor {

using namespace layout::block;

Result<Images> Compile_Project(const ProjectDocuments& documents, const CompileOptions& options) {
    // Every compile starts from fresh state: the block's reset defaults, an empty KNX table and
    // the gateway-mode LoRaWAN defaults.
    ParameterBlock block;
    block.Block_Reset();
    TLoRaWAN_ParGen parGen;
    // Set before the ParGen step so a project without ParGen.xml still carries the default server.
    parGen.Server_Add = options.defaultServer;
    TLoRaWAN_Infos infos = gatewayDefaultInfos();
    auto table = std::make_unique<KnxRuleTable>();

    block.set16(kKNXnet_Port, kKNXnet_PortValue);
    block.set16(kPort1D4, kPort1D4Value);
    block.set16(kPort1D6, kPort1D6Value);
    block.set16(kPort1D8, kPort1D8Value);

    if (documents.parGen) {
        compileParGen(documents.parGen.first_child(), options.defaultServer, block, parGen, infos);
    }

    // Written after compileParGen, so these addresses never come from the document;
    // kLoRaWAN_Address must be in the block before Read_LoRaWAN reads it back as its base.
    block.set32(kTableAddress1BC, layout::kKnxTableDeviceAddress);
    block.set32(kKNX_Table_Address, layout::kKnxTableDeviceAddress);
    block.set32(kLoRaWAN_Address, layout::kLoRaWANDeviceAddress);
    block.set32(kBaud190, kBaud190Value);
    block.set8(kEights, kEightsValue);

    // The KNX step runs even when its document is absent, with an empty node.
    const pugi::xml_node knxRoot =
        documents.knxSetAccess ? documents.knxSetAccess.first_child() : pugi::xml_node();
    if (Status status = Compile_KNX_Rules(knxRoot, options.decimalSeparator, *table, block); !status) {
        return status.asError();
    }

    // The LoRaWAN tables start from the base the block announces, right behind the KNX table; the
    // whole of image 2 must fit its buffer, which is checked before anything is laid out.
    std::vector<std::string> forwarderLines;
    const std::size_t room = layout::kImage2Capacity - layout::kKnxTableSize;
    if (Status status = Read_LoRaWAN(documents.loRaWANGateway, load32(block.bytes(), kLoRaWAN_Address), room,
                                     parGen, infos, forwarderLines);
        !status) {
        return status.asError();
    }
    const Bytes forwarder = forwarderBytes(forwarderLines);
    const std::size_t image2Size = layout::kKnxTableSize + loRaWANAreaSize(infos, forwarder.size());
    // The error carries the text entry kTextImageTooLarge with the needed size and the capacity as
    // its two numbers, in that order.
    if (image2Size > layout::kImage2Capacity) {
        return Error{"Image 2 would take " + std::to_string(image2Size) + " bytes, at most " +
                         std::to_string(layout::kImage2Capacity) + " fit",
                     kTextImageTooLarge,
                     {static_cast<long long>(image2Size), static_cast<long long>(layout::kImage2Capacity)}};
    }

    Images images;
    // Image 1 is always kBlockSize bytes, zero-filled before the block writes itself from offset
    // 0.
    images.bank1.assign(layout::kBlockSize, 0);
    block.Block_Emit(images.bank1, 0);
    images.bank2.assign(image2Size, 0);
    // Each writer returns the offset after its last byte, so the LoRaWAN data follows the KNX
    // table directly and the resize makes image 2 end where writing stopped.
    std::size_t position = Write_KNX_Table(images.bank2, layout::kKnxTableOffset, *table);
    position = Write_LoRaWAN(images.bank2, position, infos, forwarder);
    images.bank2.resize(position);
    return images;
}

// The nodes point into this object's documents and are invalid once it is destroyed; an absent
// document stays an empty node.
ProjectDocuments LoadedProject::documents() const {
    ProjectDocuments docs;
    if (parGen) {
        docs.parGen = *parGen;
    }
    if (knxSetAccess) {
        docs.knxSetAccess = *knxSetAccess;
    }
    if (loRaWANGateway) {
        docs.loRaWANGateway = *loRaWANGateway;
    }
    return docs;
}

namespace {
// Missing empties out and succeeds; Broken returns the parser's message and leaves out untouched;
// only a Loaded document replaces out.
Status loadOptional(const std::filesystem::path& path, std::unique_ptr<pugi::xml_document>& out) {
    auto doc = std::make_unique<pugi::xml_document>();
    const XmlLoad load = loadXmlFile(path, *doc);
    switch (load.state) {
    case LoadState::Missing:
        out.reset();
        return Status::success();
    case LoadState::Broken:
        return Status::failure(load.errorText);
    case LoadState::Loaded:
        break;
    }
    out = std::move(doc);
    return Status::success();
}
} // namespace

Result<LoadedProject> loadProjectDocuments(const std::filesystem::path& projectDir) {
    LoadedProject project;
    // Files are loaded in this order and the first broken one stops the loop, so later documents
    // are not read.
    for (auto [name, slot] :
         {std::pair{layout::kParGenFile, &project.parGen}, std::pair{layout::kKnxFile, &project.knxSetAccess},
          std::pair{layout::kLoRaWANFile, &project.loRaWANGateway}}) {
        if (Status status = loadOptional(projectDir / name, *slot); !status) {
            return status.asError();
        }
    }
    return project;
}

Result<LoadedProject> loadProjectFolder(const std::filesystem::path& projectDir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(projectDir, ec)) {
        return Error{"The project folder \"" + pathUtf8(projectDir) + "\" does not exist"};
    }
    return loadProjectDocuments(projectDir);
}

Result<Images> compileProjectFolder(const std::filesystem::path& projectDir, const CompileOptions& options) {
    auto project = loadProjectFolder(projectDir);
    if (!project) {
        return Error{project.error()};
    }
    // project lives until this call returns, so the nodes from documents() stay valid for the
    // whole compile.
    return Compile_Project(project->documents(), options);
}

Status writeImageFiles(const std::filesystem::path& folder, const Images& images) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Also fails when the path exists but is not a folder; the system message is added only when
    // ec was set.
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        return Status::failure("Cannot create the folder \"" + pathUtf8(folder) + "\"" +
                               (ec ? ": " + ec.message() : std::string()));
    }
    const auto asText = [](const Bytes& bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    // bank1 is written first, so a failure on bank2 leaves the new bank1 already in place.
    if (Status status = writeFileAtomic(folder / layout::kBank1File, asText(images.bank1)); !status) {
        return status;
    }
    return writeFileAtomic(folder / layout::kBank2File, asText(images.bank2));
}

Status Write_Images(const std::filesystem::path& projectDir, const Images& images) {
    return writeImageFiles(projectDir / layout::kBinFolder, images);
}

} // namespace fabricor

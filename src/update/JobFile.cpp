/*
 * Writes the update job document from the window's choices and reads it back for the updater.
 * buildJobXml appends fixed elements and one Operation per memory area: the firmware, the two bank
 * images or all three, by option. Compile_XML_Parameter_New_Boot writes that text atomically.
 * readJobFile loads a file and hands its text to parseJobXml, which checks each needed element and
 * turns ports, flags and addresses into numbers, stopping at the first error.
 */
#include "update/JobFile.h"
#include "common/Utf8Path.h"

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "common/XmlDoc.h"

#include <pugixml.hpp>

namespace fabricor {

namespace {

// The values that differ between operations, written verbatim as element texts.
struct OperationTexts {
    std::string fileName;
    const char* startAddress;
    const char* bankType;
    const char* writeCss;
    bool goToAppAfter;
};

void addText(pugi::xml_node parent, const char* name, const std::string& text) {
    pugi::xml_node node = parent.append_child(name);
    // An empty text keeps the element with no content, so every operation carries the same
    // elements.
    if (!text.empty()) {
        node.append_child(pugi::node_pcdata).set_value(text.c_str());
    }
}

// The call order fixes the element order in the document; parseJobXml looks up only some of these
// by name.
void addOperation(pugi::xml_node operations, const OperationTexts& op, bool readBack) {
    pugi::xml_node node = operations.append_child("Operation");
    addText(node, "Ope_Protection_Enabled", "");
    addText(node, "Ope_GoToBoot_Before", "0");
    addText(node, "Ope_GoToApp_Before", "0");
    addText(node, "Ope_IP_Address", "");
    addText(node, "Ope_Port", "2008");
    addText(node, "Ope_Port_Sec", "2007");
    addText(node, "Ope_Erase_Memory", "0");
    addText(node, "Ope_FileName", op.fileName);
    addText(node, "Ope_Start_Address", op.startAddress);
    addText(node, "Ope_Memory_Type", "0");
    addText(node, "Ope_Bank_Type", op.bankType);
    addText(node, "Ope_Read_Back", readBack ? "1" : "0");
    addText(node, "Ope_Write_CSS", op.writeCss);
    addText(node, "Ope_Address_CSS", "0x07A00");
    addText(node, "Ope_Command_CSS", "0x02");
    addText(node, "Ope_Write_Internal_Data", "0");
    addText(node, "Ope_WID_Address", "0x07810");
    addText(node, "Ope_WID_Command", "0x02");
    addText(node, "Ope_WID_Data", "0x00, 0x00, 0x00, 0x01");
    addText(node, "Ope_GoToApp_After", op.goToAppAfter ? "1" : "0");
}

} // namespace

Result<std::string> buildJobXml(const BootJob& job) {
    // Checked before the cast so no out-of-range value reaches UpdateOption; option 3 gives
    // "Unknown update option 3".
    if (job.option < 0 || job.option > 2) {
        return Error{"Unknown update option " + std::to_string(job.option)};
    }
    const auto option = static_cast<UpdateOption>(job.option);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Ethernet_Update");
    addText(root, "Version", "1000");
    addText(root, "Title", "Quillon - CFZ4R09 Ethernet Update");
    addText(root, "IP_Address_Dev", job.ipAddress);
    addText(root, "Application_Port", "10000");
    addText(root, "Boot_Port", "2008");
    addText(root, "Boot_Port_Sec", "2007");
    addText(root, "Address_Protection", "0x07800");
    addText(root.append_child("Protections"), "Protection", "0x460");
    pugi::xml_node operations = root.append_child("Operations");

    // Paths are joined with the platform's own separator.
    const OperationTexts firmware{pathUtf8(firmwarePath(job)), "0x8000", "1", "1",
                                  option == UpdateOption::Firmware};
    const OperationTexts image1{pathUtf8(job.projectDir / "bin" / "bank1.bin"), "0x07000", "2", "0", false};
    const OperationTexts image2{pathUtf8(job.projectDir / "bin" / "bank2.bin"), "0x80000", "2", "0", true};
    // In each option only the last operation written has Ope_GoToApp_After 1: the firmware alone
    // for option 1, otherwise bank2.
    if (option != UpdateOption::Configuration) {
        addOperation(operations, firmware, job.readBack);
    }
    if (option != UpdateOption::Firmware) {
        addOperation(operations, image1, job.readBack);
        addOperation(operations, image2, job.readBack);
    }
    return xmlToString(doc);
}

std::filesystem::path firmwarePath(const BootJob& job) {
    // An empty firmwareFile falls back to the firmware file in masterDir.
    return job.firmwareFile.empty() ? job.masterDir / kFirmwareFileName : job.firmwareFile;
}

std::optional<std::filesystem::path> missingFirmwareFile(const BootJob& job) {
    // Option 2, or any value outside the two firmware options, needs no firmware file.
    if (job.option != static_cast<int>(UpdateOption::FirmwareAndConfiguration) &&
        job.option != static_cast<int>(UpdateOption::Firmware)) {
        return std::nullopt;
    }
    const std::filesystem::path file = firmwarePath(job);
    std::error_code ec;
    // The error_code overload makes an unreadable path count as missing instead of throwing; a
    // directory also counts as missing.
    if (std::filesystem::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    return file;
}

std::filesystem::path stopFilePath(const std::filesystem::path& jobFile) {
    return jobFile.parent_path() / kStopFileName;
}

std::filesystem::path defaultJobFilePath(const std::filesystem::path& updaterDir,
                                         const WritableProbe& writable,
                                         const std::filesystem::path& workingDir) {
    return decideFolders(updaterDir, writable, workingDir).baseDir / kJobFileName;
}

Status Compile_XML_Parameter_New_Boot(const BootJob& job, const std::filesystem::path& exeDir) {
    const Result<std::string> xml = buildJobXml(job);
    if (!xml) {
        return Status::failure(xml.error());
    }
    // Nothing is written when the document cannot be built.
    return writeFileAtomic(exeDir / kJobFileName, *xml);
}

bool parseAddressText(const std::string& text, std::uint32_t& value) {
    const std::string t = trim(text);
    std::uint64_t result = 0;
    // "0x" alone is not taken as hexadecimal and then fails the decimal read.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // At most eight hexadecimal digits, so the value fits 32 bits; "0x100" gives 256.
        if (t.size() > 2 + 8) {
            return false;
        }
        for (std::size_t i = 2; i < t.size(); ++i) {
            const char c = t[i];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            result = result * 16 + static_cast<std::uint64_t>(digit);
        }
    } else {
        const auto number = parseStrictInt(t);
        // "-1" and "4294967296" are refused.
        if (!number || *number < 0 || *number > 0xFFFFFFFFLL) {
            return false;
        }
        result = static_cast<std::uint64_t>(*number);
    }
    // Both branches keep the value within 32 bits, so this narrowing loses nothing.
    value = static_cast<std::uint32_t>(result);
    return true;
}

namespace {

// An element that is present but empty yields an empty string, not an error; callers check the
// text themselves.
Result<std::string> childText(pugi::xml_node parent, const char* name, const std::string& where) {
    pugi::xml_node node = parent.child(name);
    if (!node) {
        return Error{where + ": element \"" + name + "\" is missing"};
    }
    return std::string(node.text().get());
}

Status readPort(pugi::xml_node parent, const char* name, const std::string& where, std::uint16_t& port) {
    const Result<std::string> text = childText(parent, name, where);
    if (!text) {
        return Status::failure(text.error());
    }
    const auto number = parseStrictInt(trim(*text));
    // The trimmed text must be a whole number from 1 to 65535, so "0" and "65536" are refused.
    if (!number || *number < 1 || *number > 65535) {
        return Status::failure(where + ": \"" + name + "\" is not a port number: \"" + *text + "\"");
    }
    port = static_cast<std::uint16_t>(*number);
    return Status::success();
}

Status readFlag(pugi::xml_node parent, const char* name, const std::string& where, bool& flag) {
    const Result<std::string> text = childText(parent, name, where);
    if (!text) {
        return Status::failure(text.error());
    }
    const std::string t = trim(*text);
    // Only "0" or "1" after trimming; "true" is refused.
    if (t != "0" && t != "1") {
        return Status::failure(where + ": \"" + name + "\" must be 0 or 1, not \"" + *text + "\"");
    }
    flag = t == "1";
    return Status::success();
}

} // namespace

Result<JobFile> parseJobXml(const std::string& text) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        return Error{std::string("The job file is not a valid XML document: ") + parsed.description()};
    }
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "Ethernet_Update") {
        return Error{"The job file has no \"Ethernet_Update\" root"};
    }
    JobFile job;
    const Result<std::string> ip = childText(root, "IP_Address_Dev", "Job file");
    if (!ip) {
        return Error{ip.error()};
    }
    job.ipAddress = *ip;
    // Pointers into job let one loop fill all three ports; the first bad one ends the parse.
    for (const auto& [name, port] :
         {std::pair{"Application_Port", &job.applicationPort}, std::pair{"Boot_Port", &job.bootPort},
          std::pair{"Boot_Port_Sec", &job.bootPortSec}}) {
        if (Status s = readPort(root, name, "Job file", *port); !s) {
            return Error{s.errorText};
        }
    }
    pugi::xml_node operations = root.child("Operations");
    if (!operations) {
        return Error{"Job file: element \"Operations\" is missing"};
    }
    int index = 0;
    // Operations are numbered from 1 in error texts; children of Operations with other names are
    // skipped.
    for (pugi::xml_node node : operations.children("Operation")) {
        ++index;
        const std::string where = "Operation " + std::to_string(index);
        JobOperation op;
        const Result<std::string> file = childText(node, "Ope_FileName", where);
        if (!file) {
            return Error{file.error()};
        }
        // A file name of only spaces is refused, while the untrimmed text is what gets stored.
        if (trim(*file).empty()) {
            return Error{where + ": \"Ope_FileName\" is empty"};
        }
        op.fileName = utf8Path(*file);
        const Result<std::string> start = childText(node, "Ope_Start_Address", where);
        if (!start) {
            return Error{start.error()};
        }
        if (!parseAddressText(*start, op.startAddress)) {
            return Error{where + ": \"Ope_Start_Address\" is not an address: \"" + *start + "\""};
        }
        for (const auto& [name, port] :
             {std::pair{"Ope_Port", &op.port}, std::pair{"Ope_Port_Sec", &op.portSec}}) {
            if (Status s = readPort(node, name, where, *port); !s) {
                return Error{s.errorText};
            }
        }
        for (const auto& [name, flag] :
             {std::pair{"Ope_Read_Back", &op.readBack}, std::pair{"Ope_GoToApp_After", &op.goToAppAfter}}) {
            if (Status s = readFlag(node, name, where, *flag); !s) {
                return Error{s.errorText};
            }
        }
        job.operations.push_back(std::move(op));
    }
    // An Operations element without any Operation child is an error.
    if (job.operations.empty()) {
        return Error{"Job file: no \"Operation\" to carry out"};
    }
    return job;
}

Result<JobFile> readJobFile(const std::filesystem::path& path) {
    pugi::xml_document doc;
    const XmlLoad load = loadXmlFile(path, doc);
    if (load.state == LoadState::Missing) {
        return Error{"The job file \"" + pathUtf8(path) + "\" does not exist"};
    }
    if (load.state == LoadState::Broken) {
        return Error{load.errorText};
    }
    // The loaded document is turned back into text so files and strings go through the same
    // checks.
    return parseJobXml(xmlToString(doc));
}

} // namespace fabricor

#pragma once
// Reading an ETS project file (.knxproj of ETS 4, 5 and 6): a zip archive whose "knx_master.xml"
// names the project schema, with the project in "P-XXXX/0.xml" or, when the project is protected by
// a password, in an encrypted inner "P-XXXX.zip". What is read is every group address with its
// name, description, datapoint type, Data Secure key and ranges; an address without a type of its
// own takes it from the communication objects linked to it (the device instances' own types, else
// those of their application programs in the "M-XXXX" folders, else the objects' sizes).
#include "interop/GroupAddresses.h"
#include "interop/ZipArchive.h"

#include <optional>
#include <string>
#include <string_view>

namespace fabricor {

// The oldest project schema read (ETS 4); schema 21 (ETS 6) and later protect with WinZip AES.
inline constexpr int kOldestKnxSchema = 11;
inline constexpr int kFirstAesKnxSchema = 21;

enum class KnxProjectStatus {
    Read,           // `file` holds the group addresses
    PasswordNeeded, // the project is protected and no password was given
    WrongPassword,  // the password given does not open the project
    Refused,        // `message` says why (not a project, damaged, too large, bad XML, ...)
};

struct KnxProjectRead {
    KnxProjectStatus status = KnxProjectStatus::Refused;
    std::string message; // for Refused and WrongPassword: the text the user reads
    GroupAddressFile file;
    int schema = 0;          // the project schema, "http://knx.org/xml/project/N"
    std::string projectName; // ProjectInformation's Name
    bool ok() const { return status == KnxProjectStatus::Read; }
};

// Reads the project from the bytes of the file. `password` (the project password as the user types
// it, UTF-8) is used only when the project is protected; it is not kept.
KnxProjectRead readKnxProject(std::string_view bytes,
                              const std::optional<std::string>& password = std::nullopt,
                              const ZipLimits& limits = {});

// The password of a protected project's inner zip from schema 21 on: the base64 text of
// PBKDF2-HMAC-SHA256 over the project password in UTF-16LE, salt "21.project.ets.knx.org", 65 536
// iterations, 32 bytes.
std::string knxProjectZipPassword(std::string_view password);

// The size a communication object's "ObjectSize" gives ("1 Bit", "4 Bit", "1 Byte", "2 Bytes", ...):
// up to 7 bits, or 1 to 14 bytes; nothing for any other text.
std::optional<DptSize> objectSizeOf(std::string_view text);

// A short note for the preview: the project's name and schema.
std::string knxProjectNote(const KnxProjectRead& read);

} // namespace fabricor

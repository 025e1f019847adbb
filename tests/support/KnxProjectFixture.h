#pragma once
// Small ETS project files made by the tests themselves: zip archives (the core's writer: plain,
// traditional PKWARE encryption or WinZip AES-256), and a project's documents around the group
// ranges and devices a test writes.
#include "interop/ZipArchive.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fabricor::test {

using ZipProtection = fabricor::ZipProtection;

struct ZipFile {
    std::string name;
    std::string content;
};

// A zip archive of the files (deflated), encrypted with `password` unless `protection` is None.
std::string makeZip(const std::vector<ZipFile>& files, ZipProtection protection = ZipProtection::None,
                    const std::string& password = {});

struct FixtureProject {
    int schema = 21;                   // the namespace's number in every document
    std::string style = "ThreeLevel";  // ProjectInformation's GroupAddressStyle
    std::string name = "Fixture";      // ProjectInformation's Name
    std::string groupRanges;           // the content of <GroupRanges>
    std::string topology;              // the content of <Topology> (device instances)
    std::vector<ZipFile> manufacturer; // "M-XXXX/..." files: hardware and application programs
    std::string password;              // not empty: the project is protected with it
};

// The ".knxproj" bytes of the project. A protected project has its documents in an inner "P-0001.zip",
// encrypted as ETS does for the schema (PKWARE with the password before schema 21, AES with the
// derived key from 21 on).
std::string knxprojBytes(const FixtureProject& project);

// The namespace text of a schema: "http://knx.org/xml/project/N".
std::string knxNamespace(int schema);

// The folder of the real ETS exports beside the repository ("../shared/knxproj", or the folder
// FABRICOR_KNXPROJ_DIR names); empty when it is absent.
std::filesystem::path realProjectsFolder();

} // namespace fabricor::test

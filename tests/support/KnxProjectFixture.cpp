/*
 * Builds the bytes of small ETS project archives for tests. makeZip wraps the core zip writer and
 * turns its failure into an exception. knxprojBytes assembles the master, project-information and
 * installation documents as text and zips them, nesting the documents in an encrypted inner
 * archive when the project has a password. realProjectsFolder finds a folder of real exports on
 * disk, or gives an empty path.
 */
#include "support/KnxProjectFixture.h"

#include "interop/KnxProject.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace fabricor::test {

std::string makeZip(const std::vector<ZipFile>& files, ZipProtection protection,
                    const std::string& password) {
    std::vector<ZipFileData> data;
    data.reserve(files.size());
    for (const ZipFile& file : files) {
        data.push_back({file.name, file.content});
    }
    std::string error;
    // The writer signals failure by returning no value and filling `error`; the throw below
    // carries that text, so a test fails with the writer's reason.
    std::optional<std::string> zip = writeZip(data, {.protection = protection, .password = password}, &error);
    if (!zip) {
        throw std::runtime_error("libarchive: " + error);
    }
    return std::move(*zip);
}

std::string knxNamespace(int schema) {
    return "http://knx.org/xml/project/" + std::to_string(schema);
}

std::string knxprojBytes(const FixtureProject& p) {
    const std::string head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KNX xmlns=\"" +
                             knxNamespace(p.schema) + "\" CreatedBy=\"Fixture\">\n";
    const std::string master = head + "  <MasterData Version=\"0\" />\n</KNX>\n";
    const std::string zero =
        head + "  <Project Id=\"P-0001\">\n    <Installations>\n      <Installation Name=\"\">\n" +
        "        <Topology>\n" + p.topology + "        </Topology>\n" +
        "        <GroupAddresses>\n          <GroupRanges>\n" + p.groupRanges +
        "          </GroupRanges>\n        </GroupAddresses>\n" +
        "      </Installation>\n    </Installations>\n  </Project>\n</KNX>\n";
    const std::string information = head + "  <Project Id=\"P-0001\">\n    <ProjectInformation Name=\"" +
                                    p.name + "\" GroupAddressStyle=\"" + p.style +
                                    "\" />\n  </Project>\n</KNX>\n";
    // Only schema 11 names the information document "Project.xml"; every other schema uses
    // "project.xml".
    const std::string informationName = p.schema == 11 ? "Project.xml" : "project.xml";
    std::vector<ZipFile> files{{"knx_master.xml", master}};
    if (p.password.empty()) {
        files.push_back({"P-0001/" + informationName, information});
        files.push_back({"P-0001/0.xml", zero});
    } else {
        // From kFirstAesKnxSchema on, the inner archive is AES-encrypted with the key
        // knxProjectZipPassword derives; below it, PKWARE uses the password as given.
        const bool aes = p.schema >= kFirstAesKnxSchema;
        const std::string inner = makeZip({{"0.xml", zero}, {informationName, information}},
                                          aes ? ZipProtection::Aes : ZipProtection::Pkware,
                                          aes ? knxProjectZipPassword(p.password) : p.password);
        // A protected project holds a signature entry and the inner zip in place of its two
        // documents.
        files.push_back({"P-0001.signature", "signature"});
        files.push_back({"P-0001.zip", inner});
    }
    // Manufacturer files are added last and outside any inner archive, so they are never
    // encrypted.
    files.insert(files.end(), p.manufacturer.begin(), p.manufacturer.end());
    return makeZip(files);
}

std::filesystem::path realProjectsFolder() {
    std::filesystem::path folder;
    // A non-empty FABRICOR_KNXPROJ_DIR wins; an unset or empty one falls back to "shared/knxproj"
    // three levels above the fixtures folder.
    if (const char* named = std::getenv("FABRICOR_KNXPROJ_DIR"); named != nullptr && *named != '\0') {
        folder = named;
    } else {
        folder = std::filesystem::path(FABRICOR_FIXTURES_DIR).parent_path().parent_path().parent_path() /
                 "shared" / "knxproj";
    }
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing, so a missing or unreadable folder
    // simply gives an empty path.
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

} // namespace fabricor::test

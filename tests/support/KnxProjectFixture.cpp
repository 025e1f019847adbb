#include "support/KnxProjectFixture.h"

#include "interop/KnxProject.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace fabricor::test {

namespace {

la_ssize_t appendTo(archive*, void* target, const void* buffer, size_t length) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

void check(archive* a, int status) {
    if (status < ARCHIVE_WARN) {
        throw std::runtime_error(std::string("libarchive: ") + archive_error_string(a));
    }
}

} // namespace

std::string makeZip(const std::vector<ZipFile>& files, ZipProtection protection,
                    const std::string& password) {
    std::string out;
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
    check(a.get(), archive_write_set_format_zip(a.get()));
    check(a.get(), archive_write_set_bytes_in_last_block(a.get(), 1));
    if (protection != ZipProtection::None) {
        check(a.get(), archive_write_set_options(a.get(), protection == ZipProtection::Aes
                                                              ? "zip:encryption=aes256"
                                                              : "zip:encryption=zipcrypt"));
        check(a.get(), archive_write_set_passphrase(a.get(), password.c_str()));
    }
    check(a.get(), archive_write_open(a.get(), &out, nullptr, appendTo, nullptr));
    for (const ZipFile& file : files) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), file.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.content.size()));
        check(a.get(), archive_write_header(a.get(), entry.get()));
        if (!file.content.empty() &&
            archive_write_data(a.get(), file.content.data(), file.content.size()) < 0) {
            check(a.get(), ARCHIVE_FATAL);
        }
    }
    check(a.get(), archive_write_close(a.get()));
    return out;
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
    const std::string informationName = p.schema == 11 ? "Project.xml" : "project.xml";
    std::vector<ZipFile> files{{"knx_master.xml", master}};
    if (p.password.empty()) {
        files.push_back({"P-0001/" + informationName, information});
        files.push_back({"P-0001/0.xml", zero});
    } else {
        const bool aes = p.schema >= kFirstAesKnxSchema;
        const std::string inner = makeZip({{"0.xml", zero}, {informationName, information}},
                                          aes ? ZipProtection::Aes : ZipProtection::Pkware,
                                          aes ? knxProjectZipPassword(p.password) : p.password);
        files.push_back({"P-0001.signature", "signature"});
        files.push_back({"P-0001.zip", inner});
    }
    files.insert(files.end(), p.manufacturer.begin(), p.manufacturer.end());
    return makeZip(files);
}

std::filesystem::path realProjectsFolder() {
    std::filesystem::path folder;
    if (const char* named = std::getenv("FABRICOR_KNXPROJ_DIR"); named != nullptr && *named != '\0') {
        folder = named;
    } else {
        folder = std::filesystem::path(FABRICOR_FIXTURES_DIR).parent_path().parent_path().parent_path() /
                 "shared" / "knxproj";
    }
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

} // namespace fabricor::test

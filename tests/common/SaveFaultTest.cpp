// Every file the program writes, made to fail in the ways a disk or a user can make it fail: a folder
// where the file should be, a folder without write permission, and a write that breaks off after
// the new bytes went out but before they replaced the old file. Each time the error must be reported
// naming the file, the old file must be intact and no temporary file may be left behind.
#include "app/Settings.h"
#include "common/AtomicFile.h"
#include "compiler/Compiler.h"
#include "knx/KnxDocument.h"
#include "lorawan/LoRaWANDocument.h"
#include "pargen/ParGenDocument.h"
#include "support/TempDir.h"
#include "update/JobFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <vector>

using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::TempDir;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

namespace {

struct SavedFile {
    const char* name;
    // Writes the file (or files) into the folder.
    std::function<Status(const fs::path& folder)> write;
    std::vector<std::string> files; // what the write produces, in the order it writes them
};

std::vector<SavedFile> savedFiles() {
    return {
        {"settings",
         [](const fs::path& folder) {
             SharedState state;
             state.Project_Name = "Plant B";
             state.Enable_Internet = true;
             return writeSettings(folder / "Fabricor.xml", state);
         },
         {"Fabricor.xml"}},
        {"communication parameters",
         [](const fs::path& folder) {
             ParGenRecord record;
             record[ParGenField::RfBand] = "US915";
             return writeParGenDocument(folder / "ParGen.xml", record);
         },
         {"ParGen.xml"}},
        {"LoRaWAN devices",
         [](const fs::path& folder) {
             DeviceList devices;
             devices[0].DeviceEUI = "0011223344556677";
             devices[0].DeviceName = "new";
             return writeLoRaWANDocument(folder / "LoRaWAN_Gateway.xml", devices, true);
         },
         {"LoRaWAN_Gateway.xml"}},
        {"KNX rules",
         [](const fs::path& folder) {
             KnxRow row;
             row[kKnxEnable] = "Y";
             row[kKnxSource] = "1.1.20";
             return writeKnxDocument(folder / kKnxDocumentName, std::vector<KnxRow>{row});
         },
         {kKnxDocumentName}},
        {"job file",
         [](const fs::path& folder) {
             BootJob job;
             job.ipAddress = "127.0.0.2";
             job.masterDir = folder / "MASTER";
             job.projectDir = folder / "PROJECTS" / "Plant B";
             return Compile_XML_Parameter_New_Boot(job, folder);
         },
         {kJobFileName}},
        {"images",
         [](const fs::path& folder) {
             const auto images = Compile_Project({}, {});
             if (!images) {
                 return Status::failure(images.error());
             }
             return writeImageFiles(folder, *images);
         },
         {std::string(layout::kBank1File), std::string(layout::kBank2File)}},
        {"backup copy",
         [](const fs::path& folder) {
             writeFile(folder / "source.xml", "<new/>");
             return keepBackup(folder / "source.xml");
         },
         {"source.xml.bak"}},
    };
}

// The files of a folder by name, with their bytes (folders as "<folder>").
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        out[name] = entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
    return out;
}

bool hasTemporaryFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The old files every case starts from.
void writeOldFiles(const fs::path& folder, const SavedFile& saved) {
    for (const auto& file : saved.files) {
        writeFile(folder / file, "old " + file);
    }
}

class SaveFault : public ::testing::TestWithParam<SavedFile> {
protected:
    void TearDown() override { setAtomicWriteHook(nullptr); }
    TempDir dir;
};

TEST_P(SaveFault, WritesWhenNothingFails) {
    const SavedFile& saved = GetParam();
    writeOldFiles(dir.path(), saved);
    const Status status = saved.write(dir.path());
    ASSERT_TRUE(status) << status.errorText;
    for (const auto& file : saved.files) {
        EXPECT_NE(readFile(dir / file), "old " + file) << file;
    }
    EXPECT_FALSE(hasTemporaryFile(dir.path()));
}

TEST_P(SaveFault, FolderWhereTheFileShouldBe) {
    const SavedFile& saved = GetParam();
    writeOldFiles(dir.path(), saved);
    // The first file the write produces is a folder: nothing may be replaced, the folder stays.
    const std::string& blocked = saved.files.front();
    fs::remove(dir / blocked);
    fs::create_directory(dir / blocked);
    writeFile(dir / blocked / "inside", "kept");
    const auto before = contents(dir.path());

    const Status status = saved.write(dir.path());
    ASSERT_FALSE(status);
    EXPECT_NE(status.errorText.find(blocked), std::string::npos) << status.errorText;
    auto after = contents(dir.path());
    after.erase("source.xml"); // the backup case writes its source first
    auto expected = before;
    expected.erase("source.xml");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(readFile(dir / blocked / "inside"), "kept");
}

TEST_P(SaveFault, FolderWithoutWritePermission) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no POSIX permissions (and Wine ignores their access lists)";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP()
            << "running as root: root writes into a read-only folder, so the refusal cannot be shown";
    }
#endif
    const SavedFile& saved = GetParam();
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    writeOldFiles(folder, saved);
    if (std::string(saved.name) == "backup copy") {
        writeFile(folder / "source.xml", "<new/>");
    }
    const auto before = contents(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    const Status status = saved.write(folder);
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_FALSE(status);
    EXPECT_NE(status.errorText.find(saved.files.front()), std::string::npos) << status.errorText;
    EXPECT_EQ(contents(folder), before);
}

TEST_P(SaveFault, WriteThatBreaksOffBeforeTheFileIsReplaced) {
    const SavedFile& saved = GetParam();
    writeOldFiles(dir.path(), saved);
    const fs::path folder = dir.path();
    // The break comes with the last file of the write; earlier files of the same write may be new.
    const std::string failing = saved.files.back();
    bool seenMidway = false;
    setAtomicWriteHook([&](const fs::path& target) {
        if (target.filename() != failing) {
            return true;
        }
        // Half way: the new bytes sit in a temporary file beside the target, which is still the old one.
        seenMidway = hasTemporaryFile(folder) && readFile(target) == "old " + failing;
        return false;
    });
    const Status status = saved.write(folder);
    setAtomicWriteHook(nullptr);

    EXPECT_TRUE(seenMidway);
    ASSERT_FALSE(status);
    EXPECT_NE(status.errorText.find(failing), std::string::npos) << status.errorText;
    EXPECT_EQ(readFile(dir / failing), "old " + failing);
    EXPECT_FALSE(hasTemporaryFile(folder));
}

INSTANTIATE_TEST_SUITE_P(EveryWrittenFile, SaveFault, ::testing::ValuesIn(savedFiles()),
                         [](const ::testing::TestParamInfo<SavedFile>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 }
                             }
                             return name;
                         });

} // namespace

// The demo project: its files are what the writers make of the records in DemoPlant.cpp, it passes
// every check the windows run, and it compiles, through the command-line tool as the README shows.
#include "DemoPlant.h"

#include "common/Utf8Path.h"
#include "compiler/Compiler.h"
#include "compiler/ImageDump.h"
#include "knx/KnxDocument.h"
#include "knx/KnxValidation.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANCheck.h"
#include "lorawan/LoRaWANDocument.h"
#include "pargen/ParGenCheck.h"
#include "pargen/ParGenDocument.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::TempDir;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

namespace {

fs::path demoFolder() {
    return fs::path(FABRICOR_FIXTURES_DIR) / ".." / ".." / "examples" / demo::kFolderName;
}

struct DemoFile {
    const char* name;
    std::string text;
};

std::vector<DemoFile> demoFiles() {
    return {{"ParGen.xml", parGenToString(demo::demoParGen())},
            {"LoRaWAN_Gateway.xml", lorawanDocumentText(demo::demoDevices(), true)},
            {"KNX_SetAccess.xml", knxDocumentText(demo::demoKnxRules())}};
}

// Runs fabricor-cli with the arguments; its exit code and what it printed (output, then errors).
std::pair<int, std::string> cli(const std::vector<std::string>& args) {
    const test::CliRun run = test::cli(args);
    return {run.exitCode, run.out + run.err};
}

class DemoPlant : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
};

// When a writer's format changes the committed files must follow: the test leaves the new files in
// the build folder to be copied over.
TEST_F(DemoPlant, FilesAreExactlyWhatTheWritersProduce) {
    const fs::path regenerated = fs::path(FABRICOR_BINARY_DIR) / "examples" / demo::kFolderName;
    for (const DemoFile& file : demoFiles()) {
        const fs::path committed = demoFolder() / file.name;
        const bool same = fs::exists(committed) && readFile(committed) == file.text;
        if (!same) {
            fs::create_directories(regenerated);
            writeFile(regenerated / file.name, file.text);
        }
        EXPECT_TRUE(same) << committed << " differs from the writer's output; the current one is in "
                          << (regenerated / file.name);
    }
}

TEST_F(DemoPlant, PassesTheWindowsChecks) {
    const auto parGen = readParGenDocument(demoFolder() / "ParGen.xml");
    ASSERT_TRUE(parGen.complete()) << parGen.error;
    const auto parGenFailure = checkParGen(parGen.data, parGenLayout(parGen.data));
    EXPECT_FALSE(parGenFailure) << parGenFailure->text;

    const auto lorawan = readLoRaWANDocument(demoFolder() / "LoRaWAN_Gateway.xml", true);
    ASSERT_TRUE(lorawan.complete()) << lorawan.error;
    const auto lorawanFailure = checkLoRaWANDevices(lorawan.data, true);
    EXPECT_FALSE(lorawanFailure) << lorawanFailure->text;

    const auto knx = readKnxDocument(demoFolder() / "KNX_SetAccess.xml");
    ASSERT_TRUE(knx.complete()) << knx.error;
    EXPECT_EQ(knx.data.size(), 36U);
    for (const char separator : {'.', ','}) {
        const auto knxFailure = checkKnxRules(knx.data, separator);
        EXPECT_FALSE(knxFailure) << knxFailure->text;
    }
}

// Every KNX rule works on bytes a LoRaWAN rule fills or sends: the two sides meet in the data array.
TEST_F(DemoPlant, KnxRulesUseTheBytesOfTheLoRaWANRules) {
    std::set<long long> lorawanBytes;
    int devices = 0;
    for (const TDeviceLoRa& device : demo::demoDevices()) {
        if (!device.isUsed()) {
            continue;
        }
        ++devices;
        for (const auto* rules : {&device.UpLinkRules, &device.DownLinkRules}) {
            for (const TRuleLoRa& rule : *rules) {
                const long long first = std::stoll(rule.PosBit);
                for (long long b = first; b < first + std::stoll(rule.NumBits); ++b) {
                    lorawanBytes.insert(b);
                }
            }
        }
    }
    EXPECT_EQ(devices, 8);
    for (const KnxRow& row : demo::demoKnxRules()) {
        const long long position = std::stoll(row[kKnxPosition]);
        const long long bytes = row[kKnxBitMode] == "No" ? std::stoll(row[kKnxLength]) : 1;
        for (long long b = position; b < position + bytes; ++b) {
            EXPECT_TRUE(lorawanBytes.count(b)) << row[kKnxMnemonic] << ": byte " << b;
        }
    }
}

// The README's quick start, on a copy (compile writes into the project's bin folder).
TEST_F(DemoPlant, QuickStartCommandsSucceed) {
    TempDir dir;
    const fs::path project = dir / demo::kFolderName;
    fs::copy(demoFolder(), project, fs::copy_options::recursive);

    const auto [checkExit, checkOut] = cli({"check", pathUtf8(project)});
    EXPECT_EQ(checkExit, 0) << checkOut;
    EXPECT_EQ(checkOut, "OK\n");

    const auto [compileExit, compileOut] = cli({"compile", pathUtf8(project)});
    ASSERT_EQ(compileExit, 0) << compileOut;
    EXPECT_EQ(fs::file_size(project / "bin" / "bank1.bin"), layout::kBlockSize);

    const auto [dumpExit, dumpOut] =
        cli({"dump", pathUtf8(project / "bin" / "bank1.bin"), pathUtf8(project / "bin" / "bank2.bin")});
    ASSERT_EQ(dumpExit, 0) << dumpOut;
    EXPECT_NE(dumpOut.find("bank1.KNX_Rule_Count = 36\n"), std::string::npos);
    EXPECT_NE(dumpOut.find("device[7].DevNAME = Display panel\n"), std::string::npos);
    EXPECT_EQ(dumpOut.find("device[8]."), std::string::npos) << "eight devices";

    // The same bytes as a compile straight from the documents.
    const auto images = compileProjectFolder(demoFolder(), {'.', std::string(layout::kDefaultServerAddress)});
    ASSERT_TRUE(images) << images.error();
    const std::string bank2 = readFile(project / "bin" / "bank2.bin");
    EXPECT_EQ(std::vector<std::uint8_t>(bank2.begin(), bank2.end()), images->bank2);
}

} // namespace

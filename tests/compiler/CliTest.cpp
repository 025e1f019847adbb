// Runs the built fabricor-cli on fixture projects.
#include "CompilerTestSupport.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace fabricor {
namespace {

using test::fixture;
using test::knxRow;
using test::knxXml;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::cli;
using test::CliRun;

// An empty folder still yields both images. bank1 is exactly 2048 bytes, and its last word at
// 0x7FC (read as "bank1.Checksum" in the JSON dump test) is pinned. The word at 0x6000 + 16 in
// bank2 is a device address; minus 0x80000 it gives the file offset 24576 + 36 + 9600 = 34212, the
// same arithmetic DriverTest spells out.
TEST(Cli, CompileEmptyProjectWritesBothImagesIntoBin) {
    TempDir project;
    const CliRun run = cli({"compile", project.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string bank1 = readFile(project / "bin" / "bank1.bin");
    const std::string bank2 = readFile(project / "bin" / "bank2.bin");
    ASSERT_EQ(bank1.size(), 2048U);
    EXPECT_EQ(bank1.substr(0x7FC), std::string("\x31\x12\x00\x00", 4));
    const Bytes image2(bank2.begin(), bank2.end());
    EXPECT_EQ(load32(image2, 0x6000 + 16) - 0x80000, 24576U + 36U + 9600U);
}

// A row without "Position" makes the compile fail with exit code 3, a message naming file and row,
// and no bin folder, so nothing at all is written on a document error.
TEST(Cli, MissingRequiredAttributeExitsThreeAndWritesNothing) {
    TempDir project;
    writeFile(project / "KNX_SetAccess.xml", knxXml({knxRow({}, {"Position"})}));
    const CliRun run = cli({"compile", project.path().string()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("KNX_SetAccess.xml, row 1: attribute \"Position\" is missing"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(project / "bin"));
}

// Exit code 1 is for usage errors (a separator other than "," or ".", a missing folder argument);
// 4 is for files or folders that cannot be read.
TEST(Cli, UsageAndFolderErrors) {
    TempDir project;
    EXPECT_EQ(cli({"compile", project.path().string(), "--decimal-separator", ";"}).exitCode, 1);
    EXPECT_EQ(cli({"compile"}).exitCode, 1);
    EXPECT_EQ(cli({"compile", (project / "none").string()}).exitCode, 4);
    EXPECT_EQ(cli({"dump", (project / "none.bin").string()}).exitCode, 4);
    // A folder named where an image belongs: said so, not a stream's own error.
    writeFile(project / "one.bin", "abc");
    // The folder is passed both as the only image and as the second image, so each position of
    // dump gets the same readable message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"dump", project.path().string()},
          std::vector<std::string>{"dump", (project / "one.bin").string(), project.path().string()}}) {
        const CliRun folder = cli(args);
        EXPECT_EQ(folder.exitCode, 4);
        EXPECT_NE(folder.err.find("is a folder, not an image file"), std::string::npos) << folder.err;
        // The raw stream error text must not leak into the message.
        EXPECT_EQ(folder.err.find("basic_filebuf"), std::string::npos) << folder.err;
    }
    // Three bytes are far short of the 2048 a bank1 image needs, and the error must say that size.
    writeFile(project / "short.bin", "abc");
    const CliRun shortImage = cli({"dump", (project / "short.bin").string()});
    EXPECT_EQ(shortImage.exitCode, 4);
    EXPECT_NE(shortImage.err.find("2048"), std::string::npos);
    for (const char* verb : {"compile", "dump"}) {
        const CliRun help = cli({verb, "--help"});
        EXPECT_EQ(help.exitCode, 0) << verb;
        EXPECT_NE(help.out.find("--"), std::string::npos) << verb;
    }
}

// Both separators must produce output matching the same golden dump. "--out" puts the images
// elsewhere, so the fixture folder must stay without a bin folder.
TEST(Cli, DumpOfTheSmallProjectMatchesItsGolden) {
    TempDir out;
    for (const char* separator : {",", "."}) {
        const CliRun compile = cli({"compile", fixture("compiler/small").string(), "--out",
                                    out.path().string(), "--decimal-separator", separator});
        ASSERT_EQ(compile.exitCode, 0) << compile.err;
        EXPECT_FALSE(std::filesystem::exists(fixture("compiler/small/bin")));
        const CliRun dump = cli({"dump", (out / "bank1.bin").string(), (out / "bank2.bin").string()});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_EQ(dump.out, readFile(fixture("compiler/small.dump.txt")));
    }
}

// Cutting bank2 at 0x6010 ends it exactly where the header word at 0x6000 + 16 begins, so dump
// must fail with exit 4 and name bank2.
TEST(Cli, DumpDetectsATruncatedSecondImage) {
    TempDir project;
    ASSERT_EQ(cli({"compile", project.path().string()}).exitCode, 0);
    const std::string bank2 = readFile(project / "bin" / "bank2.bin");
    writeFile(project / "cut.bin", bank2.substr(0, 0x6010));
    const CliRun run =
        cli({"dump", (project / "bin" / "bank1.bin").string(), (project / "cut.bin").string()});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("bank2"), std::string::npos) << run.err;
}

// ordered_json keeps the dump's key order, so the first key is checked to be "bank1.Field_0x000".
// The forwarder verb must print exactly the text the JSON dump reports under "forwarder", and that
// text parses once its comments are removed.
TEST(Cli, JsonDumpAndForwarderTextParse) {
    TempDir out;
    ASSERT_EQ(cli({"compile", fixture("compiler/small").string(), "--out", out.path().string()}).exitCode, 0);
    const CliRun dump = cli({"dump", "--json", (out / "bank1.bin").string(), (out / "bank2.bin").string()});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const auto fields = nlohmann::ordered_json::parse(dump.out);
    const std::string bank1 = readFile(out / "bank1.bin");
    EXPECT_EQ(fields["bank1.Checksum"], load32(Bytes(bank1.begin(), bank1.end()), 0x7FC));
    EXPECT_EQ(fields["knx[1].Position"], 83);
    EXPECT_EQ(fields["device[0].options"], 0x122);
    EXPECT_EQ(fields["rule[0].data_test"], "0A 0B");
    EXPECT_EQ(fields.begin().key(), "bank1.Field_0x000");

    const CliRun forwarder = cli({"forwarder", fixture("compiler/small").string()});
    ASSERT_EQ(forwarder.exitCode, 0) << forwarder.err;
    EXPECT_EQ(forwarder.out, fields["forwarder"].get<std::string>());
    const auto conf = nlohmann::ordered_json::parse(test::stripComments(forwarder.out));
    EXPECT_EQ(conf.begin().key(), "SX130x_conf");
    EXPECT_EQ(cli({"forwarder", (out / "missing").string()}).exitCode, 4);
    EXPECT_EQ(cli({"forwarder", "--help"}).exitCode, 0);
}

// A non-numeric "NumberBits" in an uplink rule is rejected by both verbs with exit code 3, a
// message that locates device and rule, and no bin folder.
TEST(Cli, BadLoRaWANDocumentExitsThree) {
    TempDir project;
    writeFile(project / "LoRaWAN_Gateway.xml",
              test::loraXml({{test::loraDevice(), {test::uplinkRule({{"NumberBits", "many"}})}, {}}}));
    for (const char* verb : {"compile", "forwarder"}) {
        const CliRun run = cli({verb, project.path().string()});
        EXPECT_EQ(run.exitCode, 3) << verb;
        EXPECT_NE(run.err.find("LoRaWAN_Gateway.xml, device 1, uplink rule 1: attribute \"NumberBits\""),
                  std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(project / "bin"));
}

} // namespace
} // namespace fabricor

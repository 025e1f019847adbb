/*
 * Tests the compile driver end to end: Compile_Project through compileOk, compileProjectFolder on
 * folders of XML files, and Write_Images, which puts bank1.bin and bank2.bin into a bin subfolder.
 * The tests check that output does not depend on earlier compiles and that document errors name
 * the file and write nothing. They also check that a failed write keeps the old files.
 * setAtomicWriteHook is process-wide, so the test that sets it clears it again before asserting.
 */
#include "CompilerTestSupport.h"
#include "common/AtomicFile.h"
#include "compiler/Layout.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::compileOk;
using test::Doc;
using test::knxRow;
using test::knxXml;
using test::parGenXml;
using test::Project;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The bytes as a string, to compare with what readFile returns.
std::string asText(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(CompileDriver, EmptyProjectGivesFullLengthImages) {
    const Images images = compileOk(Project{});
    EXPECT_EQ(images.bank1.size(), 2048U);
    // 24576 is the LoRaWAN block at 0x6000, 36 the header and 9600 the device area, giving the
    // forwarder text at offset 34212.
    const std::size_t conf = load32(images.bank2, layout::kLoRaWANOffset + 16) - layout::kImage2DeviceAddress;
    EXPECT_EQ(conf, 24576U + 36U + 9600U);
    EXPECT_GE(images.bank2.size(), conf);
    // 100 zero device records follow the header.
    for (std::size_t i = layout::kLoRaWANOffset + 36; i < conf; ++i) {
        ASSERT_EQ(images.bank2[i], 0) << "offset " << i;
    }
}

// A project that sets much of everything, so that leftovers of one compile would show in the next.
Project busyProject() {
    // The values differ from every default, so any state carried over from one compile would
    // change the next one's bytes.
    Project p;
    p.parGen = Doc(parGenXml({{"LoRaWAN_Mode", "End Node"},
                              {"LoRaWAN_RF_Band", "US915"},
                              {"LoRaWAN_Frequency_Sub_Band", "4"},
                              {"LoRaWAN_Activation_Method", "Activation by Personalization [ABP]"},
                              {"LoRaWAN_Device_Address", "26011BDA"},
                              {"LoRaWAN_Join_EUI", "0102030405060708"},
                              {"Eth_Conn_Device_Name", "busy"},
                              {"Eth_Conn_Enable_DNS", "1"},
                              {"KNX_ID_DEV", "2.3.4"},
                              {"WiFi_SSID", "net"}}));
    p.knx = Doc(knxXml({knxRow({{"Destination_Address", "3/3/3"}}), knxRow({{"Bit_Mode", "2"}})}));
    return p;
}

// Compiles the busy project, then one without ParGen.xml, then the busy one again. The first and
// third images must match byte for byte. The middle one must show default header fields (0x1111 at
// +20, 0 at +24, 1 at +32) and a zero KNX_ID_DEV.
TEST(CompileDriver, SameProjectGivesSameBytesWhateverWasCompiledBefore) {
    const Images first = compileOk(busyProject());
    Project withoutParGen = busyProject();
    withoutParGen.parGen = Doc();
    const Images between = compileOk(withoutParGen);
    const Images again = compileOk(busyProject());
    EXPECT_EQ(first.bank1, again.bank1);
    EXPECT_EQ(first.bank2, again.bank2);
    // And the project without "ParGen.xml" compiled with the gateway defaults, not with leftovers.
    EXPECT_EQ(load32(between.bank2, layout::kLoRaWANOffset + 20), 0x1111U);
    EXPECT_EQ(between.bank2[layout::kLoRaWANOffset + 24], 0);
    EXPECT_EQ(between.bank2[layout::kLoRaWANOffset + 32], 1);
    EXPECT_EQ(load16(between.bank1, layout::block::kKNX_ID_DEV), 0);
    EXPECT_EQ(compileOk(Project{}).bank1, compileOk(Project{}).bank1);
}

// A folder compile written through Write_Images must give files equal to the images in memory. A
// second compile after an unrelated project must rewrite identical files.
TEST(CompileDriver, FolderCompileWritesBinAndIsRepeatable) {
    TempDir dir;
    writeFile(dir / "ParGen.xml", parGenXml({{"Eth_Conn_Device_Name", "gw"}}));
    writeFile(dir / "KNX_SetAccess.xml", knxXml({knxRow()}));
    auto images = compileProjectFolder(dir.path(), {});
    ASSERT_TRUE(images.ok()) << images.error();
    ASSERT_TRUE(Write_Images(dir.path(), *images)) << "bin is created";
    const std::string bank1 = readFile(dir / "bin" / "bank1.bin");
    const std::string bank2 = readFile(dir / "bin" / "bank2.bin");
    EXPECT_EQ(bank1, asText(images->bank1));
    EXPECT_EQ(bank2, asText(images->bank2));

    // Compiling another project in between changes nothing for this one.
    TempDir other;
    writeFile(other / "ParGen.xml", parGenXml({{"LoRaWAN_Mode", "End Node"}, {"KNX_ID_DEV", "9.9.9"}}));
    ASSERT_TRUE(compileProjectFolder(other.path(), {}).ok());
    auto again = compileProjectFolder(dir.path(), {});
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(Write_Images(dir.path(), *again));
    EXPECT_EQ(readFile(dir / "bin" / "bank1.bin"), bank1);
    EXPECT_EQ(readFile(dir / "bin" / "bank2.bin"), bank2);
}

TEST(CompileDriver, DocumentErrorsNameTheFileAndWriteNothing) {
    struct Case {
        const char* file;
        std::string content;
        std::string expected;
    };
    // Each case uses a fresh folder. A missing attribute is reported with its row; malformed KNX
    // and ParGen texts name the file, ParGen also giving the line. An empty LoRaWAN_Gateway.xml is
    // an error, not an absent document.
    const Case cases[] = {
        {"KNX_SetAccess.xml", knxXml({knxRow(), knxRow({}, {"Source_Address"})}),
         "KNX_SetAccess.xml, row 2: attribute \"Source_Address\" is missing"},
        {"KNX_SetAccess.xml", "<BACnet_to_KNX><KNX_in_Write><row></KNX_in_Write>", "\"KNX_SetAccess.xml\""},
        {"ParGen.xml", "<Par_Gen><Eth_Conn_Device_Name>x</Par_Gen>",
         "\"ParGen.xml\" is not a valid XML document (line 1"},
        {"LoRaWAN_Gateway.xml", "", "\"LoRaWAN_Gateway.xml\""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / c.file, c.content);
        const auto result = compileProjectFolder(dir.path(), {});
        ASSERT_FALSE(result.ok()) << c.file;
        EXPECT_NE(result.error().find(c.expected), std::string::npos) << result.error();
        EXPECT_FALSE(std::filesystem::exists(dir / "bin"));
    }
    // A folder that does not exist fails, and its path is part of the message.
    const auto missing = compileProjectFolder("/nonexistent/fabricor/project", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("/nonexistent/fabricor/project"), std::string::npos);
}

TEST(CompileDriver, FailedImageWriteIsReportedAndKeepsTheOldFiles) {
    TempDir dir;
    writeFile(dir / "bin" / "bank1.bin", "old1");
    writeFile(dir / "bin" / "bank2.bin", "old2");
    const Images images = compileOk(Project{});
    // The hook returns false only for bank2.bin, which makes that one write fail. It is cleared
    // before the ASSERT below, because a failed ASSERT returns at once and would leave the hook
    // active for later tests.
    setAtomicWriteHook([](const std::filesystem::path& path) { return path.filename() != "bank2.bin"; });
    const Status status = Write_Images(dir.path(), images);
    setAtomicWriteHook({});
    ASSERT_FALSE(status);
    EXPECT_NE(status.errorText.find("bank2.bin"), std::string::npos) << status.errorText;
    EXPECT_EQ(readFile(dir / "bin" / "bank2.bin"), "old2");

    // A file where the bin folder should be.
    TempDir blocked;
    // A regular file named bin blocks creating the folder, and the error must say so.
    writeFile(blocked / "bin", "not a folder");
    const Status refused = Write_Images(blocked.path(), images);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.errorText.find("bin"), std::string::npos);
}

} // namespace
} // namespace fabricor

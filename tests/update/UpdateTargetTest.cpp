// Where the gateway will be after the update: read back from the compiled image 1, named alike by
// the update window and fabricor-cli update, and the same whether the communication parameters were
// saved from the form's defaults or never saved.
#include "update/UpdateTarget.h"
#include "compiler/Layout.h"
#include "lang/StringTable.h"
#include "pargen/ParGenDocument.h"
#include "pargen/ParGenRecord.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "update/UpdateRoad.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fabricor;
using namespace fabricor::test;

namespace {

using F = ParGenField;

void setOctets(ParGenRecord& record, F first, std::array<const char*, 4> octets) {
    for (int i = 0; i < 4; ++i) {
        record[first + i] = octets[static_cast<std::size_t>(i)];
    }
}

// Compiles the project as "Update Device" does and reads the target back.
UpdateTarget compiledTarget(const std::filesystem::path& projectDir) {
    // Uses EXPECT rather than ASSERT, so a failed compile or read is reported with the compiler's
    // text or the read error and the case still goes on.
    const UpdateStepResult compiled = compileForUpdate(projectDir, '.');
    EXPECT_TRUE(compiled.ok()) << compiled.text;
    const Result<UpdateTarget> target = readUpdateTarget(projectDir);
    EXPECT_TRUE(target.ok()) << (target ? "" : target.error());
    // On a failed read a default UpdateTarget comes back, so the caller's comparisons fail instead
    // of dereferencing an empty Result.
    return target ? *target : UpdateTarget{};
}

} // namespace

TEST(UpdateTarget, ImageOneTellsAddressMaskGatewayAndWhereTheyCameFrom) {
    Load_Default_Strings();
    struct Case {
        const char* name;
        std::function<void(ParGenRecord&)> edit; // null: no "ParGen.xml" at all
        NetworkSettings expected;
        bool builtInDefaults;
    };
    // The first two cases expect the same network and differ only in builtInDefaults: no
    // ParGen.xml gives true, a file saved straight from the form gives false; of the two DHCP
    // cases only the cable one sets dhcp.
    const Case cases[] = {
        {"never saved", nullptr, {{192, 168, 2, 205}, {255, 255, 255, 0}, std::nullopt, false}, true},
        {"saved as the form shows it",
         [](ParGenRecord&) {},
         {{192, 168, 2, 205}, {255, 255, 255, 0}, std::nullopt, false},
         false},
        {"static with a gateway",
         [](ParGenRecord& r) {
             setOctets(r, F::EthernetIp1, {"10", "1", "2", "3"});
             setOctets(r, F::EthernetSm1, {"255", "255", "0", "0"});
             setOctets(r, F::EthernetGat1, {"10", "1", "0", "1"});
             r[F::EthernetEnGat] = "1";
         },
         {{10, 1, 2, 3}, {255, 255, 0, 0}, DottedAddress{10, 1, 0, 1}, false},
         false},
        {"gateway typed but not enabled",
         [](ParGenRecord& r) {
             // Gateway octets alone are not enough: with EthernetEnGat at "0" the expected gateway
             // is std::nullopt, and address and mask stay at the defaults.
             setOctets(r, F::EthernetGat1, {"10", "1", "0", "1"});
             r[F::EthernetEnGat] = "0";
         },
         {{192, 168, 2, 205}, {255, 255, 255, 0}, std::nullopt, false},
         false},
        {"DHCP on the cable",
         [](ParGenRecord& r) { r[F::EthConnDhcpCable] = "1"; },
         {{192, 168, 2, 205}, {255, 255, 255, 0}, std::nullopt, true},
         false},
        {"DHCP on Wi-Fi only",
         [](ParGenRecord& r) { r[F::EthConnDhcpWifi] = "1"; },
         {{192, 168, 2, 205}, {255, 255, 255, 0}, std::nullopt, false},
         false},
    };
    // Each case gets its own TempDir, so a ParGen.xml written for one case never reaches the next;
    // a null edit leaves the folder empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.edit) {
            // What OK of the communication window writes for the form as shown, then edited.
            ParGenRecord record = parGenAsEdited(ParGenRecord());
            // The edit is applied on top of the form's defaults, so every field it does not touch
            // keeps the value the form shows.
            c.edit(record);
            ASSERT_TRUE(writeParGenDocument(dir / "ParGen.xml", record));
        }
        const UpdateTarget target = compiledTarget(dir.path());
        EXPECT_EQ(target.network, c.expected);
        EXPECT_EQ(target.builtInDefaults, c.builtInDefaults);
    }
}

// The form shows, for a project never saved, exactly what the compile loads then: the device's
// address is the parameter block's reset default, the one the update window starts with.
TEST(UpdateTarget, TheFormsDefaultsAreWhatAnUnsavedProjectLoads) {
    // Each octet is compared as decimal text, since the record holds strings and the layout
    // defaults are numbers.
    const ParGenRecord form = parGenAsEdited(ParGenRecord());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form[F::EthernetIp1 + i], std::to_string(layout::kDefaultEthernetIp[i]));
        EXPECT_EQ(form[F::EthernetSm1 + i], std::to_string(layout::kDefaultEthernetSm[i]));
    }
    EXPECT_FALSE(form.checked(F::EthernetEnGat));
    EXPECT_FALSE(form.checked(F::EthConnDhcpCable));
}

TEST(UpdateTarget, TheDemoMovesTheGatewayAndSaysSo) {
    Load_Default_Strings();
    TempDir dir;
    // Copies the demo project into a fresh folder, so the compile writes its bin output there and
    // not into the source tree.
    for (const auto& entry : std::filesystem::directory_iterator(sourceRoot() / "examples" / "Demo Plant")) {
        std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    }
    const UpdateTarget target = compiledTarget(dir.path());
    EXPECT_EQ(dottedText(target.network.address), "192.168.10.20");
    EXPECT_EQ(target.network.gateway, (DottedAddress{192, 168, 10, 1}));
    EXPECT_EQ(updateTargetText(target),
              "The configuration gives the device the address 192.168.10.20, mask 255.255.255.0, gateway "
              "192.168.10.1.\n" +
                  langText(kTextTargetFromProject));
    EXPECT_EQ(updateTargetJson(target),
              "{\"address\":\"192.168.10.20\",\"mask\":\"255.255.255.0\","
              "\"gateway\":\"192.168.10.1\",\"dhcp\":false,\"source\":\"project\"}");
    EXPECT_TRUE(targetMovesAway(target, Ipv4Address{{192, 168, 1, 50}}));
    EXPECT_FALSE(targetMovesAway(target, Ipv4Address{{192, 168, 10, 20}}));
    EXPECT_EQ(targetMovesText(target),
              "This is not the address typed above: after the update the device answers at 192.168.10.20.");

    // Under DHCP the address afterwards is not known: nothing is said to move.
    UpdateTarget dhcp = target;
    dhcp.network.dhcp = true;
    EXPECT_FALSE(targetMovesAway(dhcp, Ipv4Address{{192, 168, 1, 50}}));
    EXPECT_NE(updateTargetText(dhcp).find("DHCP"), std::string::npos);
}

TEST(UpdateTarget, NeverSavedParametersAreNamedInTheQuestionAndTheRefusal) {
    Load_Default_Strings();
    TempDir dir;
    // An empty folder has no ParGen.xml, so the compile uses the built-in defaults and
    // builtInDefaults must be set.
    const UpdateTarget target = compiledTarget(dir.path());
    ASSERT_TRUE(target.builtInDefaults);
    EXPECT_EQ(
        updateTargetText(target),
        "The configuration gives the device the address 192.168.2.205, mask 255.255.255.0, no gateway.\n" +
            langText(kTextTargetDefaults));
    // Both the question and the refusal must quote the same summary of the default address, mask
    // and gateway.
    for (const std::string& text : {unsavedParGenQuestion(target), unsavedParGenRefusal(target)}) {
        EXPECT_NE(text.find("address 192.168.2.205, mask 255.255.255.0, no gateway"), std::string::npos)
            << text;
    }
    EXPECT_NE(unsavedParGenRefusal(target).find("--yes"), std::string::npos);
    EXPECT_EQ(updateTargetJson(target), "{\"address\":\"192.168.2.205\",\"mask\":\"255.255.255.0\","
                                        "\"gateway\":null,\"dhcp\":false,\"source\":\"defaults\"}");
}

TEST(UpdateTarget, MissingShortOrDamagedImageIsAnErrorNamingTheFile) {
    TempDir dir;
    // Before any compile there is no bin/bank1.bin, and the error must name that file.
    const Result<UpdateTarget> missing = readUpdateTarget(dir.path());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("bank1.bin"), std::string::npos);

    ASSERT_TRUE(compileForUpdate(dir.path(), '.').ok());
    std::string bank1 = readFile(dir / "bin" / "bank1.bin");
    // A compiled image is exactly one block long; the bytes are kept in memory to be rewritten
    // below.
    ASSERT_EQ(bank1.size(), layout::kBlockSize);
    ASSERT_TRUE(readUpdateTarget(dir.path()));

    // A 100-byte prefix cannot hold the block and is refused.
    writeFile(dir / "bin" / "bank1.bin", bank1.substr(0, 100));
    EXPECT_FALSE(readUpdateTarget(dir.path()));

    // bank1 still holds the full image, so this writes a full-length file with one byte at the
    // Ethernet address offset changed and the checksum left as it was; the read must fail and say
    // checksum.
    bank1[layout::block::kEthernet_IP] = 10; // an address changed behind the checksum's back
    writeFile(dir / "bin" / "bank1.bin", bank1);
    const Result<UpdateTarget> damaged = readUpdateTarget(dir.path());
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().find("checksum"), std::string::npos);
}

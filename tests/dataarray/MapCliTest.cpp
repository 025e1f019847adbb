// Runs the built fabricor-cli's "map" verb on small projects and on the demo.
#include "dataarray/DataArrayTestSupport.h"
#include "support/RunCli.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace fabricor::test {
namespace {

// A project with planted conflicts: device 2 rule 1 writes over device 1 rule 2; KNX row 2
// straddles device 1's two values (and shares a byte with row 1); KNX row 3 uses bytes no LoRaWAN
// rule touches, and nothing takes device 2's byte.
void writePlantedProject(const std::filesystem::path& dir) {
    // KNX rows take bytes 0..1, 1..2 and 100..101. Device 1's uplinks take 0..1 and 2..3, and
    // device 2's uplink takes byte 3 alone, so it lands on the last byte of device 1's rule 2.
    writeFile(dir / "KNX_SetAccess.xml", knxXml({knxAt(0, 2), knxAt(1, 2), knxAt(100, 2)}));
    writeFile(dir / "LoRaWAN_Gateway.xml",
              loraXml({deviceWith({uplinkAt(0, 2), uplinkAt(2, 2)}), deviceWith({uplinkAt(3, 1)})}));
}

// Expected JSON for a LoRaWAN use; devices and rules are numbered from 1, and first and last are
// inclusive byte indices.
nlohmann::json use(const std::string& source, int device, int rule, int first, int last) {
    return {{"source", source}, {"device", device}, {"rule", rule}, {"first", first}, {"last", last}};
}
// Expected JSON for a KNX use, numbered by row from 1, with no device or rule key.
nlohmann::json knxUse(int row, int first, int last) {
    return {{"source", "knx"}, {"row", row}, {"first", first}, {"last", last}};
}

TEST(MapCli, JsonNamesExactlyThePlantedRules) {
    TempDir project;
    writePlantedProject(project.path());
    const CliRun run = cli({"map", "--json", project.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    // The map always spans 1536 bytes, whatever the project uses.
    EXPECT_EQ(json["size"], 1536);
    // The uses come with every KNX row first, then the uplinks by device and rule, which is the
    // order this array must match.
    EXPECT_EQ(json["uses"], nlohmann::json::array({knxUse(1, 0, 1), knxUse(2, 1, 2), knxUse(3, 100, 101),
                                                   use("uplink", 1, 1, 0, 1), use("uplink", 1, 2, 2, 3),
                                                   use("uplink", 2, 1, 3, 3)}));
    // Touching and overlapping uses merge into one range: 0..1, 1..2, 2..3 and 3..3 become 0..3,
    // while 100..101 stays apart.
    EXPECT_EQ(json["used"], nlohmann::json::parse("[[0, 3], [100, 101]]")) << "the used ranges";
    std::vector<std::string> found;
    // Reduces each finding to "kind first..last" followed by K<row> for KNX or
    // <source><device>.<rule>, so the whole list compares as strings.
    for (const auto& f : json["findings"]) {
        std::string line = f["kind"].get<std::string>() + " " + std::to_string(f["first"].get<int>()) + ".." +
                           std::to_string(f["last"].get<int>());
        for (const auto& u : f["uses"]) {
            line += u["source"] == "knx"
                        ? " K" + std::to_string(u["row"].get<int>())
                        : " " + u["source"].get<std::string>() + std::to_string(u["device"].get<int>()) +
                              "." + std::to_string(u["rule"].get<int>());
        }
        found.push_back(line);
    }
    // KNX row 2 (bytes 1..2) reads byte 1 of uplink 1.1 and byte 2 of uplink 1.2, so it gives two
    // partial findings. Byte 3 of device 2 has no KNX reader, and bytes 100..101 have no LoRaWAN
    // writer, so both are orphans.
    EXPECT_EQ(found,
              (std::vector<std::string>{"overlap 3..3 uplink1.2 uplink2.1", "partial 1..1 K2 uplink1.1",
                                        "partial 2..2 K2 uplink1.2", "knx-overlap 1..1 K1 K2",
                                        "orphan 3..3 uplink2.1", "orphan 100..101 K3"}));
}

TEST(MapCli, TextListsRunsAndFindings) {
    TempDir project;
    writePlantedProject(project.path());
    const CliRun run = cli({"map", project.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Data array: 1536 bytes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("100..101"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Findings: 6"), std::string::npos) << run.out;
    // The text form pads the kind name into a column, so this match depends on the exact spacing
    // before the byte.
    EXPECT_NE(run.out.find("overlap     3"), std::string::npos) << run.out;
}

TEST(MapCli, StrictFailsOnFindingsOnly) {
    TempDir planted;
    writePlantedProject(planted.path());
    // --strict turns any finding into exit code 2.
    EXPECT_EQ(cli({"map", "--strict", planted.path().string()}).exitCode, 2);

    TempDir clean;
    // One KNX row and one uplink over the same bytes 0..1 leave nothing to report, so strict mode
    // exits 0 with an empty findings array.
    writeFile(clean / "KNX_SetAccess.xml", knxXml({knxAt(0, 2)}));
    writeFile(clean / "LoRaWAN_Gateway.xml", loraXml({deviceWith({uplinkAt(0, 2)})}));
    const CliRun run = cli({"map", "--strict", "--json", clean.path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["findings"], nlohmann::json::array());
}

TEST(MapCli, Errors) {
    TempDir project;
    // With no project path the verb exits 1, and a directory that does not exist gives 4.
    EXPECT_EQ(cli({"map"}).exitCode, 1);
    EXPECT_EQ(cli({"map", (project / "none").string()}).exitCode, 4);

    // Truncated XML is a read failure: exit 4, the file is named on stderr, and nothing is printed
    // to stdout.
    writeFile(project / "LoRaWAN_Gateway.xml", "<LoRaWAN_Gateway><");
    const CliRun broken = cli({"map", project.path().string()});
    EXPECT_EQ(broken.exitCode, 4);
    EXPECT_NE(broken.err.find("LoRaWAN_Gateway.xml"), std::string::npos) << broken.err;
    EXPECT_TRUE(broken.out.empty());

    // Well-formed XML whose rule has no readable PositionBit exits 3 and names the attribute,
    // again with empty stdout.
    writeFile(project / "LoRaWAN_Gateway.xml", loraXml({deviceWith({uplinkRule({}, {"PositionBit"})})}));
    const CliRun unreadable = cli({"map", "--json", project.path().string()});
    EXPECT_EQ(unreadable.exitCode, 3);
    EXPECT_NE(unreadable.err.find("PositionBit"), std::string::npos) << unreadable.err;
    EXPECT_TRUE(unreadable.out.empty());
}

// The untouched demo reads as a finished plant: no conflicts and no orphans, no finding at all.
TEST(MapCli, TheDemoHasNoFindings) {
    const std::filesystem::path demo = sourceRoot() / "examples" / "Demo Plant";
    const CliRun run = cli({"map", "--json", demo.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    // A non-empty uses list shows the demo was really read, so the empty findings check below
    // means something.
    EXPECT_FALSE(json["uses"].empty());
    EXPECT_TRUE(json["findings"].empty()) << json["findings"].dump();
}

} // namespace
} // namespace fabricor::test

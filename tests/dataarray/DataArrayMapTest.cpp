/*
 * Tests the data-array map built from a project's KNX and LoRaWAN rules: the uses it records, the
 * findings it reports, the JSON and text it renders, and the byte runs, used ranges and collapsed
 * bands derived from it. Each test describes a SmallProject, turns it into documents, builds the
 * map, and compares the results as plain values. Findings are mostly compared through
 * findingLines, which renders each one as "kind first..last: uses" in the map's order. Other tests
 * read the same documents from a temporary folder, or pass edited rules that take the place of the
 * saved documents.
 */
#include "dataarray/DataArrayTestSupport.h"

#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace fabricor::test {
namespace {

class DataArrayMapTest : public ::testing::Test {
protected:
    // Runs before each test, so finding messages are built from the default string table;
    // JsonKeepsTextsValid then sets one entry of its own.
    void SetUp() override { Load_Default_Strings(); }

    // Builds the map the way the application does, from a project's documents. If building fails,
    // the EXPECT records the error text and an empty map is returned, so the calling test keeps
    // running and reports its own mismatches as well.
    static DataArrayMap mapOf(const SmallProject& small) {
        const Project project = small.documents();
        auto map = buildDataArrayMap(project.documents());
        EXPECT_TRUE(map.ok()) << (map.ok() ? "" : map.error());
        return map.ok() ? std::move(map).value() : DataArrayMap{};
    }
};

// One table-driven finding case: the name becomes the failure trace, and findings holds the
// expected lines in the map's order.
struct FindingCase {
    const char* name;
    SmallProject project;
    std::vector<std::string> findings;
};

const FindingCase kFindingCases[] = {
    {"a KNX value over a LoRaWAN value of the same bytes is clean",
     {{knxAt(0, 2)}, {deviceWith({uplinkAt(0, 2)})}},
     {}},
    {"two uplink rules of one device write a byte twice",
     {{knxAt(0, 3)}, {deviceWith({uplinkAt(0, 2), uplinkAt(1, 2)})}},
     {"overlap 1..1: Uplink device 1, rule 1; Uplink device 1, rule 2"}},
    {"two devices write the same bytes",
     {{knxAt(4, 2)}, {deviceWith({uplinkAt(4, 2)}), deviceWith({uplinkAt(4, 2)})}},
     {"overlap 4..5: Uplink device 1, rule 1; Uplink device 2, rule 1"}},
    {"a KNX value straddles the end of one LoRaWAN value and the start of the next",
     {{knxAt(1, 2)}, {deviceWith({uplinkAt(0, 2), uplinkAt(2, 2)})}},
     {"partial 1..1: KNX row 1; Uplink device 1, rule 1",
      "partial 2..2: KNX row 1; Uplink device 1, rule 2"}},
    {"a downlink rule half under a KNX value",
     {{knxAt(10, 2)}, {deviceWith({}, {downlinkAt(11, 2)})}},
     {"partial 11..11: KNX row 1; Downlink device 1, rule 1", "gap 10..10: KNX row 1"}},
    {"a KNX rule no LoRaWAN rule touches",
     {{knxAt(0, 1), knxAt(10, 2)}, {deviceWith({uplinkAt(0, 1)})}},
     {"orphan 10..11: KNX row 2"}},
    {"an uplink rule whose bytes nobody uses, a downlink rule whose bytes nobody fills",
     {{}, {deviceWith({uplinkAt(20, 2)}, {downlinkAt(30, 4)})}},
     {"orphan 20..21: Uplink device 1, rule 1", "orphan 30..33: Downlink device 1, rule 1"}},
    {"an uplink relayed to another device's downlink goes somewhere",
     {{}, {deviceWith({uplinkAt(30, 2)}), deviceWith({}, {downlinkAt(30, 2)})}},
     {}},
    {"a KNX value only partly filled from LoRaWAN",
     {{knxAt(40, 4)}, {deviceWith({uplinkAt(40, 1), uplinkAt(43, 1)})}},
     {"gap 41..42: KNX row 1"}},
    {"two KNX rules on the same byte",
     {{knxAt(50, 2), knxAt(51, 2)}, {deviceWith({uplinkAt(50, 3)})}},
     {"knx-overlap 51..51: KNX row 1; KNX row 2"}},
    {"bit-mode KNX rules sharing a byte without sharing a bit",
     {{knxAt(60, 4, "0"), knxAt(60, 4, "4")}, {deviceWith({uplinkAt(60, 1)})}},
     {}},
    {"bit-mode KNX rules sharing a bit",
     {{knxAt(60, 5, "0"), knxAt(60, 4, "4")}, {deviceWith({uplinkAt(60, 1)})}},
     {"knx-overlap 60..60: KNX row 1; KNX row 2"}},
    {"a bit-mode KNX value across two LoRaWAN bytes",
     {{knxAt(70, 8, "4")}, {deviceWith({uplinkAt(70, 1), uplinkAt(71, 1)})}},
     {"partial 70..70: KNX row 1; Uplink device 1, rule 1",
      "partial 71..71: KNX row 1; Uplink device 1, rule 2"}},
    {"a bit-mode KNX value inside a LoRaWAN byte",
     {{knxAt(80, 3, "2")}, {deviceWith({uplinkAt(80, 1)})}},
     {}},
    {"disabled rules and devices take no part",
     {{knxAt(0, 2), knxAt(1, 2, "No", "N"), knxAt(5, 1, "No", " n ")},
      {deviceWith({uplinkAt(0, 2), uplinkAt(1, 2, "N")}, {downlinkAt(9, 1, "n")}),
       deviceWith({uplinkAt(0, 2)}, {}, "y")}},
     {}},
    {"rules past the end of the array",
     {{knxAt(1499, 2)}, {deviceWith({uplinkAt(1499, 2), uplinkAt(1535, 3)})}},
     {"outside 1500..1500: KNX row 1", "outside 1536..1537: Uplink device 1, rule 2",
      "orphan 1535..1537: Uplink device 1, rule 2"}},
    {"rules that move nothing",
     {{knxAt(7, 0)}, {deviceWith({uplinkAt(3, 0)})}},
     {"empty 3..3: Uplink device 1, rule 1", "empty 7..7: KNX row 1"}},
    {"every finding involving a rule, in kind order",
     {{knxAt(1, 2), knxAt(2, 1), knxAt(100, 1)}, {deviceWith({uplinkAt(0, 2), uplinkAt(1, 1)})}},
     {"overlap 1..1: Uplink device 1, rule 1; Uplink device 1, rule 2",
      "partial 1..1: KNX row 1; Uplink device 1, rule 1", "knx-overlap 2..2: KNX row 1; KNX row 2",
      "gap 2..2: KNX row 1", "orphan 2..2: KNX row 2", "orphan 100..100: KNX row 3"}},
};

// SCOPED_TRACE attaches the case name to every failure, so a mismatch in the shared loop points to
// its row of the table.
TEST_F(DataArrayMapTest, FindingKinds) {
    for (const FindingCase& c : kFindingCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findingLines(mapOf(c.project)), c.findings);
    }
}

TEST_F(DataArrayMapTest, UsesFollowTheDocumentsNumbering) {
    // Disabled rows and devices keep their numbers: the numbers are those of the windows' rows.
    SmallProject small{{knxAt(0, 1, "No", "N"), knxAt(3, 4, "5")},
                       {deviceWith({uplinkAt(0, 1)}, {}, "N"),
                        deviceWith({uplinkAt(0, 1, "N"), uplinkAt(8, 2)}, {downlinkAt(9, 1)})}};
    // KNX row 1 and device 1 are disabled, and so is device 2's first uplink. That leaves three
    // uses, listed KNX first, then uplink, then downlink.
    const DataArrayMap map = mapOf(small);
    ASSERT_EQ(map.uses.size(), 3U);
    EXPECT_EQ(map.size, 1536);

    const DataArrayUse& knx = map.uses[0];
    EXPECT_EQ(knx.source, UseSource::Knx);
    EXPECT_EQ(knx.row, 2);
    EXPECT_TRUE(knx.bitMode);
    // Row 2 starts at byte 3 with start bit 5, so its first bit is 3*8+5 = 29. Its 4 bits are
    // 29..32, which span bytes 3 and 4.
    EXPECT_EQ(knx.firstBit, 3 * 8 + 5);
    EXPECT_EQ(knx.bitCount, 4);
    EXPECT_EQ(knx.firstByte(), 3);
    EXPECT_EQ(knx.lastByte(), 4);

    // Device 2's second uplink rule covers bytes 8..9. It keeps the number 2 even though rule 1 is
    // disabled.
    const DataArrayUse& up = map.uses[1];
    EXPECT_EQ(up.source, UseSource::Uplink);
    EXPECT_EQ(up.device, 2);
    EXPECT_EQ(up.rule, 2);
    EXPECT_EQ(up.firstByte(), 8);
    EXPECT_EQ(up.lastByte(), 9);

    const DataArrayUse& down = map.uses[2];
    EXPECT_EQ(down.source, UseSource::Downlink);
    EXPECT_EQ(down.device, 2);
    EXPECT_EQ(down.rule, 1);
}

TEST_F(DataArrayMapTest, EndNodeModeTakesEveryDevice) {
    // The compile takes the devices of an end node whatever their "Enable" holds; so does the map.
    SmallProject small{{}, {deviceWith({uplinkAt(0, 1)}, {}, "N"), deviceWith({uplinkAt(0, 1)}, {}, "N")}};
    // With the end-node mode set in the parameter document, both devices count even though their
    // Enable is "N". Both write byte 0, which gives one overlap, and nothing reads byte 0, so each
    // rule is also an orphan.
    small.parGen = parGenXml({{"LoRaWAN_Mode", "End Node"}});
    const DataArrayMap map = mapOf(small);
    EXPECT_EQ(findingLines(map),
              (std::vector<std::string>{"overlap 0..0: Uplink device 1, rule 1; Uplink device 2, rule 1",
                                        "orphan 0..0: Uplink device 1, rule 1",
                                        "orphan 0..0: Uplink device 2, rule 1"}));
}

TEST_F(DataArrayMapTest, ARuleTheCompilerCannotReadFailsTheMapWithTheCompilersMessage) {
    // The KNX row passes "Position" as the second argument to knxRow, and the build fails. The
    // error must name both the row and "Position".
    SmallProject badKnx{{knxRow({}, {"Position"})}, {}};
    const Project knxProject = badKnx.documents();
    const auto knxMap = buildDataArrayMap(knxProject.documents());
    ASSERT_FALSE(knxMap.ok());
    EXPECT_NE(knxMap.error().find("row 1"), std::string::npos) << knxMap.error();
    EXPECT_NE(knxMap.error().find("Position"), std::string::npos) << knxMap.error();

    // A non-numeric PositionBit on the first uplink rule fails the build. The error must locate it
    // as "device 1, uplink rule 1".
    SmallProject badLoRa{{}, {deviceWith({uplinkRule({{"PositionBit", "ten"}})})}};
    const Project loraProject = badLoRa.documents();
    const auto loraMap = buildDataArrayMap(loraProject.documents());
    ASSERT_FALSE(loraMap.ok());
    EXPECT_NE(loraMap.error().find("device 1, uplink rule 1"), std::string::npos) << loraMap.error();

    // A disabled rule is not read, as in the compile.
    SmallProject disabledBad{{knxRow({{"Enable", "N"}}, {"Position"})}, {}};
    const Project disabledProject = disabledBad.documents();
    EXPECT_TRUE(buildDataArrayMap(disabledProject.documents()).ok());
}

// A missing folder fails. A KNX document that is not well-formed XML fails with an error naming
// the file. After that same file is rewritten with one valid row, the map holds exactly one use.
TEST_F(DataArrayMapTest, FolderReadingReportsMissingFoldersAndBrokenDocuments) {
    TempDir dir;
    EXPECT_FALSE(buildDataArrayMap(dir / "missing").ok());
    writeFile(dir / "KNX_SetAccess.xml", "<BACnet_to_KNX><KNX_in_Write>");
    const auto broken = buildDataArrayMap(dir.path());
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("KNX_SetAccess.xml"), std::string::npos) << broken.error();

    writeFile(dir / "KNX_SetAccess.xml", knxXml({knxAt(0, 1)}));
    const auto map = buildDataArrayMap(dir.path());
    ASSERT_TRUE(map.ok());
    EXPECT_EQ(map->uses.size(), 1U);
}

// The rules of the editor windows, not saved yet, stand in for their documents, numbered as the
// tables show them: blank rows, devices and rules before a used one keep their places.
TEST_F(DataArrayMapTest, RulesBeingEditedAreMappedAsTheTablesNumberThem) {
    TempDir dir;
    writeFile(dir / "KNX_SetAccess.xml", knxXml({knxAt(0, 2)}));
    writeFile(dir / "LoRaWAN_Gateway.xml", loraXml({deviceWith({uplinkAt(10, 1)})}));
    // Empty EditedRules must leave the saved documents in charge, so the findings match those of
    // the plain folder build.
    const auto saved = buildDataArrayMap(dir.path(), EditedRules{});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(findingLines(*saved), findingLines(*buildDataArrayMap(dir.path())));
    EXPECT_EQ(saved->count(FindingKind::KnxOverlap), 0U);

    // KNX: row 1 as saved, row 2 blank, row 3 typed over row 1's second byte.
    const auto knxRowAt = [](int position, int length) {
        // Builds an editor table row from knxAt's attribute pairs. Each attribute's column is its
        // index in kKnxAttributes plus one, so column indices start at 1.
        KnxRow row;
        for (const auto& [name, value] : knxAt(position, length)) {
            const auto at = std::find(kKnxAttributes.begin(), kKnxAttributes.end(), name);
            row[static_cast<int>(at - kKnxAttributes.begin()) + 1] = value;
        }
        return row;
    };
    EditedRules edited;
    // The table is sized to kKnxMaxRows. Index 1 stays blank, so the row filled at index 2 is
    // reported as row 3. Rows 1 (bytes 0..1) and 3 (bytes 1..2) share byte 1.
    edited.knxRows = std::vector<KnxRow>(kKnxMaxRows);
    (*edited.knxRows)[0] = knxRowAt(0, 2);
    (*edited.knxRows)[2] = knxRowAt(1, 2);
    // LoRaWAN: device row 1 empty, row 2 with one uplink, row 4 with a blank rule before one that
    // writes over row 2's.
    const auto uplink = [](const std::string& position, const std::string& bytes) {
        // Fills just the fields the map reads for an uplink rule, from the two strings given.
        TRuleLoRa rule;
        rule.Port = "1";
        rule.StartBit = "0";
        rule.NumBits = bytes;
        rule.PosBit = position;
        return rule;
    };
    // Engaging the devices makes the window's devices replace the saved document's. Indices 1 and
    // 3 are devices 2 and 4. Device 4's first rule is blank, so the rule at byte 21 is rule 2, and
    // it overlaps device 2's bytes 20..21 at byte 21.
    edited.devices.emplace();
    (*edited.devices)[1].DeviceName = "two";
    (*edited.devices)[1].UpLinkRules = {uplink("20", "2")};
    (*edited.devices)[3].DeviceName = "four";
    (*edited.devices)[3].UpLinkRules = {TRuleLoRa{}, uplink("21", "1")};
    const auto map = buildDataArrayMap(dir.path(), edited);
    ASSERT_TRUE(map.ok()) << map.error();
    const std::vector<std::string> lines = findingLines(*map);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "knx-overlap 1..1: KNX row 1; KNX row 3"), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "overlap 21..21: Uplink device 2, rule 1; Uplink device 4, rule 2"),
              lines.end())
        << ::testing::PrintToString(lines);
    // The saved device at byte 10 is no longer there: the window's devices replace the document's.
    EXPECT_TRUE(std::none_of(map->uses.begin(), map->uses.end(),
                             [](const DataArrayUse& u) { return !u.isKnx() && u.firstByte() == 10; }));

    // An edited row the compiler cannot read is named by its table row.
    (*edited.knxRows)[4] = knxRowAt(3, 1);
    (*edited.knxRows)[4][kKnxLength] = "300";
    // Index 4 is table row 5. A length of 300 makes the build refuse, and the error must name "row
    // 5" by its table position.
    const auto refused = buildDataArrayMap(dir.path(), edited);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("row 5"), std::string::npos) << refused.error();
}

TEST_F(DataArrayMapTest, JsonShape) {
    // KNX rows 1..2 and uplinks 0..1 and 2..3 join into the used range 0..3. The bit-mode row at
    // 60 and the downlink at 60 make 60..60. The row with length 0 adds no use, so there are five
    // uses, not six.
    SmallProject small{{knxAt(1, 2), knxAt(60, 3, "2"), knxAt(9, 0)},
                       {deviceWith({uplinkAt(0, 2), uplinkAt(2, 2)}, {downlinkAt(60, 1)})}};
    const DataArrayMap map = mapOf(small);
    const nlohmann::json json = nlohmann::json::parse(dataArrayJson(map));

    ASSERT_TRUE(json.is_object());
    // The four top-level keys checked below are size, used, uses and findings.
    EXPECT_EQ(json.size(), 4U);
    EXPECT_EQ(json["size"], 1536);
    EXPECT_EQ(json["used"], nlohmann::json::parse("[[0, 3], [60, 60]]"));
    // The rule that moves nothing covers no byte: only its finding names it.
    ASSERT_EQ(json["uses"].size(), 5U);
    EXPECT_EQ(json["uses"][0],
              nlohmann::json::parse(R"({"source": "knx", "row": 1, "first": 1, "last": 2})"));
    // A bit-mode use also carries "bits", with its start bit within the first byte and its bit
    // count.
    EXPECT_EQ(json["uses"][1], nlohmann::json::parse(R"({"source": "knx", "row": 2, "first": 60, "last": 60,
                                                         "bits": {"start": 2, "count": 3}})"));
    EXPECT_EQ(json["uses"][2], nlohmann::json::parse(
                                   R"({"source": "uplink", "device": 1, "rule": 1, "first": 0, "last": 1})"));
    EXPECT_EQ(json["uses"][3], nlohmann::json::parse(
                                   R"({"source": "uplink", "device": 1, "rule": 2, "first": 2, "last": 3})"));
    EXPECT_EQ(
        json["uses"][4],
        nlohmann::json::parse(R"({"source": "downlink", "device": 1, "rule": 1, "first": 60, "last": 60})"));

    // The first finding is the partial overlap of KNX row 1 (bytes 1..2) with uplink rule 1 (bytes
    // 0..1) at byte 1. Its "uses" repeats each use's JSON, and its message is copied from the map
    // unchanged.
    ASSERT_EQ(json["findings"].size(), map.findings.size());
    const nlohmann::json& partial = json["findings"][0];
    EXPECT_EQ(partial["kind"], "partial");
    EXPECT_EQ(partial["first"], 1);
    EXPECT_EQ(partial["last"], 1);
    EXPECT_EQ(partial["uses"], nlohmann::json::parse(R"([{"source": "knx", "row": 1, "first": 1, "last": 2},
        {"source": "uplink", "device": 1, "rule": 1, "first": 0, "last": 1}])"));
    EXPECT_EQ(partial["message"], map.findings[0].message);
    EXPECT_NE(partial["message"].get<std::string>().find("Uplink device 1, rule 1"), std::string::npos);
    // Every finding has the same five keys: kind, first, last, uses and message.
    for (const auto& finding : json["findings"]) {
        EXPECT_EQ(finding.size(), 5U) << finding.dump();
    }
    // The "empty" finding comes from the zero-length KNX row, so it names row 3.
    const auto empty = std::find_if(json["findings"].begin(), json["findings"].end(),
                                    [](const auto& f) { return f["kind"] == "empty"; });
    ASSERT_NE(empty, json["findings"].end());
    EXPECT_EQ((*empty)["uses"][0]["row"], 3);
}

TEST_F(DataArrayMapTest, JsonKeepsTextsValid) {
    // Messages come from the string table, which a language file may replace.
    Lang_Strings.set(5756, "KNX \"row\" %d\\\t");
    SmallProject small{{knxAt(0, 1)}, {}};
    const nlohmann::json json = nlohmann::json::parse(dataArrayJson(mapOf(small)));
    EXPECT_NE(json["findings"][0]["message"].get<std::string>().find("KNX \"row\" 1\\\t"), std::string::npos);
}

TEST_F(DataArrayMapTest, RunsGroupBytesWithTheSameRules) {
    // The uses are 0 (KNX bytes 1..2), 1 (uplink bytes 0..1) and 2 (uplink bytes 2..3). So byte 0
    // has {1}, byte 1 has {0,1}, byte 2 has {0,2} and byte 3 has {2}. No two neighbouring bytes
    // share the same set, so there are four runs.
    SmallProject small{{knxAt(1, 2)}, {deviceWith({uplinkAt(0, 2), uplinkAt(2, 2)})}};
    const DataArrayMap map = mapOf(small);
    const auto runs = dataArrayRuns(map);
    ASSERT_EQ(runs.size(), 4U);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[0].last, 0);
    EXPECT_EQ(runs[0].uses, (std::vector<std::size_t>{1}));
    EXPECT_EQ(runs[1].first, 1);
    EXPECT_EQ(runs[1].uses, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(runs[2].first, 2);
    EXPECT_EQ(runs[2].uses, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(runs[3].first, 3);
    EXPECT_EQ(runs[3].last, 3);

    // The text shows the run for byte 1 as its byte number, padding, and the names of both uses.
    // "Findings: 2" counts the two partial findings.
    const std::string text = dataArrayText(map);
    EXPECT_NE(text.find("Data array: 1536 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("  1" + std::string(11, ' ') + "KNX row 1 1/2/3; Uplink device 1, rule 1 (dev)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Findings: 2"), std::string::npos) << text;
}

TEST_F(DataArrayMapTest, ManyConflictsStayBounded) {
    // A hand-made document with every uplink rule on the same bytes lists a bounded number of
    // findings and counts the rest.
    std::vector<Attributes> rules(220, uplinkAt(0, 4));
    SmallProject small{{}, {deviceWith(rules)}};
    const DataArrayMap map = mapOf(small);
    const std::size_t pairs = 220 * 219 / 2;
    EXPECT_EQ(map.findings.size() + map.omittedFindings, pairs + 220); // overlaps, then one orphan each
    EXPECT_LE(map.findings.size(), kMaxDataArrayFindings);

    // Thousands of rules on the same bytes: past the full list the pairs compared are bounded, so
    // the count left out becomes a lower bound instead of a quadratic walk.
    std::vector<Attributes> stacked(9000, uplinkAt(0, 4));
    SmallProject huge{{}, {deviceWith(stacked)}};
    const DataArrayMap bounded = mapOf(huge);
    // 9000 rules would give 9000*8999/2 = 40495500 pairs. The listed and omitted findings together
    // must stay below that, which shows that not every pair is visited.
    const std::size_t stackedPairs = 9000ULL * 8999ULL / 2;
    EXPECT_EQ(bounded.findings.size(), kMaxDataArrayFindings);
    EXPECT_GT(bounded.omittedFindings, 0U);
    EXPECT_LT(bounded.findings.size() + bounded.omittedFindings, stackedPairs);
}

} // namespace
} // namespace fabricor::test

namespace fabricor::test {
namespace {

// A byte's tooltip names the bits a bit-mode KNX rule takes of that byte.
TEST_F(DataArrayMapTest, BitModeRulesNameTheirBitsPerByte) {
    // Builds a bit-mode KNX use directly, without a project. Bit numbers count from bit 0 of byte
    // 0.
    const auto bitUse = [](long long firstBit, long long count) {
        DataArrayUse use;
        use.source = UseSource::Knx;
        use.bitMode = true;
        use.firstBit = firstBit;
        use.bitCount = count;
        return use;
    };
    struct Case {
        DataArrayUse use;
        long long byte;
        std::string text;
    } const cases[] = {
        {bitUse(8 * 3 + 2, 3), 3, "bits 2 to 4"},
        {bitUse(8 * 3 + 7, 1), 3, "bit 7"},
        {bitUse(8 * 3 + 0, 8), 3, "bits 0 to 7"},
        {bitUse(8 * 3 + 6, 4), 3, "bits 6 to 7"}, // a run over the byte's end: this byte's part
        {bitUse(8 * 3 + 6, 4), 4, "bits 0 to 1"},
        {bitUse(8 * 3 + 2, 3), 4, ""}, // a byte the rule does not touch
        {bitUse(8 * 3 + 2, 0), 3, ""}, // a rule that moves nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(useBitsText(c.use, c.byte), c.text) << c.use.firstBit << "+" << c.use.bitCount;
    }
    // A rule in byte mode gets no bit text, even when its bit fields are set.
    DataArrayUse whole = bitUse(8 * 3, 16);
    whole.bitMode = false; // a rule in byte mode takes whole bytes: nothing to add
    EXPECT_EQ(useBitsText(whole, 3), "");
}

} // namespace
} // namespace fabricor::test

namespace fabricor::test {
namespace {

// The used ranges: what the window's used-ranges view and the map's JSON show.
TEST_F(DataArrayMapTest, UsedRangesJoinTouchingRulesAndKeepGapsApart) {
    struct Case {
        const char* name;
        SmallProject project;
        std::vector<ByteRange> ranges;
    } const cases[] = {
        {"an empty project uses nothing", {}, {}},
        {"one byte", {{knxAt(7, 1)}}, {{7, 7}}},
        {"adjacent rules of both sides make one range",
         {{knxAt(10, 2)}, {deviceWith({uplinkAt(12, 3)}, {downlinkAt(15, 1)})}},
         {{10, 15}}},
        {"overlapping rules make one range", {{knxAt(20, 4), knxAt(22, 4)}}, {{20, 25}}},
        {"one free byte keeps two ranges apart", {{knxAt(0, 2), knxAt(3, 1)}}, {{0, 1}, {3, 3}}},
        {"ranges come in byte order whatever the rules' order",
         {{knxAt(900, 2)}, {deviceWith({uplinkAt(40, 1)})}},
         {{40, 40}, {900, 901}}},
        {"a bit-mode rule uses its bytes, even for one bit",
         {{knxAt(50, 1, "7"), knxAt(60, 10, "6")}},
         {{50, 50}, {60, 61}}},
        {"a disabled rule and a rule that moves nothing use nothing",
         {{knxAt(5, 2, "No", "N"), knxAt(9, 0)}},
         {}},
        {"the array's last byte", {{}, {deviceWith({uplinkAt(kDataArrayBytes - 1, 1)})}}, {{1535, 1535}}},
        {"a rule past the array's end is cut at the last byte",
         {{}, {deviceWith({uplinkAt(kDataArrayBytes - 2, 8)})}},
         {{1534, 1535}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usedByteRanges(mapOf(c.project)), c.ranges) << c.name;
    }
}

TEST_F(DataArrayMapTest, UsedRangeBandsShowUsedLinesAndCollapseTheRest) {
    // Lines are 48 bytes, so the 1536-byte array has 32 lines, numbered 0..31. A line that holds a
    // used byte appears whole, and each stretch of unused lines becomes one gap band.
    constexpr int kLine = 48;
    const auto line = [](long long n) { return UsedRangeBand{false, n * kLine, n * kLine + kLine - 1}; };
    const auto gap = [](long long first, long long last) { return UsedRangeBand{true, first, last}; };
    struct Case {
        const char* name;
        SmallProject project;
        std::vector<UsedRangeBand> bands;
    } const cases[] = {
        {"an empty project is one gap", {}, {gap(0, 1535)}},
        {"a byte on the first line", {{knxAt(3, 1)}}, {line(0), gap(48, 1535)}},
        {"a range over a line's end shows both lines", {{knxAt(46, 4)}}, {line(0), line(1), gap(96, 1535)}},
        {"separate ranges keep the gap between them",
         {{knxAt(0, 1), knxAt(200, 1)}},
         {line(0), gap(48, 191), line(4), gap(240, 1535)}},
        {"the last line, with nothing before it",
         {{}, {deviceWith({uplinkAt(kDataArrayBytes - 1, 1)})}},
         {gap(0, 1487), line(31)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usedRangeBands(mapOf(c.project), kLine), c.bands) << c.name;
    }
    // Every byte falls in exactly one band, in order.
    const auto bands = usedRangeBands(mapOf(SmallProject{{knxAt(100, 200), knxAt(1000, 1)}}), kLine);
    // This walk checks that bands tile the array. Each band must start right after the previous
    // one ends, and the last band must end at byte 1535.
    long long next = 0;
    for (const UsedRangeBand& band : bands) {
        EXPECT_EQ(band.first, next);
        next = band.last + 1;
    }
    EXPECT_EQ(next, kDataArrayBytes);
}

} // namespace
} // namespace fabricor::test

// ETS project files (.knxproj): the key a protected ETS 6 project's inner zip opens with, the group
// addresses with their types (their own or their linked objects'), Data Secure, the three address
// styles, the ranges, and every kind of bad file refused with one clear message. The project's own
// small projects are made here; the real ETS exports beside the repository are read when present.
#include "interop/KnxProject.h"
#include "common/Text.h"
#include "interop/KnxImport.h"
#include "lang/StringTable.h"
#include "support/KnxProjectFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fabricor {
namespace {

using test::FixtureProject;
using test::knxNamespace;
using test::knxprojBytes;
using test::makeZip;
using test::ZipFile;
using test::ZipProtection;

// Fixture for the tests that compare against langText, which needs the default strings loaded
// first.
class KnxProject : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
};

// Returns the first entry with that name, or nullptr when no entry has it.
const GroupAddressEntry* entryNamed(const GroupAddressFile& file, const std::string& name) {
    const auto it = std::find_if(file.entries.begin(), file.entries.end(),
                                 [&](const GroupAddressEntry& e) { return e.name == name; });
    return it == file.entries.end() ? nullptr : &*it;
}

// Returns the first plan item with that name, or nullptr when no item has it.
const ImportItem* itemNamed(const KnxImportPlan& plan, const std::string& name) {
    const auto it = std::find_if(plan.items.begin(), plan.items.end(),
                                 [&](const ImportItem& i) { return i.name == name; });
    return it == plan.items.end() ? nullptr : &*it;
}

// Plans the import into an empty document with the default gateway address, so every item's action
// depends on the read file alone.
KnxImportPlan planOf(const GroupAddressFile& file, bool includeSecure = false) {
    return planKnxImport({}, file, {}, kDefaultGatewayKnxAddress, KnxImportOptions{includeSecure});
}

// The expected key strings are fixed results of the derivation; each password's output must match
// its key exactly.
TEST(KnxProjectKey, ZipPasswordOfKnownProjectPasswords) {
    const struct {
        const char* password;
        const char* key;
    } cases[] = {
        {"a", "+FAwP4iI7/Pu4WB3HdIHbbFmteLahPAVkjJShKeozAA="},
        {"test", "2+IIP7ErCPPKxFjJXc59GFx2+w/1VTLHjJ2duc04CYQ="},
        // Characters outside ASCII and beyond U+FFFF (a surrogate pair in UTF-16).
        {"Penn\xC2\xA5w1se \xF0\x9F\xA4\xA1", "ZjlYlh+eTtoHvFadU7+EKvF4jOdEm7WkP49uanOMMk0="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(knxProjectZipPassword(c.password), c.key) << c.password;
    }
}

// Bit sizes are accepted for 1, 2 and 4 bits and byte sizes from 1 to 14; 8 Bit, 0 and 15 Bytes,
// other words and empty text give no size. DptSize's second field is true for bits.
TEST(KnxProjectKey, ObjectSizes) {
    const struct {
        const char* text;
        std::optional<DptSize> size;
    } cases[] = {
        {"1 Bit", DptSize{1, true}},     {"2 Bit", DptSize{2, true}},
        {"4 Bit", DptSize{4, true}},     {"1 Byte", DptSize{1, false}},
        {"2 Bytes", DptSize{2, false}},  {"14 Bytes", DptSize{14, false}},
        {"8 Bit", std::nullopt},         {"15 Bytes", std::nullopt},
        {"LegacyVarData", std::nullopt}, {"", std::nullopt},
        {"0 Bytes", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(objectSizeOf(c.text), c.size) << c.text;
    }
}

// ---- a project whose addresses take their types every way there is ---------------------------------

constexpr const char* kProgram = "M-00FA_A-0001-01-0000";
// The hardware-to-program id that the device instance points at; Hardware.xml maps it to kProgram.
constexpr const char* kHardwareProgram = "M-00FA_H-1_HP-0001-01-0000";

// Builds the manufacturer's two files: Hardware.xml links kHardwareProgram to the application
// program, and the program declares four objects, each with one reference. O-1 has DPST-9-1 in 2
// bytes, O-2 only a size of 1 byte, O-3 DPST-7-1 that its reference overrides, and O-4 DPST-9-4.
std::vector<ZipFile> manufacturerFiles(int schema) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KNX xmlns=\"" +
                             knxNamespace(schema) + "\"><ManufacturerData><Manufacturer RefId=\"M-00FA\">";
    const std::string tail = "</Manufacturer></ManufacturerData></KNX>\n";
    const std::string p = kProgram;
    const std::string hardware = head + "<Hardware><Hardware Id=\"M-00FA_H-1\"><Hardware2Programs>" +
                                 "<Hardware2Program Id=\"" + kHardwareProgram +
                                 "\"><ApplicationProgramRef RefId=\"" + p +
                                 "\" /></Hardware2Program></Hardware2Programs></Hardware></Hardware>" + tail;
    const std::string program =
        head + "<ApplicationPrograms><ApplicationProgram Id=\"" + p + "\"><Static><ComObjects>\n" + //
        "<ComObject Id=\"" + p + "_O-1\" ObjectSize=\"2 Bytes\" DatapointType=\"DPST-9-1\" />\n" +
        "<ComObject Id=\"" + p + "_O-2\" ObjectSize=\"1 Byte\" />\n" + "<ComObject Id=\"" + p +
        "_O-3\" ObjectSize=\"2 Bytes\" DatapointType=\"DPST-7-1\" />\n" + "<ComObject Id=\"" + p +
        "_O-4\" ObjectSize=\"2 Bytes\" DatapointType=\"DPST-9-4\" />\n" +
        "</ComObjects><ComObjectRefs>\n" + //
        "<ComObjectRef Id=\"" + p + "_O-1_R-1\" RefId=\"" + p + "_O-1\" />\n" + "<ComObjectRef Id=\"" + p +
        "_O-2_R-2\" RefId=\"" + p + "_O-2\" />\n" +
        // The reference's own type and size win over its object's.
        "<ComObjectRef Id=\"" + p + "_O-3_R-3\" RefId=\"" + p + "_O-3\" DatapointType=\"DPST-14-56\" " +
        "ObjectSize=\"4 Bytes\" />\n" + //
        "<ComObjectRef Id=\"" + p + "_O-4_R-4\" RefId=\"" + p + "_O-4\" />\n" +
        "</ComObjectRefs></Static></ApplicationProgram></ApplicationPrograms>" + tail;
    // Both paths lie inside the archive, in the manufacturer's folder.
    return {{"M-00FA/Hardware.xml", hardware}, {"M-00FA/" + p + ".xml", program}};
}

// One device whose objects are linked as the schema writes links: "Links" with the address's short
// Id and the object's Id relative to its program from schema 20 on, "Connectors" with full Ids before.
std::string device(int schema,
                   const std::vector<std::tuple<std::string, std::string, std::string>>& objects) {
    std::string out = "<Area Id=\"P-0001-0_A-1\" Address=\"1\"><Line Id=\"P-0001-0_L-1\" Address=\"1\">"
                      "<DeviceInstance Id=\"P-0001-0_DI-1\" Address=\"1\" Hardware2ProgramRefId=\"" +
                      std::string(kHardwareProgram) + "\"><ComObjectInstanceRefs>\n";
    // Each tuple holds the reference id, the instance's own type (empty for none) and the
    // space-separated short ids of the addresses it links.
    for (const auto& [object, dpt, links] : objects) {
        const std::string own = dpt.empty() ? "" : " DatapointType=\"" + dpt + "\"";
        if (schema >= 20) {
            out += "<ComObjectInstanceRef RefId=\"" + object + "\"" + own + " Links=\"" + links + "\" />\n";
        } else {
            out += "<ComObjectInstanceRef RefId=\"" + std::string(kProgram) + "_" + object + "\"" + own +
                   "><Connectors>";
            // Before schema 20 the first linked address is written as Send and the rest as
            // Receive, with the project prefix added to each id.
            bool first = true;
            for (const std::string& ga : split(links, ' ')) {
                out += std::string(first ? "<Send" : "<Receive") + " GroupAddressRefId=\"P-0001-0_" + ga +
                       "\" />";
                first = false;
            }
            out += "</Connectors></ComObjectInstanceRef>\n";
        }
    }
    return out + "</ComObjectInstanceRefs></DeviceInstance></Line></Area>\n";
}

// Ten addresses in a Sensors range nested in Plant, each testing one way of getting a type; with
// the empty default password the project is written unprotected.
FixtureProject typedProject(int schema, const std::string& password = {}) {
    FixtureProject p;
    p.schema = schema;
    p.password = password;
    p.groupRanges =
        "<GroupRange Id=\"P-0001-0_GR-1\" Name=\"Plant\" RangeStart=\"2048\" RangeEnd=\"4095\">\n"
        "<GroupRange Id=\"P-0001-0_GR-2\" Name=\"Sensors\" RangeStart=\"2048\" RangeEnd=\"2303\">\n"
        "<GroupAddress Id=\"P-0001-0_GA-1\" Address=\"2049\" Name=\"Temperature\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-2\" Address=\"2050\" Name=\"Level\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-3\" Address=\"2051\" Name=\"Power\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-4\" Address=\"2052\" Name=\"Subtypes\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-5\" Address=\"2053\" Name=\"Disagree\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-6\" Address=\"2054\" Name=\"Instance\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-7\" Address=\"2055\" Name=\"Own\" DatapointType=\"DPST-1-1\" "
        "Description=\"its own type\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-8\" Address=\"2056\" Name=\"Secure\" DatapointType=\"DPST-1-1\" "
        "Key=\"q6uDOgtYLk7E+HVwJvn0ng==\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-9\" Address=\"2057\" Name=\"Unlinked\" />\n"
        "<GroupAddress Id=\"P-0001-0_GA-10\" Address=\"2058\" Name=\"Several\" "
        "DatapointType=\"DPST-5-1 DPST-5-4\" />\n"
        "</GroupRange>\n</GroupRange>\n";
    // Worked links: Temperature links only O-1, giving DPST-9-1; Level only O-2, a size without a
    // type; Power only O-3, whose reference gives DPST-14-56 in 4 bytes; Subtypes O-1 and O-4,
    // both of main type 9; Disagree O-1 and O-2, 2 bytes against 1; Instance O-2 again, but with
    // the instance's own DPST-5-1.
    p.topology = device(schema, {{"O-1_R-1", "", "GA-1 GA-4 GA-5"},
                                 {"O-2_R-2", "", "GA-2 GA-5"},
                                 {"O-3_R-3", "", "GA-3"},
                                 {"O-4_R-4", "", "GA-4"},
                                 {"O-2_R-2", "DPST-5-1", "GA-6"}});
    p.manufacturer = manufacturerFiles(schema);
    return p;
}

TEST_F(KnxProject, TypesComeFromTheAddressOrItsLinkedObjects) {
    // Links as schema 20 on writes them (unprotected and AES), and as schema 11 and 14 write them
    // (PKWARE-protected).
    const struct {
        int schema;
        const char* password;
    } cases[] = {{20, ""}, {21, "secret"}, {14, "secret"}, {11, "secret"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        // The password is passed as a string even when it is empty; the unprotected schema 20 case
        // still reads.
        const KnxProjectRead read =
            readKnxProject(knxprojBytes(typedProject(c.schema, c.password)), std::string(c.password));
        ASSERT_TRUE(read.ok()) << read.message;
        EXPECT_EQ(read.schema, c.schema);
        EXPECT_EQ(read.projectName, "Fixture");
        // All ten addresses come back whatever the schema or protection.
        ASSERT_EQ(read.file.entries.size(), 10U);
        const GroupAddressFile& file = read.file;
        EXPECT_EQ(entryNamed(file, "Temperature")->dpt, "DPST-9-1");
        EXPECT_EQ(entryNamed(file, "Temperature")->typeSource, TypeSource::LinkedObjects);
        EXPECT_EQ(entryNamed(file, "Level")->objectSize, (DptSize{1, false}));
        EXPECT_EQ(entryNamed(file, "Power")->dpt, "DPST-14-56");
        // DPST-9-1 and DPST-9-4 share main type 9, so the address gets DPT-9 instead of being
        // marked as differing.
        EXPECT_EQ(entryNamed(file, "Subtypes")->dpt, "DPT-9") << "only the subtypes differ: the main type";
        EXPECT_TRUE(entryNamed(file, "Disagree")->linkedTypesDiffer);
        EXPECT_EQ(entryNamed(file, "Instance")->dpt, "DPST-5-1") << "the instance's own type first";
        EXPECT_EQ(entryNamed(file, "Own")->typeSource, TypeSource::File);
        EXPECT_EQ(entryNamed(file, "Own")->description, "its own type");
        EXPECT_TRUE(entryNamed(file, "Secure")->secure);
        EXPECT_FALSE(entryNamed(file, "Own")->secure);
        EXPECT_EQ(entryNamed(file, "Unlinked")->dpt, "");

        // The plan says which addresses took their type from the linked objects, and why the others
        // are skipped.
        const KnxImportPlan plan = planOf(file);
        // Skipped items must match their reason exactly; added items need only contain the
        // expected text, because their details carry more.
        const struct {
            const char* name;
            ImportAction action;
            std::string details;
        } items[] = {
            {"Temperature", ImportAction::Add, "Length 2 (bytes); " + langText(6101) + " DPST-9-1"},
            {"Level", ImportAction::Add, "Length 1 (bytes); " + langText(6102) + " 1 Byte"},
            {"Power", ImportAction::Add, "Length 4 (bytes); " + langText(6101) + " DPST-14-56"},
            {"Subtypes", ImportAction::Add, "Length 2 (bytes); " + langText(6101) + " DPT-9"},
            {"Disagree", ImportAction::Skip, langText(6103)},
            {"Instance", ImportAction::Add, "Length 1 (bytes); " + langText(6101) + " DPST-5-1"},
            {"Own", ImportAction::Add, "Length 1 (bits)"},
            {"Secure", ImportAction::Skip, langText(6100)},
            {"Unlinked", ImportAction::Skip, langText(5719)},
            {"Several", ImportAction::Add, "Length 1 (bytes)"},
        };
        for (const auto& expected : items) {
            const ImportItem* item = itemNamed(plan, expected.name);
            ASSERT_NE(item, nullptr) << expected.name;
            EXPECT_EQ(item->action, expected.action) << expected.name;
            if (expected.action == ImportAction::Skip) {
                EXPECT_EQ(item->details, expected.details) << expected.name;
            } else {
                EXPECT_NE(item->details.find(expected.details), std::string::npos)
                    << expected.name << ": " << item->details;
                // Details that name 6101 or 6102 mark a type or size taken from links; the
                // expected side is told apart by the word linked in its text, so Own and Several,
                // whose types are their own, must name neither.
                EXPECT_EQ(item->details.find(langText(6101)) != std::string::npos ||
                              item->details.find(langText(6102)) != std::string::npos,
                          expected.details.find("linked") != std::string::npos)
                    << expected.name;
            }
        }
        // The secure address is skipped here without a warning; the warning comes only when it is
        // included.
        EXPECT_TRUE(plan.warnings.empty());
        EXPECT_FALSE(plan.refused());
    }
}

TEST_F(KnxProject, DataSecureAddressesComeOnlyWhenAskedForAndWithAWarning) {
    // Schema 21 without a password, so the project reads unprotected.
    const KnxProjectRead read = readKnxProject(knxprojBytes(typedProject(21)));
    ASSERT_TRUE(read.ok()) << read.message;
    // By default the secure address is skipped but still listed under its address: 2056 = 2048 +
    // 8, shown as 1/0/8.
    const KnxImportPlan left = planOf(read.file);
    EXPECT_EQ(itemNamed(left, "Secure")->action, ImportAction::Skip);
    EXPECT_EQ(itemNamed(left, "Secure")->key, "1/0/8");

    const KnxImportPlan taken = planOf(read.file, true);
    const ImportItem* secure = itemNamed(taken, "Secure");
    EXPECT_EQ(secure->action, ImportAction::Add);
    EXPECT_NE(secure->details.find(langText(6104)), std::string::npos) << secure->details;
    // One warning, counting the one secure address that was taken.
    ASSERT_EQ(taken.warnings.size(), 1U);
    EXPECT_EQ(taken.warnings.front(), fillMessage(langText(6105), {1}));
    // A rule for 1/0/8 is among the changes, so the included secure address is also written.
    const auto rule = std::find_if(taken.changes.begin(), taken.changes.end(),
                                   [](const auto& c) { return c.second[kKnxDestination] == "1/0/8"; });
    EXPECT_NE(rule, taken.changes.end());
}

TEST_F(KnxProject, AddressesShowInTheProjectsStyleAndBecomeThreeLevelRules) {
    const struct {
        const char* style;
        const char* shown;
    } cases[] = {{"ThreeLevel", "1/2/3"}, {"TwoLevel", "1/515"}, {"Free", "2563"}};
    // 2563 = 2048 + 512 + 3 gives three-level 1/2/3 (main << 11, middle << 8), two-level 1/515
    // (515 in the low 11 bits) and free 2563; in every style the rule's destination is
    // three-level.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        FixtureProject p;
        p.style = c.style;
        p.groupRanges =
            "<GroupRange Name=\"All\" RangeStart=\"2048\" RangeEnd=\"4095\">"
            "<GroupAddress Id=\"P-0001-0_GA-1\" Address=\"2563\" Name=\"Light\" DatapointType=\"DPT-1\" />"
            "<GroupAddress Id=\"P-0001-0_GA-2\" Address=\"0\" Name=\"Zero\" DatapointType=\"DPT-1\" />"
            "</GroupRange>";
        const KnxProjectRead read = readKnxProject(knxprojBytes(p));
        ASSERT_TRUE(read.ok()) << read.message;
        const KnxImportPlan plan = planOf(read.file);
        ASSERT_EQ(plan.items.size(), 2U);
        EXPECT_EQ(plan.items[0].key, c.shown);
        EXPECT_EQ(plan.items[0].line, 10) << "the line of the address in 0.xml";
        ASSERT_EQ(plan.changes.size(), 1U);
        EXPECT_EQ(plan.changes[0].second[kKnxDestination], "1/2/3");
        // Address 0 is skipped with its reason and the number, and it gives no rule, so only one
        // change remains.
        EXPECT_EQ(plan.items[1].action, ImportAction::Skip);
        EXPECT_EQ(plan.items[1].details, langText(5722) + " 0");
    }
}

// ---- ranges --------------------------------------------------------------------------------------

FixtureProject rangedProject() {
    FixtureProject p;
    // Composes an address as main << 11 | middle << 8 | sub; for example ga(3, 1, 1, 1) = 2048 +
    // 256 + 1 = 2305, which lies in First floor (2304 to 2559).
    auto ga = [](int id, int main, int middle, int sub) {
        return "<GroupAddress Id=\"P-0001-0_GA-" + std::to_string(id) + "\" Address=\"" +
               std::to_string((main << 11) | (middle << 8) | sub) + "\" Name=\"A" + std::to_string(id) +
               "\" DatapointType=\"DPST-1-1\" />";
    };
    // Two main ranges with floors: Lights holds A1 and A2 (Ground floor) and A3 (First floor);
    // Blinds holds A4 in its own Ground floor.
    p.groupRanges = "<GroupRange Name=\"Lights\" RangeStart=\"2048\" RangeEnd=\"4095\">"
                    "<GroupRange Name=\"Ground floor\" RangeStart=\"2048\" RangeEnd=\"2303\">" +
                    ga(1, 1, 0, 1) + ga(2, 1, 0, 2) +
                    "</GroupRange><GroupRange Name=\"First floor\" RangeStart=\"2304\" RangeEnd=\"2559\">" +
                    ga(3, 1, 1, 1) +
                    "</GroupRange></GroupRange>"
                    "<GroupRange Name=\"Blinds\" RangeStart=\"4096\" RangeEnd=\"6143\">"
                    "<GroupRange Name=\"Ground floor\" RangeStart=\"4096\" RangeEnd=\"4351\">" +
                    ga(4, 2, 0, 1) + "</GroupRange></GroupRange>";
    return p;
}

// The entry names in file order, for comparing selections.
std::vector<std::string> names(const GroupAddressFile& file) {
    std::vector<std::string> out;
    for (const auto& e : file.entries) {
        out.push_back(e.name);
    }
    return out;
}

TEST_F(KnxProject, RangesFormATreeWithCountsAndChooseWhatIsImported) {
    const KnxProjectRead read = readKnxProject(knxprojBytes(rangedProject()));
    ASSERT_TRUE(read.ok()) << read.message;
    const auto& tree = read.file.rangeTree;
    // The tree lists all five ranges in document order: Lights, its Ground floor, First floor,
    // Blinds and its Ground floor. Levels start at 1, parent is an index into the tree, and counts
    // include nested ranges, so Lights has 3.
    ASSERT_EQ(tree.size(), 5U);
    EXPECT_EQ(tree[0].name, "Lights");
    EXPECT_EQ(tree[0].addresses, 3);
    EXPECT_EQ(tree[0].level, 1);
    EXPECT_EQ(tree[2].name, "First floor");
    EXPECT_EQ(tree[2].parent, 0);
    EXPECT_EQ(tree[2].level, 2);
    EXPECT_EQ(tree[2].addresses, 1);
    EXPECT_EQ(tree[4].start, 4096);

    // A selector is a range name at any depth, a main number or main/middle; several selectors
    // together keep the union in file order.
    const struct {
        std::vector<std::string> selectors;
        std::vector<std::string> kept;
    } cases[] = {
        {{"Lights"}, {"A1", "A2", "A3"}},
        {{"ground FLOOR"}, {"A1", "A2", "A4"}}, // a name at any depth, letter case ignored
        {{"1/1"}, {"A3"}},
        {{"2"}, {"A4"}},
        {{"1/1", "Blinds"}, {"A3", "A4"}},
    };
    for (const auto& c : cases) {
        const auto chosen = selectRanges(read.file, c.selectors);
        ASSERT_TRUE(chosen) << c.selectors.front() << ": " << chosen.error();
        EXPECT_EQ(names(*chosen), c.kept) << c.selectors.front();
    }
    // Each bad selector refuses the whole selection even beside the valid Lights, and the message
    // quotes it as given; unknown numbers and three-part addresses are refused like unknown names.
    for (const char* bad : {"Cellar", "3", "1/5", "1/2/3"}) {
        const auto chosen = selectRanges(read.file, {"Lights", bad});
        ASSERT_FALSE(chosen) << bad;
        EXPECT_EQ(chosen.error(), langText(6115) + " " + bad);
    }
    // The window's tree: one flag per range, each address going with its innermost range.
    const GroupAddressFile kept = keepRanges(read.file, {true, false, true, true, true});
    EXPECT_EQ(names(kept), (std::vector<std::string>{"A3", "A4"}));
    EXPECT_EQ(kept.rangeTree[0].addresses, 1);
}

// ---- passwords --------------------------------------------------------------------------------------

TEST_F(KnxProject, AProtectedProjectOpensOnlyWithItsPassword) {
    // In every schema, no password at all gives PasswordNeeded, while a password that differs only
    // in letter case gives WrongPassword with message 6108 and no entries.
    for (int schema : {11, 14, 20, 21, 23}) {
        SCOPED_TRACE(schema);
        const std::string bytes = knxprojBytes(typedProject(schema, "Penn\xC2\xA5w1se"));
        EXPECT_EQ(readKnxProject(bytes).status, KnxProjectStatus::PasswordNeeded);
        const KnxProjectRead wrong = readKnxProject(bytes, std::string("penn\xC2\xA5w1se"));
        EXPECT_EQ(wrong.status, KnxProjectStatus::WrongPassword);
        EXPECT_EQ(wrong.message, langText(6108));
        EXPECT_TRUE(wrong.file.entries.empty());
        // An empty string is a password given, unlike std::nullopt, so it counts as wrong rather
        // than needed.
        EXPECT_EQ(readKnxProject(bytes, std::string()).status, KnxProjectStatus::WrongPassword);
        const KnxProjectRead right = readKnxProject(bytes, std::string("Penn\xC2\xA5w1se"));
        ASSERT_TRUE(right.ok()) << right.message;
        EXPECT_EQ(right.file.entries.size(), 10U);
    }
    // A wrong password passes the one-byte check of PKWARE's encryption once in 256 tries; it is
    // still a wrong password, never a damaged file or a project read.
    const std::string pkware = knxprojBytes(typedProject(20, "right"));
    // Every wrong password must still end as WrongPassword; those that got past the check byte
    // fail later with a different message, and about 1000 / 256, so roughly 4, are expected.
    int passedTheCheck = 0;
    for (int i = 0; i < 1000; ++i) {
        const KnxProjectRead read = readKnxProject(pkware, "wrong" + std::to_string(i));
        ASSERT_EQ(read.status, KnxProjectStatus::WrongPassword) << i << ": " << read.message;
        passedTheCheck += read.message != langText(6108);
    }
    EXPECT_GT(passedTheCheck, 0) << "some of 1000 wrong passwords pass the check byte";
    // An unprotected project ignores a password given.
    EXPECT_TRUE(readKnxProject(knxprojBytes(typedProject(21)), std::string("anything")).ok());
}

// ---- bad files ------------------------------------------------------------------------------------

std::string master(const std::string& ns) {
    // A master file with only a namespace and an empty MasterData element.
    return "<?xml version=\"1.0\"?><KNX xmlns=\"" + ns + "\"><MasterData /></KNX>";
}

// Every case is read with password k, which opens the AES-protected inner zip, so that case fails
// on its missing 0.xml rather than on its password.
TEST_F(KnxProject, BadFilesAreRefusedWithOneClearMessage) {
    FixtureProject good;
    good.groupRanges =
        "<GroupAddress Id=\"P-0001-0_GA-1\" Address=\"1\" Name=\"A\" DatapointType=\"DPT-1\" />";
    const std::string valid = knxprojBytes(good);
    std::string corrupt = valid;
    // Bytes inside the deflated 0.xml changed: its check sum no longer matches.
    const std::size_t zero = corrupt.find("P-0001/0.xml");
    ASSERT_NE(zero, std::string::npos);
    // XOR with 0x5A changes every one of these 20 bytes.
    for (std::size_t i = zero + 40; i < zero + 60; ++i) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }
    FixtureProject badXml = good;
    badXml.groupRanges = "<GroupAddress Address=\"1\" Name=\"A\"\n<broken>";
    FixtureProject old = good;
    // Schema 10 is refused as older, while 11 reads in the other tests.
    old.schema = 10;
    // A 0.xml with a Project element, for the cases where only the master file or its namespace is
    // wrong.
    const std::string zeroXml = "<KNX xmlns=\"" + knxNamespace(20) + "\"><Project Id=\"P-0001\" /></KNX>";
    const std::string innerWithoutProject = makeZip({{"other.xml", "<x/>"}}, ZipProtection::Aes, "k");

    const struct {
        const char* what;
        std::string bytes;
        std::string message; // the start of the message
    } cases[] = {
        {"not a zip", "Group name;Address\nA;1/1/1\n", langText(6106)},
        {"empty", "", langText(6106)},
        {"cut short", valid.substr(0, valid.size() / 2), langText(6107)},
        {"damaged entry", corrupt, langText(6107) + " P-0001/0.xml"},
        {"no master", makeZip({{"P-0001/0.xml", zeroXml}}), langText(6111)},
        {"older schema", knxprojBytes(old), fillMessage(langText(6112), {10})},
        {"unknown namespace", makeZip({{"knx_master.xml", master("urn:other")}, {"P-0001/0.xml", zeroXml}}),
         langText(6113) + " urn:other"},
        {"no project", makeZip({{"knx_master.xml", master(knxNamespace(20))}}), langText(6110)},
        {"protected zip without 0.xml",
         makeZip({{"knx_master.xml", master(knxNamespace(20))}, {"P-0001.zip", innerWithoutProject}}),
         langText(6110)},
        {"no Project element",
         makeZip({{"knx_master.xml", master(knxNamespace(20))}, {"P-0001/0.xml", "<KNX><Other /></KNX>"}}),
         langText(6120) + " P-0001/0.xml"},
        {"malformed XML", knxprojBytes(badXml), langText(6118) + " P-0001/0.xml, line 11: "},
        {"repeated attribute",
         makeZip({{"knx_master.xml", master(knxNamespace(20))},
                  {"P-0001/0.xml", "<KNX><Project Id=\"a\" Id=\"b\" /></KNX>"}}),
         langText(6118) + " P-0001/0.xml, line 1: "},
    };
    // Only the start of each message is compared, since some go on with details; every refusal
    // leaves no entries.
    for (const auto& c : cases) {
        const KnxProjectRead read = readKnxProject(c.bytes, std::string("k"));
        EXPECT_EQ(read.status, KnxProjectStatus::Refused) << c.what;
        EXPECT_EQ(read.message.substr(0, c.message.size()), c.message) << c.what << ": " << read.message;
        EXPECT_TRUE(read.file.entries.empty()) << c.what;
    }
}

TEST_F(KnxProject, AZipBombIsRefusedBeforeItFillsTheMemory) {
    // 3 MiB of spaces compress to very little, so the archive stays under 64 KiB while the program
    // file inflates beyond the limits set below.
    const std::string blanks(3 * 1024 * 1024, ' ');
    FixtureProject p;
    p.groupRanges = "<GroupAddress Id=\"P-0001-0_GA-1\" Address=\"1\" Name=\"A\" />";
    p.topology = device(21, {{"O-2_R-2", "", "GA-1"}});
    p.manufacturer = manufacturerFiles(21);
    // The application program the address's type is looked up in inflates far beyond its size.
    p.manufacturer[1].content += "<!--" + blanks + "-->";
    const std::string bytes = knxprojBytes(p);
    EXPECT_LT(bytes.size(), 64U * 1024U);

    // With an entry limit of 1 MiB the program file alone exceeds it; the message gives the limit,
    // 1, and names that entry.
    ZipLimits limits;
    limits.entryBytes = 1024 * 1024;
    const KnxProjectRead entry = readKnxProject(bytes, std::nullopt, limits);
    EXPECT_EQ(entry.status, KnxProjectStatus::Refused);
    EXPECT_EQ(entry.message, fillMessage(langText(6114), {1}) + " M-00FA/" + kProgram + ".xml");

    limits.entryBytes = 8 * 1024 * 1024;
    // The entry limit is raised above the file and the total limit is set to 2 MiB, so the sum of
    // the inflated entries is what gets refused.
    limits.totalBytes = 2 * 1024 * 1024;
    const KnxProjectRead total = readKnxProject(bytes, std::nullopt, limits);
    EXPECT_EQ(total.message, fillMessage(langText(6116), {2}));

    // Resets to the defaults first, so the byte limits above no longer apply; the archive has more
    // than three entries.
    limits = ZipLimits{};
    limits.entries = 3;
    EXPECT_EQ(readKnxProject(bytes, std::nullopt, limits).message, fillMessage(langText(6117), {3}));

    // The bounds read the real sizes, not what the archive claims: within them the project reads.
    const KnxProjectRead read = readKnxProject(bytes);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.file.entries[0].objectSize, (DptSize{1, false}));
    EXPECT_EQ(ZipLimits{}.entryBytes, 256U * 1024 * 1024);
    EXPECT_EQ(ZipLimits{}.totalBytes, 512U * 1024 * 1024);
}

// ---- the real ETS exports ----------------------------------------------------------------------------

TEST_F(KnxProject, RealEtsProjectsOfEts4Ets5AndEts6) {
    const std::filesystem::path folder = test::realProjectsFolder();
    if (folder.empty()) {
        GTEST_SKIP() << "no folder of real ETS projects (../shared/knxproj)";
    }
    // fromLinks counts the items whose details name 6101 or 6102.
    const struct {
        const char* file;
        const char* password;
        int schema;
        std::vector<std::string> added;   // names of the addresses imported
        std::vector<std::string> skipped; // and of those skipped
        int fromLinks;                    // addresses whose type or size came from the linked objects
    } cases[] = {
        {"test_project-ets4.knxproj", "test", 11, {"Test 1", "Test 2", "Test 3"}, {}, 3},
        {"testprojekt-ets6.knxproj", "test", 21, {"ga0", "ga1"}, {"ga2"}, 0},
        {"xknx_test_project_no_password.knxproj",
         nullptr,
         20,
         {"Windalarm", "BehangB auf/ab", "Lamelle B auf/ab", "Behang C auf/ab", "Lamelle C auf/ab",
          "Behang D auf/ab", "Test"},
         {},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = test::readFile(folder / c.file);
        // A protected export must refuse both a missing password and one that differs only in
        // letter case.
        if (c.password != nullptr) {
            EXPECT_EQ(readKnxProject(bytes).status, KnxProjectStatus::PasswordNeeded);
            EXPECT_EQ(readKnxProject(bytes, std::string("Test")).status, KnxProjectStatus::WrongPassword);
        }
        const KnxProjectRead read =
            readKnxProject(bytes, c.password ? std::optional<std::string>(c.password) : std::nullopt);
        ASSERT_TRUE(read.ok()) << read.message;
        EXPECT_EQ(read.schema, c.schema);
        const KnxImportPlan plan = planOf(read.file);
        std::vector<std::string> added;
        std::vector<std::string> skipped;
        int fromLinks = 0;
        // Items are sorted into added and skipped in plan order, which the expected lists follow.
        for (const ImportItem& item : plan.items) {
            (item.action == ImportAction::Add ? added : skipped).push_back(item.name);
            fromLinks += item.details.find(langText(6101)) != std::string::npos ||
                         item.details.find(langText(6102)) != std::string::npos;
        }
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(fromLinks, c.fromLinks);
        for (const auto& [row, rule] : plan.changes) {
            // Every rule is a single bit: bit mode 0 and length 1.
            EXPECT_EQ(rule[kKnxBitMode], "0") << "every address of these projects is a switch: one bit";
            EXPECT_EQ(rule[kKnxLength], "1");
        }
    }
}

} // namespace
} // namespace fabricor

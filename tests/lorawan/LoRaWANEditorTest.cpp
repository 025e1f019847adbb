// What the LoRaWAN window decides, without widgets: show sequence, the device list owned as tables,
// every change a command (rule changes bound to their device, devices moving with their rules),
// undo and redo, and OK.
#include "lorawan/LoRaWANEditor.h"

#include "common/AtomicFile.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fabricor {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr auto kUp = LoRaTable::Uplink;
constexpr auto kDown = LoRaTable::Downlink;
constexpr auto kDevices = LoRaTable::Devices;

std::vector<std::string> portsOf(const std::vector<TRuleLoRa>& rules) {
    std::vector<std::string> ports;
    for (const auto& rule : rules) {
        ports.push_back(rule.Port);
    }
    return ports;
}

CellEdit text(int row, int column, std::string value) {
    return {row, column, GridCell{std::move(value), std::nullopt, false}};
}

class LoRaWANEditorTest : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
    void TearDown() override { setAtomicWriteHook(nullptr); }

    // A change the editor ran and recorded; false when it changed nothing (no step was kept).
    static bool run(bool changed) { return changed; }
    void undo() { ASSERT_TRUE(m_editor.history().undo()); }
    void redo() { ASSERT_TRUE(m_editor.history().redo()); }
    // Reads the documents with a fresh history, as a showing of the window does.
    void load() {
        m_editor.load(m_parGen, m_file);
        m_editor.history().clear();
    }

    // Valid rules with `ports` typed into rows first.. of a rule table of the device shown.
    bool typeRules(LoRaTable table, std::initializer_list<const char*> ports, int first = 1) {
        std::vector<CellEdit> edits;
        int row = first;
        for (const char* port : ports) {
            edits.push_back(text(row, 2, port));
            // start byte 0, one byte, position 0
            edits.push_back(text(row, table == kUp ? 7 : 3, "0"));
            edits.push_back(text(row, table == kUp ? 8 : 4, "1"));
            edits.push_back(text(row, 9, "0"));
            ++row;
        }
        return m_editor.setCells("type", table, std::move(edits));
    }

    // Device rows 1..count with valid identities (OTAA), as one command.
    bool typeDevices(int count) {
        std::vector<CellEdit> edits;
        for (int i = 1; i <= count; ++i) {
            const std::vector<std::string> cells{"",
                                                 "00000000000000" + std::string(i < 10 ? "0" : "") +
                                                     std::to_string(i),
                                                 "70B3D57ED0000001",
                                                 "dev" + std::to_string(i),
                                                 std::string(kActMethodOtaa),
                                                 "",
                                                 "",
                                                 "00112233445566778899AABBCCDDEEFF",
                                                 "26011BDA",
                                                 "A",
                                                 "0",
                                                 "",
                                                 ""};
            for (int c = 2; c <= kLoRaDeviceColumns; ++c) {
                edits.push_back(text(i, c, cells[static_cast<std::size_t>(c - 1)]));
            }
        }
        return m_editor.setCells("type", kDevices, std::move(edits));
    }

    // Three devices, each with one uplink rule whose port is its number; device 2 shown.
    void threeDevicesWithRules() {
        load();
        ASSERT_TRUE(run(typeDevices(3)));
        for (int i = 0; i < 3; ++i) {
            m_editor.showDevice(i);
            const std::string port = std::to_string(i + 1);
            ASSERT_TRUE(run(typeRules(kUp, {port.c_str()})));
        }
        m_editor.showDevice(1);
    }

    TempDir m_dir;
    std::filesystem::path m_parGen = m_dir / "ParGen.xml";
    std::filesystem::path m_file = m_dir / "LoRaWAN_Gateway.xml";
    LoRaWANEditor m_editor;
};

TEST_F(LoRaWANEditorTest, ShowSequenceTakesModeBandAndDocument) {
    writeFile(m_parGen, "<ParGen><LoRaWAN_Mode>End Node</LoRaWAN_Mode>"
                        "<LoRaWAN_RF_Band>US915</LoRaWAN_RF_Band></ParGen>");
    m_editor.load(m_parGen, m_file);
    EXPECT_FALSE(m_editor.modeMaster());
    EXPECT_EQ(m_editor.rx2List().front(), "SF12BW500");
    EXPECT_EQ(m_editor.rx2List().back(), "");
    EXPECT_EQ(m_editor.devices()[0].DeviceEUI, "0001020304050607");
    EXPECT_EQ(m_editor.shownDevice(), 0); // an end node's rules are entry 1's
    EXPECT_FALSE(m_editor.showDevice(5));
    EXPECT_EQ(m_editor.shownDevice(), 0);

    // The next showing starts afresh from the files: gateway mode, a broken document.
    run(typeRules(kUp, {"1"}));
    std::filesystem::remove(m_parGen);
    writeFile(m_file, "<broken");
    m_editor.load(m_parGen, m_file);
    EXPECT_TRUE(m_editor.modeMaster());
    EXPECT_EQ(m_editor.devices(), DeviceList{});
    EXPECT_FALSE(m_editor.readCompletely());
    EXPECT_EQ(m_editor.readError().rfind(langText(kTextDocumentUnreadable), 0), 0U) << m_editor.readError();
    EXPECT_EQ(m_editor.shownDevice(), -1);
    // No device shown: a rule table change belongs to nobody and is not made.
    EXPECT_FALSE(run(typeRules(kUp, {"99"})));
}

TEST_F(LoRaWANEditorTest, RuleTablesHoldTheRulesOfTheDeviceTheyShow) {
    m_editor.load(m_parGen, m_file);
    run(typeDevices(3));
    m_editor.showDevice(0);
    run(typeRules(kUp, {"10", "11"}));
    run(typeRules(kDown, {"20"}));
    EXPECT_TRUE(m_editor.showDevice(1));
    EXPECT_EQ(m_editor.table(kUp).grid().text(1, 2), "");  // device 2 has no rules yet
    EXPECT_EQ(m_editor.table(kUp).grid().text(1, 1), "Y"); // an empty rule row shows the defaults
    run(typeRules(kUp, {"30"}, 3));                        // a gap of two rows before the rule
    m_editor.showDevice(2);

    const DeviceList& d = m_editor.devices();
    EXPECT_EQ(portsOf(d[0].UpLinkRules), (std::vector<std::string>{"10", "11"}));
    EXPECT_EQ(portsOf(d[0].DownLinkRules), std::vector<std::string>{"20"});
    EXPECT_EQ(portsOf(d[1].UpLinkRules), (std::vector<std::string>{"", "", "30"})); // rule 3 stays row 3
    EXPECT_TRUE(d[2].UpLinkRules.empty());

    m_editor.showDevice(0); // device 1's rules come back exactly
    EXPECT_EQ(m_editor.table(kUp).grid().text(2, 2), "11");
    EXPECT_EQ(m_editor.table(kDown).grid().text(1, 2), "20");
    EXPECT_EQ(m_editor.table(kDown).grid().text(2, 2), "");
}

// Every kind of change: undo gives back the list exactly, redo the changed one, and redo after undo
// after redo again the changed one; one action is one step.
TEST_F(LoRaWANEditorTest, EveryCommandUndoesAndRedoesExactly) {
    struct Case {
        const char* name;
        std::function<bool(LoRaWANEditor&)> make;
    };
    const Case cases[] = {
        {"device cells", [](LoRaWANEditor& e) { return e.setCells("x", kDevices, {text(2, 4, "renamed")}); }},
        {"rule cells",
         [](LoRaWANEditor& e) {
             return e.setCells("x", kUp, {text(1, 2, "77"), text(5, 10, "m")});
         }},
        {"insert devices",
         [](LoRaWANEditor& e) {
             return e.insertRows("x", kDevices, {1, 3});
         }},
        {"delete devices",
         [](LoRaWANEditor& e) {
             return e.deleteRows("x", kDevices, {1, 3});
         }},
        {"delete the shown device", [](LoRaWANEditor& e) { return e.deleteRows("x", kDevices, {2}); }},
        {"insert rules", [](LoRaWANEditor& e) { return e.insertRows("x", kUp, {1}); }},
        {"delete rules", [](LoRaWANEditor& e) { return e.deleteRows("x", kUp, {1}); }},
        {"paste row",
         [](LoRaWANEditor& e) {
             static RowClipboard clipboard;
             e.copyRow(kDevices, 1, clipboard);
             return e.pasteRow(
                        "x", kDevices, 5, true, [](int) { return true; }, clipboard) == PasteResult::Pasted;
         }},
        {"import",
         [](LoRaWANEditor& e) {
             DeviceList list = e.devices();
             list[0].DeviceName = "imported";
             list[0].UpLinkRules.clear();
             list[1].DownLinkRules.resize(2);
             list[1].DownLinkRules[1].Port = "9";
             list[9].DeviceEUI = "0000000000000010";
             return e.applyImport("x", list);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threeDevicesWithRules();
        const DeviceList before = m_editor.devices();
        const std::size_t steps = m_editor.history().count();
        ASSERT_TRUE(run(c.make(m_editor)));
        EXPECT_EQ(m_editor.history().count(), steps + 1);
        const DeviceList after = m_editor.devices();
        ASSERT_NE(after, before);
        undo();
        EXPECT_EQ(m_editor.devices(), before);
        redo();
        EXPECT_EQ(m_editor.devices(), after);
        undo();
        m_editor.showDevice(2); // the user looks elsewhere between the steps
        redo();
        EXPECT_EQ(m_editor.devices(), after);
        undo();
        EXPECT_EQ(m_editor.devices(), before);
    }
}

TEST_F(LoRaWANEditorTest, UndoingARuleChangeShowsItsDeviceAgain) {
    threeDevicesWithRules();
    std::vector<LoRaWANEditor::Shown> told;
    const Subscription listening =
        m_editor.subscribeShown([&told](const LoRaWANEditor::Shown& shown) { told.push_back(shown); });
    ASSERT_TRUE(run(m_editor.setCells("x", kDown, {text(1, 2, "5")}))); // on device 2
    EXPECT_TRUE(told.empty()); // the user's own change, where the user is: nothing to show
    m_editor.showDevice(0);
    undo();
    EXPECT_EQ(m_editor.shownDevice(), 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].device, 1);
    EXPECT_TRUE(told[0].switched);
    EXPECT_EQ(told[0].table, kDown);
    EXPECT_TRUE(m_editor.devices()[1].DownLinkRules.empty());
    EXPECT_EQ(portsOf(m_editor.devices()[0].UpLinkRules), std::vector<std::string>{"1"}); // untouched
}

TEST_F(LoRaWANEditorTest, DevicesMoveWithTheirRules) {
    threeDevicesWithRules();
    ASSERT_TRUE(run(m_editor.insertRows("x", kDevices, {1})));
    EXPECT_EQ(m_editor.shownDevice(), 0); // the fresh device is shown
    const DeviceList& d = m_editor.devices();
    EXPECT_TRUE(d[0].Enable);
    EXPECT_EQ(d[0].DeviceName, "");
    EXPECT_TRUE(d[0].UpLinkRules.empty());
    EXPECT_EQ(d[2].DeviceName, "dev2");
    EXPECT_EQ(portsOf(d[2].UpLinkRules), std::vector<std::string>{"2"});

    // Several devices, not next to each other, in one step; the devices below move up with their rules.
    ASSERT_TRUE(run(m_editor.deleteRows("x", kDevices, {1, 3})));
    EXPECT_EQ(m_editor.devices()[0].DeviceName, "dev1");
    EXPECT_EQ(m_editor.devices()[1].DeviceName, "dev3");
    EXPECT_EQ(portsOf(m_editor.devices()[1].UpLinkRules), std::vector<std::string>{"3"});
    EXPECT_TRUE(m_editor.devices()[DeviceList::size() - 1].Enable); // fresh at the end
    EXPECT_EQ(m_editor.table(kUp).grid().text(1, 2), "1");          // the first given device is shown

    // A device without fields but with rules still moves.
    m_editor.showDevice(5);
    run(typeRules(kUp, {"6"}));
    EXPECT_TRUE(run(m_editor.deleteRows("x", kDevices, {5})));
    EXPECT_EQ(portsOf(m_editor.devices()[4].UpLinkRules), std::vector<std::string>{"6"});
    // Nothing to move: no step.
    EXPECT_FALSE(run(m_editor.deleteRows("x", kDevices, {900})));
    EXPECT_FALSE(run(m_editor.deleteRows("x", kDevices, {0, 1001})));
}

// A rule row a delete brings in at the end holds the defaults, so a rule typed there later is enabled.
TEST_F(LoRaWANEditorTest, RowsBroughtInByADeleteHoldTheDefaults) {
    threeDevicesWithRules();
    run(typeRules(kDown, {"4"}));
    ASSERT_TRUE(run(m_editor.deleteRows("x", kDown, {1})));
    EXPECT_EQ(m_editor.table(kDown).grid().text(kLoRaRuleRows, 1), "Y");
    EXPECT_EQ(m_editor.table(kDown).grid().text(kLoRaRuleRows, 5), "N");
    run(m_editor.setCells("x", kDown, {text(kLoRaRuleRows, 2, "8")}));
    const auto& rules = m_editor.devices()[1].DownLinkRules;
    ASSERT_EQ(rules.size(), static_cast<std::size_t>(kLoRaRuleRows));
    EXPECT_TRUE(rules.back().Enable);
    EXPECT_EQ(rules.back().Port, "8");
}

TEST_F(LoRaWANEditorTest, PasteRowAsksBeforeOverwritingAndIsOneStep) {
    threeDevicesWithRules();
    RowClipboard clipboard;
    m_editor.copyRow(kDevices, 1, clipboard);
    const std::size_t steps = m_editor.history().count();
    EXPECT_EQ(m_editor.pasteRow(
                  "x", kDevices, 2, true, [](int) { return false; }, clipboard),
              PasteResult::Declined);
    EXPECT_EQ(m_editor.history().count(), steps) << "a declined paste leaves no step";
    EXPECT_EQ(m_editor.pasteRow(
                  "paste", kDevices, 2, true, [](int) { return true; }, clipboard),
              PasteResult::Pasted);
    EXPECT_EQ(m_editor.history().count(), steps + 1);
    EXPECT_EQ(m_editor.history().undoText(), "paste");
    EXPECT_EQ(m_editor.devices()[1].DeviceName, "dev1");
    EXPECT_EQ(portsOf(m_editor.devices()[1].UpLinkRules), std::vector<std::string>{"2"}); // rules stay
}

// Edit, then undo: the document OK writes is the very one that was read.
TEST_F(LoRaWANEditorTest, DocumentBytesUnchangedAfterEditAndUndo) {
    threeDevicesWithRules();
    ASSERT_EQ(m_editor.confirm(m_file).step, SavePolicy::Step::Saved);
    const std::string saved = readFile(m_file);
    load();
    m_editor.showDevice(0);
    run(m_editor.setCells("x", kDevices, {text(1, 4, "other")}));
    run(typeRules(kDown, {"12"}));
    run(m_editor.deleteRows("x", kDevices, {2}));
    run(m_editor.insertRows("x", kUp, {1}));
    while (m_editor.history().canUndo()) {
        undo();
    }
    ASSERT_EQ(m_editor.confirm(m_file).step, SavePolicy::Step::Saved);
    EXPECT_EQ(readFile(m_file), saved);
}

TEST_F(LoRaWANEditorTest, OkChecksThenWrites) {
    writeFile(m_file, "<LoRaWAN_Gateway><LoRaWAN_Devices_List/></LoRaWAN_Gateway>");
    m_editor.load(m_parGen, m_file);
    run(typeDevices(1));
    m_editor.showDevice(0);
    run(typeRules(kUp, {"70000"}));
    auto result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, SavePolicy::Step::Invalid);
    ASSERT_TRUE(result.failure.has_value());
    EXPECT_EQ(result.failure->text, fillMessage(langText(5498), {1, 1}));
    EXPECT_EQ(result.text, result.failure->text);
    EXPECT_EQ(m_editor.check(), result.failure);
    EXPECT_EQ(readFile(m_file), "<LoRaWAN_Gateway><LoRaWAN_Devices_List/></LoRaWAN_Gateway>");

    run(m_editor.setCells("x", kUp, {text(1, 2, "7")}));
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, SavePolicy::Step::WriteFailed);
    EXPECT_FALSE(result.text.empty());
    EXPECT_FALSE(result.failure.has_value());
    EXPECT_EQ(readFile(m_file), "<LoRaWAN_Gateway><LoRaWAN_Devices_List/></LoRaWAN_Gateway>");

    setAtomicWriteHook(nullptr);
    result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, SavePolicy::Step::Saved);
    EXPECT_FALSE(std::filesystem::exists(lorawanBackupPath(m_file)));
    EXPECT_EQ(readLoRaWANDocument(m_file, true).data, m_editor.devices());
}

TEST_F(LoRaWANEditorTest, DocumentNotReadCompletelyIsReplacedOnlyAfterAskingOnce) {
    const std::string old = "<LoRaWAN_Gateway><LoRaWAN_Devices_List><LoRaWAN_Device DeviceEUI=\"1\"/>"
                            "</LoRaWAN_Devices_List></LoRaWAN_Gateway>";
    writeFile(m_file, old);
    m_editor.load(m_parGen, m_file);
    EXPECT_EQ(m_editor.readError(), fillMessage(langText(kTextDeviceAttributeMissing), {1}) + " \"JoinEUI\"");
    run(typeDevices(1));
    auto result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, SavePolicy::Step::AskReplace);
    EXPECT_EQ(readFile(m_file), old); // the user said No: nothing written
    result = m_editor.confirm(m_file);
    EXPECT_EQ(result.step, SavePolicy::Step::AskReplace);

    setAtomicWriteHook([](const std::filesystem::path& target) { return target.extension() == ".bak"; });
    result = m_editor.confirm(m_file, true); // Yes, but the disk refuses the document
    EXPECT_EQ(result.step, SavePolicy::Step::WriteFailed);
    EXPECT_EQ(readFile(m_file), old);
    setAtomicWriteHook(nullptr);
    result = m_editor.confirm(m_file); // not asked again
    EXPECT_EQ(result.step, SavePolicy::Step::Saved);
    EXPECT_EQ(readFile(lorawanBackupPath(m_file)), old);
    EXPECT_EQ(readLoRaWANDocument(m_file, true).data[0].DeviceName, "dev1");
}

} // namespace
} // namespace fabricor

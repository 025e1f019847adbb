// The communication editor owns the record: every change is a command of fields with their old and
// new texts, taken back exactly, and what OK writes after a change and its undo is what it wrote
// before.
#include "pargen/ParGenEditor.h"
#include "lang/StringTable.h"
#include "pargen/ParGenDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace fabricor {
namespace {

using F = ParGenField;
using test::readFile;

class ParGenEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Load_Default_Strings();
        ParGenRecord stored;
        stored[F::EthConnDeviceName] = "gateway";
        stored[F::RfBand] = "US915";
        stored.applyBand("US915");
        stored[F::Rx2DataRate] = "SF9BW500";
        stored[F::KnxIdDev] = "1.1.7";
        ASSERT_TRUE(writeParGenDocument(document, stored));
        editor.load(document);
        ASSERT_TRUE(editor.readCompletely());
        original = editor.record();
    }

    // What OK writes now.
    std::string saved() {
        EXPECT_EQ(editor.confirm(document).step, SavePolicy::Step::Saved);
        return readFile(document);
    }

    test::TempDir dir;
    std::filesystem::path document = dir / "ParGen.xml";
    ParGenEditor editor;
    ParGenRecord original;
};

TEST_F(ParGenEditorTest, EveryChangeIsUndoneAndRedoneExactly) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ParGenChange>()> make;
        std::vector<std::pair<F, std::string>> after; // every field the change touches
    };
    const std::vector<Case> cases = {
        {"text", [&] { return editor.setField(F::KnxIdDev, "2.3.4"); }, {{F::KnxIdDev, "2.3.4"}}},
        {"octet", [&] { return editor.setField(F::EthernetIp1 + 3, "77"); }, {{F::EthernetIp1 + 3, "77"}}},
        {"flag on",
         [&] { return editor.setChecked(F::EthConnEnableDns, true); },
         {{F::EthConnEnableDns, "1"}}},
        {"list item",
         [&] { return editor.setField(F::NetworkType, "Public"); },
         {{F::NetworkType, "Public"}}},
        {"empty text",
         [&] { return editor.setField(F::EthConnDeviceName, ""); },
         {{F::EthConnDeviceName, ""}}},
        // A new band restarts both data-rate lists in the same step.
        {"band",
         [&] { return editor.setField(F::RfBand, "EU868"); },
         {{F::RfBand, "EU868"},
          {F::DataRate, "0 -\tLoRa: SF12/125kHz 250 [bit/s]"},
          {F::Rx2DataRate, "SF12BW125"}}},
        {"band without rate list",
         [&] { return editor.setField(F::RfBand, "KR920"); },
         {{F::RfBand, "KR920"}, {F::DataRate, ""}, {F::Rx2DataRate, "SF12BW125"}}},
    };
    const std::string before = saved();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto change = c.make();
        ASSERT_TRUE(change->changes());
        ASSERT_EQ(change->fields().size(), c.after.size());
        EXPECT_EQ(editor.record(), original); // made, not yet run
        ParGenRecord expected = original;
        for (const auto& [field, text] : c.after) {
            expected[field] = text;
        }
        change->redo();
        EXPECT_EQ(editor.record(), expected);
        change->undo();
        EXPECT_EQ(editor.record(), original);
        EXPECT_EQ(saved(), before); // the document's bytes as before the change
        change->redo();             // redo after undo
        EXPECT_EQ(editor.record(), expected);
        change->undo();
    }
}

TEST_F(ParGenEditorTest, ChangingAFieldToItsOwnTextChangesNothing) {
    EXPECT_FALSE(editor.setField(F::KnxIdDev, "1.1.7")->changes());
    EXPECT_FALSE(editor.setChecked(F::EthConnEnableDns, false)->changes());
    // The band as it is: the data rates stay as chosen (no restart).
    EXPECT_FALSE(editor.setField(F::RfBand, "US915")->changes());
}

TEST_F(ParGenEditorTest, TypingOnInOneFieldBecomesOneChange) {
    auto first = editor.setField(F::KnxIdDev, "1");
    first->redo();
    auto second = editor.setField(F::KnxIdDev, "1.");
    second->redo();
    ASSERT_TRUE(first->absorb(*second));
    auto other = editor.setField(F::EthConnDeviceName, "x");
    EXPECT_FALSE(first->absorb(*other)); // another field: a step of its own
    auto band = editor.setField(F::RfBand, "EU868");
    EXPECT_FALSE(first->absorb(*band));
    first->undo();
    EXPECT_EQ(editor.record(), original); // back to before the first key
    first->redo();
    EXPECT_EQ(editor.record()[F::KnxIdDev], "1.");
}

TEST_F(ParGenEditorTest, ChangesUndoneInReverseOrderRestoreTheRecord) {
    std::vector<std::unique_ptr<ParGenChange>> done;
    done.push_back(editor.setField(F::RfBand, "EU868"));
    done.back()->redo();
    done.push_back(editor.setField(F::Rx2DataRate, "SF9BW125"));
    done.back()->redo();
    done.push_back(editor.setField(F::RfBand, "AS923"));
    done.back()->redo();
    EXPECT_EQ(editor.record()[F::Rx2DataRate], "SF12BW125");
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        (*it)->undo();
    }
    EXPECT_EQ(editor.record(), original);
    EXPECT_EQ(editor.record()[F::Rx2DataRate], "SF9BW500");
}

TEST_F(ParGenEditorTest, OkWritesTheGatewayModeAndChecksItSo) {
    // An end-node record would need a join EUI; the document is always the gateway's.
    auto mode = editor.setField(F::LoRaWanMode, "End Node");
    mode->redo();
    const std::string text = saved();
    EXPECT_NE(text.find("<LoRaWAN_Mode>Gateway</LoRaWAN_Mode>"), std::string::npos);
}

TEST(ParGenAsEdited, ValuesTheListsDoNotOfferAreNoChoice) {
    struct Case {
        F field;
        const char* stored;
        const char* held;
        std::vector<std::pair<F, const char*>> also = {}; // other fields that follow
    };
    const Case cases[] = {
        {F::RfBand, "XX", "", {{F::Rx2DataRate, ""}}}, // no band, no second-window rate
        {F::RfBand, "eu868", "", {{F::Rx2DataRate, ""}}},
        {F::NetworkType, "Public", "Public"},
        {F::NetworkType, "public", ""},
        {F::FrequencySubBand, "9", ""},
        {F::Rx2DataRate, "SF12BW500", ""}, // a US915 rate under the default EU868 band
        {F::KnxType, "1", "1"},
        {F::KnxType, "01", "1"},
        {F::KnxType, "2", "-1"},
        {F::KnxType, "x", "-1"},
        {F::ActivationMethod, "Other", "Activation by Personalization [ABP]"},
        {F::ActivationMethod, "Over-the-Air Activation [OTAA]", "Over-the-Air Activation [OTAA]"},
        {F::JoinEui, "abCD12", "ABCD12"},
        {F::ApplicationKey, "ff", "FF"},
        {F::LoRaWanMode, "End Node", "Gateway"},
        {F::TransmissionType, "odd", "odd"}, // not shown: kept as read
        {F::EthConnDeviceName, "  name ", "  name "},
    };
    for (const Case& c : cases) {
        ParGenRecord record;
        record[c.field] = c.stored;
        ParGenRecord expected;
        expected[c.field] = c.held;
        for (const auto& [field, text] : c.also) {
            expected[field] = text;
        }
        EXPECT_EQ(parGenAsEdited(record).values, expected.values)
            << parGenElement(c.field).name << " " << c.stored;
    }
    // The second-window rate is looked up in the list of the band kept.
    ParGenRecord us;
    us[F::RfBand] = "US915";
    us[F::Rx2DataRate] = "SF12BW500";
    EXPECT_EQ(parGenAsEdited(us).values, us.values);
}

// The editor tells of every change of the record: the fields a change sets, each time it runs, and
// all fields after a read; a user's change is one named step of its history, and typing on in one
// field stays that step.
TEST_F(ParGenEditorTest, TheEditorTellsOfEveryChangeItRunsAndRecords) {
    std::vector<ParGenFieldsChanged> heard;
    {
        const Subscription listening =
            editor.subscribe([&heard](const ParGenFieldsChanged& changed) { heard.push_back(changed); });
        ASSERT_TRUE(editor.edit(F::RfBand, "EU868", "Change band", false));
        ASSERT_EQ(heard.size(), 1U);
        EXPECT_EQ(heard[0].fields, (std::vector<F>{F::RfBand, F::DataRate, F::Rx2DataRate}));
        EXPECT_FALSE(heard[0].all);
        EXPECT_EQ(editor.history().undoText(), "Change band");
        ASSERT_TRUE(editor.history().undo());
        ASSERT_EQ(heard.size(), 2U);
        EXPECT_EQ(heard[1].fields, heard[0].fields);
        EXPECT_EQ(editor.record(), original);

        EXPECT_FALSE(editor.edit(F::KnxIdDev, "1.1.7", "Change id", true)) << "its own text: no step";
        ASSERT_TRUE(editor.edit(F::KnxIdDev, "2", "Change id", true));
        ASSERT_TRUE(editor.edit(F::KnxIdDev, "2.", "Change id", true));
        EXPECT_EQ(editor.history().count(), 1U) << "typing on merged into one step (the undone band dropped)";
        editor.load(document);
        ASSERT_FALSE(heard.empty());
        EXPECT_TRUE(heard.back().all);
    }
    const std::size_t told = heard.size();
    editor.edit(F::KnxIdDev, "3", "Change id", false);
    EXPECT_EQ(heard.size(), told) << "an ended subscription hears nothing";
}

} // namespace
} // namespace fabricor

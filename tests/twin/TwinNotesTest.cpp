// The twin's notes in the window's language: every kind the twin writes is recognised, its words
// (numbers, addresses, the rules it names) carried over, and an unknown note shown as it is.
#include "twin/TwinNotes.h"
#include "lang/StringTable.h"
#include "support/ShippedFiles.h"
#include "twin/TwinTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fabricor::test {
namespace {

// A KNX rule that sends on change, as the twin's own tests write them.
Attributes knxRule(std::map<std::string, std::string> changes) {
    changes.emplace("On_Change", "Y");
    return knxRow(changes);
}

class TwinNotes : public ::testing::Test {
protected:
    void SetUp() override { Load_Default_Strings(); }
    void TearDown() override { Load_Default_Strings(); }
    static void italian() { Load_Language_File(shippedLanguageFile("Italiano.lng")); }
};

// The notes of real events, in English as the twin writes them, come out Italian in the window.
TEST_F(TwinNotes, NotesOfPlayedEventsComeOutInTheLanguageChosen) {
    TwinOn on(SmallProject(
        {knxRule({{"Destination_Address", "2/0/1"}, {"Length", "2"}}),
         knxRule({{"Destination_Address", "2/0/3"}, {"Position", "6"}, {"Format", "Float16 to Int"}}),
         knxRule({{"Destination_Address", "2/0/4"}, {"Position", "7"}, {"MultiplicationFactor", "0,5"}})},
        {deviceWith({uplinkRule({{"NumberBits", "4"}})})}));
    ASSERT_TRUE(on.twin);
    std::vector<std::string> notes;
    for (const twin::TwinEvent& event :
         {knxEvent("2/0/1=010203"), knxEvent("2/0/3=7f"), knxEvent("2/0/4=10"), knxEvent("5/5/5=01"),
          uplinkEvent(makeFrame(0, 10, twin::fromHex("01").value(), twin::Direction::Up, 0x11111111)),
          uplinkEvent(makeFrame(0, 10, twin::fromHex("01").value(), twin::Direction::Down))}) {
        const twin::EventResult r = on.twin->apply(event);
        notes.insert(notes.end(), r.notes.begin(), r.notes.end());
    }
    ASSERT_EQ(notes.size(), 6U) << ::testing::PrintToString(notes);
    for (const std::string& note : notes) {
        EXPECT_EQ(twin::localNote(note), note) << "English is the twin's own wording";
    }
    italian();
    const std::vector<std::string> expected = {
        "KNX riga 1 (2/0/1) prende 2 byte, il telegramma ne porta 3: non è scritto nulla",
        "KNX riga 2 (2/0/3): non modellato: Float16 to Int (si spostano i byte grezzi)",
        "KNX riga 3 (2/0/4): non modellato: fattore di moltiplicazione 0.5 (si spostano i byte grezzi)",
        "nessuna regola KNX abilitata ha la destinazione 5/5/5",
        "nessun dispositivo abilitato ha il DevAddr 11111111",
        "un frame downlink: il gateway riceve solo frame uplink",
    };
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(twin::localNote(notes[i]), expected[i]) << notes[i];
    }
}

// Every kind of note: its English wording comes back unchanged under English and is translated
// under Italian with its words in place; a note of no known kind stays as it is.
TEST_F(TwinNotes, EveryKindIsRecognisedWithItsWords) {
    StringTable english;
    Load_Default_Strings(english);
    std::vector<std::string> notes;
    std::vector<int> indices;
    for (int index = twin::kTextNoteFirst; index <= twin::kTextNoteLast; ++index) {
        indices.push_back(index);
    }
    for (int index = twin::kTextNoteMoreFirst; index <= twin::kTextNoteMoreLast; ++index) {
        indices.push_back(index);
    }
    for (const int index : indices) {
        std::string note = english[index];
        ASSERT_NE(note.find_first_not_of(' '), std::string::npos) << index;
        // The rule a note names comes first where the wording starts with a word.
        const std::vector<std::string> words = {note.starts_with("%s") ? "KNX row 4 (1/0/4)" : "17", "23",
                                                "42", "51"};
        notes.push_back(fillWords(note, words));
    }
    notes.push_back("device 2, downlink rule 3 sends on command: listed, not sent");
    for (const std::string& note : notes) {
        EXPECT_EQ(twin::localNote(note), note);
    }
    italian();
    for (const std::string& note : notes) {
        const std::string local = twin::localNote(note);
        EXPECT_NE(local, note) << "not recognised: " << note;
        EXPECT_EQ(local.find("KNX row"), std::string::npos) << local;
    }
    EXPECT_EQ(twin::localNote(notes.back()),
              fillMessage(langText(5755), {2, 3}) + " invia su comando: elencato, non inviato");
    EXPECT_EQ(twin::localNote("something the twin never says"), "something the twin never says");
}

} // namespace
} // namespace fabricor::test

// The Italian language file the program ships: every line is used, every replaceable English text
// has its translation with the same placeholders and end blanks, and nothing beyond the bound moves.
#include "common/Text.h"
#include "lang/StringTable.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace fabricor {
namespace {

const std::string kUnset = "\x01unset";

// A table whose every entry is a marker no language file can produce, to see what a file sets.
StringTable markerTable() {
    StringTable table;
    for (int i = 0; i < table.size(); ++i) {
        table.set(i, kUnset);
    }
    return table;
}

int countPlaceholders(const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at + 2)) {
        ++count;
    }
    return count;
}

class ShippedItaliano : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        Load_Default_Strings(english);
    }

    const std::filesystem::path path = test::shippedLanguageFile("Italiano.lng");
    StringTable english;
};

// A line the loader would skip (a typo in "STR", a bad number, an entry beyond the bound, an empty
// text) silently leaves that entry in English; a repeated number hides the earlier translation.
TEST_F(ShippedItaliano, EveryLineIsACommentOrSetsExactlyOneNewEntry) {
    const std::string text = decodeLanguageBytes(test::readFile(path));
    std::map<int, int> lineOfEntry;
    int lineNumber = 0;
    for (const std::string& raw : split(text, '\n')) {
        ++lineNumber;
        const std::string line = trim(raw);
        if (line.empty() || line.rfind("/#/", 0) == 0) {
            continue;
        }
        StringTable table = markerTable();
        applyLanguageText(line, table, kLangMaxIndex);
        std::vector<int> changed;
        for (int i = 0; i < table.size(); ++i) {
            if (table[i] != kUnset) {
                changed.push_back(i);
            }
        }
        ASSERT_EQ(changed.size(), 1U) << "line " << lineNumber << " is skipped: " << line;
        const auto [it, fresh] = lineOfEntry.emplace(changed[0], lineNumber);
        EXPECT_TRUE(fresh) << "entry " << changed[0] << " is set on line " << it->second
                           << " and again on line " << lineNumber;
    }
    EXPECT_FALSE(lineOfEntry.empty());
}

TEST_F(ShippedItaliano, TranslatesEveryEnglishTextWithItsPlaceholdersAndEndBlanks) {
    StringTable set = markerTable();
    Load_Language_File(path, set);
    StringTable italian;
    Load_Default_Strings(italian);
    Load_Language_File(path, italian);

    for (int i = 0; i < kLangEntries; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ": \"" + english[i] + "\"");
        if (!isReplaceableEntry(i, kLangMaxIndex)) {
            EXPECT_EQ(italian[i], english[i]) << "entries from the bound on stay English";
            continue;
        }
        if (trim(english[i]).empty()) {
            EXPECT_EQ(set[i], kUnset) << "the file sets an entry English leaves blank";
            continue;
        }
        ASSERT_NE(set[i], kUnset) << "no translation";
        const std::string& text = italian[i];
        ASSERT_FALSE(trim(text).empty());
        EXPECT_EQ(countPlaceholders(text), countPlaceholders(english[i])) << "\"" << text << "\"";
        EXPECT_EQ(text.front() == ' ', english[i].front() == ' ') << "leading blank of \"" << text << "\"";
        EXPECT_EQ(text.back() == ' ', english[i].back() == ' ') << "trailing blank of \"" << text << "\"";
    }
}

// Texts beyond ASCII and framed fragments come out exactly, in the table and when joined.
TEST_F(ShippedItaliano, KnownTextsComeOutExactly) {
    StringTable italian;
    Load_Default_Strings(italian);
    Load_Language_File(path, italian);
    const std::pair<int, std::string> known[] = {
        {15, "Nuova configurazione"},
        {105, "Errore! Il nome del progetto non \xC3\xA8 valido"},
        {5319, "Priorit\xC3\xA0"},
        {304, "Lingua selezionata : "},
        {306, " / "},
        {5348, "Errore riga "},
    };
    for (const auto& [index, text] : known) {
        EXPECT_EQ(italian[index], text) << "entry " << index;
    }
    EXPECT_EQ(italian[316] + "English" + italian[317] + "Italiano" + italian[318],
              "Cambiare la lingua da English a Italiano?");
    EXPECT_EQ(
        fillMessage(italian[84], {4096, 2048}),
        "Errore! La configurazione richiede 4096 byte ma la memoria del dispositivo ne contiene solo 2048");
    EXPECT_EQ(fillMessage(italian[5498], {3, 7}),
              "Errore dispositivo 3, regola UpLink 7!! La porta deve essere compresa tra 0 e 65535");
}

// Counts agree with their nouns ("1 regola", "2 regole"), the words put into a text ("%s") are the
// English text's, and the data array has one name across the windows.
TEST_F(ShippedItaliano, CountsAgreeAndTheDataArrayHasOneName) {
    StringTable italian;
    Load_Default_Strings(italian);
    Load_Language_File(path, italian);
    EXPECT_EQ(fillMessage(italian[5779], {1, 1}), "1 regola usa l'array dei dati; 1 segnalazione");
    EXPECT_EQ(fillMessage(italian[5779], {2, 0}), "2 regole usano l'array dei dati; 0 segnalazioni");
    EXPECT_EQ(fillMessage(italian[5661], {1, 1}), "1 di 1 byte");
    EXPECT_EQ(fillMessage(italian[5911], {1, 1}), "1 di 1 gateway aggiornato");
    EXPECT_EQ(fillMessage(italian[5744], {1}), "1 dispositivo esportato");
    const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    for (int i = kLangOwnFirst; i < kLangEntries; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ": \"" + italian[i] + "\"");
        EXPECT_EQ(count(italian[i], "%s"), count(english[i], "%s"));
    }
    for (int i = 0; i < kLangEntries; ++i) {
        const std::string upper = toUpperAscii(italian[i]);
        EXPECT_EQ(upper.find("DATA ARRAY"), std::string::npos) << i << ": " << italian[i];
        EXPECT_EQ(upper.find("ARRAY DATI"), std::string::npos) << i << ": " << italian[i];
    }
    EXPECT_EQ(italian[5750], "Array dei dati");
}

// Picked by its name from a language folder, as at the program's start.
TEST_F(ShippedItaliano, SelectedFromALanguageFolderByName) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "LANGUAGE");
    std::filesystem::copy_file(path, dir / "LANGUAGE" / "Italiano.lng");
    SharedState state;
    state.Language_Dir = dir / "LANGUAGE";
    state.Language_Sel = "Italiano";
    StringTable table;
    Select_Language(state, table);
    EXPECT_EQ(state.Language_Sel, "Italiano");
    EXPECT_EQ(table[16], "Apri configurazione");
    EXPECT_EQ(table[5500], english[5500]);
}

} // namespace
} // namespace fabricor

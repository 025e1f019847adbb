/*
 * Converts between the KNX rule document and KnxRow values. readKnxDocument loads the XML and
 * walks the element children of KNX_in_Write. It fills each row's 18 fields from attributes or
 * defaults and stops at the first problem, keeping the rows read so far. knxDocumentText builds
 * XML from the used rows only, and writeKnxDocument hands that text to writeFileAtomic. Attribute
 * names come from kKnxAttributes and defaults from kDefaults, both indexed by column minus one.
 */
#include "knx/KnxDocument.h"

#include "common/AtomicFile.h"
#include "common/XmlDoc.h"
#include "lang/StringTable.h"

#include <fstream>
#include <iterator>

namespace fabricor {

namespace {

// Default of an optional attribute; nullptr marks a required one.
constexpr std::array<const char*, kKnxFieldCount> kDefaults = {"Y",      // Enable
                                                               nullptr,  // Source_Address
                                                               nullptr,  // Destination_Address
                                                               nullptr,  // APCI
                                                               "Normal", // Priority
                                                               "None",   // Format
                                                               "",       // MultiplicationFactor
                                                               nullptr,  // Extended
                                                               nullptr,  // ReTest
                                                               "N",      // On_Command
                                                               nullptr,  // On_Change
                                                               "N",      // On_Timer
                                                               nullptr,  // Poll_Time
                                                               nullptr,  // Position
                                                               nullptr,  // Bit_Mode
                                                               nullptr,  // Length
                                                               "0",      // TimeOut
                                                               nullptr}; // Mnemonic

// Exact, case-sensitive match: "normal" or " Low" fail, and the reader then replaces them with
// "Normal".
bool isPriorityWord(const std::string& text) {
    return text == "System" || text == "Urgent" || text == "Normal" || text == "Low";
}

} // namespace

DocumentLoad<std::vector<KnxRow>> readKnxDocument(const std::filesystem::path& path) {
    DocumentLoad<std::vector<KnxRow>> result;
    // Records the problem code and message, then returns the result, so rows already pushed stay
    // in the returned data.
    const auto fail = [&result](int problem, std::string text) {
        result.problem = problem;
        result.error = std::move(text);
        return result;
    };
    pugi::xml_document doc;
    const XmlLoad load = loadXmlFile(path, doc);
    // A missing file returns with exists left false and no problem set.
    if (load.state == LoadState::Missing) {
        return result;
    }
    result.exists = true;
    if (load.state == LoadState::Broken) {
        return fail(kTextKnxNotXml, langText(kTextKnxNotXml) + load.errorText);
    }
    const pugi::xml_node list = firstNode(doc).child("KNX_in_Write");
    // Without KNX_in_Write the read stops with kTextKnxNoRuleList and no rows, even if the XML
    // itself is well formed.
    if (!list) {
        return fail(kTextKnxNoRuleList, langText(kTextKnxNoRuleList));
    }
    int position = 0;
    // Comments, text and other non-element children are skipped and not counted, so position is
    // the 1-based number of the row element.
    for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        ++position;
        // Checked before the row is read, so when a 1025th row element appears exactly kKnxMaxRows
        // rows are returned.
        if (position > kKnxMaxRows) {
            return fail(kTextKnxTooManyRows, fillMessage(langText(kTextKnxTooManyRows), {kKnxMaxRows}));
        }
        KnxRow row;
        // A present attribute wins even when empty; otherwise the default applies, and a missing
        // required one aborts with the row's position and the attribute name.
        for (int c = 1; c <= kKnxFieldCount; ++c) {
            const char* name = kKnxAttributes[static_cast<std::size_t>(c - 1)];
            const pugi::xml_attribute attribute = node.attribute(name);
            if (attribute) {
                row[c] = attribute.value();
            } else if (const char* fallback = kDefaults[static_cast<std::size_t>(c - 1)]) {
                row[c] = fallback;
            } else {
                return fail(kTextKnxMissingAttribute,
                            fillMessage(langText(kTextKnxMissingAttribute), {position}) + "\"" + name + "\"");
            }
        }
        // Runs after defaults, so a present but unrecognized Priority is also replaced, not only
        // an absent one.
        if (!isPriorityWord(row[kKnxPriority])) {
            row[kKnxPriority] = "Normal";
        }
        result.data.push_back(std::move(row));
    }
    return result;
}

// Unused rows are dropped, so the order closes up: with table rows 1 and 3 used and row 2 blank,
// the document holds two rows, which read back into table rows 1 and 2.
std::string knxDocumentText(std::span<const KnxRow> rows) {
    pugi::xml_document doc;
    pugi::xml_node root = beginDocument(doc, "BACnet_to_KNX");
    pugi::xml_node list = root.append_child("KNX_in_Write");
    for (const KnxRow& row : rows) {
        if (!isUsedKnxRow(row)) {
            continue;
        }
        pugi::xml_node element = list.append_child("row");
        for (int c = 1; c <= kKnxFieldCount; ++c) {
            // All 18 attributes are written, including empty ones, so reading this document back
            // never falls to the defaults.
            element.append_attribute(kKnxAttributes[static_cast<std::size_t>(c - 1)])
                .set_value(row[c].c_str());
        }
    }
    return xmlToString(doc);
}

Status writeKnxDocument(const std::filesystem::path& path, std::span<const KnxRow> rows) {
    return writeFileAtomic(path, knxDocumentText(rows));
}

} // namespace fabricor

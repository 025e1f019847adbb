#pragma once
// The checks the communication parameters must pass before "ParGen.xml" is written.
#include "common/CheckFailure.h"
#include "pargen/ParGenRecord.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fabricor {

// Which rows of the window are shown (and, for the Wi-Fi blocks, enabled): a rule on a row
// that is not shown does not apply.
struct ParGenLayout {
    bool serverRowsShown = false; // server port up, port down, keep-alive
    bool networkTypeShown = true;
    bool diagnosticPositionShown = true;
    bool dataRateShown = false;
    bool transmissionTypeShown = false;
    bool joinEuiShown = false;
    bool activationMethodShown = false;
    bool deviceAddressShown = false;
    bool networkSessionKeyShown = false;
    bool applicationSessionKeyShown = false;
    bool applicationKeyShown = false;
    bool wifiAddress1ShownEnabled = true; // first octet edit of the first Wi-Fi address
    bool wifiAddress2ShownEnabled = true; // first octet edit of the second Wi-Fi address
};

// The rows this model's window shows for a record: the LoRaWAN rows follow the mode and the
// activation method; the network-server rows are never shown; both Wi-Fi station blocks count as
// shown and enabled.
ParGenLayout parGenLayout(const ParGenRecord& record);

// The number value of a text: a strict decimal integer, or -1 when the text is not one.
long long parGenNumber(std::string_view text);

// The field list a failure of the check is in: the document's root element (a failure names no
// row or column; its text names the field).
inline constexpr const char* kParGenRecordName = "Par_Gen";

// Runs the checks in order and returns the first failure, or nothing when every check holds.
std::optional<CheckFailure> checkParGen(const ParGenRecord& record, const ParGenLayout& layout);

// The check of a project folder's "ParGen.xml" as the window would run it on OK right after
// opening: no messages when the document is absent or passes; otherwise the read error of a
// document that did not load completely, or the message of the first failing check.
std::vector<std::string> checkParGenDocument(const std::filesystem::path& projectDir);

} // namespace fabricor

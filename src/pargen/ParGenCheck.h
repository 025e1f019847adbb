#pragma once
// The checks the communication parameters must pass before "ParGen.xml" is written.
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

// A failed check: the string-table entry of its message and the numbers for its "%d".
struct ParGenMessage {
    int index = 0;
    std::vector<long long> args;
    bool operator==(const ParGenMessage&) const = default;
};

// The number value of a text: a strict decimal integer, or -1 when the text is not one.
long long parGenNumber(std::string_view text);

// Runs the checks in order and returns the first failure, or nothing when every check holds.
std::optional<ParGenMessage> checkParGen(const ParGenRecord& record, const ParGenLayout& layout);

// The message text in the current language.
std::string parGenMessageText(const ParGenMessage& message);

// The check of a project folder's "ParGen.xml" as the window would run it on OK right after
// opening: no messages when the document is absent or passes; otherwise the read error of a
// document that did not load completely, or the message of the first failing check.
std::vector<std::string> checkParGenDocument(const std::filesystem::path& projectDir);

} // namespace fabricor

#include "knx/KnxValidation.h"

#include "common/Helpers.h"
#include "common/Text.h"
#include "knx/KnxDocument.h"
#include "lang/StringTable.h"

namespace fabricor {

namespace {

constexpr int kTextSource = 5349;
constexpr int kTextDestinationIndividual = 5350;
constexpr int kTextDestinationGroup = 5351;
constexpr int kTextApci = 5352;
constexpr int kTextPriority = 5353;
constexpr int kTextFormat = 5354;
constexpr int kTextPollTime = 5355;
constexpr int kTextPosition = 5356;
constexpr int kTextBitMode = 5357;
constexpr int kTextLength = 5358;
constexpr int kTextPositionPlusLength = 5359;
constexpr int kTextFactor = 5365;
constexpr int kTextTimeOut = 5366;

constexpr long long kMaxMilliseconds = 100000000;

// A text that does not read as an integer counts as -1.
long long intOrMinusOne(const std::string& text) {
    const auto value = parseStrictInt(text);
    return value ? *value : -1;
}

bool between(long long value, long long low, long long high) {
    return value >= low && value <= high;
}

// The first failure of one enabled row, without its row number.
std::optional<KnxCheckError> checkRow(const KnxRow& row, char separator, int maxNumByte) {
    auto fail = [](int text, std::optional<long long> number = std::nullopt) {
        return std::optional<KnxCheckError>(KnxCheckError{0, text, number});
    };
    if (Check_KNX_Address(row[kKnxSource], false, true) != 0) {
        return fail(kTextSource);
    }
    const std::string destination = trim(row[kKnxDestination]);
    if (!Is_KNX_Group_Address(destination)) {
        if (Check_KNX_Address(destination, false, true) != 0) {
            return fail(kTextDestinationIndividual);
        }
    } else if (Check_KNX_Address(destination, true, false) != 0) {
        return fail(kTextDestinationGroup);
    }
    const std::string apci = toUpperAscii(row[kKnxApci]);
    if (apci != "READ" && apci != "WRITE" && !between(intOrMinusOne(row[kKnxApci]), 0, 1023)) {
        return fail(kTextApci);
    }
    const std::string& priority = row[kKnxPriority];
    if (priority != "System" && priority != "Urgent" && priority != "Normal" && priority != "Low") {
        return fail(kTextPriority);
    }
    if (trim(row[kKnxFormat]).empty()) {
        return fail(kTextFormat);
    }
    if (!trim(row[kKnxFactor]).empty() && !Text_To_Float(row[kKnxFactor], separator).ok) {
        return fail(kTextFactor);
    }
    if (toUpperAscii(row[kKnxOnTimer]) == "Y" &&
        !between(intOrMinusOne(row[kKnxPollTime]), 1, kMaxMilliseconds)) {
        return fail(kTextPollTime);
    }
    const long long position = intOrMinusOne(row[kKnxPosition]);
    if (!between(position, 0, maxNumByte - 1)) {
        return fail(kTextPosition, maxNumByte - 1);
    }
    const bool bitMode = toUpperAscii(row[kKnxBitMode]) != "NO";
    const long long startBit = bitMode ? intOrMinusOne(row[kKnxBitMode]) : 0;
    if (bitMode && !between(startBit, 0, 7)) {
        return fail(kTextBitMode);
    }
    // The length goes into an 8-bit field of the rule table, so extended bit mode stops at 255 bits.
    const bool extended = toUpperAscii(row[kKnxExtended]) == "Y";
    const long long maxLength = extended ? 255 : (bitMode ? 112 : 14);
    const long long length = intOrMinusOne(row[kKnxLength]);
    if (!between(length, 1, maxLength)) {
        return fail(kTextLength, maxLength);
    }
    const long long bytes = bitMode ? (length + startBit + 7) / 8 : length;
    if (position + bytes > maxNumByte) {
        return fail(kTextPositionPlusLength, maxNumByte);
    }
    if (!between(intOrMinusOne(row[kKnxTimeOut]), 0, kMaxMilliseconds)) {
        return fail(kTextTimeOut);
    }
    return std::nullopt;
}

} // namespace

std::optional<KnxCheckError> Controllo_dati(std::span<const KnxRow> rows, char separator, int maxNumByte) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const KnxRow& row = rows[i];
        if (!isUsedKnxRow(row) || toUpperAscii(trim(row[kKnxEnable])) != "Y") {
            continue;
        }
        if (auto error = checkRow(row, separator, maxNumByte)) {
            error->row = static_cast<int>(i) + 1;
            return error;
        }
    }
    return std::nullopt;
}

int knxCheckColumn(const KnxCheckError& error) {
    switch (error.text) {
    case kTextSource:
        return kKnxSource;
    case kTextDestinationIndividual:
    case kTextDestinationGroup:
        return kKnxDestination;
    case kTextApci:
        return kKnxApci;
    case kTextPriority:
        return kKnxPriority;
    case kTextFormat:
        return kKnxFormat;
    case kTextFactor:
        return kKnxFactor;
    case kTextPollTime:
        return kKnxPollTime;
    case kTextPosition:
        return kKnxPosition;
    case kTextBitMode:
        return kKnxBitMode;
    case kTextLength:
    case kTextPositionPlusLength:
        return kKnxLength;
    case kTextTimeOut:
        return kKnxTimeOut;
    default:
        return kKnxEnable;
    }
}

std::string knxCheckMessage(const KnxCheckError& error) {
    std::string text = langText(kTextKnxErrorRow) + std::to_string(error.row) + langText(error.text);
    if (error.number) {
        text += std::to_string(*error.number);
    }
    return text;
}

std::vector<std::string> checkKnxDocument(const std::filesystem::path& projectDir) {
    std::vector<std::string> messages;
    const KnxReadResult read = readKnxDocument(projectDir / kKnxDocumentName);
    if (!read.complete()) {
        messages.push_back(knxReadProblemText(read));
    }
    if (const auto error = Controllo_dati(read.rows, '.')) {
        messages.push_back(knxCheckMessage(*error));
    }
    return messages;
}

} // namespace fabricor

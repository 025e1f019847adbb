/*
 * Validates KNX rules. checkKnxRules skips unused or disabled rows and runs checkRow on the rest.
 * checkRow tests standalone fields through fieldFault, then the cross-field rules: factor, poll
 * time, length against bit mode and Extended, position plus byte count against the data size, and
 * timeout. A failure travels as a KnxFault holding a string-table id, an optional number and
 * address details. faultColumn maps the id back to a column and faultMessage builds its text.
 * checkKnxField reuses fieldFault for single cells, and checkKnxDocument joins the document read
 * with the rule check.
 */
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

// Upper bound in milliseconds shared by Poll_Time and TimeOut.
constexpr long long kMaxMilliseconds = 100000000;

// What is wrong with an address, part by part.
constexpr int kTextMainGroup = 6002;
constexpr int kTextMiddleGroup = 6003;
constexpr int kTextSubGroup = 6004;
constexpr int kTextTwoLevelSubGroup = 6005;
constexpr int kTextGroupNumber = 6006;
constexpr int kTextGroupZero = 6007;
constexpr int kTextGroupParts = 6008;
constexpr int kTextGroupDot = 6009;
constexpr int kTextGroupForms = 6010;
constexpr int kTextArea = 6011;
constexpr int kTextLine = 6012;
constexpr int kTextDevice = 6013;
constexpr int kTextIndividualNumber = 6014;
constexpr int kTextIndividualParts = 6015;
constexpr int kTextIndividualSlash = 6016;
constexpr int kTextIndividualZero = 6017;
constexpr int kTextIndividualForms = 6018;

// A text that does not read as an integer counts as -1.
long long intOrMinusOne(const std::string& text) {
    // Every range checked with this value starts at 0 or 1, so -1 makes unparsable text fail those
    // checks without a separate test.
    const auto value = parseStrictInt(text);
    return value ? *value : -1;
}

bool between(long long value, long long low, long long high) {
    return value >= low && value <= high;
}

// What is wrong with a field: the string-table entry of its message, a number appended to it, and
// for a refused source or destination address the address as written and what is wrong with it, so
// the message can name the part.
struct KnxFault {
    int text = 0;
    std::optional<long long> number{};
    std::string address{};
    KnxAddressCheck addressFault{};
};

std::optional<KnxFault> fail(int text, std::optional<long long> number = std::nullopt) {
    return KnxFault{text, number, {}, {}};
}

// Keeps the trimmed address and the check, so faultMessage can add a line naming the part at
// fault.
std::optional<KnxFault> failAddress(int text, std::string_view address, const KnxAddressCheck& check) {
    return KnxFault{text, std::nullopt, trim(address), check};
}

std::optional<KnxFault> fieldFault(int column, std::string_view text, int maxNumByte);

// The first failure of one enabled row, without its row number.
std::optional<KnxFault> checkRow(const KnxRow& row, char separator, int maxNumByte) {
    // The order of tests decides which failure is reported when a row has several.
    for (const int column : {kKnxSource, kKnxDestination, kKnxApci, kKnxPriority, kKnxFormat}) {
        if (auto error = fieldFault(column, row[column], maxNumByte)) {
            return error;
        }
    }
    // An empty factor passes; any other text must parse with the given decimal separator.
    if (!trim(row[kKnxFactor]).empty() && !Text_To_Float(row[kKnxFactor], separator).ok) {
        return fail(kTextFactor);
    }
    // Poll_Time is required only when On_Timer is "Y" (any case), and must then be 1 to 100000000.
    if (toUpperAscii(row[kKnxOnTimer]) == "Y" &&
        !between(intOrMinusOne(row[kKnxPollTime]), 1, kMaxMilliseconds)) {
        return fail(kTextPollTime);
    }
    // Validated before use below, so position is at least 0 and startBit is 0..7 when bit mode is
    // on.
    for (const int column : {kKnxPosition, kKnxBitMode}) {
        if (auto error = fieldFault(column, row[column], maxNumByte)) {
            return error;
        }
    }
    const long long position = intOrMinusOne(row[kKnxPosition]);
    // Any Bit_Mode other than "NO" (any case) means bit mode, and its number is the start bit.
    const bool bitMode = toUpperAscii(row[kKnxBitMode]) != "NO";
    const long long startBit = bitMode ? intOrMinusOne(row[kKnxBitMode]) : 0;
    // The length goes into an 8-bit field of the rule table, so extended bit mode stops at 255 bits.
    const bool extended = toUpperAscii(row[kKnxExtended]) == "Y";
    // Without Extended, bit mode allows 1..112 bits and byte mode 1..14 bytes; with Extended, 255
    // applies in either mode.
    const long long maxLength = extended ? 255 : (bitMode ? 112 : 14);
    const long long length = intOrMinusOne(row[kKnxLength]);
    if (!between(length, 1, maxLength)) {
        return fail(kTextLength, maxLength);
    }
    // Bits round up to whole bytes from the start bit: length 10 at start bit 5 gives (10 + 5 + 7)
    // / 8 = 2 bytes.
    const long long bytes = bitMode ? (length + startBit + 7) / 8 : length;
    // With 1500 bytes, position 1495 plus 6 bytes gives 1501 and fails; position 1494 plus 6 fits
    // exactly.
    if (position + bytes > maxNumByte) {
        return fail(kTextPositionPlusLength, maxNumByte);
    }
    if (!between(intOrMinusOne(row[kKnxTimeOut]), 0, kMaxMilliseconds)) {
        return fail(kTextTimeOut);
    }
    return std::nullopt;
}

std::optional<KnxFault> fieldFault(int column, std::string_view text, int maxNumByte) {
    const std::string value(text);
    switch (column) {
    case kKnxSource:
        if (const KnxAddressCheck check = checkKnxAddress(value, false, true); !check.ok()) {
            return failAddress(kTextSource, value, check);
        }
        return std::nullopt;
    case kKnxDestination: {
        // A destination with a dot is an individual address, any other a group address.
        const std::string destination = trim(value);
        const bool group = Is_KNX_Group_Address(destination);
        if (const KnxAddressCheck check = checkKnxAddress(destination, group, !group); !check.ok()) {
            return failAddress(group ? kTextDestinationGroup : kTextDestinationIndividual, destination,
                               check);
        }
        return std::nullopt;
    }
    case kKnxApci: {
        const std::string apci = toUpperAscii(value);
        // READ or WRITE in any case, or a number 0..1023.
        if (apci != "READ" && apci != "WRITE" && !between(intOrMinusOne(value), 0, 1023)) {
            return fail(kTextApci);
        }
        return std::nullopt;
    }
    case kKnxPriority:
        // Case-sensitive and untrimmed, the same four words the reader keeps.
        if (value != "System" && value != "Urgent" && value != "Normal" && value != "Low") {
            return fail(kTextPriority);
        }
        return std::nullopt;
    case kKnxFormat:
        if (trim(value).empty()) {
            return fail(kTextFormat);
        }
        return std::nullopt;
    case kKnxPosition:
        // The failure appends the highest allowed position, e.g. 1499 for 1500 bytes.
        if (!between(intOrMinusOne(value), 0, maxNumByte - 1)) {
            return fail(kTextPosition, maxNumByte - 1);
        }
        return std::nullopt;
    case kKnxBitMode:
        if (toUpperAscii(value) != "NO" && !between(intOrMinusOne(value), 0, 7)) {
            return fail(kTextBitMode);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The table column (KnxColumn) of the field a fault is about.
int faultColumn(const KnxFault& error) {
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
    // Any other id falls back to the Enable column.
    default:
        return kKnxEnable;
    }
}

// The message of a fault without the row.
std::string faultMessage(const KnxFault& error) {
    // The text, then the number if any, then for an address fault a second line quoting the
    // address and what is wrong with it.
    std::string text = langText(error.text);
    if (error.number) {
        text += std::to_string(*error.number);
    }
    if (const std::string fault = knxAddressFaultText(error.addressFault); !fault.empty()) {
        text += "\n\"" + error.address + "\": " + fault;
    }
    return text;
}

} // namespace

std::optional<CheckFailure> checkKnxRules(std::span<const KnxRow> rows, char separator, int maxNumByte) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const KnxRow& row = rows[i];
        // Enable is trimmed and upper-cased, so " y " counts as enabled.
        if (!isUsedKnxRow(row) || toUpperAscii(trim(row[kKnxEnable])) != "Y") {
            continue;
        }
        if (const auto error = checkRow(row, separator, maxNumByte)) {
            // Row numbers start at 1: rows[0] is reported as row 1.
            const int number = static_cast<int>(i) + 1;
            return CheckFailure{kKnxDocumentName, kKnxRuleListName, number, faultColumn(*error),
                                langText(kTextKnxErrorRow) + std::to_string(number) + faultMessage(*error)};
        }
    }
    return std::nullopt;
}

std::optional<CheckFailure> checkKnxField(int column, std::string_view text, int maxNumByte) {
    if (const auto error = fieldFault(column, text, maxNumByte)) {
        // Row -1 marks a failure that belongs to no row.
        return CheckFailure{kKnxDocumentName, kKnxRuleListName, -1, column, faultMessage(*error)};
    }
    return std::nullopt;
}

std::string knxAddressFaultText(const KnxAddressCheck& check) {
    using Fault = KnxAddressFault;
    using Form = KnxAddressForm;
    int reason = 0;
    switch (check.fault) {
    case Fault::None:
    // A blank address gets no explanation, the same as an address without a fault.
    case Fault::Empty:
        return {};
    case Fault::WrongSeparator:
        reason = check.group ? kTextGroupDot : kTextIndividualSlash;
        break;
    case Fault::PartCount:
        reason = check.group ? kTextGroupParts : kTextIndividualParts;
        break;
    case Fault::AllZero:
        reason = check.group ? kTextGroupZero : kTextIndividualZero;
        break;
    case Fault::OutOfRange:
        switch (check.form) {
        case Form::Number:
            reason = check.group ? kTextGroupNumber : kTextIndividualNumber;
            break;
        case Form::Individual:
            // part is the 0-based index of the component at fault: 0 the area, 1 the line, any
            // other the device.
            reason = check.part == 0 ? kTextArea : (check.part == 1 ? kTextLine : kTextDevice);
            break;
        case Form::TwoLevel:
            reason = check.part == 0 ? kTextMainGroup : kTextTwoLevelSubGroup;
            break;
        case Form::ThreeLevel:
            reason = check.part == 0 ? kTextMainGroup : (check.part == 1 ? kTextMiddleGroup : kTextSubGroup);
            break;
        }
        break;
    }
    // The reason, then the list of valid forms for this kind of address.
    return langText(reason) + " " + langText(check.group ? kTextGroupForms : kTextIndividualForms);
}

std::vector<std::string> checkKnxDocument(const std::filesystem::path& projectDir) {
    std::vector<std::string> messages;
    const auto read = readKnxDocument(projectDir / kKnxDocumentName);
    // Rows read before an incomplete read stopped are still checked, so both messages can appear.
    if (!read.complete()) {
        messages.push_back(read.error);
    }
    // maxNumByte takes its default, kKnxDataBytes.
    if (const auto error = checkKnxRules(read.data, '.')) {
        messages.push_back(error->text);
    }
    return messages;
}

} // namespace fabricor

#pragma once
// The data-array map: which enabled rule of the three documents uses which bytes (and bits) of the
// gateway's internal data array, and what in that picture an integrator should look at.
//
// Every rule is read exactly as the compiler reads it (the same enable tests, the same fields), so
// the map shows what the device will do. The findings are warnings; they never refuse a compile.
//
// Which way the data move:
//   uplink rule    a received LoRaWAN frame is copied into the array (the rule writes its bytes);
//   downlink rule  the array is copied into a LoRaWAN frame that is sent (the rule reads its bytes);
//   KNX rule       both: telegrams for its address write the bytes, and on command, on change or
//                  on its timer the bytes are sent to KNX.
#include "common/Result.h"
#include "compiler/Compiler.h"
#include "knx/KnxRules.h"
#include "lorawan/LoRaWANModel.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

inline constexpr int kDataArrayBytes = 1536; // bytes of the array, as the LoRaWAN rules see it
inline constexpr int kKnxReachBytes = 1500;  // the KNX rules reach bytes 0..1499 only

enum class UseSource { Uplink, Downlink, Knx };

// One enabled rule and the bits it covers.
struct DataArrayUse {
    UseSource source = UseSource::Uplink;
    int device = 0;         // LoRaWAN: number of the device in the document, from 1
    int rule = 0;           // LoRaWAN: number of the rule in the device's uplink or downlink list, from 1
    int row = 0;            // KNX: number of the row, from 1
    long long firstBit = 0; // byte * 8 + bit
    long long bitCount = 0; // 0: the rule moves nothing
    bool bitMode = false;   // a KNX rule in bit mode
    // Texts that name the rule to a person; no decision depends on them.
    std::string deviceName; // LoRaWAN: "DeviceName"
    std::string address;    // KNX: "Destination_Address"
    std::string mnemonic;

    bool isKnx() const { return source == UseSource::Knx; }
    bool empty() const { return bitCount <= 0; }
    long long endBit() const { return firstBit + bitCount; }
    long long firstByte() const { return firstBit / 8; }
    // The last byte touched; for a rule that moves nothing, the byte where it starts.
    long long lastByte() const { return empty() ? firstByte() : (endBit() - 1) / 8; }
    int startBit() const { return static_cast<int>(firstBit % 8); } // the first bit within firstByte()
};

enum class FindingKind {
    Overlap,    // two uplink rules write intersecting bytes
    Partial,    // a KNX rule and a LoRaWAN rule intersect, neither holds the other
    KnxOverlap, // two KNX rules cover intersecting bits
    Outside,    // a rule reaches past the bytes its side of the array has
    Empty,      // a rule whose length is 0: it moves nothing
    Gap,        // some bits of a KNX rule are used by LoRaWAN rules, others by none
    Orphan,     // a rule whose bits no rule of the other side uses
};

inline constexpr FindingKind kAllFindingKinds[] = {
    FindingKind::Overlap, FindingKind::Partial, FindingKind::KnxOverlap, FindingKind::Outside,
    FindingKind::Empty,   FindingKind::Gap,     FindingKind::Orphan};

// "overlap", "partial", "knx-overlap", "outside", "empty", "gap", "orphan".
std::string_view findingKindName(FindingKind kind);
// The kinds that "Update Device" asks about before it compiles: values written twice, values that
// half overlap and KNX rules sharing bits.
bool isConflictKind(FindingKind kind);

struct DataArrayFinding {
    FindingKind kind = FindingKind::Overlap;
    long long first = 0; // bytes
    long long last = 0;
    std::vector<std::size_t> uses; // indices into DataArrayMap::uses, in map order
    std::string message;           // from the string table, with the rules named
};

struct DataArrayMap {
    int size = kDataArrayBytes;
    // Every enabled rule: the KNX rows in document order, then per device its uplink and its
    // downlink rules, as the compiler lists them.
    std::vector<DataArrayUse> uses;
    // Ordered by kind (as kAllFindingKinds), then by first byte.
    std::vector<DataArrayFinding> findings;
    // Findings past kMaxDataArrayFindings, not listed (a lower bound when a hand-made document stacks
    // very many rules on the same bytes: past the list, the pairs compared are bounded).
    std::size_t omittedFindings = 0;

    std::size_t count(FindingKind kind) const;
};

// "... and %d more {finding|findings} not listed": the line under a list cut at
// kMaxDataArrayFindings, in the text form and the window.
inline constexpr int kTextOmittedFindings = 5770;

// A project at the limits has at most a few thousand findings; a hand-made document with more
// lists this many and counts the rest.
inline constexpr std::size_t kMaxDataArrayFindings = 20000;

// Builds the map from the loaded documents. Fails with the compiler's own message when a rule
// cannot be read as the compiler reads it.
Result<DataArrayMap> buildDataArrayMap(const ProjectDocuments& documents);
// Loads the project's documents from its folder and builds the map.
Result<DataArrayMap> buildDataArrayMap(const std::filesystem::path& projectDir);

// The rules as the editor windows hold them now, saved or not. A document without its entry here is
// taken as saved.
struct EditedRules {
    std::optional<std::vector<KnxRow>> knxRows; // the KNX window's table, row 1 first
    std::optional<DeviceList> devices;          // the LoRaWAN window's devices and their rules
    bool modeMaster = true;                     // the LoRaWAN window's mode (gateway or end node)
};
// The map of the project's saved documents with the edited rules in place of their documents. KNX
// rows, devices and rules are numbered as the windows' tables number them (blank rows count), so
// the map and its findings name the rows the user sees.
Result<DataArrayMap> buildDataArrayMap(const std::filesystem::path& projectDir, const EditedRules& edited);

// The rule as a person reads it: "Uplink device 2, rule 1", "KNX row 5" (string table).
std::string useName(const DataArrayUse& use);
// useName plus the device name, the KNX address and the mnemonic when there are any.
std::string useLabel(const DataArrayUse& use);
// For a KNX rule in bit mode, the bits of `byte` it covers ("bits 2 to 4", "bit 7"); empty for
// every other rule and for a byte the rule does not touch.
std::string useBitsText(const DataArrayUse& use, long long byte);

// A stretch of bytes that the same rules use.
struct DataArrayRun {
    long long first = 0;
    long long last = 0;
    std::vector<std::size_t> uses;
};
// The used bytes as runs of bytes with the same rules, in byte order.
std::vector<DataArrayRun> dataArrayRuns(const DataArrayMap& map);

// A stretch of bytes that some rule uses, every byte from first to last.
struct ByteRange {
    long long first = 0;
    long long last = 0;
    bool operator==(const ByteRange&) const = default;
};
// The bytes of the array that an enabled rule uses (a bit-mode rule's byte counts whole), as the
// fewest ranges in byte order: ranges that touch or overlap are one. Bytes past the array are left
// out (their "outside" finding names them).
std::vector<ByteRange> usedByteRanges(const DataArrayMap& map);

// One band of a grid that shows `bytesPerLine` bytes per line with the unused lines collapsed:
// either a line (the bytes from `first`, a whole line) or a gap of lines that no rule uses,
// bytes first..last.
struct UsedRangeBand {
    bool gap = false;
    long long first = 0;
    long long last = 0;
    bool operator==(const UsedRangeBand&) const = default;
};
// The bands of the used-ranges view of `map`, top to bottom; every byte of the array falls in one
// band. An array without a used byte is one gap.
std::vector<UsedRangeBand> usedRangeBands(const DataArrayMap& map, int bytesPerLine);

// The map as text: the runs, then the findings.
std::string dataArrayText(const DataArrayMap& map);
// The map as one JSON object {"size", "uses", "used", "findings"}; "used" lists the used ranges as
// [first, last] pairs.
std::string dataArrayJson(const DataArrayMap& map);

} // namespace fabricor

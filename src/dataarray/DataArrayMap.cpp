/*
 * Builds the map of the data array: which bytes or bits each KNX row and each LoRaWAN uplink or
 * downlink rule uses, and what looks wrong there. buildDataArrayMap gathers one DataArrayUse per
 * enabled rule through visitKnxRules and visitLoRaWANRules. Three passes then add findings to a
 * capped FindingList: conflicting pairs, empty or out-of-range uses, and uses that no partner side
 * touches. The remaining functions turn a finished map into runs of bytes with the same users,
 * merged used ranges, display bands, a text report and JSON. Findings refer to uses by index into
 * map.uses, so that vector must keep its order once built.
 */
#include "dataarray/DataArrayMap.h"

#include "compiler/CompileParGen.h"
#include "compiler/KnxRuleTable.h"
#include "compiler/Layout.h"
#include "compiler/LoRaWANTables.h"
#include "compiler/ParameterBlock.h"
#include "knx/KnxDocument.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

namespace fabricor {

namespace {

// Texts of the map (string table).
constexpr int kTextUplinkRule = 5754;
constexpr int kTextOneBit = 5950; // bit %d of a byte
constexpr int kTextBits = 5951;   // bits %d to %d of a byte
constexpr int kTextDownlinkRule = 5755;
constexpr int kTextKnxRow = 5756;
constexpr int kTextOverlap = 5757;
constexpr int kTextPartial = 5758;
constexpr int kTextKnxOverlap = 5759;
constexpr int kTextOrphanKnx = 5760;
constexpr int kTextOrphanUplink = 5761;
constexpr int kTextOrphanDownlink = 5762;
constexpr int kTextGap = 5763;
constexpr int kTextOutsideLoRaWAN = 5764;
constexpr int kTextOutsideKnx = 5765;
constexpr int kTextEmpty = 5766;
constexpr int kTextMapHeading = 5767;
constexpr int kTextFindingsNone = 5768;
constexpr int kTextFindingsCount = 5769;
constexpr int kTextOneByte = 5777;
constexpr int kTextBytes = 5794;

// Which sides use a bit.
constexpr std::uint8_t kBitKnx = 0x1;
constexpr std::uint8_t kBitUplink = 0x2;
constexpr std::uint8_t kBitDownlink = 0x4;

// The sides whose use makes a rule's data go somewhere (or come from somewhere): for a KNX rule
// any LoRaWAN rule; for an uplink rule a KNX rule or a downlink rule that sends the bytes on; for a
// downlink rule a KNX rule or an uplink rule that fills them.
std::uint8_t partnerSides(UseSource source) {
    // Each result is one of the three masks Coverage keeps prefix counts for; a KNX source leaves
    // the switch and takes the return below it.
    switch (source) {
    case UseSource::Uplink:
        return kBitKnx | kBitDownlink;
    case UseSource::Downlink:
        return kBitKnx | kBitUplink;
    case UseSource::Knx:
        break;
    }
    return kBitUplink | kBitDownlink;
}

// Collects findings up to kMaxDataArrayFindings; adds past the cap only raise m_omitted. It holds
// a reference to the uses vector to name uses in messages, so it must not outlive that vector.
class FindingList {
public:
    explicit FindingList(const std::vector<DataArrayUse>& uses) : m_uses(uses) {}

    void add(FindingKind kind, long long first, long long last, std::vector<std::size_t> uses, int text,
             std::initializer_list<long long> numbers) {
        // Once the list is full, a finding is dropped before its message is built. The passes that
        // run first (pairs, then range problems, then orphans and gaps) therefore take the places.
        if (m_findings.size() >= kMaxDataArrayFindings) {
            ++m_omitted;
            return;
        }
        // Sorting the indices makes the message and the later ordering independent of the order
        // the caller passed; for example, {7, 2} becomes {2, 7}.
        std::sort(uses.begin(), uses.end());
        DataArrayFinding finding;
        finding.kind = kind;
        finding.first = first;
        finding.last = last;
        // "Bytes 3 to 5: what is wrong there: the rules".
        finding.message = first == last ? fillMessage(langText(kTextOneByte), {first})
                                        : fillMessage(langText(kTextBytes), {first, last});
        finding.message += ": " + fillMessage(langText(text), numbers);
        // Each use name follows, the first after a space and the others after "; ".
        for (std::size_t i = 0; i < uses.size(); ++i) {
            finding.message += (i == 0 ? " " : "; ") + useName(m_uses[uses[i]]);
        }
        finding.uses = std::move(uses);
        m_findings.push_back(std::move(finding));
    }

    bool full() const { return m_findings.size() >= kMaxDataArrayFindings; }

    // Orders findings by the position of their kind in kAllFindingKinds, then by first byte, last
    // byte and use indices; the sort is stable, so equal keys keep insertion order.
    void moveInto(DataArrayMap& map) {
        const auto rank = [](FindingKind kind) {
            return static_cast<int>(
                std::find(std::begin(kAllFindingKinds), std::end(kAllFindingKinds), kind) -
                std::begin(kAllFindingKinds));
        };
        std::stable_sort(m_findings.begin(), m_findings.end(), [&](const auto& a, const auto& b) {
            return std::tuple(rank(a.kind), a.first, a.last, a.uses) <
                   std::tuple(rank(b.kind), b.first, b.last, b.uses);
        });
        map.findings = std::move(m_findings);
        map.omittedFindings = m_omitted;
    }

private:
    const std::vector<DataArrayUse>& m_uses;
    std::vector<DataArrayFinding> m_findings;
    std::size_t m_omitted = 0;
};

// Converts a bit to its byte by integer division: bit 23 gives byte 2, and bit 24 gives byte 3.
long long byteOf(long long bit) {
    return bit / 8;
}

// Two rules whose bits intersect.
void comparePair(const std::vector<DataArrayUse>& uses, std::size_t i, std::size_t j, FindingList& findings) {
    const DataArrayUse& a = uses[i];
    const DataArrayUse& b = uses[j];
    // Takes the intersection of the two bit ranges, with the end exclusive. For example, a on bits
    // 16..39 and b on bits 32..47 give first 32 and end 40, so bytes 4..4.
    const long long first = std::max(a.firstBit, b.firstBit);
    const long long end = std::min(a.endBit(), b.endBit());
    const long long firstByte = byteOf(first);
    const long long lastByte = byteOf(end - 1);
    // Only three pairings are reported: two uplinks on the same bits, two KNX rows, and a KNX row
    // with a LoRaWAN rule that crosses its edge. A downlink paired with another downlink or with
    // an uplink gives no finding.
    if (a.source == UseSource::Uplink && b.source == UseSource::Uplink) {
        findings.add(FindingKind::Overlap, firstByte, lastByte, {i, j}, kTextOverlap, {});
    } else if (a.isKnx() && b.isKnx()) {
        findings.add(FindingKind::KnxOverlap, firstByte, lastByte, {i, j}, kTextKnxOverlap, {});
    } else if (a.isKnx() != b.isKnx()) {
        // Full containment either way is an accepted KNX/LoRaWAN pairing, such as a KNX value on
        // bytes 4..5 inside an uplink on bytes 0..9; only a crossing edge is Partial.
        const bool aHoldsB = a.firstBit <= b.firstBit && a.endBit() >= b.endBit();
        const bool bHoldsA = b.firstBit <= a.firstBit && b.endBit() >= a.endBit();
        if (!aHoldsB && !bHoldsA) {
            findings.add(FindingKind::Partial, firstByte, lastByte, {i, j}, kTextPartial, {});
        }
    }
}

// Sweeps the uses in order of first bit. `active` holds the uses still open at the current start,
// so each intersecting pair is compared exactly once, with the lower index first. Uses that merely
// touch end to start are never paired.
void findPairs(const std::vector<DataArrayUse>& uses, FindingList& findings) {
    std::vector<std::size_t> order;
    order.reserve(uses.size());
    for (std::size_t i = 0; i < uses.size(); ++i) {
        // Empty uses cover no bits and are left to findRangeProblems.
        if (!uses[i].empty()) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Ties on the first bit fall back to the index, which makes the comparison order
        // reproducible, and with it which findings fit under the cap.
        return std::pair(uses[a].firstBit, a) < std::pair(uses[b].firstBit, b);
    });
    // A hand-made document may stack thousands of rules on the same bytes, which makes the pairs
    // grow with the square of the rules. Once the list of findings is full, the pairs past it are
    // still counted, but at most this many more are compared, so the map never takes long; the
    // count of findings left out is then a lower bound.
    constexpr std::size_t kMaxComparisonsWhenFull = 20'000'000;
    std::size_t comparisonsWhenFull = 0;
    std::vector<std::size_t> active; // rules that started earlier and have not ended yet
    for (const std::size_t u : order) {
        const long long start = uses[u].firstBit;
        // A use ending at or before this start (end exclusive) cannot intersect this or any later
        // use, since later uses start no earlier.
        std::erase_if(active, [&](std::size_t a) { return uses[a].endBit() <= start; });
        for (const std::size_t a : active) {
            if (findings.full() && ++comparisonsWhenFull > kMaxComparisonsWhenFull) {
                return;
            }
            comparePair(uses, std::min(a, u), std::max(a, u), findings);
        }
        active.push_back(u);
    }
}

// Per bit, which sides use it; prefix counts answer "how many bits of [s, e) does a set of sides use".
class Coverage {
public:
    // Sizes the bit arrays to the highest end bit of any non-empty use, so count and used only
    // accept bits below that end; a map with no non-empty use gets zero bits.
    explicit Coverage(const std::vector<DataArrayUse>& uses) {
        long long end = 0;
        for (const DataArrayUse& use : uses) {
            if (!use.empty()) {
                end = std::max(end, use.endBit());
            }
        }
        m_bits = static_cast<std::size_t>(end);
        // Keeps one difference array per side, with +1 at a use's first bit and -1 at its end, so
        // a running sum gives how many uses of that side cover each bit. For example, uplinks on
        // bits 0..7 and 4..11 add +1 at 0 and 4 and -1 at 8 and 12, giving counts 1, 2, 1 over
        // bits 0..3, 4..7 and 8..11.
        std::vector<int> starts[3];
        for (auto& v : starts) {
            v.assign(m_bits + 1, 0);
        }
        for (const DataArrayUse& use : uses) {
            if (use.empty()) {
                continue;
            }
            auto& diff = starts[sideIndex(use.source)];
            diff[static_cast<std::size_t>(use.firstBit)] += 1;
            diff[static_cast<std::size_t>(use.endBit())] -= 1;
        }
        m_mask.assign(m_bits, 0);
        int running[3] = {0, 0, 0};
        for (std::size_t bit = 0; bit < m_bits; ++bit) {
            std::uint8_t mask = 0;
            for (int side = 0; side < 3; ++side) {
                running[side] += starts[side][bit];
                if (running[side] > 0) {
                    mask |= static_cast<std::uint8_t>(1U << side);
                }
            }
            m_mask[bit] = mask;
        }
        // Prefix sums exist only for the three partner masks that partnerSides returns, indexed by
        // the mask value itself (3, 5, 6) in the eight-entry array. The other entries stay empty,
        // so count must be given one of these masks.
        for (const std::uint8_t sides :
             {std::uint8_t(kBitUplink | kBitDownlink), std::uint8_t(kBitKnx | kBitDownlink),
              std::uint8_t(kBitKnx | kBitUplink)}) {
            auto& prefix = m_prefix[sides];
            prefix.assign(m_bits + 1, 0);
            for (std::size_t bit = 0; bit < m_bits; ++bit) {
                prefix[bit + 1] = prefix[bit] + ((m_mask[bit] & sides) != 0 ? 1 : 0);
            }
        }
    }

    // Number of bits of [first, end) used by any of `sides` (one of the three partner sets).
    long long count(std::uint8_t sides, long long first, long long end) const {
        const auto& prefix = m_prefix[sides];
        return prefix[static_cast<std::size_t>(end)] - prefix[static_cast<std::size_t>(first)];
    }
    bool used(std::uint8_t sides, long long bit) const {
        return (m_mask[static_cast<std::size_t>(bit)] & sides) != 0;
    }

private:
    // The side index doubles as the bit number: indices 0, 1 and 2 match kBitKnx, kBitUplink and
    // kBitDownlink.
    static int sideIndex(UseSource source) {
        return source == UseSource::Knx ? 0 : source == UseSource::Uplink ? 1 : 2;
    }

    std::size_t m_bits = 0;
    std::vector<std::uint8_t> m_mask;
    std::vector<int> m_prefix[8];
};

// A use whose bits no partner side touches is an Orphan. A KNX use that partners cover only in
// part gets one Gap finding per uncovered stretch. A LoRaWAN use that is partly covered produces
// nothing here.
void findOrphansAndGaps(const std::vector<DataArrayUse>& uses, FindingList& findings) {
    const Coverage coverage(uses);
    for (std::size_t i = 0; i < uses.size(); ++i) {
        const DataArrayUse& use = uses[i];
        if (use.empty()) {
            continue;
        }
        const std::uint8_t partners = partnerSides(use.source);
        // Counts the partner bits inside the use's own range. For example, a KNX row on bits 0..15
        // with one uplink on bits 0..7 gives 8 of 16, which leads to a gap on byte 1.
        const long long used = coverage.count(partners, use.firstBit, use.endBit());
        if (used == 0) {
            const int text = use.isKnx()                       ? kTextOrphanKnx
                             : use.source == UseSource::Uplink ? kTextOrphanUplink
                                                               : kTextOrphanDownlink;
            findings.add(FindingKind::Orphan, use.firstByte(), use.lastByte(), {i}, text, {});
        } else if (use.isKnx() && used < use.bitCount) {
            // Each stretch of the value's bits that no LoRaWAN rule uses.
            long long bit = use.firstBit;
            // Walks the bits, skipping covered ones and reporting each maximal uncovered run as
            // its byte range; a run that starts or ends mid-byte still reports that whole byte.
            while (bit < use.endBit()) {
                if (coverage.used(partners, bit)) {
                    ++bit;
                    continue;
                }
                const long long runStart = bit;
                while (bit < use.endBit() && !coverage.used(partners, bit)) {
                    ++bit;
                }
                const long long first = byteOf(runStart);
                const long long last = byteOf(bit - 1);
                findings.add(FindingKind::Gap, first, last, {i}, kTextGap, {});
            }
        }
    }
}

// Checks every use. An empty use gets an Empty finding at its first byte and no range check. Any
// other use is Outside when its last byte reaches the limit: kKnxReachBytes for KNX,
// kDataArrayBytes for LoRaWAN.
void findRangeProblems(const std::vector<DataArrayUse>& uses, FindingList& findings) {
    for (std::size_t i = 0; i < uses.size(); ++i) {
        const DataArrayUse& use = uses[i];
        if (use.empty()) {
            findings.add(FindingKind::Empty, use.firstByte(), use.firstByte(), {i}, kTextEmpty, {});
            continue;
        }
        const long long limit = use.isKnx() ? kKnxReachBytes : kDataArrayBytes;
        if (use.lastByte() >= limit) {
            // The finding covers only the part beyond the limit. For example, a limit of 100 and a
            // use on bytes 96..103 report bytes 100..103, with the limit passed into the message.
            const long long first = std::max(use.firstByte(), limit);
            findings.add(FindingKind::Outside, first, use.lastByte(), {i},
                         use.isKnx() ? kTextOutsideKnx : kTextOutsideLoRaWAN, {limit});
        }
    }
}

std::string attributeText(pugi::xml_node node, const char* name) {
    return node.attribute(name).value();
}

void appendJsonText(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch; // UTF-8 passes through
        }
    }
    out += '"';
}

std::string_view sourceName(UseSource source) {
    switch (source) {
    case UseSource::Uplink:
        return "uplink";
    case UseSource::Downlink:
        return "downlink";
    case UseSource::Knx:
        break;
    }
    return "knx";
}

// Renders one use as a JSON object: KNX uses carry their row, LoRaWAN uses their device and rule
// numbers, and the bits object appears only for bit-mode uses.
std::string useJson(const DataArrayUse& use) {
    std::string out = "{\"source\": \"" + std::string(sourceName(use.source)) + "\", ";
    if (use.isKnx()) {
        out += "\"row\": " + std::to_string(use.row);
    } else {
        out += "\"device\": " + std::to_string(use.device) + ", \"rule\": " + std::to_string(use.rule);
    }
    out +=
        ", \"first\": " + std::to_string(use.firstByte()) + ", \"last\": " + std::to_string(use.lastByte());
    if (use.bitMode) {
        out += ", \"bits\": {\"start\": " + std::to_string(use.startBit()) +
               ", \"count\": " + std::to_string(use.bitCount) + "}";
    }
    return out + "}";
}

// A single byte prints as one number, a range as first..last, e.g. 3..5.
std::string byteRange(long long first, long long last) {
    return first == last ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(last);
}

} // namespace

std::string_view findingKindName(FindingKind kind) {
    switch (kind) {
    case FindingKind::Overlap:
        return "overlap";
    case FindingKind::Partial:
        return "partial";
    case FindingKind::KnxOverlap:
        return "knx-overlap";
    case FindingKind::Outside:
        return "outside";
    case FindingKind::Empty:
        return "empty";
    case FindingKind::Gap:
        return "gap";
    case FindingKind::Orphan:
        break;
    }
    return "orphan";
}

bool isConflictKind(FindingKind kind) {
    return kind == FindingKind::Overlap || kind == FindingKind::Partial || kind == FindingKind::KnxOverlap;
}

std::size_t DataArrayMap::count(FindingKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [kind](const auto& f) { return f.kind == kind; }));
}

// Builds the map from loaded documents; if either rule visitor fails, its error text is returned
// and no map is built.
Result<DataArrayMap> buildDataArrayMap(const ProjectDocuments& documents) {
    DataArrayMap map;

    // The operating mode decides which devices the compile takes; read as the compiler reads it.
    bool modeMaster = true;
    if (documents.parGen) {
        // compileParGen fills a whole block, parGen and infos, but only ModeMaster is kept; the
        // rest is discarded with these locals.
        ParameterBlock block;
        TLoRaWAN_ParGen parGen;
        TLoRaWAN_Infos infos;
        compileParGen(documents.parGen.first_child(), layout::kDefaultServerAddress, block, parGen, infos);
        modeMaster = parGen.ModeMaster;
    }

    // A missing KNX document is passed on as a null node.
    const pugi::xml_node knxRoot =
        documents.knxSetAccess ? documents.knxSetAccess.first_child() : pugi::xml_node();
    Status status = visitKnxRules(
        knxRoot, ',', [&map](std::size_t rowNumber, pugi::xml_node row, const KnxRuleEntry& entry) {
            DataArrayUse use;
            use.source = UseSource::Knx;
            use.row = static_cast<int>(rowNumber);
            use.bitMode = (entry.Flags & layout::knx::kFlagBitMode) != 0;
            // In bit mode the table holds the bit index and a length in bits.
            use.firstBit = use.bitMode ? entry.Position : 8LL * entry.Position;
            // Byte mode scales both values by 8, so Position 10 with Length 2 gives bits 80..95.
            use.bitCount = use.bitMode ? entry.Length : 8LL * entry.Length;
            use.address = attributeText(row, "Destination_Address");
            use.mnemonic = attributeText(row, "Mnemonic");
            map.uses.push_back(std::move(use));
        });
    if (!status) {
        return Error{status.errorText};
    }

    status = visitLoRaWANRules(documents.loRaWANGateway, modeMaster, [&map](const LoRaWANRuleVisit& visit) {
        DataArrayUse use;
        use.source = visit.downlink ? UseSource::Downlink : UseSource::Uplink;
        use.device = static_cast<int>(visit.device);
        use.rule = static_cast<int>(visit.rule);
        // LoRaWAN rules are always byte-based here: byte_offset_memory 4 with num_bytes 3 gives
        // bits 32..55.
        use.firstBit = 8LL * visit.compiled.byte_offset_memory;
        use.bitCount = 8LL * visit.compiled.num_bytes;
        use.deviceName = attributeText(visit.deviceNode, "DeviceName");
        use.mnemonic = attributeText(visit.ruleNode, "Mnemonic");
        map.uses.push_back(std::move(use));
    });
    if (!status) {
        return Error{status.errorText};
    }

    // The passes run in this order, so when the cap is reached, pair conflicts keep their places
    // over range problems, orphans and gaps; moveInto then sorts the kept findings by kind and
    // position.
    FindingList findings(map.uses);
    findPairs(map.uses, findings);
    findRangeProblems(map.uses, findings);
    findOrphansAndGaps(map.uses, findings);
    findings.moveInto(map);
    return map;
}

Result<DataArrayMap> buildDataArrayMap(const std::filesystem::path& projectDir) {
    auto project = loadProjectFolder(projectDir);
    if (!project) {
        return Error{project.error()};
    }
    return buildDataArrayMap(project->documents());
}

// Maps the rules being edited rather than the saved ones. Edited KNX rows and LoRaWAN devices each
// replace only their own document, and everything else comes from the project folder.
Result<DataArrayMap> buildDataArrayMap(const std::filesystem::path& projectDir, const EditedRules& edited) {
    auto project = loadProjectFolder(projectDir);
    if (!project) {
        return Error{project.error()};
    }
    ProjectDocuments documents = project->documents();
    // knx and lorawan live at function scope because `documents` only holds nodes into them, and
    // those nodes must stay valid through the final buildDataArrayMap call.
    pugi::xml_document knx;
    if (edited.knxRows) {
        // Every row up to the last one in use keeps its place; a row not in use is a disabled one,
        // which the compiler counts and skips.
        const std::vector<KnxRow>& rows = *edited.knxRows;
        std::size_t end = rows.size();
        // Drops trailing unused rows: rows used, unused, used, unused, unused give three elements,
        // with the middle one written as disabled so the later row keeps its number.
        while (end > 0 && !isUsedKnxRow(rows[end - 1])) {
            --end;
        }
        pugi::xml_node list = knx.append_child("BACnet_to_KNX").append_child("KNX_in_Write");
        for (std::size_t r = 0; r < end; ++r) {
            pugi::xml_node element = list.append_child("row");
            if (!isUsedKnxRow(rows[r])) {
                element.append_attribute("Enable") = "N";
                continue;
            }
            // Column 0 of a row is not written; columns 1..kKnxFieldCount go to
            // kKnxAttributes[0..kKnxFieldCount-1].
            for (int c = 1; c <= kKnxFieldCount; ++c) {
                element.append_attribute(kKnxAttributes[static_cast<std::size_t>(c - 1)]) =
                    rows[r][c].c_str();
            }
        }
        documents.knxSetAccess = knx;
    }
    pugi::xml_document lorawan;
    if (edited.devices) {
        // The edited devices become LoRaWAN document text and are parsed back, so they go through
        // the same reader as a saved file.
        const std::string text = lorawanTablesText(*edited.devices, edited.modeMaster);
        if (!lorawan.load_buffer(text.data(), text.size())) {
            return Error{"the LoRaWAN rules being edited cannot be read"};
        }
        documents.loRaWANGateway = lorawan;
    }
    return buildDataArrayMap(documents);
}

// Gives the short name used in finding messages: device and rule numbers for LoRaWAN rules, the
// row number for KNX.
std::string useName(const DataArrayUse& use) {
    switch (use.source) {
    case UseSource::Uplink:
        return fillMessage(langText(kTextUplinkRule), {use.device, use.rule});
    case UseSource::Downlink:
        return fillMessage(langText(kTextDownlinkRule), {use.device, use.rule});
    case UseSource::Knx:
        break;
    }
    return fillMessage(langText(kTextKnxRow), {use.row});
}

// Adds the device name in parentheses, the address and the quoted mnemonic, each only when it is
// not empty.
std::string useLabel(const DataArrayUse& use) {
    std::string label = useName(use);
    if (!use.deviceName.empty()) {
        label += " (" + use.deviceName + ")";
    }
    if (!use.address.empty()) {
        label += " " + use.address;
    }
    if (!use.mnemonic.empty()) {
        label += " \"" + use.mnemonic + "\"";
    }
    return label;
}

// For one byte, gives which of its bits a bit-mode use covers. A use on bits 13..18 gives bits 5
// to 7 for byte 1 and bits 0 to 2 for byte 2. Byte-mode uses, empty uses and uses that miss the
// byte give an empty string.
std::string useBitsText(const DataArrayUse& use, long long byte) {
    if (!use.bitMode || use.empty()) {
        return {};
    }
    const long long first = std::max(use.firstBit, byte * 8);
    const long long last = std::min(use.endBit(), byte * 8 + 8) - 1;
    if (last < first) {
        return {};
    }
    if (first == last) {
        return fillMessage(langText(kTextOneBit), {first % 8});
    }
    return fillMessage(langText(kTextBits), {first % 8, last % 8});
}

// Sweeps the sorted starts and ends of every non-empty use. At each boundary, ends are removed
// before starts are added, so a use ending where another begins never shares a run with it. A on
// bytes 0..3 and B on 2..5 give runs 0..1 {A}, 2..3 {A, B} and 4..5 {B}; stretches with no use
// give no run.
std::vector<DataArrayRun> dataArrayRuns(const DataArrayMap& map) {
    // Boundaries where a rule starts or ends; between two of them the same rules are active.
    std::vector<std::pair<long long, std::size_t>> starts;
    std::vector<std::pair<long long, std::size_t>> ends;
    for (std::size_t i = 0; i < map.uses.size(); ++i) {
        const DataArrayUse& use = map.uses[i];
        if (!use.empty()) {
            starts.emplace_back(use.firstByte(), i);
            ends.emplace_back(use.lastByte() + 1, i);
        }
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    std::vector<DataArrayRun> runs;
    std::set<std::size_t> active;
    std::size_t s = 0;
    std::size_t e = 0;
    while (s < starts.size() || e < ends.size()) {
        // The next boundary is the smaller of the next start and the next end, taking whichever
        // list is not yet exhausted.
        const long long at = std::min(s < starts.size() ? starts[s].first : ends[e].first,
                                      e < ends.size() ? ends[e].first : starts[s].first);
        while (e < ends.size() && ends[e].first == at) {
            active.erase(ends[e++].second);
        }
        while (s < starts.size() && starts[s].first == at) {
            active.insert(starts[s++].second);
        }
        if (active.empty()) {
            continue;
        }
        // When `active` is not empty, the ends of its uses are still pending, so `next` always
        // exists and the run stops just before it.
        const long long next = std::min(s < starts.size() ? starts[s].first : ends[e].first,
                                        e < ends.size() ? ends[e].first : starts[s].first);
        runs.push_back({at, next - 1, std::vector<std::size_t>(active.begin(), active.end())});
    }
    return runs;
}

// Merges the byte spans of non-empty uses into sorted, disjoint ranges clipped to 0..size-1. Spans
// that overlap or touch join, so 0..3 and 4..6 give 0..6, while 0..3 and 5..6 stay apart. Uses
// starting at or past `size` are left out.
std::vector<ByteRange> usedByteRanges(const DataArrayMap& map) {
    std::vector<ByteRange> spans;
    for (const DataArrayUse& use : map.uses) {
        if (use.empty() || use.firstByte() >= map.size) {
            continue;
        }
        spans.push_back({std::max(0LL, use.firstByte()), std::min<long long>(use.lastByte(), map.size - 1)});
    }
    std::sort(spans.begin(), spans.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> ranges;
    for (const ByteRange& span : spans) {
        if (!ranges.empty() && span.first <= ranges.back().last + 1) {
            ranges.back().last = std::max(ranges.back().last, span.last);
        } else {
            ranges.push_back(span);
        }
    }
    return ranges;
}

// Splits the array into lines of bytesPerLine bytes (at least 1). Each line holding a used byte is
// its own band, and each run of unused lines becomes one gap band. Size 100 with 16 per line gives
// 7 lines, the last covering bytes 96..99.
std::vector<UsedRangeBand> usedRangeBands(const DataArrayMap& map, int bytesPerLine) {
    const long long perLine = std::max(1, bytesPerLine);
    const long long lines = (map.size + perLine - 1) / perLine;
    std::vector<bool> used(static_cast<std::size_t>(lines), false);
    for (const ByteRange& range : usedByteRanges(map)) {
        for (long long line = range.first / perLine; line <= range.last / perLine; ++line) {
            used[static_cast<std::size_t>(line)] = true;
        }
    }
    std::vector<UsedRangeBand> bands;
    for (long long line = 0; line < lines; ++line) {
        const long long first = line * perLine;
        const long long last = std::min<long long>(first + perLine, map.size) - 1;
        if (used[static_cast<std::size_t>(line)]) {
            bands.push_back({false, first, last});
        } else if (!bands.empty() && bands.back().gap) {
            bands.back().last = last;
        } else {
            bands.push_back({true, first, last});
        }
    }
    return bands;
}

// Builds the text report: a heading, one line per run with its users, then the findings or the
// no-findings line, and the omitted count when the cap was hit. Ranges are padded to 11 characters
// and kinds to 12 so the columns line up.
std::string dataArrayText(const DataArrayMap& map) {
    std::string out = fillMessage(langText(kTextMapHeading), {map.size}) + "\n";
    for (const DataArrayRun& run : dataArrayRuns(map)) {
        std::string range = byteRange(run.first, run.last);
        range.resize(std::max<std::size_t>(range.size(), 11), ' ');
        out += "  " + range + " ";
        for (std::size_t i = 0; i < run.uses.size(); ++i) {
            out += (i == 0 ? "" : "; ") + useLabel(map.uses[run.uses[i]]);
        }
        out += '\n';
    }
    if (map.findings.empty()) {
        out += langText(kTextFindingsNone) + "\n";
        return out;
    }
    out += fillMessage(langText(kTextFindingsCount), {static_cast<long long>(map.findings.size())}) + "\n";
    for (const DataArrayFinding& f : map.findings) {
        std::string kind(findingKindName(f.kind));
        kind.resize(std::max<std::size_t>(kind.size(), 12), ' ');
        std::string range = byteRange(f.first, f.last);
        range.resize(std::max<std::size_t>(range.size(), 11), ' ');
        out += "  " + kind + range + " " + f.message + "\n";
    }
    if (map.omittedFindings > 0) {
        out +=
            fillMessage(langText(kTextOmittedFindings), {static_cast<long long>(map.omittedFindings)}) + "\n";
    }
    return out;
}

// Empty uses are left out of the "uses" list, though a finding can still show one through its own
// "uses" array.
std::string dataArrayJson(const DataArrayMap& map) {
    std::string out = "{\"size\": " + std::to_string(map.size) + ",\n \"uses\": [";
    bool firstUse = true;
    for (const DataArrayUse& use : map.uses) {
        if (use.empty()) {
            continue; // it covers no byte; its "empty" finding names it
        }
        out += firstUse ? "\n  " : ",\n  ";
        out += useJson(use);
        firstUse = false;
    }
    out += "],\n \"used\": [";
    const std::vector<ByteRange> used = usedByteRanges(map);
    for (std::size_t i = 0; i < used.size(); ++i) {
        out += (i == 0 ? "[" : ", [") + std::to_string(used[i].first) + ", " + std::to_string(used[i].last) +
               "]";
    }
    out += "],\n \"findings\": [";
    for (std::size_t i = 0; i < map.findings.size(); ++i) {
        const DataArrayFinding& f = map.findings[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"kind\": \"" + std::string(findingKindName(f.kind)) +
               "\", \"first\": " + std::to_string(f.first) + ", \"last\": " + std::to_string(f.last) +
               ", \"uses\": [";
        for (std::size_t k = 0; k < f.uses.size(); ++k) {
            out += (k == 0 ? "" : ", ") + useJson(map.uses[f.uses[k]]);
        }
        out += "], \"message\": ";
        appendJsonText(out, f.message);
        out += "}";
    }
    out += "]";
    // The "omitted" key appears only when findings were dropped under the cap.
    if (map.omittedFindings > 0) {
        out += ",\n \"omitted\": " + std::to_string(map.omittedFindings);
    }
    return out + "}\n";
}

} // namespace fabricor

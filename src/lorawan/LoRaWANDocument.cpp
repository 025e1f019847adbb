/*
 * Reads and writes the LoRaWAN gateway document with pugixml, converting between its XML elements
 * and the fixed-size DeviceList. Reading goes through Reader, which records only the first problem
 * in the DocumentLoad and keeps whatever was read before it stopped. AttributeReader notes which
 * required attribute was absent. Writing goes from buildDocument through writeDevice and
 * writeRules to writeRule, using the same attribute names and per-direction sets the reader
 * expects. The Places choice decides whether unused entries are dropped or kept as disabled
 * placeholders, so that positions match the window's rows.
 */
#include "lorawan/LoRaWANDocument.h"

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "lang/StringTable.h"

#include <fstream>
#include <iterator>

namespace fabricor {

namespace {

constexpr const char* kRoot = "LoRaWAN_Gateway";
constexpr const char* kDevicesList = "LoRaWAN_Devices_List";
constexpr const char* kDevice = "LoRaWAN_Device";
constexpr const char* kRules = "LoRaWAN_Rules";
constexpr const char* kUplinkRules = "LoRaWAN_UpLink_Rules";
constexpr const char* kDownlinkRules = "LoRaWAN_DownLink_Rules";
constexpr const char* kRule = "Rule";

// Element children only, by position; their names are not checked.
std::vector<pugi::xml_node> elementChildren(pugi::xml_node parent) {
    // Comments, text and other non-element nodes are skipped, so a device's number is its index
    // here plus 1.
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            out.push_back(child);
        }
    }
    return out;
}

bool ruleFlag(const char* text) {
    // Case and surrounding blanks are ignored: "y" and " Y " read as true. Anything else, an
    // absent attribute included, reads as false.
    return toUpperAscii(trim(text)) == "Y";
}

// Reads the attributes of one element; remembers the first required attribute that is absent.
class AttributeReader {
public:
    explicit AttributeReader(pugi::xml_node node) : m_node(node) {}

    // An absent attribute yields empty text, so reading can go on and be judged afterwards through
    // ok() and missing().
    std::string required(const char* name) {
        const pugi::xml_attribute attr = m_node.attribute(name);
        // Only the first absent name is kept, so the report names the first one in reading order,
        // not document order.
        if (!attr && m_missing.empty()) {
            m_missing = name;
        }
        return attr.value();
    }
    // An absent optional attribute is not recorded; it just reads as empty text.
    std::string optional(const char* name) const { return m_node.attribute(name).value(); }
    bool ok() const { return m_missing.empty(); }
    const std::string& missing() const { return m_missing; }

private:
    pugi::xml_node m_node;
    std::string m_missing;
};

// The message of a read problem: the text with its numbers, then, after a blank, the parser's located
// reason as it is or an attribute's name in quotes (one line).
std::string readProblemText(int index, const std::vector<long long>& args, const std::string& detail) {
    std::string out = fillMessage(langText(index), args);
    if (!detail.empty()) {
        out += ' ';
        // An attribute or element name is quoted, while the parser's reason is appended unchanged.
        out += index == kTextDocumentUnreadable ? detail : "\"" + detail + "\"";
    }
    return out;
}

struct Reader {
    // Problems and data go straight into the caller's load.
    DocumentLoad<DeviceList>& load;

    // A problem index of 0 means nothing has failed yet.
    bool failed() const { return load.problem != 0; }
    void fail(int index, const std::vector<long long>& args, const std::string& detail = {}) {
        if (failed()) {
            return; // the first problem is the one reported
        }
        load.problem = index;
        load.error = readProblemText(index, args, detail);
    }

    // Reads one rule list; false when a required attribute was missing (reading stops there).
    bool readRules(pugi::xml_node list, RuleDirection direction, int deviceNumber,
                   std::vector<TRuleLoRa>& rules) {
        const auto children = elementChildren(list);
        // Rules beyond kLoRaRuleRows are not read; the overflow is reported after the loop.
        const std::size_t count = std::min<std::size_t>(children.size(), kLoRaRuleRows);
        for (std::size_t i = 0; i < count; ++i) {
            AttributeReader attrs(children[i]);
            TRuleLoRa rule;
            // All attributes are read before ok() is tested, so the name reported is the first
            // missing one in this order.
            rule.Enable = ruleFlag(attrs.required("Enable").c_str());
            rule.Port = attrs.required("Port");
            if (direction == RuleDirection::Uplink) {
                rule.StartTest = attrs.optional("StartTest");
                rule.LenTest = attrs.optional("LenTest");
                rule.HexTest = ruleFlag(attrs.optional("HexTest").c_str());
                rule.ValueTest = attrs.optional("ValueTest");
                rule.StartBit = attrs.required("StartBit");
                rule.NumBits = attrs.required("NumberBits");
            } else {
                rule.StartBit = attrs.required("StartBit");
                rule.NumBits = attrs.required("NumberBits");
                rule.OnChange = ruleFlag(attrs.required("OnChange").c_str());
                rule.OnCMD = ruleFlag(attrs.required("OnCommand").c_str());
                rule.OnTimer = ruleFlag(attrs.required("OnTimer").c_str());
                rule.Time = attrs.required("Time");
            }
            rule.PosBit = attrs.required("PositionBit");
            rule.Mnemonic = attrs.required("Mnemonic");
            // A rule with a missing attribute is not added, and the rules after it are not read.
            if (!attrs.ok()) {
                fail(direction == RuleDirection::Uplink ? kTextUplinkAttributeMissing
                                                        : kTextDownlinkAttributeMissing,
                     {deviceNumber, static_cast<long long>(i) + 1}, attrs.missing());
                return false;
            }
            rules.push_back(std::move(rule));
        }
        // Too many rules is reported but still returns true: the first kLoRaRuleRows rules stay,
        // and reading goes on with the other list and later devices. Any later problem is ignored
        // by fail().
        if (children.size() > count) {
            fail(direction == RuleDirection::Uplink ? kTextTooManyUplinkRules : kTextTooManyDownlinkRules,
                 {deviceNumber, static_cast<long long>(children.size()), kLoRaRuleRows});
        }
        return true;
    }

    // Reads one device; false when reading must stop.
    bool readDevice(pugi::xml_node node, int index) {
        const int number = index + 1;
        AttributeReader attrs(node);
        TDeviceLoRa device;
        // Unlike rule flags, the device flag must be exactly "Y": " y" reads as disabled.
        device.Enable = attrs.optional("Enable") == "Y";
        device.DeviceEUI = attrs.required("DeviceEUI");
        device.JoinEUI = attrs.required("JoinEUI");
        device.DeviceName = attrs.required("DeviceName");
        device.ActMethod = attrs.required("ActivationMethod");
        device.NetSessKey = attrs.required("NetworkSessionKey");
        device.AppSessKey = attrs.required("ApplicationSessionKey");
        device.AppKey = attrs.required("ApplicationKey");
        device.DevAdd = attrs.required("DeviceAddress");
        device.ClassLoRa = attrs.optional("Class");
        device.DiagTimeOut = attrs.optional("DiagTimeOut");
        device.RX2Datarate = attrs.optional("RX2_Datarate");
        device.Mnemonic = attrs.required("Mnemonic");
        // A device with a missing attribute is not stored; its slot keeps the default entry.
        if (!attrs.ok()) {
            fail(kTextDeviceAttributeMissing, {number}, attrs.missing());
            return false;
        }
        // The device is kept with the rules read before a failing rule, so the user sees them.
        TDeviceLoRa& entry = load.data[index];
        // Stored before its rule lists are looked at, so a later failure still leaves the device
        // and the rules read so far.
        entry = std::move(device);
        // Every device written by this program carries both lists, empty or not: a missing one means
        // rules that were not read.
        const pugi::xml_node rules = node.child(kRules);
        if (!rules) {
            fail(kTextDeviceListMissing, {number}, kRules);
            return false;
        }
        const pugi::xml_node up = rules.child(kUplinkRules);
        const pugi::xml_node down = rules.child(kDownlinkRules);
        if (!up || !down) {
            fail(kTextDeviceListMissing, {number}, !up ? kUplinkRules : kDownlinkRules);
            return false;
        }
        // The downlink list is read only when the uplink list had no missing attribute.
        return readRules(up, RuleDirection::Uplink, number, entry.UpLinkRules) &&
               readRules(down, RuleDirection::Downlink, number, entry.DownLinkRules);
    }
};

void writeRule(pugi::xml_node list, const TRuleLoRa& rule, RuleDirection direction) {
    const auto flag = [](bool value) { return value ? "Y" : "N"; };
    pugi::xml_node node = list.append_child(kRule);
    node.append_attribute("Enable") = flag(rule.Enable);
    node.append_attribute("Port") = rule.Port.c_str();
    // Each direction writes the attribute set that readRules requires for it, so a written rule
    // reads back with nothing missing.
    if (direction == RuleDirection::Uplink) {
        node.append_attribute("StartTest") = rule.StartTest.c_str();
        node.append_attribute("LenTest") = rule.LenTest.c_str();
        node.append_attribute("HexTest") = flag(rule.HexTest);
        node.append_attribute("ValueTest") = rule.ValueTest.c_str();
        node.append_attribute("StartBit") = rule.StartBit.c_str();
        node.append_attribute("NumberBits") = rule.NumBits.c_str();
    } else {
        node.append_attribute("StartBit") = rule.StartBit.c_str();
        node.append_attribute("NumberBits") = rule.NumBits.c_str();
        node.append_attribute("OnChange") = flag(rule.OnChange);
        node.append_attribute("OnCommand") = flag(rule.OnCMD);
        node.append_attribute("OnTimer") = flag(rule.OnTimer);
        node.append_attribute("Time") = rule.Time.c_str();
    }
    node.append_attribute("PositionBit") = rule.PosBit.c_str();
    node.append_attribute("Mnemonic") = rule.Mnemonic.c_str();
}

// How unused entries are written: left out (the document), or kept in their places as disabled
// placeholders up to the last used one (a picture of the window's tables, row k = entry k).
enum class Places { LeaveOut, Keep };

void writeRules(pugi::xml_node list, const std::vector<TRuleLoRa>& rules, RuleDirection direction,
                Places places) {
    // LeaveOut writes only used rules, so a rule's position in the document can be lower than its
    // table row. Keep drops unused rules at the end and writes a bare disabled Rule for each gap.
    // Example: with rules 1 and 3 used, Keep gives three Rule elements, the second holding only
    // Enable="N", while LeaveOut gives two.
    std::size_t end = rules.size();
    if (places == Places::Keep) {
        while (end > 0 && !rules[end - 1].isUsed()) {
            --end;
        }
    }
    for (std::size_t i = 0; i < end; ++i) {
        if (rules[i].isUsed()) {
            writeRule(list, rules[i], direction);
        } else if (places == Places::Keep) {
            // Such a placeholder lacks the attributes readRules requires; in this file only
            // lorawanTablesText asks for Keep.
            list.append_child(kRule).append_attribute("Enable") = "N";
        }
    }
}

void writeDevice(pugi::xml_node list, const TDeviceLoRa& d, Places places = Places::LeaveOut) {
    pugi::xml_node node = list.append_child(kDevice);
    node.append_attribute("Enable") = d.Enable ? "Y" : "N";
    node.append_attribute("DeviceEUI") = d.DeviceEUI.c_str();
    node.append_attribute("JoinEUI") = d.JoinEUI.c_str();
    node.append_attribute("DeviceName") = d.DeviceName.c_str();
    node.append_attribute("ActivationMethod") = d.ActMethod.c_str();
    node.append_attribute("NetworkSessionKey") = d.NetSessKey.c_str();
    node.append_attribute("ApplicationSessionKey") = d.AppSessKey.c_str();
    node.append_attribute("ApplicationKey") = d.AppKey.c_str();
    node.append_attribute("DeviceAddress") = d.DevAdd.c_str();
    node.append_attribute("Class") = d.ClassLoRa.c_str();
    node.append_attribute("DiagTimeOut") = d.DiagTimeOut.c_str();
    node.append_attribute("RX2_Datarate") = d.RX2Datarate.c_str();
    node.append_attribute("Mnemonic") = d.Mnemonic.c_str();
    // Both rule lists are always written, even when empty, because readDevice reports a missing
    // list.
    pugi::xml_node rules = node.append_child(kRules);
    writeRules(rules.append_child(kUplinkRules), d.UpLinkRules, RuleDirection::Uplink, places);
    writeRules(rules.append_child(kDownlinkRules), d.DownLinkRules, RuleDirection::Downlink, places);
}

void buildDocument(pugi::xml_document& doc, const DeviceList& devices, bool modeMaster,
                   Places places = Places::LeaveOut) {
    pugi::xml_node root = beginDocument(doc, kRoot);
    pugi::xml_node list = root.append_child(kDevicesList);
    // End-node mode writes at most entry 1.
    int count = modeMaster ? DeviceList::size() : 1;
    if (places == Places::Keep) {
        while (count > 0 && !devices[count - 1].isUsed()) {
            --count;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (devices[i].isUsed()) {
            writeDevice(list, devices[i], places);
        } else if (places == Places::Keep) {
            // A placeholder device is a default entry with Enable "N", written with empty
            // attributes and empty rule lists.
            TDeviceLoRa placeholder;
            placeholder.Enable = false;
            writeDevice(list, placeholder, places);
        }
    }
}

} // namespace

DocumentLoad<DeviceList> readLoRaWANDocument(const std::filesystem::path& path, bool modeMaster) {
    DocumentLoad<DeviceList> load;
    pugi::xml_document doc;
    // A missing file records no problem; only load.exists tells it apart from an empty list.
    const XmlLoad xml = loadXmlFile(path, doc);
    load.exists = xml.state != LoadState::Missing;
    Reader reader{load};
    if (xml.state == LoadState::Broken) {
        reader.fail(kTextDocumentUnreadable, {}, xml.errorText);
    } else if (xml.state == LoadState::Loaded) {
        // The list is looked up under firstNode(doc); its absence is a problem even when a root
        // element exists.
        const pugi::xml_node list = firstNode(doc).child(kDevicesList);
        if (!list) {
            reader.fail(kTextNoDevicesList, {});
        } else {
            const auto children = elementChildren(list);
            // End-node mode never wants more than one device, so only gateway mode can reach the
            // too-many report.
            const std::size_t wanted =
                modeMaster ? children.size() : std::min<std::size_t>(children.size(), 1);
            const std::size_t count = std::min<std::size_t>(wanted, kLoRaDeviceCount);
            for (std::size_t i = 0; i < count; ++i) {
                // Reading stops at the first device with a missing attribute or rule list; earlier
                // devices stay loaded.
                if (!reader.readDevice(children[i], static_cast<int>(i))) {
                    break;
                }
            }
            // Still called after a break, but fail() then keeps the earlier problem.
            if (wanted > count) {
                reader.fail(kTextTooManyDevices, {static_cast<long long>(wanted), kLoRaDeviceCount});
            }
        }
    }
    // Only a missing file gets the placeholder EUI; a broken or device-less document does not.
    if (!modeMaster && xml.state == LoadState::Missing) {
        load.data[0].DeviceEUI = std::string(kEndNodePlaceholderEui);
    }
    return load;
}

std::string lorawanDocumentText(const DeviceList& devices, bool modeMaster) {
    pugi::xml_document doc;
    // Both this and writeLoRaWANDocument build with LeaveOut, so this text has the saved file's
    // layout.
    buildDocument(doc, devices, modeMaster);
    return xmlToString(doc);
}

std::string lorawanTablesText(const DeviceList& devices, bool modeMaster) {
    pugi::xml_document doc;
    buildDocument(doc, devices, modeMaster, Places::Keep);
    return xmlToString(doc);
}

std::filesystem::path lorawanBackupPath(const std::filesystem::path& path) {
    return backupPath(path);
}

Status writeLoRaWANDocument(const std::filesystem::path& path, const DeviceList& devices, bool modeMaster,
                            bool keepBackup) {
    if (keepBackup) {
        // A failed backup returns before the document is touched.
        if (Status backup = fabricor::keepBackup(path); !backup) {
            return backup;
        }
    }
    pugi::xml_document doc;
    buildDocument(doc, devices, modeMaster);
    return saveXmlFile(path, doc);
}

} // namespace fabricor

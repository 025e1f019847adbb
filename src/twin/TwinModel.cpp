/*
 * Builds the engine's indexed model of a project's gateway rules from its documents, reading
 * everything through the same compiler routines the real compile uses. It first compiles the
 * general parameters to learn the operating mode and the gateway's KNX address. It then reads the
 * device records and pairs each one, by order, with its number in the device table. Next it
 * attaches each LoRaWAN rule to its device, and after that the KNX rules. Devices must be in place
 * before the rule visit, because rules find their device by index. The per-byte indexes are built
 * last, once all rules are known.
 */
#include "twin/TwinModel.h"

#include "compiler/CompileParGen.h"
#include "compiler/ImageBytes.h"
#include "compiler/Layout.h"
#include "compiler/LoRaWANTables.h"
#include "compiler/ParameterBlock.h"

#include <limits>

namespace fabricor::twin {

// Every element child takes the next number, whether or not it is taken, while non-element nodes
// such as comments are skipped. For example, elements A (not taken) and B (taken) give {2}, and
// `names` gets B's DeviceName.
std::vector<int> takenDevices(const ProjectDocuments& documents, bool modeMaster,
                              std::vector<std::string>* names) {
    std::vector<int> positions;
    const pugi::xml_node list =
        documents.loRaWANGateway.child("LoRaWAN_Gateway").child("LoRaWAN_Devices_List");
    int position = 0;
    for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        ++position;
        if (loRaWANDeviceTaken(node, modeMaster)) {
            positions.push_back(position);
            if (names) {
                names->emplace_back(node.attribute("DeviceName").value());
            }
        }
    }
    return positions;
}

Result<std::unique_ptr<TwinModel>> buildTwinModel(const ProjectDocuments& documents) {
    auto model = std::make_unique<TwinModel>();
    // The operating mode and the gateway's own identity, read as the compiler reads them.
    ParameterBlock block;
    TLoRaWAN_ParGen parGen;
    TLoRaWAN_Infos infos = gatewayDefaultInfos();
    if (documents.parGen) {
        // Without a parameters document, `parGen` keeps its defaults and the KNX address keeps the
        // model's default.
        compileParGen(documents.parGen.first_child(), layout::kDefaultServerAddress, block, parGen, infos);
        model->knxIndividualAddress = load16(block.bytes(), layout::block::kKNX_ID_DEV);
    }
    model->modeMaster = parGen.ModeMaster;

    // The device records (keys, addresses) exactly as the compile writes them.
    std::vector<std::string> forwarder;
    const Status read = Read_LoRaWAN(documents.loRaWANGateway, layout::kLoRaWANDeviceAddress,
                                     std::numeric_limits<std::size_t>::max() / 4, parGen, infos, forwarder);
    // The reader's own error text is passed up, and no model is returned.
    if (!read) {
        return Error{read.errorText};
    }
    // Their numbers in the device table.
    std::vector<std::string> names;
    const std::vector<int> positions = takenDevices(documents, model->modeMaster, &names);
    // The i-th compiled record goes with the i-th taken position, and the loop stops at the
    // shorter list. emplace keeps the first device for a repeated DevAddr or DevEUI.
    for (std::size_t i = 0; i < infos.Devices_List.size() && i < positions.size(); ++i) {
        ModelDevice d;
        d.number = positions[i];
        d.name = names[i];
        d.record = infos.Devices_List[i];
        d.devAddr = le32(d.record.DevADDR);
        d.devEui = le64(d.record.DevEUI);
        model->byAddr.emplace(d.devAddr, i);
        model->byEui.emplace(d.devEui, i);
        model->devices.push_back(std::move(d));
    }

    Status status = visitLoRaWANRules(documents.loRaWANGateway, model->modeMaster,
                                      [&model](const LoRaWANRuleVisit& visit) {
                                          const std::size_t index = visit.compiled.num_device;
                                          // A rule naming a device past the paired list is
                                          // dropped.
                                          if (index >= model->devices.size()) {
                                              return;
                                          }
                                          ModelDevice& d = model->devices[index];
                                          ModelRule rule{static_cast<int>(visit.rule), visit.compiled};
                                          if (visit.downlink) {
                                              // The index is taken before the push, so it points
                                              // at this rule: the first downlink on port 10 gets
                                              // index 0.
                                              d.downByPort[rule.r.port].push_back(d.down.size());
                                              d.down.push_back(std::move(rule));
                                          } else {
                                              d.up.push_back(std::move(rule));
                                          }
                                      });
    if (!status) {
        return Error{status.errorText};
    }
    model->downByByte.resize(kArrayBytes);
    for (std::size_t di = 0; di < model->devices.size(); ++di) {
        const ModelDevice& d = model->devices[di];
        for (std::size_t ri = 0; ri < d.down.size(); ++ri) {
            const auto& r = d.down[ri].r;
            // Each byte the rule reads is indexed, clipped at kArrayBytes: offset 4 with 3 bytes
            // indexes bytes 4, 5 and 6.
            for (int b = r.byte_offset_memory; b < r.byte_offset_memory + r.num_bytes && b < kArrayBytes;
                 ++b) {
                model->downByByte[static_cast<std::size_t>(b)].push_back({di, ri});
            }
        }
    }

    const pugi::xml_node knxRoot =
        documents.knxSetAccess ? documents.knxSetAccess.first_child() : pugi::xml_node();
    status = visitKnxRules(knxRoot, ',',
                           [&model](std::size_t rowNumber, pugi::xml_node, const KnxRuleEntry& entry) {
                               ModelKnx k;
                               k.row = static_cast<int>(rowNumber);
                               k.e = entry;
                               // In bit mode, Position and Length count bits, and otherwise bytes,
                               // so byte mode Position 3 Length 2 gives firstBit 24 and bitCount
                               // 16.
                               k.firstBit = k.bitMode() ? entry.Position : 8LL * entry.Position;
                               k.bitCount = k.bitMode() ? entry.Length : 8LL * entry.Length;
                               model->knx.push_back(k);
                           });
    if (!status) {
        return Error{status.errorText};
    }
    model->knxByByte.resize(kArrayBytes);
    for (std::size_t i = 0; i < model->knx.size(); ++i) {
        const ModelKnx& k = model->knx[i];
        // Group rules are indexed by destination even when they cover no bits, because only the
        // byte index skips those.
        if (k.group()) {
            model->knxByGroup[k.e.Destination_Address].push_back(i);
        }
        if (k.bitCount <= 0) {
            continue;
        }
        // Runs from the byte of the first bit through the byte of the last: in bit mode, Position
        // 10 Length 7 covers bits 10..16, so bytes 1 and 2.
        for (long long b = k.firstBit / 8; b <= (k.firstBit + k.bitCount - 1) / 8 && b < kArrayBytes; ++b) {
            model->knxByByte[static_cast<std::size_t>(b)].push_back(i);
        }
    }
    return model;
}

} // namespace fabricor::twin

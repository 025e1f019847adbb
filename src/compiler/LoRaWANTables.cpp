#include "compiler/LoRaWANTables.h"

#include "compiler/ImageBytes.h"

#include <algorithm>

namespace fabricor {

using namespace layout::lorawan;

namespace {
std::size_t deviceRecords(const TLoRaWAN_Infos& infos) {
    return std::max<std::size_t>(layout::kLoRaWANMinDeviceRecords, infos.Devices_List.size());
}
} // namespace

void layoutLoRaWANAddresses(TLoRaWAN_Infos& infos, std::uint32_t base) {
    infos.Num_Devices = static_cast<std::uint32_t>(infos.Devices_List.size());
    infos.Num_Rules = static_cast<std::uint32_t>(infos.Rules_List.size());
    infos.Address_DevList = base + static_cast<std::uint32_t>(layout::kLoRaWANHeaderSize);
    infos.Address_RuleList =
        infos.Address_DevList + static_cast<std::uint32_t>(deviceRecords(infos) * layout::kLoRaWANDeviceSize);
    std::uint32_t running =
        infos.Address_RuleList + infos.Num_Rules * static_cast<std::uint32_t>(layout::kLoRaWANRuleSize);
    for (TLoRaWAN_Rule& rule : infos.Rules_List) {
        rule.data_test_add = running;
        running += static_cast<std::uint32_t>(rule.data_test.size());
    }
    infos.Address_ConfFile = running;
}

std::size_t loRaWANAreaSize(const TLoRaWAN_Infos& infos, std::size_t forwarderBytes) {
    std::size_t size = layout::kLoRaWANHeaderSize + deviceRecords(infos) * layout::kLoRaWANDeviceSize +
                       infos.Rules_List.size() * layout::kLoRaWANRuleSize;
    for (const TLoRaWAN_Rule& rule : infos.Rules_List) {
        size += rule.data_test.size();
    }
    return size + forwarderBytes;
}

std::size_t Write_LoRaWAN(std::span<std::uint8_t> image, std::size_t position, const TLoRaWAN_Infos& infos,
                          std::span<const std::uint8_t> forwarderBytes) {
    // Header.
    const std::size_t h = position;
    store32(image, h + kNum_Devices, static_cast<std::uint32_t>(infos.Devices_List.size()));
    store32(image, h + kNum_Rules, static_cast<std::uint32_t>(infos.Rules_List.size()));
    store32(image, h + kAddress_DevList, infos.Address_DevList);
    store32(image, h + kAddress_RuleList, infos.Address_RuleList);
    store32(image, h + kAddress_ConfFile, infos.Address_ConfFile);
    store32(image, h + kOpzioni_funzionamento, infos.opzioni_funzionamento);
    store8(image, h + kRF_Band, infos.RF_Band);
    store8(image, h + kDataRate, infos.DataRate);
    store8(image, h + kAdaptive_DataRate, infos.Adaptive_DataRate);
    store8(image, h + kTransmission_Type, infos.Transmission_Type);
    store32(image, h + kPosition_diagnostic, infos.position_diagnostic);
    store8(image, h + kFreq_SubBand, infos.Freq_SubBand);
    storeField(image, h + kFreq_SubBand + 1, 3, {});
    position += layout::kLoRaWANHeaderSize;

    // Device area: every device, then zero records up to the minimum count.
    for (const TLoRaWAN_Device& d : infos.Devices_List) {
        storeBytes(image, position + kDevEUI, d.DevEUI);
        storeBytes(image, position + kJoinEUI, d.JoinEUI);
        storeBytes(image, position + kDevNAME, d.DevNAME);
        storeBytes(image, position + kNwkSKey, d.NwkSKey);
        storeBytes(image, position + kAppSKey, d.AppSKey);
        storeBytes(image, position + kAppKey, d.AppKey);
        storeBytes(image, position + kDevADDR, d.DevADDR);
        store32(image, position + kDeviceOptions, d.options);
        store32(image, position + kTimeout, d.timeout);
        store8(image, position + kDL_settings, d.DL_settings);
        storeField(image, position + kDL_settings + 1, 3, {});
        position += layout::kLoRaWANDeviceSize;
    }
    for (std::size_t i = infos.Devices_List.size(); i < layout::kLoRaWANMinDeviceRecords; ++i) {
        storeField(image, position, layout::kLoRaWANDeviceSize, {});
        position += layout::kLoRaWANDeviceSize;
    }

    // Rule area.
    for (const TLoRaWAN_Rule& r : infos.Rules_List) {
        store16(image, position + kNum_device, r.num_device);
        store16(image, position + kPort, r.port);
        store16(image, position + kStart_test, r.start_test);
        store16(image, position + kLen_test, r.len_test);
        store32(image, position + kData_test_add, r.data_test_add);
        store32(image, position + kTime_poll, r.time_poll);
        store16(image, position + kByte_offset_frame, r.byte_offset_frame);
        store16(image, position + kByte_offset_memory, r.byte_offset_memory);
        store16(image, position + kNum_bytes, r.num_bytes);
        store16(image, position + kRuleOptions, r.options);
        position += layout::kLoRaWANRuleSize;
    }

    // Test values, in rule order, without separators.
    for (const TLoRaWAN_Rule& r : infos.Rules_List) {
        storeBytes(image, position, r.data_test);
        position += r.data_test.size();
    }

    storeBytes(image, position, forwarderBytes);
    return position + forwarderBytes.size();
}

} // namespace fabricor

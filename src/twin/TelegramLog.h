#pragma once
// The telegram log of the KNX commissioning tool's bus monitor (namespace
// "http://knx.org/xml/telegrams/01"): a "CommunicationLog" of "Telegram" elements, each with its
// cEMI frame in "RawData" as hexadecimal. Read, a recorded bus session becomes twin events; written,
// the twin's telegrams open in the tools integrators use.
#include "common/Result.h"
#include "twin/GatewayTwin.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor::twin {

inline constexpr std::string_view kTelegramLogNamespace = "http://knx.org/xml/telegrams/01";

// The GroupValueWrite and GroupValueResponse telegrams of a log, in order, as KNX events (other
// services and telegrams to individual addresses are skipped and counted). Fails on a document that
// is not a telegram log or a "RawData" that is not a cEMI L_Data frame, naming the telegram.
struct TelegramLogRead {
    std::vector<TwinEvent> events;
    std::size_t skipped = 0;
};
Result<TelegramLogRead> readTelegramLog(std::string_view xml);

// A log of the telegrams, as they appear on the bus (L_Data.ind), one millisecond apart from
// `start`.
std::string telegramLogXml(const std::vector<KnxTelegram>& telegrams,
                           std::chrono::system_clock::time_point start);

} // namespace fabricor::twin

// `check` for "LoRaWAN_Gateway.xml": the operating mode comes from "ParGen.xml" as the LoRaWAN window
// decides it, and the device list is checked by the same core function with the same message text.
#include "CliVerbs.h"

#include "lorawan/LoRaWANCheck.h"
#include "lorawan/LoRaWANDocument.h"

namespace fabricor::cli {

namespace {
const CheckRegistration kCheckLoRaWAN{
    30, DocumentCheck{"LoRaWAN_Gateway.xml", [](const std::filesystem::path& projectDir) {
                          std::vector<std::string> messages;
                          const bool modeMaster = Is_a_Master(projectDir / "ParGen.xml");
                          const auto load =
                              readLoRaWANDocument(projectDir / "LoRaWAN_Gateway.xml", modeMaster);
                          if (!load.exists) {
                              return messages;
                          }
                          if (!load.complete()) {
                              messages.push_back(load.error);
                          }
                          if (const auto failure = checkLoRaWANDevices(load.data, modeMaster)) {
                              messages.push_back(failure->text);
                          }
                          return messages;
                      }}};
} // namespace

} // namespace fabricor::cli

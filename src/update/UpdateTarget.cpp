/*
 * Finds where the device will be reachable after an update by reading the network settings from
 * the compiled bin/bank1.bin. It then words that target for the window, for the questions about an
 * unsaved ParGen.xml, and as JSON. readUpdateTarget must succeed first, because every other
 * function only formats the UpdateTarget it returns. Whether ParGen.xml exists in the project
 * folder decides if the settings count as the project's own or as built-in defaults.
 */
#include "update/UpdateTarget.h"

#include "common/Utf8Path.h"
#include "lang/StringTable.h"

#include <fstream>

namespace fabricor {

namespace {

// Address, mask and the gateway's text: the words of the target texts.
std::string addressLine(int pattern, const NetworkSettings& network) {
    // With no gateway, the table's no-gateway text takes its place, so each pattern always
    // receives three words.
    const std::string gateway = network.gateway
                                    ? fillWords(langText(kTextTargetGateway), {dottedText(*network.gateway)})
                                    : langText(kTextTargetNoGateway);
    return fillWords(langText(pattern), {dottedText(network.address), dottedText(network.mask), gateway});
}

std::string jsonAddress(const DottedAddress& address) {
    return "\"" + dottedText(address) + "\"";
}

} // namespace

Result<UpdateTarget> readUpdateTarget(const std::filesystem::path& projectDir) {
    const std::filesystem::path file = projectDir / "bin" / "bank1.bin";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return Error{pathUtf8(file) + ": no such file"};
    }
    const auto size = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    // A failed size query leaves the buffer empty, and the check below reports the file as
    // unreadable. An empty file reads zero bytes and is passed on to readNetworkSettings.
    std::vector<std::uint8_t> bytes(ec ? 0 : static_cast<std::size_t>(size));
    if (ec || !in ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return Error{pathUtf8(file) + ": cannot be read"};
    }
    const Result<NetworkSettings> network = readNetworkSettings(bytes);
    if (!network) {
        return Error{pathUtf8(file) + ": " + network.error()};
    }
    // exists also reports false on an error, so when the check fails the settings count as
    // built-in defaults.
    return UpdateTarget{*network, !std::filesystem::exists(projectDir / "ParGen.xml", ec)};
}

std::string updateTargetText(const UpdateTarget& target) {
    return addressLine(target.network.dhcp ? kTextTargetDhcp : kTextTargetAddress, target.network) + "\n" +
           langText(target.builtInDefaults ? kTextTargetDefaults : kTextTargetFromProject);
}

bool targetMovesAway(const UpdateTarget& target, const Ipv4Address& typed) {
    // A DHCP target never counts as moving away; otherwise any difference between the configured
    // and the typed address bytes does.
    return !target.network.dhcp && target.network.address != typed.bytes;
}

std::string targetMovesText(const UpdateTarget& target) {
    return fillWords(langText(kTextTargetMoves), {dottedText(target.network.address)});
}

std::string unsavedParGenQuestion(const UpdateTarget& target) {
    return addressLine(kTextUnsavedQuestion, target.network);
}

std::string unsavedParGenRefusal(const UpdateTarget& target) {
    return addressLine(kTextUnsavedRefused, target.network);
}

// Builds one line of JSON with dotted address strings, null for a missing gateway, and source
// "defaults" or "project".
std::string updateTargetJson(const UpdateTarget& target) {
    const NetworkSettings& n = target.network;
    return "{\"address\":" + jsonAddress(n.address) + ",\"mask\":" + jsonAddress(n.mask) +
           ",\"gateway\":" + (n.gateway ? jsonAddress(*n.gateway) : std::string("null")) +
           ",\"dhcp\":" + (n.dhcp ? "true" : "false") + ",\"source\":\"" +
           (target.builtInDefaults ? "defaults" : "project") + "\"}";
}

} // namespace fabricor

#include "gui/ComPortsQt.h"

#include "common/Text.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <optional>

namespace fabricor {

namespace {
constexpr long long kMaxComPort = 256;

// n for a name "COM<n>" with n from 1 to 256, otherwise nothing.
std::optional<long long> comNumber(const std::string& name) {
    if (name.size() < 4 || toUpperAscii(name.substr(0, 3)) != "COM") {
        return std::nullopt;
    }
    const auto number = parseStrictInt(std::string_view(name).substr(3));
    if (!number || *number < 1 || *number > kMaxComPort) {
        return std::nullopt;
    }
    return number;
}
} // namespace

std::vector<std::string> comPortNumbers(std::vector<std::string> portNames) {
    std::sort(portNames.begin(), portNames.end());
    portNames.erase(std::unique(portNames.begin(), portNames.end()), portNames.end());

    std::vector<long long> numbers;
    const bool allCom = std::all_of(portNames.begin(), portNames.end(),
                                    [](const std::string& name) { return comNumber(name).has_value(); });
    if (allCom) {
        for (const auto& name : portNames) {
            numbers.push_back(*comNumber(name));
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    } else {
        for (std::size_t i = 0; i < portNames.size(); ++i) {
            numbers.push_back(static_cast<long long>(i) + 1);
        }
    }
    std::vector<std::string> out;
    out.reserve(numbers.size());
    for (long long n : numbers) {
        out.push_back(std::to_string(n));
    }
    return out;
}

std::vector<std::string> List_COM_Ports() {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        names.push_back(info.portName().toStdString());
    }
    return comPortNumbers(std::move(names));
}

} // namespace fabricor

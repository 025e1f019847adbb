/*
 * Collects the machine's serial-port names, reading registry values on Windows and Qt's
 * serial-port list elsewhere, and passes them to comPortNumbers, which turns them into decimal
 * texts. If every name is a COM name, each port gives its own number; otherwise the numbers are
 * positions in the sorted list of names.
 */
#include "gui/ComPortsQt.h"

#include "common/Text.h"

#ifdef _WIN32
#include <QString>

#include <windows.h>
#else
#include <QSerialPortInfo>
#endif

#include <algorithm>
#include <optional>

namespace fabricor {

namespace {
constexpr long long kMaxComPort = 256;

// n for a name "COM<n>" with n from 1 to 256, otherwise nothing.
std::optional<long long> comNumber(const std::string& name) {
    // A prefix of just "COM" (three characters) has no number and is rejected; the prefix is
    // compared without regard to letter case.
    if (name.size() < 4 || toUpperAscii(name.substr(0, 3)) != "COM") {
        return std::nullopt;
    }
    const auto number = parseStrictInt(std::string_view(name).substr(3));
    // The range check rejects "COM0" and "COM257".
    if (!number || *number < 1 || *number > kMaxComPort) {
        return std::nullopt;
    }
    return number;
}
} // namespace

std::vector<std::string> comPortNumbers(std::vector<std::string> portNames) {
    // Duplicate names are removed first so that they do not take up extra positions: {"ttyUSB0",
    // "ttyS0", "ttyUSB0"} becomes {"ttyS0", "ttyUSB0"}, giving "1" and "2".
    std::sort(portNames.begin(), portNames.end());
    portNames.erase(std::unique(portNames.begin(), portNames.end()), portNames.end());

    std::vector<long long> numbers;
    // A single non-COM name switches the whole list to position numbering: {"COM3", "ttyS0"} gives
    // "1" and "2", not "3". An empty list passes all_of and yields no numbers.
    const bool allCom = std::all_of(portNames.begin(), portNames.end(),
                                    [](const std::string& name) { return comNumber(name).has_value(); });
    if (allCom) {
        for (const auto& name : portNames) {
            numbers.push_back(*comNumber(name));
        }
        std::sort(numbers.begin(), numbers.end());
        // Names that differ only in case, such as "COM3" and "com3", survive the name dedup but
        // share the number 3, so the numbers are deduplicated again.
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

#ifdef _WIN32
// Windows names every serial port it knows in the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM,
// each value's data being the port's name ("COM3"); no serial-port library is needed to list them.
std::vector<std::string> List_COM_Ports() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t valueName[256];
            // RegEnumValueW counts the name buffer in characters but the data buffer in bytes.
            DWORD valueNameLength = 256;
            wchar_t data[256];
            DWORD dataBytes = sizeof(data);
            DWORD type = 0;
            const LONG rc = RegEnumValueW(key, index, valueName, &valueNameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
            if (rc == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (rc != ERROR_SUCCESS || type != REG_SZ) {
                continue; // a name too long for a port, or not a text: not a port this program can use
            }
            // The stored text can include its terminating NULs; the byte count is converted to
            // characters and the trailing NULs are stripped below.
            std::wstring port(data, dataBytes / sizeof(wchar_t));
            while (!port.empty() && port.back() == L'\0') {
                port.pop_back();
            }
            // The UTF-16 registry text is converted to a std::string through QString.
            names.push_back(QString::fromStdWString(port).toStdString());
        }
        // The key is closed only on the branch where it was opened; if opening fails, the list is
        // simply empty.
        RegCloseKey(key);
    }
    return comPortNumbers(std::move(names));
}
#else
std::vector<std::string> List_COM_Ports() {
    std::vector<std::string> names;
    // Names here look like ttyUSB0, so comPortNumbers numbers them by their position in the list.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        names.push_back(info.portName().toStdString());
    }
    return comPortNumbers(std::move(names));
}
#endif

} // namespace fabricor

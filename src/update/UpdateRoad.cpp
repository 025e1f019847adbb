/*
 * Carries out the steps of a device update that do not touch the network, and words their results.
 * It compiles the project into its images and composes the messages for a missing firmware file or
 * a failed echo check. It also maps the updater's end to an UpdateFailure and reads an address
 * list for several gateways. Each step reports an UpdateFailure, with user text from the string
 * table where one exists. classifyUpdaterOutcome matches words in the updater's last error line,
 * so it depends on that wording.
 */
#include "update/UpdateRoad.h"
#include "common/Utf8Path.h"

#include "common/Helpers.h"
#include "common/Text.h"
#include "compiler/Compiler.h"
#include "compiler/Layout.h"
#include "lang/StringTable.h"
#include "update/JobFile.h"
#include "update/UpdateTexts.h"

namespace fabricor {

UpdateStepResult compileForUpdate(const std::filesystem::path& projectDir, char decimalSeparator) {
    CompileOptions options;
    options.decimalSeparator = decimalSeparator;
    options.defaultServer = std::string(layout::kDefaultServerAddress);
    const Result<Images> images = compileProjectFolder(projectDir, options);
    if (!images) {
        const Error& refusal = images.failure();
        // A refusal with a string-table index is shown fully translated, with its numbers filled
        // in. A negative index gives the generic translated heading, followed on the next line by
        // the compiler's own message.
        return {UpdateFailure::CompileRefused, refusal.textIndex >= 0
                                                   ? fillMessage(langText(refusal.textIndex), refusal.numbers)
                                                   : langText(kTextCompileRefused) + "\n" + refusal.message};
    }
    // Images are written only after a successful compile, so a refused project returns before
    // anything in bin is written.
    if (const Status written = Write_Images(projectDir, *images); !written) {
        return {UpdateFailure::ImagesNotWritten,
                trimLeft(langText(kTextImagesNotWritten)) + written.errorText};
    }
    return {};
}

std::string firmwareMissingText(const std::filesystem::path& file) {
    return langText(kTextFirmwareMissing) + " " + pathUtf8(file) + "\n" + langText(kTextFirmwareMissingHint);
}

std::string echoFailureText(const EchoOutcome& outcome) {
    const EchoMessage message = echoFailureMessage(outcome);
    // Built as the text, a space and the detail, then the hint on its own line; an empty detail or
    // a zero hint is left out.
    std::string text = langText(message.index);
    if (!message.detail.empty()) {
        text += " " + message.detail;
    }
    if (message.hint != 0) {
        text += "\n" + langText(message.hint);
    }
    return text;
}

UpdateFailure echoFailureKind(const EchoOutcome& outcome) {
    if (outcome.ok) {
        return UpdateFailure::None;
    }
    // The warning "Device Not Found!": the address took the echoes and never answered them.
    return echoFailureMessage(outcome).warning ? UpdateFailure::EchoSilent : UpdateFailure::EchoError;
}

UpdateFailure classifyUpdaterOutcome(const LaunchOutcome& outcome) {
    switch (outcome.state) {
    case LaunchOutcome::State::NotStarted:
        return UpdateFailure::UpdaterNotStarted;
    case LaunchOutcome::State::StillRunning:
        return UpdateFailure::TimeOut;
    case LaunchOutcome::State::Finished:
        break;
    }
    // A crash counts as a failure even with exit code 0. kUpdaterStopped counts as a stop only
    // without a crash; a crashed run falls through to the text checks.
    if (outcome.exitCode == 0 && !outcome.crashed) {
        return UpdateFailure::None;
    }
    if (outcome.exitCode == kUpdaterStopped && !outcome.crashed) {
        return UpdateFailure::Stopped;
    }
    // The updater's failure line: "... read-back differs at 0x..." or "... CRC mismatch ..." for
    // other bytes in the device, "... does not answer on port ..." for a device gone silent,
    // "... refused ..." or "The boot loader did not start: <status>" for a refusal.
    const std::string& line = outcome.errorText;
    // Order matters: a line containing both "CRC mismatch" and "does not answer" is classed as
    // Mismatch. An empty error line ends as UpdaterFailed.
    if (line.find("read-back differs") != std::string::npos ||
        line.find("CRC mismatch") != std::string::npos) {
        return UpdateFailure::Mismatch;
    }
    if (line.find("does not answer") != std::string::npos) {
        return UpdateFailure::DeviceSilent;
    }
    if (line.find("refused") != std::string::npos || line.starts_with("The boot loader did not start")) {
        return UpdateFailure::UpdaterRefused;
    }
    return UpdateFailure::UpdaterFailed;
}

std::filesystem::path gatewayWorkFolder(const std::filesystem::path& baseDir, const Ipv4Address& address) {
    // The canonical dotted text: "127.000.0.2" and "127.0.0.2" share one folder.
    return baseDir / "UPDATE" / address.text();
}

Result<std::vector<Ipv4Address>> parseAddressList(std::string_view text) {
    std::vector<Ipv4Address> addresses;
    int number = 0;
    for (const std::string& raw : split(text, '\n')) {
        ++number;
        const std::string line = trim(raw);
        if (line.empty() || line.starts_with("#")) {
            continue;
        }
        const auto address = parseIpv4(line);
        if (!address) {
            return Error{"line " + std::to_string(number) + ": \"" + line + "\" is not a valid IPv4 address"};
        }
        // Duplicates are kept, in their order in the text.
        addresses.push_back(*address);
    }
    // A text with only blank and comment lines gives an empty list, not an error.
    return addresses;
}

} // namespace fabricor

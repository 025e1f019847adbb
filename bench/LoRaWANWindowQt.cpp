// The LoRaWAN window with a large list: 1000 devices, 200 of them with 50 uplink and 50 downlink
// rules. Targets: showing under 300 ms, switching the shown device under 30 ms, OK under 200 ms.
#include "ShownWindow.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"

#include <QApplication>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fabricor {
namespace {

// Selects the offscreen platform only when none is set, before QApplication is constructed, so the
// benchmark runs without a display. The static objects keep one application per process, with argc
// and argv that stay valid as long as it lives.
QApplication& application() {
    static int argc = 1;
    static char name[] = "fabricor_bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static QApplication app(argc, argv);
    return app;
}

std::string hex(unsigned value, int digits) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// Every device gets the common fields, but only those with i % 5 == 0 get 50 uplink and 50
// downlink rules; the others skip the rule loop.
DeviceList bigList() {
    DeviceList list;
    for (int i = 0; i < DeviceList::size(); ++i) {
        TDeviceLoRa& d = list[i];
        d.DeviceEUI = hex(static_cast<unsigned>(i + 1), 16);
        d.JoinEUI = "70B3D57ED0000001";
        d.DeviceName = "device " + std::to_string(i + 1);
        d.ActMethod = std::string(kActMethodOtaa);
        d.AppKey = "00112233445566778899AABBCCDDEEFF";
        d.DevAdd = hex(static_cast<unsigned>(i + 1), 8);
        d.ClassLoRa = "A";
        d.DiagTimeOut = "60000";
        d.RX2Datarate = "SF12BW125";
        if (i % 5 != 0) {
            continue;
        }
        for (int k = 0; k < 50; ++k) {
            TRuleLoRa up;
            up.Port = std::to_string(k + 1);
            up.StartTest = "0";
            up.LenTest = "1";
            up.HexTest = true;
            up.ValueTest = "0A";
            up.StartBit = "1";
            up.NumBits = "2";
            up.PosBit = std::to_string(k * 2);
            up.Mnemonic = "uplink rule " + std::to_string(k + 1);
            d.UpLinkRules.push_back(up);
            TRuleLoRa down;
            down.Port = std::to_string(k + 100);
            down.StartBit = "0";
            down.NumBits = "2";
            down.OnTimer = true;
            down.Time = "10000";
            down.PosBit = std::to_string(100 + k * 2);
            down.Mnemonic = "downlink rule " + std::to_string(k + 1);
            d.DownLinkRules.push_back(down);
        }
    }
    return list;
}

// A project folder holding the big document, and a window over it.
struct BigProject {
    // The application must exist before any widget, and Project_Dir is set before Set_Files. The
    // document is written before the window is created. The folder name carries the process id, so
    // concurrent runs do not share files.
    BigProject() {
        application();
        Load_Default_Strings();
        folder = std::filesystem::temp_directory_path() /
                 ("fabricor-bench-" + std::to_string(static_cast<long long>(::getpid())));
        std::filesystem::create_directories(folder);
        shared().Project_Dir = folder;
        Set_Files(shared());
        written = writeLoRaWANDocument(shared().File_LoRaWAN_Gateway, bigList(), true).ok();
        window = std::make_unique<ShownWindow<LoRaWANDevicesWindow>>();
    }
    // The window is destroyed before its folder is removed.
    ~BigProject() {
        window.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    bool written = false;
    std::unique_ptr<ShownWindow<LoRaWANDevicesWindow>> window;
};

// A failed write errors the benchmark before any timing.
void BM_LoRaWANWindowShow(benchmark::State& state) {
    BigProject project;
    if (!project.written) {
        state.SkipWithError("the document could not be written");
        return;
    }
    for (auto _ : state) {
        project.window->showAsIfShown();
    }
    // Index size() - 5 holds a device with rules when size() is a multiple of five, so 50 uplink
    // rules there shows the rules were read.
    if (project.window->editor().devices()[DeviceList::size() - 5].UpLinkRules.size() != 50) {
        state.SkipWithError("the document was not read");
    }
}
BENCHMARK(BM_LoRaWANWindowShow)->Unit(benchmark::kMillisecond);

void BM_LoRaWANWindowSwitchDevice(benchmark::State& state) {
    BigProject project;
    project.window->showAsIfShown();
    auto* devices = project.window->findChild<GridView*>(QStringLiteral("ASG_LoRaWAN_Device_List"));
    int row = 1;
    for (auto _ : state) {
        // Rows 1 and 6 show devices 0 and 5, both multiples of five with 50 + 50 rules, so every
        // switch loads a full rule table.
        row = row == 1 ? 6 : 1; // two devices with 50 + 50 rules each
        devices->setCurrentCell(row, 2);
    }
    // Table row r corresponds to device r - 1.
    if (project.window->editor().shownDevice() != row - 1) {
        state.SkipWithError("the shown device did not follow the current row");
    }
}
BENCHMARK(BM_LoRaWANWindowSwitchDevice)->Unit(benchmark::kMillisecond);

void BM_LoRaWANWindowOk(benchmark::State& state) {
    BigProject project;
    project.window->showAsIfShown();
    auto* ok = project.window->findChild<QPushButton*>(QStringLiteral("Btn_OK"));
    for (auto _ : state) {
        // Resetting to Rejected before each click means a result left by an earlier click cannot
        // hide a failed OK.
        project.window->setResult(QDialog::Rejected);
        ok->click();
        if (project.window->result() != QDialog::Accepted) {
            state.SkipWithError("OK did not save the list");
            break;
        }
    }
}
BENCHMARK(BM_LoRaWANWindowOk)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace fabricor

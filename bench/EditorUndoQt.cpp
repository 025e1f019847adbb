// Undo in the editor windows on full tables. Targets: undoing a paste of a 1024 x 18 block into the
// KNX table, and undoing the delete of a device of the 1000-device LoRaWAN list (the device table
// and the rule tables shown again), each under 20 ms.
#include "ShownWindow.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fabricor {
namespace {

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

// Answers every question with Yes and shows nothing; a benchmark never waits on a box.
class YesDialogs : public Dialogs {
public:
    void error(QWidget*, const QString&) override { ++shown; }
    void warning(QWidget*, const QString&) override { ++shown; }
    void information(QWidget*, const QString&) override { ++shown; }
    bool ask(QWidget*, const QString&) override { return true; }
    int shown = 0;
};

struct Project {
    Project() {
        application();
        Load_Default_Strings();
        auto service = std::make_unique<YesDialogs>();
        dialogs = service.get();
        setDialogs(std::move(service));
        folder = std::filesystem::temp_directory_path() /
                 ("fabricor-bench-undo-" + std::to_string(static_cast<long long>(::getpid())));
        std::filesystem::create_directories(folder);
        shared().Project_Dir = folder;
        Set_Files(shared());
    }
    ~Project() {
        setDialogs(std::make_unique<MessageBoxDialogs>());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    YesDialogs* dialogs = nullptr;
};

std::string hex(unsigned value, int digits) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// 1000 devices, every fifth with 50 uplink and 50 downlink rules.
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
        for (int k = 0; i % 5 == 0 && k < 50; ++k) {
            TRuleLoRa up;
            up.Port = std::to_string(k + 1);
            up.StartBit = "1";
            up.NumBits = "2";
            up.PosBit = std::to_string(k * 2);
            up.Mnemonic = "uplink rule " + std::to_string(k + 1);
            d.UpLinkRules.push_back(up);
            TRuleLoRa down = up;
            down.Time = "10000";
            down.Mnemonic = "downlink rule " + std::to_string(k + 1);
            d.DownLinkRules.push_back(down);
        }
    }
    return list;
}

// The whole KNX table as one tab-separated block of valid rules.
QString fullKnxBlock() {
    QString text;
    for (int r = 1; r <= 1024; ++r) {
        text += QStringLiteral(
                    "Y\t1.1.%1\t1/%2/%3\tWrite\tNormal\tNone\t\tN\tN\tN\tY\tN\t1000\t%4\tNo\t1\t0\trule %5\n")
                    .arg(r % 255)
                    .arg((r / 256) % 8) // valid group addresses: a paste is checked as typing is
                    .arg(r % 256)
                    .arg(r % 100)
                    .arg(r);
    }
    return text;
}

void BM_KnxUndoRangePaste(benchmark::State& state) {
    Project project;
    ShownWindow<KnxRulesWindow> window;
    window.showAsIfShown();
    auto* table = window.findChild<GridView*>(QStringLiteral("ACG_KNX_in_Write"));
    table->setCurrentCell(1, 1);
    if (!table->pasteText(fullKnxBlock()) || window.history().count() != 1U) {
        state.SkipWithError("the block was not pasted");
        return;
    }
    for (auto _ : state) {
        window.undoAction()->trigger();
        state.PauseTiming();
        window.redoAction()->trigger();
        state.ResumeTiming();
    }
    if (window.editor().text(1024, 18) != "rule 1024") {
        state.SkipWithError("redo did not bring the block back");
    }
}
BENCHMARK(BM_KnxUndoRangePaste)->Unit(benchmark::kMillisecond);

void BM_LoRaWANUndoDeleteDevice(benchmark::State& state) {
    Project project;
    if (!writeLoRaWANDocument(shared().File_LoRaWAN_Gateway, bigList(), true)) {
        state.SkipWithError("the document could not be written");
        return;
    }
    ShownWindow<LoRaWANDevicesWindow> window;
    window.showAsIfShown(); // the device table is the one the row buttons act on
    window.findChild<GridView*>(QStringLiteral("ASG_LoRaWAN_Device_List"))->setCurrentCell(1, 2);
    window.findChild<QPushButton*>(QStringLiteral("Btn_DelRow"))
        ->click(); // the first device, with its 50 + 50 rules
    if (window.history().count() != 1U) {
        state.SkipWithError("the device was not deleted");
        return;
    }
    for (auto _ : state) {
        window.undoAction()->trigger();
        state.PauseTiming();
        window.redoAction()->trigger();
        state.ResumeTiming();
    }
    window.undoAction()->trigger();
    if (window.editor().devices()[0].UpLinkRules.size() != 50 || window.editor().devices() != bigList()) {
        state.SkipWithError("undo did not bring the device back");
    }
}
BENCHMARK(BM_LoRaWANUndoDeleteDevice)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace fabricor

// The KNX Set Access window with a full table: showing it (reading 1024 rules into the table)
// should stay under 100 ms, OK (validating and writing them) under 50 ms.
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "knx/KnxDocument.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"

#include <QApplication>
#include <QPushButton>
#include <QShowEvent>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using namespace fabricor;

// Counts boxes instead of showing them; a benchmark must never wait on a dialog.
class CountingDialogs : public Dialogs {
public:
    void error(QWidget*, const QString&) override { ++shown; }
    void warning(QWidget*, const QString&) override { ++shown; }
    void information(QWidget*, const QString&) override { ++shown; }
    // Every question is answered yes and counted, so a flow that asks goes on without blocking.
    bool ask(QWidget*, const QString&) override {
        ++shown;
        return true;
    }
    int shown = 0;
};

struct Project {
    Project() {
        // mkdtemp replaces the trailing XXXXXX in place, hence the writable string; a failure
        // aborts, since without its folder there is no project to measure.
        std::string templ = (std::filesystem::temp_directory_path() / "fabricor-bench-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        dir = templ;
        // Project_Dir is set before Set_Files, and File_KNX_SetAccess is read only after both.
        shared().Project_Dir = dir;
        Set_Files(shared());
        std::vector<KnxRow> rows;
        // One row per possible rule; row 300, for example, is a Write from 1.1.44 to 12/4/46, with
        // "No" in its fifteenth field and the mnemonic "rule 301".
        for (int i = 0; i < kKnxMaxRows; ++i) {
            KnxRow row;
            row.fields = {"Y",
                          "1.1." + std::to_string(i % 256),
                          std::to_string(i % 32) + "/" + std::to_string(i % 8) + "/" +
                              std::to_string(i % 255 + 1),
                          i % 2 == 0 ? "Write" : "Read",
                          "Normal",
                          "Swap16",
                          "1,5",
                          "N",
                          "N",
                          "N",
                          "Y",
                          "Y",
                          "1000",
                          std::to_string(i),
                          i % 3 == 0 ? "No" : "2",
                          "2",
                          "5000",
                          "rule " + std::to_string(i + 1)};
            rows.push_back(std::move(row));
        }
        if (!writeKnxDocument(shared().File_KNX_SetAccess, rows)) {
            std::abort();
        }
    }
    ~Project() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when the removal fails.
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

// The window with what showing it does (reading the document into the table) callable without
// putting it on screen.
class BenchWindow : public KnxRulesWindow {
public:
    // showEvent is protected in QWidget, so only a subclass can call it.
    void showAsIfShown() {
        QShowEvent event;
        showEvent(&event);
    }
};

void BM_ShowWithFullTable(benchmark::State& state) {
    Project project;
    BenchWindow window;
    for (auto _ : state) {
        // Each iteration runs the whole show sequence again, reading the full document into the
        // table anew.
        window.showAsIfShown();
        // DoNotOptimize keeps the read of one cell, so the compiler cannot drop the work the show
        // left behind.
        benchmark::DoNotOptimize(window.editor().text(kKnxMaxRows, kKnxMnemonic));
    }
}
BENCHMARK(BM_ShowWithFullTable)->Unit(benchmark::kMillisecond);

void BM_OkWithFullTable(benchmark::State& state) {
    Project project;
    BenchWindow window;
    // Shown once outside the loop, so only OK itself is timed.
    window.showAsIfShown();
    QPushButton* ok = window.findChild<QPushButton*>(QStringLiteral("Btn_OK"));
    auto* counting = new CountingDialogs;
    // setDialogs takes ownership; counting stays a plain pointer for reading shown afterwards, and
    // the previous dialogs are put back at the end.
    auto previous = setDialogs(std::unique_ptr<Dialogs>(counting));
    for (auto _ : state) {
        ok->click();
    }
    // Any box at all, error or question, means OK did not pass silently.
    if (counting->shown != 0) {
        state.SkipWithError("the table did not pass its validation");
    }
    setDialogs(std::move(previous));
}
BENCHMARK(BM_OkWithFullTable)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller already chose a platform, so the benchmarks run without a
    // display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The application is built before benchmark::Initialize and before any benchmark builds a
    // window.
    QApplication app(argc, argv);
    fabricor::Load_Default_Strings();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

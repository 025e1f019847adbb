// From the update window to the simulated gateway, on a loopback address: the real echo check,
// the job file, the real updater started by the window, the gateway's flash afterwards.
#include "common/SharedState.h"
#include "lang/StringTable.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"
#include "support/UpdateWindowDriver.h"
#include "update/SyntheticImages.h"
#include "update/ui/UpdateWindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace fabricor;
using namespace fabricor::test;

TEST(BootEndToEnd, UpdateDeviceLoadsBothImagesIntoTheGateway) {
    {
        IcmpEchoProbe check;
        try {
            check.open(Ipv4Address{{127, 0, 0, 3}});
        } catch (const std::exception& e) {
            GTEST_SKIP() << "No ICMP socket can be opened here (datagram: net.ipv4.ping_group_range; raw: "
                            "CAP_NET_RAW): "
                         << e.what();
        }
    }
    TempDir dir;
    const auto exeDir = dir / "exe";
    const auto projectDir = exeDir / "PROJECTS" / "Plant";
    std::filesystem::create_directories(exeDir);
    // The built updater is copied to the path the window will start it from inside the temporary
    // executable folder.
    std::filesystem::copy_file(FABRICOR_UPDATER_PATH, updaterProgramPath(exeDir));
    const std::string bank1 = parameterBlock(21);
    const std::string bank2 = patternBytes(34212 + 700, 22);
    writeFile(projectDir / "bin" / "bank1.bin", bank1);
    writeFile(projectDir / "bin" / "bank2.bin", bank2);
    // The images stand for a project whose communication parameters were saved (nothing to ask).
    writeFile(projectDir / "ParGen.xml", "<Par_Gen/>");

    QProcess sim;
    sim.setProgram(FABRICOR_GATEWAY_SIM_PATH);
    sim.setArguments({"--address", "127.0.0.3", "--flash", QString::fromStdString((dir / "flash").string()),
                      "--timeout", "120"});
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start();
    ASSERT_TRUE(sim.waitForStarted(5000));
    QElapsedTimer wait;
    wait.start();
    while (!std::filesystem::exists(dir / "flash" / "ready") && wait.elapsed() < 5000) {
        QTest::qWait(10);
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "flash" / "ready"));

    resetShared();
    Load_Default_Strings();
    Set_Folders(shared(), exeDir);
    shared().Project_Dir = projectDir;
    shared().Last_IP_Address = "127.0.0.3";
    shared().Update_Option = 2; // configuration: the two images
    ScopedDialogs boxes;
    UpdateWindow boot;
    boot.show();
    const test::UpdateWindowDriver ui(&boot);
    // No address is typed: the edits come from Last_IP_Address, and option 2 sends both images.
    QTest::mouseClick(ui.updateButton(), Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join(" | ").toStdString();
    EXPECT_EQ(boot.lastEcho().ping_res, 1) << "the device answered the echo with data";
    EXPECT_EQ(ui.result()->text(), qtext(updateText(kTextUpdateDone)));
    EXPECT_TRUE(std::filesystem::exists(exeDir / "Ethernet_Update.xml"));

    // The simulator is stopped and waited for before its files are read.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    const std::string flash = readFile(dir / "flash" / "flash.bin");
    // The flash is 0x100000 bytes; bank1 must sit at 0x07000 and bank2 at 0x80000, regions.txt
    // lists each offset with its length, and block-check.txt must start with "ok ".
    ASSERT_EQ(flash.size(), 0x100000U);
    EXPECT_TRUE(flash.substr(0x07000, bank1.size()) == bank1);
    EXPECT_TRUE(flash.substr(0x80000, bank2.size()) == bank2);
    EXPECT_EQ(readFile(dir / "flash" / "regions.txt"),
              "0x07000 2048\n0x80000 " + std::to_string(bank2.size()) + "\n");
    EXPECT_EQ(readFile(dir / "flash" / "block-check.txt").substr(0, 3), "ok ");
}

/*
 * Runs the installed service and its tray program end to end. Each test removes any old service,
 * resets machine state and installs the service from a folder that is copied once per run. It then
 * follows the tray through a process snapshot and through process ids asked over the tray's
 * mailslot. The first test takes the tray through start, an outside kill, a restart command and
 * the service's stop. The second starts the tray before the service and checks that the service
 * keeps it instead of starting another.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>
#include <shellapi.h>

#include "ServiceHarness.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uMailSlots.h"
#include "uPIDProcessing.h"

using namespace harness;

namespace {

// Both programs and their language files in a folder, as installed.
std::string InstallFolder()
{
    // The static folder is filled only on the first call, so later tests reuse the copies; the
    // language files go both beside the programs and under language.
    static std::string folder;
    if (folder.empty()) {
        folder = GetEnvVar("TEMP") + "\\qv_lifecycle";
        ForceDirectories(folder + "\\language");
        for (const char* file : {"ServiceQuorvane.exe", "QuorvaneTray.exe", "Russian.lng", "English.lng"})
            CopyFileA((ModuleFolder() + file).c_str(), (folder + "\\" + file).c_str(), FALSE);
        for (const char* file : {"Russian.lng", "English.lng"})
            CopyFileA((ModuleFolder() + file).c_str(), (folder + "\\language\\" + file).c_str(), FALSE);
    }
    return folder;
}

uint32_t AskTrayProcessId()
{
    TMSlotMessage ask = Request(proto::kControl, proto::kProcessIdAsk);
    // A failed send-and-wait gives 0, which every caller reads as no tray answering; otherwise the
    // answer's B field holds the id.
    if (!SendToMailSlotAndWait(kTraySlot, ask)) return 0;
    return static_cast<uint32_t>(ask.B);
}

struct ProcessInfo {
    uint32_t Pid;
    uint32_t Parent;
    std::string Name;
};

std::vector<ProcessInfo> Processes()
{
    std::vector<ProcessInfo> all;
    // If the snapshot cannot be taken the list comes back empty, which TrayProcessCount reads as
    // zero trays.
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    if (snapshot && Process32First(snapshot.Get(), &entry)) {
        do {
            all.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
        } while (Process32Next(snapshot.Get(), &entry));
    }
    return all;
}

int TrayProcessCount()
{
    int n = 0;
    // Matches by file name alone, case-insensitively, so a tray running from any folder counts.
    for (const auto& p : Processes())
        if (SameText(ExtractFileName(p.Name), "QuorvaneTray.exe")) ++n;
    return n;
}

bool PingState()
{
    TMSlotMessage m = Request(proto::kControl, proto::kSplashAllowed);
    // A failed Ask is recorded as a test failure but still returns the answer's Bool, which the
    // tests read as true while no ping has failed.
    EXPECT_TRUE(Ask(m));
    return m.Bool;
}

uint32_t WaitForTray(DWORD timeoutMs = 40000, uint32_t other = 0)
{
    uint32_t pid = 0;
    // Waits for a non-zero id unlike other: with other set to the killed tray's id, an answer
    // still naming it keeps the wait going, and a timeout gives 0.
    WaitUntil([&] { return (pid = AskTrayProcessId()) != 0 && pid != other; }, timeoutMs);
    return pid != other ? pid : 0;
}

class TrayLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing first lets the install succeed even when an earlier run left a service behind.
        RemoveService();
        ResetMachineState();
        ASSERT_TRUE(InstallService(InstallFolder() + "\\ServiceQuorvane.exe"));
    }
    void TearDown() override { RemoveService(); }
};

TEST_F(TrayLifecycle, StartsKeepsAndEndsTheTray)
{
    ASSERT_TRUE(StartAndWaitRunning());
    const uint32_t first = WaitForTray();
    ASSERT_NE(first, 0u) << "the service starts the tray in the user's session";
    EXPECT_TRUE(TrayFullyUp());
    EXPECT_TRUE(SameTextW(GetProcessImagePathW(first), AnsiToWide(InstallFolder() + "\\QuorvaneTray.exe")));
    // started by the service, the tray started a fresh copy of itself
    for (const auto& p : Processes())
        if (p.Pid == first)
            for (const auto& parent : Processes())
                if (parent.Pid == p.Parent) EXPECT_FALSE(SameText(parent.Name, "ServiceQuorvane.exe"));
    // a few pings, none of which may fail
    EXPECT_TRUE(HoldsFor([] { return PingState() && TrayProcessCount() == 1; }, 3000));
    EXPECT_TRUE(PingState()) << "no ping has failed";
    EXPECT_EQ(TrayProcessCount(), 1);

    // A tray killed from outside is started again within a few passes.
    {
        UniqueHandle tray(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, first));
        ASSERT_TRUE(tray.Valid());
        // The handle lives in its own scope so it is closed before the wait for the replacement.
        TerminateProcess(tray.Get(), 1);
        WaitForSingleObject(tray.Get(), 5000);
    }
    const uint32_t second = WaitForTray(40000, first);
    EXPECT_NE(second, 0u);
    EXPECT_FALSE(PingState()) << "a ping failed once";

    // Command 32 brings the tray back as a new process.
    ASSERT_TRUE(SendToMailSlot(Request(proto::kRestartUserPart), kServiceSlot));
    // The old process must be gone before the wait for a new id, or WaitForTray could still see
    // the old tray answering.
    EXPECT_TRUE(WaitUntil([&] { return !ProcessIdExists(second); }, 45000)) << "the old tray was told to quit";
    const uint32_t third = WaitForTray(40000, second);
    EXPECT_NE(third, 0u);
    EXPECT_TRUE(TrayFullyUp());

    // The service's stop ends the tray.
    ASSERT_TRUE(StopAndWaitStopped(40000));
    // On failure the message lists every process with its parent, and the id of the third tray.
    EXPECT_TRUE(WaitUntil([] { return TrayProcessCount() == 0; }, 30000)) << [] {
        std::string list;
        for (const auto& p : Processes()) list += std::to_string(p.Pid) + "<-" + std::to_string(p.Parent) + " " + p.Name + "\n";
        return list;
    }() << " third=" << third;
}

TEST_F(TrayLifecycle, TrayStartedBeforeTheServiceIsAdopted)
{
    // "/adminstart" by an administrator starts the service and goes on.
    ChildProcess tray;
    ASSERT_TRUE(tray.Start(InstallFolder() + "\\QuorvaneTray.exe", "/adminstart"));
    ASSERT_TRUE(WaitUntil([] { return State() == SERVICE_RUNNING; }, 20000));
    // Adoption shows when the tray's answer names the id of the child started here.
    EXPECT_TRUE(WaitUntil([&] { return AskTrayProcessId() == tray.Id(); }, 20000));
    // several passes of the service, which must neither start a second tray
    // nor lose this one
    EXPECT_TRUE(HoldsFor([&] { return tray.Running() && TrayProcessCount() == 1 && AskTrayProcessId() == tray.Id(); },
                         6000));
    EXPECT_TRUE(tray.Running());
    EXPECT_EQ(TrayProcessCount(), 1) << "adopted, not duplicated";
    EXPECT_EQ(AskTrayProcessId(), tray.Id());
    ASSERT_TRUE(StopAndWaitStopped(40000));
    // Exit code 0 within 15 s means the tray left on its own when the service stopped.
    EXPECT_EQ(tray.Wait(15000), 0u) << "the tray was told to quit";
}

}  // namespace

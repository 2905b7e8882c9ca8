// The killer through the service slot (command 13/7), with a listener in the
// tray's place. Every case first approves the prefix's own programs in
// "goodlist.arn": without that list the killer would end Wine itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "ProgramCopies.h"
#include "qvWideText.h"
#include "RegistryUtils.h"
#include "SlotListener.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "uDispatcherThread.h"
#include "uKillerUtils.h"
#include "uServiceMessThread.h"

namespace {

// Each case waits for the suite's command thread to have its slot, then resets the trust state
// (goodlist.arn, both trust settings) and the event queue, so no case sees another's approvals or
// kill events.
class Killer : public ::testing::Test {
protected:
    // Only the thread is made here; SetUp waits for its slot, so a slow start fails a case with a
    // timeout rather than the whole suite setup.
    static void SetUpTestSuite() { commands_ = std::make_unique<TServiceMessThread>(); }
    static void TearDownTestSuite() { StopAndFree(commands_); }
    static inline std::unique_ptr<TServiceMessThread> commands_;
    void SetUp() override
    {
        ASSERT_TRUE(WaitUntil([] { return commands_->SlotCreated(); }, 15000));
        // Rewritten each time because OwnProgramsApprovedAndTrustedProgramsRunOn adds an extra
        // digest line, which must not approve programs in later cases.
        ASSERT_TRUE(WriteGoodList());
        RemoveFile(ReportFilePath());
        // Both values are deleted so that only a case that writes them again uses the trust list.
        TRegEngine list = SettingRef("trustList");
        DeleteRegValue(list);
        TRegEngine use = SettingRef("arn_use_trustlist");
        DeleteRegValue(use);
        // KillerEventPaths reads the whole queue, so events left by an earlier case would be
        // counted.
        ClearEventQueue();
    }

    // Sends 13/7 and collects what the tray gets until the killer's end (13/9)
    // and the Explorer check after it.
    static std::vector<int32_t> RunKillerThroughSlot(SlotListener& tray)
    {
        std::vector<int32_t> codes;
        EXPECT_TRUE(SendToMailSlot(MakeRequest(proto::kControl, proto::kRunKiller), kServiceSlot));
        TMSlotMessage message;
        // Each wait is up to 60 s for one message; on a timeout the codes gathered so far are
        // returned and the caller's comparison fails. Messages of other types are skipped.
        while (tray.Next(message, 60000)) {
            if (message.Type == proto::kControl) codes.push_back(message.A);
            // The loop stops at the Explorer check, so a normal run yields {8, 9, 10} with 10 as
            // its last code.
            if (message.Type == proto::kControl && message.A == proto::kExplorerCheck) break;
        }
        return codes;
    }

    static std::vector<std::string> KillerEventPaths()
    {
        std::vector<std::string> paths;
        for (const auto& entry : QueueSnapshot()) {
            // Every queued event must come from the killer and be a kill; the queue was emptied in
            // SetUp.
            EXPECT_EQ(entry.Event.Source, evkKiller);
            EXPECT_EQ(entry.Event.Event, evmKillProcess);
            paths.push_back(entry.Event.Path.Str());
        }
        return paths;
    }
};

TEST_F(Killer, NothingUntrustedRunning)
{
    SlotListener tray(kTraySlot);
    // The listener is opened before the request, so the tray slot exists when the service sends
    // its codes.
    EXPECT_EQ(RunKillerThroughSlot(tray), (std::vector<int32_t>{8, 9, 10}));
    EXPECT_TRUE(KillerEventPaths().empty());
    EXPECT_FALSE(KillerRunning);
}

TEST_F(Killer, TwoCopiesOfAnUntrustedProgramAreBothEnded)
{
    ScratchDir dir;
    const std::string program = dir / "qvlocker.exe";
    ASSERT_TRUE(CopyWaiter(program));
    ChildProcess first, second;
    ASSERT_TRUE(StartAndSettle(first, program));
    ASSERT_TRUE(StartAndSettle(second, program));
    SlotListener tray(kTraySlot);

    EXPECT_EQ(RunKillerThroughSlot(tray), (std::vector<int32_t>{8, 9, 10}));
    EXPECT_TRUE(Ended(first));
    EXPECT_TRUE(Ended(second));
    auto paths = KillerEventPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_TRUE(SameFile(paths[0], program)) << paths[0];
    EXPECT_TRUE(SameFile(paths[1], program)) << paths[1];
    EXPECT_TRUE(FileExistsW(AnsiToWide(program)));  // the killer does not jail
}

TEST_F(Killer, OwnProgramsApprovedAndTrustedProgramsRunOn)
{
    ScratchDir dir;
    // Distinct extra bytes give each copy its own digest, so approving one by MD5 does not approve
    // the others.
    ASSERT_TRUE(CopyWaiter(dir / "approved.exe", "approved"));
    ASSERT_TRUE(CopyWaiter(dir / "trusted.exe", "trusted"));
    ASSERT_TRUE(CopyWaiter(dir / "untrusted.exe", "untrusted"));
    // The log viewer beside this program (the service's folder here).
    const std::string ownViewer = ModuleFolder() + "pelmarith.exe";
    ASSERT_TRUE(CopyWaiter(ownViewer, "viewer"));
    // Removes the viewer copy from the module folder even when an assertion ends the case early.
    struct RemoveAtEnd {
        std::string path;
        ~RemoveAtEnd() { RemoveFile(path); }
    } removeViewer{ownViewer};
    // Only approved.exe's digest is added after the system programs' lines.
    ASSERT_TRUE(WriteGoodList(GetFileMD5(dir / "approved.exe") + "\r\n"));
    TRegEngine use = SettingRef("arn_use_trustlist");
    WriteRegBool(use, true);
    TRegEngine list = SettingRef("trustList");
    // An entry is the path, a bar and the MD5, the form the trust list window shows.
    WriteRegMultiString(list, {dir / "trusted.exe" + "|" + GetFileMD5(dir / "trusted.exe")});

    ChildProcess spared[3], victim;
    const std::string sparedPaths[3] = {ownViewer, dir / "approved.exe", dir / "trusted.exe"};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(StartAndSettle(spared[i], sparedPaths[i]));
    ASSERT_TRUE(StartAndSettle(victim, dir / "untrusted.exe"));
    SlotListener tray(kTraySlot);

    EXPECT_EQ(RunKillerThroughSlot(tray), (std::vector<int32_t>{8, 9, 10}));
    EXPECT_TRUE(Ended(victim));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(spared[i].Running()) << sparedPaths[i];
    auto paths = KillerEventPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(SameFile(paths[0], dir / "untrusted.exe"));
    // The viewer was spared by the killer, so it is ended here before RemoveAtEnd deletes its
    // file.
    spared[0].Kill();
}

TEST_F(Killer, LookAlikesOfItsOwnProgramsElsewhereAreEnded)
{
    ScratchDir dir;
    // Names of the suite's own programs run from a scratch folder: the name alone spares nothing.
    const char* names[3] = {"QuorvaneTray.exe", "serviceQuorvane.EXE", "pelmarith.exe"};
    ChildProcess lookAlikes[3];
    for (int i = 0; i < 3; ++i) {
        // The name as extra bytes makes each copy's digest differ, so no copy is a twin of
        // another.
        ASSERT_TRUE(CopyWaiter(dir / names[i], names[i]));
        ASSERT_TRUE(StartAndSettle(lookAlikes[i], dir / names[i]));
    }
    SlotListener tray(kTraySlot);

    EXPECT_EQ(RunKillerThroughSlot(tray), (std::vector<int32_t>{8, 9, 10}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Ended(lookAlikes[i])) << names[i];
    auto paths = KillerEventPaths();
    ASSERT_EQ(paths.size(), 3u) << "each recorded like any untrusted program";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return SameFile(p, dir / names[i]); }))
            << names[i];
}

TEST_F(Killer, ARequestWhileTheKillerRunsDoesNothing)
{
    ScratchDir dir;
    ASSERT_TRUE(CopyWaiter(dir / "qvlocker.exe"));
    ChildProcess child;
    ASSERT_TRUE(StartAndSettle(child, dir / "qvlocker.exe"));
    SlotListener tray(kTraySlot);
    // The flag is set by hand so RunKiller sees a run in progress, and cleared right after so
    // later cases can run the killer.
    KillerRunning = true;
    RunKiller();
    KillerRunning = false;
    // A 300 ms drain finds nothing: the call returned without sending any code to the tray.
    EXPECT_TRUE(tray.Drain(300).empty());
    EXPECT_TRUE(child.Running());
    EXPECT_TRUE(QueueSnapshot().empty());
}

}  // namespace

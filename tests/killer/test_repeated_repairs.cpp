// A locker that rewrites a guarded value in a loop: every rewrite is repaired,
// the same repair recorded once per quiet span, and a program started again
// is still ended.
#include <gtest/gtest.h>

#include <cstring>

#include "ProgramCopies.h"
#include "RegistryUtils.h"
#include "qvWideText.h"
#include "uRepeatGate.h"
#include "uWinLogonProcedures.h"

namespace {

TEST(RepeatGate, OncePerQuietSpanWithTheRestCounted)
{
    // The checks below pin down a gate that holds at most three keys: a key passes, its repeats
    // are withheld and counted, and it passes again either 60000 ms after its last pass or after
    // 10000 ms without any admit.
    TRepeatGate gate(60000, 10000, 3);
    EXPECT_TRUE(gate.Admit("shell", 1000).Pass);
    int passed = 0;
    // Admits from 1020 to 60980 in 20 ms steps make (60980 - 1020) / 20 + 1 = 2999 repeats, which
    // is the count expected back at 61000.
    for (uint32_t t = 1020; t < 61000; t += 20) passed += gate.Admit("shell", t).Pass;
    EXPECT_EQ(passed, 0) << "a minute of repeats 20 ms apart";
    EXPECT_TRUE(gate.Admit("userinit", 1500).Pass) << "another repair has its own span";
    // 61000 is exactly 60000 ms after the pass at 1000, so the key passes again although it was
    // never quiet, and the verdict carries the 2999 repeats it held back.
    const TRepeatGate::TVerdict again = gate.Admit("shell", 61000);
    EXPECT_TRUE(again.Pass);
    EXPECT_EQ(again.Withheld, 2999u);
    EXPECT_EQ(gate.Admit("shell", 61020).Withheld, 0u) << "counted anew";
    EXPECT_TRUE(gate.Admit("shell", 71020).Pass) << "after ten seconds of quiet, a new attack";

    // Across the tick counter's wrap, 512 ms apart.
    EXPECT_TRUE(gate.Admit("wrap", 0xFFFFFF00u).Pass);
    // Unsigned subtraction gives 0x100 - 0xFFFFFF00 = 0x200, so the gate sees 512 ms of elapsed
    // time and withholds, rather than a huge gap or time running backwards.
    EXPECT_FALSE(gate.Admit("wrap", 0x100u).Pass);
    gate.Forget("wrap");
    EXPECT_TRUE(gate.Admit("wrap", 0x101u).Pass) << "a failed record is not a record";

    // Bounded: the key that passed longest ago makes room.
    for (int i = 0; i < 10; ++i) gate.Admit("value " + std::to_string(i), 70000 + static_cast<uint32_t>(i));
    // With three slots, the ten new keys push out all but the three most recent passes, "value 7"
    // to "value 9". So "value 9" is still withheld 91 ms later, while "value 0" passes as a new
    // key.
    EXPECT_EQ(gate.Size(), 3u);
    EXPECT_FALSE(gate.Admit("value 9", 70100).Pass);
    EXPECT_TRUE(gate.Admit("value 0", 70100).Pass);
}

// Reads the report as back-to-back TReportEvent records and counts those whose Source is kind. A
// trailing partial record is skipped. memcpy avoids reading through a misaligned pointer into the
// string buffer.
int CountRecords(int32_t kind)
{
    const std::string report = ReadTextFile(ReportFilePath());
    int count = 0;
    for (size_t at = 0; at + sizeof(TReportEvent) <= report.size(); at += sizeof(TReportEvent)) {
        TReportEvent event;
        std::memcpy(&event, report.data() + at, sizeof(event));
        count += event.Source == kind;
    }
    return count;
}

TEST(RepeatedRepairs, ShellRewrittenInALoopIsRecordedOnceAndAlwaysRepaired)
{
    ForceDirectories(GetDataFolder());
    RemoveFile(ReportFilePath());
    ClearEventQueue();
    // Every other check is switched off, so only the shell repair can add records to the report.
    for (const char* name : {"All_userinit", "All_gina", "All_taskman", "All_message", "All_parazite"}) {
        TRegEngine off = SettingRef(name);
        WriteRegBool(off, false);
    }
    TRegEngine on = SettingRef("All_shell");
    WriteRegBool(on, true);
    ScratchDir dir;
    const std::string locker = dir / "l.exe";
    TRegEngine shell;
    shell.Key = WinlogonKeyPath();
    shell.Value = "Shell";

    // The locker is placed and started only in rounds 0 and 10. The other rounds just rewrite the
    // value, so every round must still repair it, yet the report must gain a single shell record.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Dropped and started again midway: ended all the same.
        ChildProcess process;
        if (round == 0 || round == 10) {
            ASSERT_TRUE(CopyWaiter(locker));
            ASSERT_TRUE(StartAndSettle(process, locker));
        }
        WriteRegText(shell, AnsiToWide("explorer.exe," + locker));
        RepairWinlogon(RegView::Default);
        EXPECT_EQ(ReadRegText(shell), L"Explorer.exe");
        if (round == 0 || round == 10) EXPECT_TRUE(Ended(process));
    }
    EXPECT_FALSE(FileExistsW(AnsiToWide(locker))) << "jailed";
    EXPECT_EQ(CountRecords(evkWinlogonShell), 1);
}

}  // namespace

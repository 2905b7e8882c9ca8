// Ways round the guarded values: the mapping that tells Winlogon where "Shell"
// lives, verifier DLLs and exit monitors of a program, the machine's blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RegistryUtils.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uWinLogonProcedures.h"

namespace {

TRegEngine Value(const std::string& key, const std::string& name)
{
    TRegEngine rec;
    rec.Key = key;
    rec.Value = name;
    return rec;
}

// Writes one of the guard's own settings as a boolean. A failed ASSERT here returns only from this
// helper, so the calling test goes on to its own checks.
void Switch(const char* name, bool on)
{
    TRegEngine rec = SettingRef(name);
    ASSERT_TRUE(WriteRegBool(rec, on));
}

// Reads the report file as a packed array of whole TReportEvent records and keeps those whose
// Source matches. A trailing partial record is skipped by the loop bound: 2.5 records' worth of
// bytes yields two. The memcpy copies each record out of the string buffer without relying on its
// alignment.
std::vector<TReportEvent> Records(int32_t kind)
{
    const std::string report = ReadTextFile(ReportFilePath());
    std::vector<TReportEvent> found;
    for (size_t at = 0; at + sizeof(TReportEvent) <= report.size(); at += sizeof(TReportEvent)) {
        TReportEvent event;
        std::memcpy(&event, report.data() + at, sizeof(event));
        if (event.Source == kind) found.push_back(event);
    }
    return found;
}

class LogonReach : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForceDirectories(GetDataFolder());
        // The report file and the event queue are emptied, so each test counts only the records
        // its own repairs produce.
        RemoveFile(ReportFilePath());
        ClearEventQueue();
        // Every switch these tests use starts off, and each test turns on only the ones it checks,
        // so the "switch off" expectations hold.
        for (const char* name : {"All_shell", "hijack_all", "hijack_taskman", "Polices_Taskmgr", "Polices_Regedit"})
            Switch(name, false);
    }
};

TEST_F(LogonReach, ShellMappingIsPutBackInBothViewsAndRecordedOnce)
{
    const std::string healthy = "SYS:Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    const std::string locker = "USR:Software\\Locker";
    TRegEngine normal = Value(ShellMappingKeyPath(RegView::Default), "Shell");
    TRegEngine wide = Value(ShellMappingKeyPath(RegView::Key64), "Shell");
    // On 64-bit Windows the default and 64-bit views resolve to different keys, so the mapping has
    // two copies to repair.
    ASSERT_NE(normal.Key, wide.Key) << "the tests run on 64-bit Windows";
    ASSERT_TRUE(WriteRegText(normal, AnsiToWide(locker)));
    Switch("All_shell", true);
    // The locker text is written into the 64-bit view again before each repair, but the default
    // view only once before the loop. Two records, one per view, show that the second and third
    // repairs of the same text are put back without being recorded.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(WriteRegText(wide, AnsiToWide(locker), RegView::Key64));
        RepairShellMapping();
    }
    EXPECT_EQ(ReadRegText(normal), AnsiToWide(healthy));
    EXPECT_EQ(ReadRegText(wide, RegView::Key64), AnsiToWide(healthy));
    const std::vector<TReportEvent> records = Records(evkWinlogonShell);
    ASSERT_EQ(records.size(), 2u) << "one per view, the repeats withheld";
    for (const TReportEvent& event : records) {
        EXPECT_EQ(event.Event, evmChange);
        EXPECT_EQ(event.Path.Str(), locker);
    }

    // Deleted, value or key, the mapping would send Winlogon to system.ini.
    ASSERT_TRUE(DeleteRegValue(normal));
    RepairShellMapping();
    EXPECT_EQ(ReadRegText(normal), AnsiToWide(healthy));
    // The empty value name makes this record name the mapping key itself, so the repair must
    // recreate the key as well as the value.
    TRegEngine key = Value(ShellMappingKeyPath(RegView::Default), "");
    ASSERT_TRUE(DeleteRegKey(key));
    RepairShellMapping();
    EXPECT_EQ(ReadRegText(normal), AnsiToWide(healthy));
}

TEST_F(LogonReach, VerifierDllsAndExitMonitorsOfGuardedProgramsAreRemovedOneACall)
{
    const std::string taskmgr = std::string(kIfeoKey) + "\\taskmgr.exe";
    TRegEngine flag = Value(taskmgr, "GlobalFlag");
    TRegEngine dlls = Value(taskmgr, "VerifierDlls");
    TRegEngine monitor = Value(std::string(kSilentProcessExitKey) + "\\taskmgr.exe", "MonitorProcess");
    // 0x300 carries the verifier's bit together with another. After the repair 0x200 is expected,
    // so only 0x100 is cleared and the rest of the flag survives.
    ASSERT_TRUE(WriteRegInteger(flag, 0x300));
    ASSERT_TRUE(WriteRegText(dlls, L"C:\\locker\\hook.dll"));
    ASSERT_TRUE(WriteRegText(monitor, L"C:\\locker\\again.exe"));
    // hijack_taskman is still off, so nothing may be removed yet.
    RepairImageFileOptions();
    EXPECT_TRUE(RegValueExists(dlls) && RegValueExists(monitor)) << "switches off";

    Switch("hijack_taskman", true);
    RepairImageFileOptions();
    EXPECT_FALSE(RegValueExists(dlls));
    EXPECT_EQ(ReadRegInteger(flag), 0x200) << "only the verifier's bit is cleared";
    // Each call removes at most one hijack: the verifier DLL on this call and the exit monitor on
    // the next. The two records come in that order.
    EXPECT_TRUE(RegValueExists(monitor)) << "one hijack a call";
    RepairImageFileOptions();
    EXPECT_FALSE(RegValueExists(monitor));
    std::vector<TReportEvent> records = Records(evkHijackTaskmgr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Event, evmHijack);
    EXPECT_EQ(records[0].Path.Str(), "C:\\locker\\hook.dll");
    EXPECT_EQ(records[1].Path.Str(), "C:\\locker\\again.exe");

    // Under hijack_all any program, its flag also as text.
    Switch("hijack_all", true);
    const std::string notepad = std::string(kIfeoKey) + "\\notepad.exe";
    TRegEngine textFlag = Value(notepad, "GlobalFlag");
    TRegEngine notepadDlls = Value(notepad, "VerifierDlls");
    // Here the flag is stored as text rather than a number, and the repair must still clear it to
    // 0.
    ASSERT_TRUE(WriteRegText(textFlag, L"0x100"));
    ASSERT_TRUE(WriteRegText(notepadDlls, L"hook.dll"));
    RepairImageFileOptions();
    EXPECT_EQ(ReadRegInteger(textFlag), 0);
    records = Records(evkHijackAll);
    ASSERT_EQ(records.size(), 1u);
    // The record names the program, then the DLL that was hooked into it.
    EXPECT_EQ(records[0].Path.Str(), "notepad.exe на hook.dll");
}

TEST_F(LogonReach, MachinePolicyBlocksAreRemovedUnderTheirSwitches)
{
    TRegEngine taskmgr = Value(kMachinePoliciesSystemKey, "DisableTaskMgr");
    TRegEngine regedit = Value(kMachinePoliciesSystemKey, "DisableRegistryTools");
    ASSERT_TRUE(WriteRegInteger(taskmgr, 1));
    // A zero value blocks nothing, so the repair must leave it in place even with its switch on.
    ASSERT_TRUE(WriteRegInteger(regedit, 0));
    RepairSystemPolicies();
    EXPECT_TRUE(RegValueExists(taskmgr)) << "switch off";

    Switch("Polices_Taskmgr", true);
    Switch("Polices_Regedit", true);
    RepairSystemPolicies();
    EXPECT_FALSE(RegValueExists(taskmgr));
    EXPECT_TRUE(RegValueExists(regedit)) << "0 blocks nothing";
    const std::vector<TReportEvent> records = Records(evkUserBlockTaskmgr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Event, evmBlockTaskmgr);
    EXPECT_TRUE(Records(evkUserBlockRegedit).empty());
    // The zero value outlives the test, so it is removed here.
    DeleteRegValue(regedit);
}

}  // namespace

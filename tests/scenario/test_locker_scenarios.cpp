/*
 * Scenario tests that play a screen locker against the installed service. A case changes a
 * Winlogon, policy, debugger or autorun value, or drops a program into the common startup folder,
 * then checks the repaired value and the report records, and in some cases the jail, the ended
 * process or the tray slot. One service serves the whole suite, with every switch of kSwitches on
 * except hijack_all. SetUp waits for the watchers to go quiet and clears the report, so a case
 * counts only its own records. Cases that change switches or the good list put them back at their
 * end, because later cases share the service.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include "RegistryUtils.h"
#include "ScenarioSupport.h"
#include "SlotListener.h"
#include "Trust.h"
#include "md5.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uServiceUtils.h"
#include "uWinLogonProcedures.h"

using namespace scenario;
using harness::Request;

namespace {

// SetUpTestSuite turns each of these on. WithEverySwitchOffOnlyThePolicyTextsAreRepaired turns
// them all off and back on. arn_use_trustlist is not among them and is handled by its own case.
const char* const kSwitches[] = {"All_userinit", "All_shell", "All_gina", "All_taskman", "All_message",
                                 "All_parazite", "All_polices_shell", "hijack_all", "hijack_taskman",
                                 "arn_all_reg", "arn_all_run", "arn_all_runonce", "arn_all_polices",
                                 "arn_all_folder", "appinitdlls"};

std::string Winlogon() { return WinlogonKeyPath(); }

// One installed service for every scenario, switches on through its commands.
class LockerScenario : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallAndStart();
        for (const char* name : kSwitches) SetSwitch(name, true);
        // With hijack_all off, only hijack_taskman covers the taskmgr debugger, and
        // ImageFileExecutionOptionsDebugger relies on exactly that.
        SetSwitch("hijack_all", false);
        Settle();
    }
    static void TearDownTestSuite() { harness::RemoveService(); }
    void SetUp() override
    {
        // Settle comes first, so switches and writes from the previous case are handled before the
        // quiet wait. The report is cleared only after that, so leftover records are not counted.
        Settle();
        ASSERT_TRUE(Quiet()) << "the watchers finish what the previous case left";
        ClearReport();
    }
};

std::vector<TMSlotMessage> PopupsFor(SlotListener& tray, int32_t kind)
{
    std::vector<TMSlotMessage> found;
    for (const auto& m : tray.Drain(400))
        if (m.Type == proto::kEvent && m.A == kind) found.push_back(m);
    return found;
}

TEST_F(LockerScenario, ShellSetToARunningLocker)
{
    // The listener holds the tray slot before any change is made, so the event sent for the repair
    // has somewhere to arrive.
    SlotListener tray(kTraySlot);
    ASSERT_TRUE(tray.Active());
    std::string locker = PlaceLocker("locker.exe");
    ChildProcess process;
    ASSERT_TRUE(process.Start(locker));
    // The process must show up under its full path before Shell names it, so the service can find
    // it by that path.
    ASSERT_TRUE(WaitUntil([&] { return ProcessRunning(locker); }, 15000));

    TRegEngine shell = Ref(kRootHKLM, Winlogon(), "Shell");
    // One write is expected to cause all of the following: Shell back to Explorer.exe, the process
    // ended, the file moved to the jail and gone from its place, and one change record plus a tray
    // event.
    WriteRegText(shell, AnsiToWide(locker));
    EXPECT_TRUE(WaitForString(shell, "Explorer.exe"));
    EXPECT_TRUE(WaitUntil([&] { return !process.Running(); }, 30000)) << "the locker is ended";
    EXPECT_TRUE(WaitUntil([] { return JailHolds("locker.exe"); }, 5000)) << "and jailed";
    EXPECT_FALSE(FileExistsW(AnsiToWide(locker)));
    EXPECT_TRUE(WaitForRecord(evkWinlogonShell, evmChange));
    // The count must stay at 1 for 500 ms, so the repair's own write back to the value does not
    // add a second change record.
    EXPECT_TRUE(HoldsFor([] { return CountRecords(evkWinlogonShell, evmChange) == 1; }, 500));
    EXPECT_EQ(CountRecords(evkWinlogonShell, evmChange), 1);
    // Only Shell records are checked; their Path must hold the value the locker wrote.
    for (const auto& e : Records())
        if (e.Source == evkWinlogonShell) EXPECT_EQ(e.Path.Str(), locker) << "the record names the old value";
    EXPECT_TRUE(WaitUntil([&] { return !PopupsFor(tray, evkWinlogonShell).empty(); }, 15000))
        << "the tray slot gets the event as Type 9";
}

// A machine value is written by an administrator or by a locker that has
// become one: whatever it names is ended, approved or not. Lockers run through
// signed host programs and programs a user once approved.
TEST_F(LockerScenario, ShellNamingATrustedProgramEndsIt)
{
    std::string approved = PlaceLocker("approved.exe");
    std::string listed = PlaceLocker("listed.exe");
    // Each copy differs from the other lockers by its own bytes, so that no
    // later case finds its locker approved.
    for (const auto& [program, extra] : {std::pair{approved, "a"}, std::pair{listed, "l"}})
        ASSERT_TRUE(WriteTextFile(program, ReadTextFile(program) + extra));
    TStringList good;
    // The approved copy's digest goes straight into the good-list file, and the listed copy enters
    // trustList as "path|md5". Settle makes sure the trust-list switch is handled before Shell is
    // touched.
    LoadLines(GoodListPath(), good);
    good.push_back(GetFileMD5(approved));
    SaveLines(GoodListPath(), good);
    TRegEngine list = SettingRef("trustList");
    WriteRegMultiString(list, TStringList{listed + "|" + GetFileMD5(listed)});
    SetSwitch("arn_use_trustlist", true);
    Settle();

    TRegEngine shell = Ref(kRootHKLM, Winlogon(), "Shell");
    for (const std::string& program : {approved, listed}) {
        ChildProcess process;
        ASSERT_TRUE(process.Start(program));
        ASSERT_TRUE(WaitUntil([&] { return ProcessRunning(program); }, 15000));
        // The repair before writes the value once more as it ends: a write
        // that falls before that is overwritten unseen, so it is repeated.
        for (int attempt = 0; attempt < 5 && process.Running(); ++attempt) {
            WriteRegText(shell, AnsiToWide(program));
            WaitUntil([&] { return !process.Running(); }, 6000);
        }
        EXPECT_FALSE(process.Running()) << program << " is ended";
        EXPECT_TRUE(WaitForString(shell, "Explorer.exe"));
    }
    // Both programs are ended, but only the trust-list one is jailed; the good-list copy stays on
    // disk.
    EXPECT_TRUE(WaitUntil([] { return JailHolds("listed.exe"); }, 15000)) << "a trust-list entry is jailed";
    EXPECT_TRUE(FileExistsW(AnsiToWide(approved))) << "the jail spares a file of the good list";
    SetSwitch("arn_use_trustlist", false);
    DeleteRegValue(list);
    // PrepareGoodList hashes only the system, Windows and module folders, so the approved copy in
    // TEMP drops out of the list again.
    PrepareGoodList();
}

TEST_F(LockerScenario, UserinitWithASecondProgramAndEmptied)
{
    std::string evil = PlaceLocker("evil.exe");
    ChildProcess process;
    ASSERT_TRUE(process.Start(evil));
    TRegEngine userinit = Ref(kRootHKLM, Winlogon(), "Userinit");
    // The extra program is appended after a comma. The service is expected to cut Userinit back to
    // ExpectedUserinit, record an addition, end the program and jail it.
    WriteRegText(userinit, AnsiToWide(ExpectedUserinit() + "," + evil));
    EXPECT_TRUE(WaitForString(userinit, ExpectedUserinit()));
    EXPECT_TRUE(WaitForRecord(evkWinlogonUserinit, evmAdd));
    EXPECT_TRUE(WaitUntil([&] { return !process.Running(); }, 15000));
    EXPECT_TRUE(WaitUntil([] { return JailHolds("evil.exe"); }, 15000));

    // The repair above writes the value once more as it ends; an emptying
    // that falls before that write is overwritten unseen, so it is repeated.
    bool recorded = false;
    // Up to 5 emptyings, each waiting up to 5 s for the delete record.
    for (int attempt = 0; attempt < 5 && !recorded; ++attempt) {
        WriteRegText(userinit, L"");
        recorded = WaitForRecord(evkWinlogonUserinit, evmDelete, 5000);
    }
    EXPECT_TRUE(recorded) << "an emptied value is recorded as deleted";
    EXPECT_TRUE(WaitForString(userinit, ExpectedUserinit())) << "now: [" << ReadRegText(userinit) << "]";
    for (const auto& e : Records())
        if (e.Source == evkWinlogonUserinit && e.Event == evmDelete) EXPECT_EQ(e.Path.Str(), "");
}

// 64-bit Winlogon reads its key in the 64-bit view, where Windows writes
// "explorer.exe" and the system folder's userinit.exe with a trailing comma.
TEST_F(LockerScenario, WinlogonKeyOfThe64BitView)
{
    // On a 32-bit system the case stops here as a failure.
    ASSERT_TRUE(IsWin64System());
    TRegEngine userinit = Ref(kRootHKLM, kWinlogon64Key, "Userinit");
    // The system folder is upper-cased and a trailing comma is added, so the check covers both
    // case and the comma.
    const std::string windowsForm = UpperCase(GetSystemFolder()) + "userinit.exe,";
    WriteRegText(userinit, AnsiToWide(windowsForm), RegView::Key64);
    TRegEngine shell = Ref(kRootHKLM, kWinlogon64Key, "Shell");
    // The second program's path needs no real file; the value is expected to be cut back to
    // "explorer.exe".
    const std::string locker = "explorer.exe,C:\\x\\l.exe";
    WriteRegText(shell, AnsiToWide(locker), RegView::Key64);
    EXPECT_TRUE(WaitForString(shell, "explorer.exe"));
    EXPECT_TRUE(WaitForRecord(evkWinlogonShell, evmAdd));
    // Userinit is examined before Shell in the same call.
    EXPECT_EQ(ReadRegText(userinit, RegView::Key64), AnsiToWide(windowsForm)) << "Windows' own form is left alone";
    // No Userinit record may appear, and the Shell record must name the full value the locker
    // wrote.
    for (const auto& e : Records()) {
        EXPECT_NE(e.Source, evkWinlogonUserinit);
        if (e.Source == evkWinlogonShell) {
            EXPECT_EQ(e.Path.Str(), locker);
        }
    }

    WriteRegText(userinit, L"", RegView::Key64);
    // Once emptied in the 64-bit view, Userinit gets Windows' form back, with the system folder as
    // GetSystemFolder gives it, and a delete record.
    EXPECT_TRUE(WaitForString(userinit, GetSystemFolder() + "userinit.exe,"));
    EXPECT_TRUE(WaitForRecord(evkWinlogonUserinit, evmDelete));
}

// 32-bit programs on 64-bit Windows load the libraries of the Wow6432Node key.
TEST_F(LockerScenario, AppInitDllsOfThe32BitView)
{
    // The Wow6432Node path is written directly, not by way of a registry view.
    const std::string key = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    const std::string dll = PlaceLocker("hook32.dll");
    TRegEngine value = Ref(kRootHKLM, key, "Appinit_Dlls");
    WriteRegText(value, AnsiToWide(dll));
    // The value is left empty, not deleted. Its old text moves to an AutorunsDisabled subkey,
    // which the case removes at its end.
    EXPECT_TRUE(WaitForString(value, ""));
    EXPECT_TRUE(WaitForRecord(evkAppInitDlls, evmAddFile));
    TRegEngine disabled = Ref(kRootHKLM, key + "\\AutorunsDisabled", "Appinit_Dlls");
    EXPECT_EQ(ReadRegText(disabled), AnsiToWide(dll)) << "moved to AutorunsDisabled";
    DeleteRegKey(disabled);
}

TEST_F(LockerScenario, ValuesThatMustBeAbsentOrEmpty)
{
    std::string gina = PlaceLocker("gina.exe");
    TRegEngine ginaDll = Ref(kRootHKLM, Winlogon(), "GinaDll");
    WriteRegText(ginaDll, AnsiToWide(gina));
    // GinaDll and Taskman must be deleted outright, not emptied.
    EXPECT_TRUE(WaitForValueGone(ginaDll));
    EXPECT_TRUE(WaitForRecord(evkWinlogonGina, evmSet));

    TRegEngine taskman = Ref(kRootHKLM, Winlogon(), "Taskman");
    WriteRegText(taskman, AnsiToWide(PlaceLocker("taskman.exe")));
    EXPECT_TRUE(WaitForValueGone(taskman));
    EXPECT_TRUE(WaitForRecord(evkWinlogonTaskman, evmSet));

    TRegEngine usrinit = Ref(kRootHKLM, Winlogon(), "usrinit");
    WriteRegText(usrinit, L"");
    EXPECT_TRUE(WaitForValueGone(usrinit)) << "usrinit goes even when empty";
    EXPECT_TRUE(WaitForRecord(evkWinlogonUsrinit, evmSet));

    TRegEngine text = Ref(kRootHKLM, Winlogon(), "LegalNoticeText");
    // Non-ASCII text goes through the wide write. The legal-notice values are kept but emptied.
    WriteRegText(text, L"Ваш компьютер заблокирован");
    EXPECT_TRUE(WaitForString(text, ""));
    EXPECT_TRUE(WaitForRecord(evkWinlogonText, evmSet));
    TRegEngine caption = Ref(kRootHKLM, Winlogon(), "LegalNoticeCaption");
    WriteRegText(caption, L"Оплатите");
    EXPECT_TRUE(WaitForString(caption, ""));
    EXPECT_TRUE(WaitForRecord(evkWinlogonCaption, evmSet));
}

TEST_F(LockerScenario, MachinePolicies)
{
    TRegEngine shell = Ref(kRootHKLM, kMachinePoliciesSystemKey, "Shell");
    WriteRegText(shell, AnsiToWide(PlaceLocker("policy.exe")));
    EXPECT_TRUE(WaitForValueGone(shell));
    EXPECT_TRUE(WaitForRecord(evkPoliciesShell, evmSet));

    // Registry value names ignore case, so the lower-case name reaches the same value as
    // LegalNoticeCaption.
    TRegEngine caption = Ref(kRootHKLM, kMachinePoliciesSystemKey, "legalnoticecaption");
    WriteRegText(caption, L"Locked");
    EXPECT_TRUE(WaitForString(caption, ""));
    EXPECT_TRUE(WaitForRecord(evkPoliciesCaption, evmSet));
}

TEST_F(LockerScenario, ImageFileExecutionOptionsDebugger)
{
    // With hijack_all off, a debugger for taskmgr.exe is removed under hijack_taskman alone, so no
    // hijack-all record may appear.
    TRegEngine debugger = Ref(kRootHKLM, std::string(kIfeoKey) + "\\taskmgr.exe", "debugger");
    WriteRegText(debugger, L"C:\\locker\\block.exe");
    EXPECT_TRUE(WaitForValueGone(debugger)) << "hijack_taskman on, hijack_all off";
    EXPECT_TRUE(WaitForRecord(evkHijackTaskmgr, evmHijack));
    EXPECT_EQ(CountRecords(evkHijackAll, evmHijack), 0);

    SetSwitch("hijack_all", true);
    Settle();
    WriteRegText(debugger, L"C:\\locker\\block.exe");
    EXPECT_TRUE(WaitForValueGone(debugger));
    EXPECT_TRUE(WaitForRecord(evkHijackAll, evmHijack));
    bool found = false;
    for (const auto& e : Records())
        if (e.Source == evkHijackAll) found = e.Path.Str() == "taskmgr.exe на C:\\locker\\block.exe";
    EXPECT_TRUE(found);
    // No Settle follows; the next SetUp settles before it waits.
    SetSwitch("hijack_all", false);
}

TEST_F(LockerScenario, RunValueOfAnUntrustedProgramInBothViews)
{
    for (bool view64 : {false, true}) {
        SCOPED_TRACE(view64 ? "64-bit view" : "normal view");
        ClearReport();
        std::string program = PlaceLocker(view64 ? "run64.exe" : "run32.exe");
        // The 64-bit pass writes the plain Run key through the 64-bit view. The normal pass on
        // 64-bit Windows names the Wow6432Node key itself; on a 32-bit system both passes use the
        // plain key.
        std::string key = view64 || !IsWin64System() ? "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
                                                     : "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
        TRegEngine value = Ref(kRootHKLM, key, "Updater");
        if (view64)
            WriteRegText(value, AnsiToWide(program), RegView::Key64);
        else
            WriteRegText(value, AnsiToWide(program));
        EXPECT_TRUE(WaitForValueGone(value, 8000));
        // Each view reports under its own record kind.
        int32_t kind = view64 ? evkRun64 : evkRun;
        EXPECT_TRUE(WaitForRecord(kind, evmAddFile));
        TRegEngine disabled = Ref(kRootHKLM, key + "\\AutorunsDisabled", "Updater");
        EXPECT_EQ(ReadRegText(disabled), AnsiToWide(program)) << "moved to AutorunsDisabled";
        // An empty value name is used only to name the subkey for DeleteRegKey.
        TRegEngine cleanup = Ref(kRootHKLM, key + "\\AutorunsDisabled", "");
        DeleteRegKey(cleanup);
    }
}

TEST_F(LockerScenario, ProgramDroppedIntoTheCommonStartupFolder)
{
    // A program copied into the common startup folder must be moved into a hidden AutorunsDisabled
    // subfolder and recorded as a dangerous extension.
    const std::string startup = WideToAnsi(GetSpecialFolderW(CSIDL_COMMON_STARTUP));
    const std::string dropped = startup + "\\dropper.exe";
    ASSERT_TRUE(CopyFileA(HelperPath("qv_waiter.exe").c_str(), dropped.c_str(), FALSE));
    EXPECT_TRUE(WaitUntil([&] { return !FileExistsW(AnsiToWide(dropped)); }, 15000));
    EXPECT_TRUE(FileExistsW(AnsiToWide(startup + "\\AutorunsDisabled\\dropper.exe")));
    EXPECT_TRUE(GetFileAttributesA((startup + "\\AutorunsDisabled").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(WaitForRecord(evkCommonStartup, evmDangerExt));
    RemoveFile(startup + "\\AutorunsDisabled\\dropper.exe");
}

TEST_F(LockerScenario, ChangeMadeWhileStoppedIsRepairedAtStart)
{
    // The value is changed while the service is stopped. The report is cleared only after that
    // write, so the change record can only come from the check made at start.
    ASSERT_TRUE(harness::StopAndWaitStopped());
    TRegEngine shell = Ref(kRootHKLM, Winlogon(), "Shell");
    WriteRegText(shell, L"C:\\locker\\offline.exe");
    ClearReport();
    ASSERT_TRUE(harness::StartAndWaitRunning());
    EXPECT_TRUE(WaitForString(shell, "Explorer.exe"));
    EXPECT_TRUE(WaitForRecord(evkWinlogonShell, evmChange));
}

TEST_F(LockerScenario, WithEverySwitchOffOnlyThePolicyTextsAreRepaired)
{
    // Settle, Quiet and ClearReport repeat the SetUp steps, so no record from before the switches
    // went off is counted.
    for (const char* name : kSwitches) SetSwitch(name, false);
    Settle();
    ASSERT_TRUE(Quiet());
    ClearReport();
    TRegEngine shell = Ref(kRootHKLM, Winlogon(), "Shell");
    WriteRegText(shell, L"C:\\locker\\ignored.exe");
    TRegEngine gina = Ref(kRootHKLM, Winlogon(), "GinaDll");
    WriteRegText(gina, L"C:\\locker\\gina.dll");
    TRegEngine policyText = Ref(kRootHKLM, kMachinePoliciesSystemKey, "legalnoticetext");
    WriteRegText(policyText, L"Pay now");
    EXPECT_TRUE(WaitForString(policyText, ""));
    EXPECT_TRUE(WaitForRecord(evkPoliciesText, evmSet));
    // For 1.5 s, Shell and GinaDll must stay as written; every record in the report must be the
    // policy-text one.
    EXPECT_TRUE(
        HoldsFor([&] { return ReadRegText(shell) == L"C:\\locker\\ignored.exe" && RegValueExists(gina); }, 1500))
        << "switched off, the shell and the GinaDll stay as the locker left them";
    EXPECT_EQ(ReadRegText(shell), L"C:\\locker\\ignored.exe");
    EXPECT_TRUE(RegValueExists(gina));
    for (const auto& e : Records()) EXPECT_EQ(e.Source, evkPoliciesText) << "only the policy text was repaired";

    // The locker's values are undone by hand, and the switches are set back as in SetUpTestSuite,
    // with hijack_all off; the next SetUp settles them.
    DeleteRegValue(gina);
    WriteRegText(shell, L"Explorer.exe");
    for (const char* name : kSwitches) SetSwitch(name, true);
    SetSwitch("hijack_all", false);
}

}  // namespace

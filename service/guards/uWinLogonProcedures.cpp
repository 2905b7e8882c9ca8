#include "uWinLogonProcedures.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "qvCaught.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uKillerUtils.h"
#include "uLogThread.h"
#include "uPIDProcessing.h"
#include "uRepeatGate.h"
#include "uServiceUtils.h"

namespace {

TRegEngine ValueRef(uint8_t root, const std::string& key, const std::string& value)
{
    TRegEngine rec;
    rec.Root = root;
    rec.Key = key;
    rec.Value = value;
    return rec;
}

std::string ValueText(const TRegEngine& rec)
{
    static const char* const kRoots[] = {"HKLM", "HKCU", "HKU", "HKCC"};
    const std::string root = rec.Root < 4 ? kRoots[rec.Root] : "?";
    return root + "\\" + rec.Key + "\\" + rec.Value;
}

// A repair is recorded only once its write or delete took: a user's key that
// is a registry link, or a key the service may not write, keeps the bad value,
// and the log says so instead. Coming after the repair, a record that fails
// (it raises) never keeps the repair from being made.
bool WriteTook(TRegEngine& rec, bool took)
{
    if (took) return true;
    WriteServiceLog("значение не исправлено, запись не удалась (" + RegErrorText(rec) + "): " + ValueText(rec));
    return false;
}

bool WriteTook(TRegEngine& rec, const std::string& text, RegView view = RegView::Default)
{
    return WriteTook(rec, WriteRegText(rec, AnsiToWide(text), view));
}

// A locker that rewrites a value in a loop gets every rewrite repaired, but the
// same repair (value, view, bad text, healthy text) recorded and shown once and
// then at most once a minute while the rewrites keep coming (ten seconds apart
// at most): a report and pop-ups without bound otherwise.
TRepeatGate gRepairRecords(60000, 10000);

void RecordRepair(const TRegEngine& rec, RegView view, const std::string& healthy, int32_t kind, int32_t message,
                  const std::string& path)
{
    const std::string repair = IntToStr(kind) + '\n' + IntToStr(message) + '\n' + ValueText(rec) + '\n' +
                               IntToStr(static_cast<int>(view)) + '\n' + path + '\n' + healthy;
    const TRepeatGate::TVerdict verdict = gRepairRecords.Admit(repair, GetTickCount());
    if (!verdict.Pass) return;
    if (verdict.Withheld > 0)
        WriteServiceLog("то же исправление повторено ещё " + IntToStr(verdict.Withheld) + " раз без записи: " +
                        ValueText(rec) + " = " + path);
    try {
        RecordEvent(kind, message, path);
    } catch (...) {
        // Nothing was recorded: the next repeat is.
        gRepairRecords.Forget(repair);
        throw;
    }
}

bool DeleteTook(TRegEngine& rec, RegView view = RegView::Default)
{
    if (DeleteRegValue(rec, view)) return true;
    // Gone all the same: another call was first, and recorded it.
    const std::string why = RegErrorText(rec);
    if (!RegValueExists(rec, view)) return false;
    WriteServiceLog("значение не удалено (" + why + "): " + ValueText(rec));
    return false;
}

// Where the first program the value names that is not the healthy one
// stands: none (every program is the healthy one, whatever its spelling),
// the first, or a later one. A text that names no program at all differs
// from its first word on.
enum class TFirstBad { None, First, Later };

TFirstBad FirstUnhealthy(const std::vector<TCommandProgram>& named, THealthyProgram healthy)
{
    if (named.empty()) return TFirstBad::First;
    for (size_t i = 0; i < named.size(); ++i)
        if (!IsHealthyProgram(healthy, named[i].Word, named[i].Program))
            return i == 0 ? TFirstBad::First : TFirstBad::Later;
    return TFirstBad::None;
}

// Userinit and Shell: the value must hold the expected program and nothing
// else. Records one event when the value was wrong and has been put right and
// every program it named is out of the way.
void GuardShellValue(const TWinlogonKey& key, const std::string& valueName, const std::string& expected,
                     int32_t kind, bool isUserinit)
{
    TRegEngine rec = ValueRef(kRootHKLM, key.Path, valueName);
    // Put right first, in the same step as the read: the locker's programs and
    // the record wait, Winlogon does not. The old text is read as it is: the
    // programs it names may have names in any script. The record carries its
    // ANSI form.
    const TRegTextRepair found = ReplaceRegText(rec, AnsiToWide(expected), key.View);
    if (!found.Differed) return;
    const bool repaired = WriteTook(rec, found.Replaced);
    const std::wstring& oldText = found.Old;
    const std::string old = WideToAnsi(oldText);
    const THealthyProgram healthy = isUserinit ? THealthyProgram::Userinit : THealthyProgram::Explorer;
    if (old.empty()) {
        if (repaired) RecordRepair(rec, key.View, expected, kind, evmDelete, "");
    } else {
        const std::vector<TCommandProgram> named =
            CommandEntryProgramsW(oldText, [healthy](const std::wstring& word) { return IsHealthyName(healthy, word); });
        const TFirstBad bad = FirstUnhealthy(named, healthy);
        if (bad != TFirstBad::None) {
            // Every program the old text names is ended and jailed but the
            // healthy one itself, whichever entry differs; the programs are
            // ended even when the value could not be put right.
            const bool dealtWith = KillNamedProgramsW(named, true, healthy);
            if (repaired && dealtWith)
                RecordRepair(rec, key.View, expected, kind, bad == TFirstBad::First ? evmChange : evmAdd, old);
            if (isUserinit) {
                RestartShell(true);
            } else if (bad == TFirstBad::First) {
                Sleep(100);  // the programs just ended let their files go; nothing to wait on
                RestartShell(false);
            }
        }
    }
    WriteTook(rec, expected, key.View);
}

// A value that must not be there (GinaDll, Taskman, usrinit): the programs it
// names are ended and jailed and the value deleted.
void GuardAbsentValue(const TWinlogonKey& key, const std::string& valueName, int32_t kind, bool evenWhenEmpty)
{
    TRegEngine rec = ValueRef(kRootHKLM, key.Path, valueName);
    const std::wstring name = AnsiToWide(valueName);
    if (!RegValueExists(rec, name, key.View)) return;
    const std::wstring text = ReadRegText(rec, name, key.View);
    if (text.empty() && !evenWhenEmpty) return;
    const bool dealtWith = KillCommandProgramsW(text, true, THealthyProgram::None);
    if (DeleteTook(rec, key.View) && dealtWith) RecordRepair(rec, key.View, "", kind, evmSet, WideToAnsi(text));
}

// A Shell override (machine or user policy, the user's Winlogon key): every
// program it names but Explorer itself is ended, not jailed, and the value
// goes.
void GuardShellOverride(TRegEngine& shell, int32_t kind)
{
    const std::wstring name = AnsiToWide(shell.Value);
    if (!RegValueExists(shell, name)) return;
    const std::wstring text = ReadRegText(shell, name);
    const bool dealtWith = text.empty() || KillCommandProgramsW(text, false, THealthyProgram::Explorer);
    if (DeleteTook(shell) && !text.empty() && dealtWith)
        RecordRepair(shell, RegView::Default, "", kind, evmSet, WideToAnsi(text));
}

// A text that must be empty (legal notices).
void GuardEmptyText(uint8_t root, const std::string& key, const std::string& valueName, int32_t kind,
                    RegView view = RegView::Default)
{
    TRegEngine rec = ValueRef(root, key, valueName);
    const std::wstring text = ReadRegText(rec, AnsiToWide(valueName), view);
    if (text.empty()) return;
    if (WriteTook(rec, "", view)) RecordRepair(rec, view, "", kind, evmSet, WideToAnsi(text));
}

// A policy that locks its users out of a tool while it is non-zero (the
// machine's locks out every user). A value that is not a number reads as -1:
// it blocks as well.
void RemovePolicyBlock(uint8_t root, const std::string& key, const char* valueName, int32_t kind, int32_t message)
{
    TRegEngine rec = ValueRef(root, key, valueName);
    if (!RegValueExists(rec)) return;
    if (ReadRegInteger(rec) == 0) return;
    if (DeleteTook(rec)) RecordRepair(rec, RegView::Default, "", kind, message, "");
}

constexpr const char* kSampleIfeoKey = "Your Image File Name Here without a path";
constexpr int32_t kVerifierFlag = 0x100;  // FLG_APPLICATION_VERIFIER

// The kind a program's hijacks are recorded as, 0 for a program not guarded:
// every program under hijack_all (but Windows' own sample key), taskmgr.exe
// alone under hijack_taskman.
int32_t HijackKind(const std::wstring& program, bool hijackAll)
{
    if (hijackAll) return SameTextW(program, AnsiToWide(kSampleIfeoKey)) ? 0 : evkHijackAll;
    return SameTextW(program, L"taskmgr.exe") && ReadSettingBool("hijack_taskman") ? evkHijackTaskmgr : 0;
}

// The record carries the texts' ANSI forms.
void RecordHijack(const TRegEngine& rec, int32_t kind, const std::string& program, const std::wstring& text)
{
    const std::string written = WideToAnsi(text);
    RecordRepair(rec, RegView::Default, "", kind, evmHijack, kind == evkHijackAll ? program + " на " + written : written);
}

// A value whose presence alone hijacks the program (its debugger, the program
// started when it exits): deleted. True when one was deleted.
bool RemoveHijackValue(const std::string& key, const char* valueName, int32_t kind, const std::string& program)
{
    TRegEngine rec = ValueRef(kRootHKLM, key, valueName);
    if (!RegValueExists(rec)) return false;
    const std::wstring text = ReadRegText(rec, AnsiToWide(valueName));
    if (!DeleteTook(rec)) return false;  // one that cannot go must not shield the rest
    RecordHijack(rec, kind, program, text);
    return true;
}

// GlobalFlag as Windows takes it: a number, or a text such as "0x100".
int32_t ReadGlobalFlag(TRegEngine& rec)
{
    const int32_t number = ReadRegInteger(rec);
    if (number != -1) return number;
    const std::wstring text = ReadRegText(rec, AnsiToWide(rec.Value));
    return text.empty() ? number : static_cast<int32_t>(std::wcstoul(text.c_str(), nullptr, 0));
}

// The application verifier loads the VerifierDlls into the program when its
// GlobalFlag asks for the verifier. The DLLs are unnamed and the flag cleared.
// True when such DLLs were unnamed.
bool RemoveVerifierDlls(const std::string& key, int32_t kind, const std::string& program)
{
    TRegEngine flag = ValueRef(kRootHKLM, key, "GlobalFlag");
    TRegEngine dlls = ValueRef(kRootHKLM, key, "VerifierDlls");
    if (!RegValueExists(flag)) return false;
    const int32_t flags = ReadGlobalFlag(flag);
    if (!(flags & kVerifierFlag)) return false;
    const std::wstring text = ReadRegText(dlls, AnsiToWide(dlls.Value));
    if (text.empty()) return false;
    const bool removed = DeleteTook(dlls);
    if (!WriteRegInteger(flag, flags & ~kVerifierFlag))
        WriteServiceLog("флаг верификатора не снят (" + RegErrorText(flag) + "): " + ValueText(flag));
    if (removed) RecordHijack(dlls, kind, program, text);
    return removed;
}

}  // namespace

std::string WinlogonKeyPath()
{
    return IsWin64System() ? "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"
                           : "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
}

std::string ExpectedUserinit()
{
    return IsWin64System() ? std::string("userinit.exe") : GetSystemFolder() + "userinit.exe";
}

TWinlogonKey WinlogonKey(RegView view)
{
    if (view == RegView::Key64)
        return {kWinlogon64Key, RegView::Key64, GetSystemFolder() + "userinit.exe,", "explorer.exe"};
    return {WinlogonKeyPath(), RegView::Default, ExpectedUserinit(), "Explorer.exe"};
}

void RepairWinlogon()
{
    RepairWinlogon(RegView::Default);
    if (IsWin64System()) RepairWinlogon(RegView::Key64);
}

void RepairWinlogon(RegView view)
{
    const TWinlogonKey key = WinlogonKey(view);
    // The switches at one look: a locker rewriting a value sets off a pass each time.
    const std::vector<bool> on =
        ReadSettingBools({"All_userinit", "All_shell", "All_gina", "All_taskman", "All_message", "All_parazite"});
    const bool userinit = on[0], shell = on[1], gina = on[2], taskman = on[3], message = on[4], parazite = on[5];
    if (userinit) GuardShellValue(key, "Userinit", key.Userinit, evkWinlogonUserinit, true);
    if (shell) GuardShellValue(key, "Shell", key.Shell, evkWinlogonShell, false);
    if (gina) GuardAbsentValue(key, "GinaDll", evkWinlogonGina, false);
    if (taskman) GuardAbsentValue(key, "Taskman", evkWinlogonTaskman, false);
    if (message) {
        GuardEmptyText(kRootHKLM, key.Path, "LegalNoticeText", evkWinlogonText, key.View);
        GuardEmptyText(kRootHKLM, key.Path, "LegalNoticeCaption", evkWinlogonCaption, key.View);
    }
    if (parazite) GuardAbsentValue(key, "usrinit", evkWinlogonUsrinit, true);
}

std::string ShellMappingKeyPath(RegView view)
{
    const std::string root = view == RegView::Default && IsWin64System() ? "SOFTWARE\\Wow6432Node\\" : "SOFTWARE\\";
    return root + "Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\system.ini\\boot";
}

void RepairShellMapping()
{
    RepairShellMapping(RegView::Default);
    if (IsWin64System()) RepairShellMapping(RegView::Key64);
}

std::string ShellMappingWatchPath(RegView view)
{
    const std::string key = ShellMappingKeyPath(view);
    return key.substr(0, key.rfind('\\'));
}

namespace {

// Whether a mapping key was ever seen in each view: one that goes away later
// was deleted (by a locker), not missing from a system that keeps none.
std::atomic<bool> gMappingSeen[2];

}  // namespace

// A mapping that names another key moves "Shell" out of the guarded Winlogon
// key, into one a locker chose; one deleted, or its key deleted, sends
// Winlogon to system.ini's own "shell=" line. A system that never had a
// mapping key is left as it is.
void RepairShellMapping(RegView view)
{
    if (!ReadSettingBool("All_shell")) return;
    TRegEngine rec = ValueRef(kRootHKLM, ShellMappingKeyPath(view), "Shell");
    std::atomic<bool>& seen = gMappingSeen[view == RegView::Key64 ? 1 : 0];
    if (RegKeyExists(rec, view)) {
        seen = true;
    } else if (!seen) {
        return;
    }
    const std::wstring old = ReadRegText(rec, L"Shell", view);
    if (SameTextW(old, AnsiToWide(kShellMapping))) return;
    if (WriteTook(rec, kShellMapping, view))
        RecordRepair(rec, view, kShellMapping, evkWinlogonShell, evmChange, WideToAnsi(old));
}

void RepairSystemPolicies()
{
    try {
        if (ReadSettingBool("All_polices_shell")) {
            TRegEngine shell = ValueRef(kRootHKLM, kMachinePoliciesSystemKey, "Shell");
            GuardShellOverride(shell, evkPoliciesShell);
        }
        // The policy legal notices are cleared whatever the switches say.
        GuardEmptyText(kRootHKLM, kMachinePoliciesSystemKey, "legalnoticecaption", evkPoliciesCaption);
        GuardEmptyText(kRootHKLM, kMachinePoliciesSystemKey, "legalnoticetext", evkPoliciesText);
        // The machine's blocks hold for every user, and are recorded as theirs.
        if (ReadSettingBool("Polices_Taskmgr"))
            RemovePolicyBlock(kRootHKLM, kMachinePoliciesSystemKey, "DisableTaskMgr", evkUserBlockTaskmgr,
                              evmBlockTaskmgr);
        if (ReadSettingBool("Polices_Regedit"))
            RemovePolicyBlock(kRootHKLM, kMachinePoliciesSystemKey, "DisableRegistryTools", evkUserBlockRegedit,
                              evmBlockRegedit);
    } catch (const std::exception& error) {
        // The remaining guards wait for the next change of the key.
        ReportCaught("политики машины не проверены до конца", error);
    }
}

namespace {

// The first guarded program under the key whose hijack `remove` takes away:
// one hijack per call, the watcher calls again.
template <typename Remove>
bool RemoveFirstHijack(const char* key, bool hijackAll, Remove remove)
{
    TRegEngine parent = ValueRef(kRootHKLM, key, "");
    TStringList programs;
    GetRegKeyNames(parent, programs);
    for (const auto& program : programs) {
        const int32_t kind = HijackKind(AnsiToWide(program), hijackAll);
        if (kind != 0 && remove(std::string(key) + "\\" + program, kind, program)) return true;
    }
    return false;
}

}  // namespace

void RepairImageFileOptions()
{
    const bool hijackAll = ReadSettingBool("hijack_all");
    if (RemoveFirstHijack(kIfeoKey, hijackAll, [](const std::string& key, int32_t kind, const std::string& program) {
            return RemoveHijackValue(key, "debugger", kind, program) || RemoveVerifierDlls(key, kind, program);
        }))
        return;
    RemoveFirstHijack(kSilentProcessExitKey, hijackAll, [](const std::string& key, int32_t kind, const std::string& program) {
        return RemoveHijackValue(key, "MonitorProcess", kind, program);
    });
}

void RepairUserShell(int32_t kind, TRegEngine& key)
{
    std::string switchName;
    if (key.Key.find("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon") != std::string::npos)
        switchName = "User_shell";
    else if (key.Key.find("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System") != std::string::npos)
        switchName = "User_PoliceShell";
    if (switchName.empty() || !ReadSettingBool(switchName)) return;
    TRegEngine shell = ValueRef(key.Root, key.Key, "Shell");
    // The user chose this program: it is ended where it runs as that user,
    // and nowhere else.
    TProcessOwnerScope onlyTheUsers(KeyOwnerSid(key));
    GuardShellOverride(shell, kind);
}

void RepairUserPolicies(TRegEngine& key)
{
    RemovePolicyBlock(key.Root, key.Key, "DisableTaskMgr", evkUserBlockTaskmgr, evmBlockTaskmgr);
    RemovePolicyBlock(key.Root, key.Key, "DisableRegistryTools", evkUserBlockRegedit, evmBlockRegedit);
}

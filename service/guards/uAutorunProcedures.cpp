#include "uAutorunProcedures.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Trust.h"
#include "md5.h"
#include "qvCaught.h"
#include "qvFiles.h"
#include "qvPlainFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uImpersonation.h"
#include "uKillerUtils.h"
#include "uLogThread.h"
#include "uMailSlots.h"
#include "uJail.h"
#include "uPIDProcessing.h"
#include "uPendingEntries.h"
#include "uServiceUtils.h"

namespace {

constexpr const char* kDisabledSubkey = "\\AutorunsDisabled";
constexpr const char* kDisabledFolder = "AutorunsDisabled";
// How long a Startup-folder pass waits for a program it ended to go.
constexpr DWORD kProgramGoneMs = 1000;

struct RunKeySwitches {
    const char* Group;
    const char* Key;
};

// The group switch and the key's own switch of a Run-type kind; both must be on.
bool RunKeySwitchesFor(int32_t kind, RunKeySwitches& switches)
{
    switch (kind) {
    case evkRun:
    case evkRun64: switches = {"arn_all_reg", "arn_all_run"}; return true;
    case evkRunOnce:
    case evkRunOnce64: switches = {"arn_all_reg", "arn_all_runonce"}; return true;
    case evkRunOnceEx:
    case evkRunOnceEx64: switches = {"arn_all_reg", "arn_all_runonceex"}; return true;
    case evkPoliciesExplorerRun: switches = {"arn_all_reg", "arn_all_polices"}; return true;
    case evkUserRun: switches = {"arn_user_reg", "arn_user_run"}; return true;
    case evkUserRunOnce: switches = {"arn_user_reg", "arn_user_runonce"}; return true;
    case evkUserPoliciesRun: switches = {"arn_user_reg", "arn_user_polices"}; return true;
    default: return false;
    }
}

// A guard of one user's keys acts for that user: what it names may end that
// user's programs, never another user's or the system's.
bool IsUserRunKind(int32_t kind)
{
    return kind == evkUserRun || kind == evkUserRunOnce || kind == evkUserPoliciesRun;
}

TRegEngine DisabledRef(const TRegEngine& key)
{
    TRegEngine disabled = key;
    disabled.Key = key.Key + kDisabledSubkey;
    disabled.Error = 0;
    return disabled;
}

}  // namespace

bool DisableRegValueW(TRegEngine& key, const std::wstring& name, RegView view)
{
    // A value already gone (another watcher was first) must not overwrite the
    // quarantined copy with an empty text.
    if (!RegValueExists(key, name, view)) return false;
    const std::wstring text = ReadRegText(key, name, view);
    TRegEngine disabled = DisabledRef(key);
    // Not kept (a link in place of the subkey is refused): the value stays.
    if (IsRegistryLinkAt(disabled, view)) disabled.Error = kStoppedOnLink;
    if (disabled.Error == kStoppedOnLink || !WriteRegText(disabled, name, text, view)) {
        WriteServiceLog("значение не помещено в карантин (" + RegErrorText(disabled) + "): " + disabled.Key + " " +
                        WideToAnsi(name));
        return false;
    }
    const bool deleted = DeleteRegValue(key, name, view);
    if (!deleted && key.Error != ERROR_FILE_NOT_FOUND)
        WriteServiceLog("значение не удалено (" + RegErrorText(key) + "): " + key.Key + " " + WideToAnsi(name));
    NotifyAutorunManager();
    return deleted;
}

namespace {

using TWideEntries = std::vector<std::wstring>;

// The raw entry that names the program: first by the program it starts (an
// entry may be quoted or written with environment strings), then by its text.
int FindValueEntry(const TWideEntries& entries, const std::wstring& entry)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (SameTextW(ResolveCommandProgramW(entries[i]), entry)) return static_cast<int>(i);
    for (size_t i = 0; i < entries.size(); ++i)
        if (SameTextW(entries[i], entry)) return static_cast<int>(i);
    return -1;
}

std::wstring JoinEntries(const TWideEntries& entries)
{
    std::wstring text;
    for (size_t i = 0; i < entries.size(); ++i) text += (i ? L", " : L"") + entries[i];
    return text;
}

// The extension as the folder guard compares it: from the last dot of the
// name, in lower case ("" without one).
std::wstring LowerExtensionW(const std::wstring& name)
{
    const size_t dot = name.find_last_of(L".\\:");
    if (dot == std::wstring::npos || name[dot] != L'.') return {};
    std::wstring ext = name.substr(dot);
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return ext;
}

bool IsProgramExtension(const std::wstring& ext)
{
    for (const wchar_t* program : {L".exe", L".com", L".cmd", L".bat", L".pif", L".scr", L""})
        if (ext == program) return true;
    return false;
}

// One look at a Startup folder. Its files are reached by their exact names
// (the "\\?\" form: a name ending in a blank or a dot reaches no file
// otherwise), and a user's folder, which may lie anywhere the user chose, is
// changed only with that user's rights.
struct TStartupPass {
    int32_t Kind;
    double Time;
    std::wstring Folder;  // "\\?\" + the folder's full long path
    bool AsUser;
    std::string UserSid;  // whose folder it is, for a user's
};

// The record form of a file acted on: its long path, without "\\?\".
std::string RecordPath(const std::wstring& file) { return WideToAnsiForRecord(LongPathNameW(file)); }

// The record form of a name in the folder: the last part of the file's record
// form, so a name the code page cannot spell is its short name.
std::string RecordName(const std::wstring& file)
{
    const std::string path = RecordPath(file);
    return path.substr(path.find_last_of("\\:") + 1);
}

// Moves the file into the folder's quarantine, or deletes it when a copy is
// there already; `why` tells a refusal. No message is sent.
bool QuarantineFolderFile(const std::wstring& folder, const std::wstring& name, std::string& why)
{
    const std::wstring base = ExtendedPathW(ExcludeTrailingBackslashW(folder));
    const std::wstring quarantine = base + L"\\" + AnsiToWide(kDisabledFolder);
    const std::wstring source = base + L"\\" + name;
    const std::wstring target = quarantine + L"\\" + name;
    // The user owns these folders: a link planted in place of either, or on
    // the way to them, would have the service move or delete files where the
    // user cannot. Both stay open (and so in place) while the file moves.
    UniqueHandle folderHandle = OpenPlainFolderW(base);
    if (!folderHandle || !IsMissingOrPlainFileW(source)) {
        why = "файл не помещён в карантин, на пути к нему ссылка: " + WideToAnsiForRecord(source);
        return false;
    }
    const DWORD present = GetFileAttributesW(quarantine.c_str());
    if (present == INVALID_FILE_ATTRIBUTES && CreateDirectoryW(quarantine.c_str(), nullptr))
        SetFileAttributesW(quarantine.c_str(), FILE_ATTRIBUTE_HIDDEN);
    UniqueHandle quarantineHandle = OpenPlainFolderW(quarantine);
    if (!quarantineHandle || !IsMissingOrPlainFileW(target)) {
        why = "файл не помещён в карантин, папка карантина не обычная папка: " + WideToAnsiForRecord(quarantine);
        return false;
    }
    // Through the checked handles, while both folders stay held: a copy
    // already in quarantine means the file only goes.
    std::string failed;
    const bool done = FileExistsW(target) ? DeleteFileHeldW(source, failed) : MoveFileHeldW(source, target, failed);
    if (!done) why = "файл не помещён в карантин: " + failed;
    return done;
}

// In a user's folder the move is the user's own act: what the user may not
// move, the service does not move for them. The log and the message to the
// autorun manager come after the service has its own rights back.
bool QuarantineStartupFile(const TStartupPass& pass, const std::wstring& name)
{
    if (!pass.AsUser) return DisableFolderFileW(pass.Folder, name);
    std::string why;
    bool done = false;
    {
        ConsoleUserImpersonation asUser(pass.UserSid);
        if (!asUser.Active())
            why = "файл оставлен на месте, нет прав пользователя, чтобы его переместить: " +
                  RecordPath(pass.Folder + L"\\" + name);
        else
            done = QuarantineFolderFile(pass.Folder, name, why);
    }
    if (!done) {
        WriteServiceLog(why);
        return false;
    }
    NotifyAutorunManager();
    return true;
}

// Files recorded but left where they lay (the user may not move them, a link
// bars the way): every pass tries again, and none records them again while
// they stay as they are.
class TLeftInPlace {
public:
    static std::string Key(const TStartupPass& pass, const std::wstring& file, const std::string& md5)
    {
        return std::to_string(pass.Kind) + "|" + LowerCase(RecordPath(file)) + "|" + md5;
    }
    bool Recorded(const std::string& key)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return keys_.count(key) != 0;
    }
    void Note(const std::string& key, bool left)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!left) {
            keys_.erase(key);
            return;
        }
        if (keys_.size() >= kCapacity) keys_.clear();  // a flood is recorded again, never without bound
        keys_.insert(key);
    }

private:
    static constexpr size_t kCapacity = 256;
    std::mutex lock_;
    std::set<std::string> keys_;
};

// Shared by the passes of every Startup folder, on whichever watcher's thread.
TLeftInPlace gLeftInPlace;

// The finding is recorded unless this very file was recorded and left
// before; the file is then quarantined.
void RecordAndQuarantine(const TStartupPass& pass, int32_t message, const std::string& path, const std::wstring& name,
                         const std::string& md5, const std::function<void()>& beforeMove = {})
{
    const std::wstring file = pass.Folder + L"\\" + name;
    const std::string key = TLeftInPlace::Key(pass, file, md5);
    if (!gLeftInPlace.Recorded(key)) RecordEventAt(pass.Time, pass.Kind, message, path, RecordName(file), md5);
    if (beforeMove) beforeMove();
    gLeftInPlace.Note(key, !QuarantineStartupFile(pass, name));
}

// The link and its target are read as they are spelled, in any script.
void CheckLinkFile(const TStartupPass& pass, const std::wstring& name)
{
    const std::wstring file = pass.Folder + L"\\" + name;
    TLnkStrucW link;
    ReadShellLinkW(file, link);
    // The shell expands the target's environment strings when it starts the
    // link; a target that is not there is looked for in the working folder.
    std::wstring found;
    if (!link.Target.empty()) found = ResolveCommandProgramW(L"\"" + link.Target + L"\"");
    if (found.empty() && FileExistsW(link.ItemPath)) found = link.ItemPath;
    if (found.empty() && !link.Target.empty() && !link.WorkDir.empty()) {
        const std::wstring inWorkDir =
            ExcludeTrailingBackslashW(ExpandEnvironmentW(link.WorkDir)) + L"\\" + ExtractFileNameW(link.Target);
        if (FileExistsW(inWorkDir)) found = inWorkDir;
    }
    if (found.empty()) return;
    const std::wstring program = LongPathNameW(found);
    const TFileDigest read = DigestFileW(program);
    if (IsTrustedFile(read)) return;
    RecordAndQuarantine(pass, evmAddFile, RecordPath(program), name, read.Md5,
                        [&] { KillProgramW(program, false, &read); });
}

void CheckProgramFile(const TStartupPass& pass, const std::wstring& name)
{
    const std::wstring file = pass.Folder + L"\\" + name;
    // Directly in the folder only a signature or the trust list spares a program.
    if (IsFileSignedW(file)) return;
    const TFileDigest read = DigestFileW(file);
    if (IsDigestOnTrustList(read.Md5)) return;
    RecordAndQuarantine(pass, evmDangerExt, RecordPath(file), name, read.Md5);
    // A running program shows the path it was started by, without "\\?\".
    const std::wstring program = WithoutExtendedPrefixW(LongPathNameW(file));
    KillProgramW(program, false, &read);
    // The next file is looked at once this program (which may start or hold
    // it) has gone, a second at most.
    WaitForProgramEnd(program, kProgramGoneMs);
}

void CheckOtherFile(const TStartupPass& pass, const std::wstring& name)
{
    const std::wstring file = pass.Folder + L"\\" + name;
    const TFileDigest read = DigestFileW(file);
    if (IsTrustedFile(read)) return;
    RecordAndQuarantine(pass, evmErrorExt, RecordPath(file), name, read.Md5);
}

}  // namespace


void CheckAppInitDlls(TRegEngine& key, RegView view)
{
    if (!ReadSettingBool("appinitdlls")) return;
    TRegEngine value = key;
    value.Value = "Appinit_Dlls";
    // The libraries a locker names may have names in any script.
    TWideEntries entries;
    SplitCommandLineW(ReadRegText(value, AnsiToWide(value.Value), view), entries, false);
    for (const std::wstring& entry : entries) {
        const std::wstring named = ProgramPathOfW(entry);
        if (named.empty() || !FileExistsW(named)) continue;
        const std::wstring library = CanonicalFilePathW(named);
        const TFileDigest read = DigestFileW(library);
        if (IsTrustedFile(read)) continue;
        const std::string path = WideToAnsiForRecord(library);
        RecordEvent(evkAppInitDlls, evmAddFile, path, path, read.Md5);
        DisableValueEntryW(library, value, view);
    }
}

namespace {

bool IsRunOnceExKind(int32_t kind) { return kind == evkRunOnceEx || kind == evkRunOnceEx64; }

std::wstring TrimQuotesW(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\"");
    const size_t last = text.find_last_not_of(L" \t\"");
    return first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
}

// What an entry of a RunOnceEx section starts: "||command" runs the command,
// "library|function|arguments" loads the library (the file judged), any other
// text is a command.
std::wstring SectionEntryTarget(const std::wstring& text)
{
    if (text.compare(0, 2, L"||") == 0) return text.substr(2);
    const size_t bar = text.find(L'|');
    if (bar == std::wstring::npos) return text;
    const std::wstring library = TrimQuotesW(text.substr(0, bar));
    return library.empty() ? std::wstring() : L"\"" + library + L"\"";
}

// One key's values. `listedAs` goes before each value's name in the record
// and the pending list (the section a value lies in).
void CheckRunValues(int32_t kind, TRegEngine& key, RegView view, bool section, const std::string& listedAs,
                    TStringList& missing)
{
    // A section that is a link would have its quarantine written where the
    // link points: its programs are judged and ended, its values stay.
    const bool linked = section && IsRegistryLinkAt(key, view);
    if (linked) WriteServiceLog("раздел - ссылка, его значения не помещаются в карантин: " + key.Key);
    // The watched keys name their Wow6432Node part themselves, so on 64-bit
    // Windows the 64-bit view reaches the key that was read.
    const RegView quarantineView = IsWin64System() ? RegView::Key64 : RegView::Default;
    TWideList names;
    GetRegValueNames(key, names, view);
    for (const std::wstring& name : names) {
        // A section's unnamed value is its title.
        if (section && name.empty()) continue;
        Wow64RedirectionOff redirection;
        const std::wstring text = ReadRegText(key, name, view);
        const std::wstring target = section ? SectionEntryTarget(text) : text;
        const std::wstring path = ResolveCommandProgramW(target);
        // The record and the log carry the ANSI forms, made here once.
        const std::string listed = listedAs + (name.empty() ? std::string(kDefaultValueName) : WideToAnsi(name));
        // A value whose program is not there yet is looked at again for a while.
        if (path.empty()) {
            const std::string named = NormalizeCommandPath(WideToAnsi(target));
            if (!named.empty()) missing.push_back(listed + "\n" + named);
            continue;
        }
        const TFileDigest read = DigestFileW(path);
        if (IsTrustedFile(read)) continue;
        RecordEvent(kind, evmAddFile, WideToAnsiForRecord(path), listed, read.Md5);
        KillProgramW(path, false, &read);
        if (!linked) DisableRegValueW(key, name, quarantineView);
    }
}

// Windows runs the values of RunOnceEx's subkeys, one section each, whatever
// their names; the quarantine of each section lies below it, where Windows
// does not look. The key's own quarantine, "AutorunsDisabled", is a section
// to Windows too: what lands there is judged as a section's entry and moves
// one level down, where it no longer runs.
void CheckRunOnceExSections(int32_t kind, const TRegEngine& key, RegView view, TStringList& missing)
{
    TStringList sections;
    TRegEngine parent = key;
    GetRegKeyNames(parent, sections, view);
    for (const std::string& name : sections) {
        TRegEngine section = key;
        section.Key = key.Key + "\\" + name;
        CheckRunValues(kind, section, view, true, name + "\\", missing);
        // A section's "Depend" values are libraries Windows loads before it.
        TRegEngine depend = section;
        depend.Key = section.Key + "\\Depend";
        if (RegKeyExists(depend, view)) CheckRunValues(kind, depend, view, true, name + "\\Depend\\", missing);
    }
}

}  // namespace

void CheckRunKey(int32_t kind, TRegEngine& key, RegView view)
{
    RunKeySwitches switches{};
    if (!RunKeySwitchesFor(kind, switches)) return;
    if (!ReadSettingBool(switches.Group) || !ReadSettingBool(switches.Key)) return;
    std::optional<TProcessOwnerScope> onlyTheUsers;
    if (IsUserRunKind(kind)) onlyTheUsers.emplace(KeyOwnerSid(key));
    TStringList missing;
    CheckRunValues(kind, key, view, false, {}, missing);
    if (IsRunOnceExKind(kind)) CheckRunOnceExSections(kind, key, view, missing);
    // A value may be written before its program: the key's watcher looks
    // again while such a value is pending.
    SetPendingEntries(key, missing);
}

void CheckUserLoadRun(TRegEngine& key)
{
    try {
        if (!ReadSettingBool("arn_user_reg")) return;
        int32_t kind;
        const char* keySwitch;
        if (key.Value == "run") {
            kind = evkUserRunValue;
            keySwitch = "arn_user_ntrun";
        } else if (key.Value == "load") {
            kind = evkUserLoadValue;
            keySwitch = "arn_user_ntload";
        } else {
            return;
        }
        if (!ReadSettingBool(keySwitch)) return;
        TProcessOwnerScope onlyTheUsers(KeyOwnerSid(key));
        TWideEntries entries;
        SplitCommandLineW(ReadRegText(key, AnsiToWide(key.Value)), entries, false);
        for (const std::wstring& entry : entries) {
            std::wstring program = ResolveCommandProgramW(entry);
            if (program.empty()) {
                Sleep(2000);  // the program may still be being written
                program = ResolveCommandProgramW(entry);
                if (program.empty()) continue;
            }
            const TFileDigest read = DigestFileW(program);
            if (IsTrustedFile(read)) continue;
            const std::string path = WideToAnsiForRecord(program);
            RecordEvent(kind, evmAddFile, path, path, read.Md5);
            DisableValueEntryW(program, key);
            KillProgramW(program, false);
        }
    } catch (const std::exception& error) {
        // The watcher calls again at the value's next change.
        ReportCaught("проверка " + key.Key + " " + key.Value + " не закончена", error);
    }
}

void CheckStartupFolder(int32_t kind, const std::wstring& folder, const std::string& userSid)
{
    if (folder.empty()) return;
    if (kind == evkCommonStartup && !ReadSettingBool("arn_all_folder")) return;
    if (kind == evkUserStartup && !ReadSettingBool("arn_user_folder")) return;
    std::optional<TProcessOwnerScope> onlyTheUsers;
    if (kind == evkUserStartup) onlyTheUsers.emplace(userSid);
    TStartupPass pass{kind, NowDateTime(), ExtendedPathW(ExcludeTrailingBackslashW(FullLongPathW(folder))),
                      kind == evkUserStartup, userSid};
    Sleep(200);  // a change is seen while its writer may still be at work: let it finish
    std::vector<std::wstring> names;
    ListFolderFilesW(pass.Folder, names);
    for (const std::wstring& name : names) {
        // Windows drops the blanks and dots a name ends in when it starts the
        // file: "l.exe." runs as a program.
        const std::wstring started = name.substr(0, name.find_last_not_of(L" .") + 1);
        const std::wstring ext = LowerExtensionW(started);
        if (ext == L".lnk") {
            try {
                CheckLinkFile(pass, name);
            } catch (const std::exception& error) {
                // One unreadable link must not spare the files after it.
                ReportCaught("ярлык не проверен: " + RecordPath(pass.Folder + L"\\" + name), error);
            }
        } else if (IsProgramExtension(ext)) {
            CheckProgramFile(pass, name);
        } else {
            CheckOtherFile(pass, name);
        }
    }
}


void DisableValueEntryW(const std::wstring& entry, TRegEngine& key, RegView view)
{
    TRegEngine disabledRef = DisabledRef(key);
    // The value's name is the system's; its entries are anyone's, in any script.
    const std::wstring name = AnsiToWide(key.Value);
    TWideEntries disabled, current;
    SplitCommandLineW(ReadRegText(disabledRef, name, view), disabled, false);
    SplitCommandLineW(ReadRegText(key, name, view), current, false);
    const int found = FindValueEntry(current, entry);
    if (found < 0) return;
    disabled.push_back(current[static_cast<size_t>(found)]);
    current.erase(current.begin() + found);

    if (!WriteRegText(disabledRef, name, JoinEntries(disabled), view)) {
        WriteServiceLog("запись не помещена в карантин (" + RegErrorText(disabledRef) + "): " + disabledRef.Key + " " +
                        key.Value);
        return;
    }
    if (!WriteRegText(key, name, JoinEntries(current), view))
        WriteServiceLog("запись не убрана из значения (" + RegErrorText(key) + "): " + key.Key + " " + key.Value);
    if (ReadRegText(disabledRef, name, view).empty() && !DeleteRegValue(disabledRef, name, view))
        WriteServiceLog("пустое значение карантина не удалено (" + RegErrorText(disabledRef) + "): " +
                        disabledRef.Key + " " + disabledRef.Value);
    TWideList left;
    GetRegValueNames(disabledRef, left, view);
    // Key deletion reaches only the process's own view: a 32-bit service keeps
    // an empty quarantine key in the 64-bit view.
    if (left.empty() && (view == RegView::Default || !IsWow64()) && !DeleteRegKey(disabledRef))
        WriteServiceLog("пустой раздел карантина не удалён (" + RegErrorText(disabledRef) + "): " + disabledRef.Key);
    NotifyAutorunManager();
}

bool DisableFolderFileW(const std::wstring& folder, const std::wstring& name)
{
    std::string why;
    if (!QuarantineFolderFile(folder, name, why)) {
        WriteServiceLog(why);
        return false;
    }
    NotifyAutorunManager();
    return true;
}

void NotifyAutorunManager()
{
    SendToMailSlot(proto::Message(proto::kControl, proto::kAutorunsChanged), kAutorunSlot);
}

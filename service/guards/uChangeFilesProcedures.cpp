#include "uChangeFilesProcedures.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>

#include "RegistryUtils.h"
#include "Trust.h"
#include "md5.h"
#include "qvCaught.h"
#include "qvDataFolder.h"
#include "qvErrors.h"
#include "qvFiles.h"
#include "qvOwnFolder.h"
#include "qvPlainFiles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uKillerUtils.h"
#include "uLogThread.h"
#include "uPIDProcessing.h"
#include "uServiceUtils.h"

namespace {

// "dllcaсhe" with the Cyrillic с (0xF1 in code page 1251): a name of our own,
// not the system's dllcache folder.
const char* const kReferenceFolderName = "dllca\xF1" "he";

std::wstring SystemUserinit() { return GetSpecialFolderW(CSIDL_SYSTEM) + L"\\userinit.exe"; }
std::wstring SystemTaskmgr() { return GetSpecialFolderW(CSIDL_SYSTEM) + L"\\taskmgr.exe"; }
std::wstring ReferenceFolderW() { return AnsiToWide(ReferenceFolder()); }

// The copy and the digest are made through units that take ANSI names: a
// name the code page cannot spell is handed over as its short form.
std::string AnsiName(const std::wstring& path) { return WideToAnsiForRecord(path); }

bool SettingExists(const std::string& name)
{
    TRegEngine rec = SettingRef(name);
    return RegValueExists(rec);
}

void EnsureReferenceFolder()
{
    // Taken every time: a folder that merely exists may be anyone's by now.
    const std::string folder = GetDataFolder() + kReferenceFolderName;
    if (!DataFolderIsOursAndThere()) throw EInOutError(kFolderNotOursError, "папка не наша или её нет: " + GetDataFolder());
    const TOwnFolderResult own = TakeOwnFolder(folder);
    if (!own.Note.empty()) WriteServiceLog("эталонные копии: " + own.Note);
    if (!own.Usable) throw EInOutError(GetLastError(), "папка недоступна: " + folder);
}

// The reference folder is the service's own and the system folder holds
// the originals: neither copy may follow a link planted on either side.
bool CopyHeldOrLog(const std::wstring& source, const std::wstring& target)
{
    std::string why;
    if (CopyFileHeld(AnsiName(source), AnsiName(target), why)) return true;
    WriteServiceLog("копия не сделана: " + why);
    return false;
}

std::string FileDigest(const std::wstring& file) { return GetFileMD5(AnsiName(file)); }

// Digests in hex, letter case ignored.
bool SameDigest(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

void StoreDigest(const std::string& name, const std::wstring& file)
{
    TRegEngine rec = SettingRef(name);
    if (!WriteRegText(rec, AnsiToWide(FileDigest(file))))
        WriteServiceLog("контрольная сумма " + name + " не сохранена (" + RegErrorText(rec) + ")");
}

bool DigestMatches(const std::string& name, const std::wstring& file)
{
    const std::string stored = ReadSettingString(name);
    const std::string current = FileDigest(file);
    // A missing file has no digest and never matches, even an empty stored one.
    return !current.empty() && SameDigest(stored, current);
}

}  // namespace

std::string ReferenceFolder() { return GetDataFolder() + kReferenceFolderName + "\\"; }

bool ProtectedFilesGuardApplies(int osMajorVersion) { return osMajorVersion < 6; }

bool IsSystemUserinitSigned() { return IsFileSignedW(SystemUserinit()); }
bool IsSystemTaskmgrSigned() { return IsFileSignedW(SystemTaskmgr()); }

bool UserinitDigestMatches() { return DigestMatches("1h", SystemUserinit()); }
bool TaskmgrDigestMatches() { return DigestMatches("2h", SystemTaskmgr()); }

bool MakeUserinitReference()
{
    try {
        if (!IsSystemUserinitSigned()) return false;
        EnsureReferenceFolder();
        if (CopyHeldOrLog(SystemUserinit(), ReferenceFolderW() + L"userinit.exe")) {
            StoreDigest("1h", SystemUserinit());
            return true;
        }
        RecordEvent(evkUserinitCopyFailed, evmNotCopied, "");
    } catch (const std::exception& e) {
        ReportCaught("эталонная копия userinit.exe не сделана", e);
    }
    return false;
}

// The callers have tested the signature.
bool MakeTaskmgrReference()
{
    EnsureReferenceFolder();
    if (CopyHeldOrLog(SystemTaskmgr(), ReferenceFolderW() + L"taskmgr.exe")) {
        StoreDigest("2h", SystemTaskmgr());
        return true;
    }
    RecordEvent(evkTaskmgrCopyFailed, evmNotCopied, "");
    return false;
}

bool RestoreUserinit()
{
    const std::wstring reference = ReferenceFolderW() + L"userinit.exe";
    if (!IsFileSignedW(reference)) return false;
    return CopyHeldOrLog(reference, SystemUserinit());
}

bool RestoreTaskmgr()
{
    const std::wstring reference = ReferenceFolderW() + L"taskmgr.exe";
    if (!FileExistsW(reference)) return false;
    // A running Task Manager holds its file; it is ended before the copy.
    TerminateProcessesByName("taskmgr.exe");
    Sleep(100);  // its file is let go just after its end, with nothing to wait on
    return CopyHeldOrLog(reference, SystemTaskmgr());
}

void CheckUserinit()
{
    try {
        if (!ReadSettingBool("file_userinit")) return;
        if (!SettingExists("1h")) {
            MakeUserinitReference();
            return;
        }
        if (UserinitDigestMatches()) return;
        if (IsSystemUserinitSigned()) {
            // A signed replacement (an update) becomes the new reference.
            MakeUserinitReference();
            return;
        }
        // Reported as restored, and the shell restarted with it, only when the
        // file really is the reference again; otherwise the replacement would
        // be started by us.
        if (RestoreUserinit() && UserinitDigestMatches()) {
            RecordEvent(evkChangeUserinit, evmChangeFile, "");
            RestartShell(true);
        } else {
            RecordEvent(evkUserinitCopyFailed, evmNotCopied, "");
        }
    } catch (const std::exception& error) {
        ReportCaught("проверка userinit.exe не закончена", error);
    }
}

void CheckTaskmgr()
{
    if (!ReadSettingBool("file_taskman")) return;
    if (!SettingExists("2h")) {
        if (IsSystemTaskmgrSigned()) MakeTaskmgrReference();
        return;
    }
    if (TaskmgrDigestMatches()) return;
    if (IsSystemTaskmgrSigned()) {
        MakeTaskmgrReference();
        return;
    }
    if (RestoreTaskmgr() && TaskmgrDigestMatches())
        RecordEvent(evkChangeTaskmgr, evmChangeFile, "");
    else
        RecordEvent(evkTaskmgrCopyFailed, evmNotCopied, "");
}

void CheckProtectedFiles()
{
    CheckUserinit();
    CheckTaskmgr();
}

void CheckProtectedFilesDelayed()
{
    // A change is seen while its writer may still be at work: each file is
    // judged a moment later, when a copy being written is likely whole.
    Sleep(100);
    CheckUserinit();
    Sleep(100);
    CheckTaskmgr();
}

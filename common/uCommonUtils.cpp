#include "uCommonUtils.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <objidl.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>
#include <mutex>
#include <random>

#include "qvFiles.h"
#include "RegistryUtils.h"
#include "qvCaught.h"
#include "qvErrors.h"
#include "qvHandles.h"
#include "qvLateApi.h"
#include "qvWideText.h"
#include "uReportEvent.h"

const char* const DosDeviceNames[9] = {"CON", "LPT1", "COM1", "COM2", "COM3", "COM4", "PRN", "AUX", "NUL"};

namespace {

// A machine folder in both forms: the wide one to reach it, the ANSI one
// (WideToAnsiForRecord) that records and messages carry.
struct TFolderForms {
    std::wstring Wide;
    std::string Ansi;
};

TFolderForms SpecialFolderForms(int csidl)
{
    // The machine's folders do not move while a program runs, but the lookup
    // can fail for a moment on a busy machine; an empty answer would put every
    // path built on it under the drive's root. So: a few tries, and the first
    // answer is kept (the guards ask on every pass).
    static std::mutex lock;
    static std::map<int, TFolderForms> known;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = known.find(csidl);
        if (found != known.end()) return found->second;
    }
    constexpr int kTries = 5;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        wchar_t buffer[MAX_PATH + 1] = {};
        if (SHGetSpecialFolderPathW(nullptr, buffer, csidl, TRUE) && buffer[0] != L'\0') {
            TFolderForms folder;
            folder.Wide = ExcludeTrailingBackslashW(buffer);
            folder.Ansi = WideToAnsiForRecord(folder.Wide);
            std::lock_guard<std::mutex> hold(lock);
            known.emplace(csidl, folder);
            return folder;
        }
        Sleep(20);  // a retry pause, not a wait for an event
    }
    return {};
}

}  // namespace

std::wstring GetSpecialFolderW(int csidl) { return SpecialFolderForms(csidl).Wide; }

std::string GetDataFolder() { return SpecialFolderForms(CSIDL_COMMON_APPDATA).Ansi + "\\Quorvane\\"; }
std::string GetSystemFolder() { return SpecialFolderForms(CSIDL_SYSTEM).Ansi + "\\"; }
std::string GetWindowsFolder() { return SpecialFolderForms(CSIDL_WINDOWS).Ansi + "\\"; }

std::string GetTimeStamp()
{
    SYSTEMTIME date{}, time{};
    GetLocalTime(&date);
    GetLocalTime(&time);
    return std::to_string(date.wDay) + "-" + std::to_string(date.wMonth) + "-" + std::to_string(date.wYear) + "-" +
           std::to_string(time.wHour) + "-" + std::to_string(time.wMinute) + "-" + std::to_string(time.wSecond) +
           "-" + std::to_string(time.wMilliseconds) + "_";
}

std::string GetEnvVar(const std::string& name)
{
    DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::string value(size, '\0');
    DWORD len = GetEnvironmentVariableA(name.c_str(), value.data(), size);
    value.resize(len < size ? len : 0);
    return value;
}

int RandomInt(int range)
{
    static std::mutex lock;
    static std::mt19937 generator(static_cast<unsigned>(GetTickCount()) ^ (GetCurrentProcessId() << 16));
    if (range <= 0) return 0;
    std::lock_guard<std::mutex> guard(lock);
    return std::uniform_int_distribution<int>(0, range - 1)(generator);
}

std::string MakeTempFileName()
{
    // TEMP may end in a backslash ("C:\Temp\"): the name is joined with one.
    return IncludeTrailingBackslash(GetEnvVar("temp")) + GetTimeStamp() + std::to_string(RandomInt(999999)) + "qrv.~tmp";
}

std::string GetVersionText() { return std::to_string(2) + "." + std::to_string(6) + "." + std::to_string(9); }

std::string GetLocaleInfoText(LCTYPE type)
{
    char buffer[256] = {};
    int len = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof(buffer));
    return len > 0 ? std::string(buffer) : std::string();
}

bool GetOSVersionInfo(OSVERSIONINFOA& info)
{
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);  // 148
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExA(&info) != 0;
#pragma GCC diagnostic pop
}

int GetOSMajorVersion()
{
    OSVERSIONINFOA info;
    return GetOSVersionInfo(info) ? static_cast<int>(info.dwMajorVersion) : 0;
}

bool IsWow64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto isWow64Process = LateSystemProc<IsWow64ProcessFn>("kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool DisableWow64Redirection(void** oldValue)
{
    if (!IsWow64()) return false;
    using DisableFn = BOOL(WINAPI*)(PVOID*);
    auto disable = LateSystemProc<DisableFn>("kernel32.dll", "Wow64DisableWow64FsRedirection");
    return disable && disable(oldValue);
}

bool RevertWow64Redirection(void* oldValue)
{
    if (!IsWow64()) return false;
    using RevertFn = BOOL(WINAPI*)(PVOID);
    auto revert = LateSystemProc<RevertFn>("kernel32.dll", "Wow64RevertWow64FsRedirection");
    return revert && revert(oldValue);
}

bool IsWin64System()
{
#ifdef _WIN64
    return true;
#else
    return IsWow64();
#endif
}

static int AdminLevelFromGroups(HANDLE token)
{
    std::vector<BYTE> buffer(1024);
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) return 0;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &admins))
        return 1;
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
    int level = 1;
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (EqualSid(groups->Groups[i].Sid, admins)) level = 2;
    FreeSid(admins);
    return level;
}

static int AdminLevelFromIntegrity(HANDLE token)
{
    std::vector<BYTE> buffer(1024);
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), static_cast<DWORD>(buffer.size()), &size))
        return 0;
    auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data());
    if (!IsValidSid(label->Label.Sid)) return 0;
    DWORD count = *GetSidSubAuthorityCount(label->Label.Sid);
    if (count == 0) return 0;
    DWORD rid = *GetSidSubAuthority(label->Label.Sid, count - 1);
    return rid >= SECURITY_MANDATORY_HIGH_RID ? 2 : 1;
}

int GetAdminLevel()
{
    OSVERSIONINFOA info;
    if (!GetOSVersionInfo(info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
    UniqueHandle token;
    HANDLE raw = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw) ||
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        token.Reset(raw);
    if (!token) return 0;
    return info.dwMajorVersion < 6 ? AdminLevelFromGroups(token.Get()) : AdminLevelFromIntegrity(token.Get());
}

std::string TrimLeadingBlanks(const std::string& text)
{
    size_t i = text.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : text.substr(i);
}

std::string ReplaceAllText(const std::string& text, const std::string& oldPart, const std::string& newPart)
{
    if (oldPart.empty()) return text;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(oldPart, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += newPart;
        pos = hit + oldPart.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// Windows also takes "nul " or "nul.txt" for the device, so trailing blanks
// and dots and any extension are ignored.
static bool IsDosDeviceName(const std::string& name)
{
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    for (const char* device : DosDeviceNames)
        if (SameText(base, device)) return true;
    return false;
}

// The shortest leading part of the text (never the whole text) that names an
// existing file other than a device; empty when there is none.
static std::string FirstExistingPrefix(const std::string& text)
{
    for (size_t n = 0; n < text.size(); ++n) {
        std::string candidate = text.substr(0, n);
        if (FileExistsW(AnsiToWide(candidate)) && !IsDosDeviceName(ExtractFileName(candidate))) return candidate;
    }
    return {};
}

std::string NormalizeCommandPath(const std::string& command)
{
    std::string work = command == "?" ? std::string() : command;
    work = TrimLeadingBlanks(work);
    if (!work.empty() && work[0] == '"') work.erase(0, 1);
    size_t quote = work.find('"');
    if (quote != std::string::npos) work.resize(quote);
    if (StartsWith(work, "\\??\\")) work.erase(0, 4);
    if (!work.empty() && work[0] == '?') work = ExtractFileDrive(GetWindowsFolder()) + work.substr(std::min<size_t>(2, work.size()));
    if (StartsWith(LowerCase(work), "\\systemroot")) work = ReplaceAllText(LowerCase(work), "\\systemroot", "%systemroot%");

    std::string result = ReplaceAllText(LowerCase(work), "%homedrive%", "%SYSTEMDRIVE%");
    const std::string unexpanded = result;
    result = WideToAnsi(ExpandEnvironmentW(AnsiToWide(result)));
    if (StartsWith(work, "\\\\?\\globalroot\\systemroot\\"))
        result = ExcludeTrailingBackslash(GetWindowsFolder()) + work.substr(25);

    if (!result.empty() && ExtractFilePath(result).empty()) {
        work = ExcludeTrailingBackslash(GetSystemFolder()) + "\\" + result;
        if (FileExistsW(AnsiToWide(work))) return work;
        work = ExcludeTrailingBackslash(GetWindowsFolder()) + "\\" + result;
        if (FileExistsW(AnsiToWide(work))) result = work;
    }

    std::string found = FirstExistingPrefix(work);
    if (!found.empty()) return found;
    // A command whose program part comes from environment strings is only found
    // in its expanded form (for example "%APPDATA%\x.exe /s").
    if (result != unexpanded && !FileExistsW(AnsiToWide(result))) {
        found = FirstExistingPrefix(result);
        if (!found.empty()) return found;
    }
    return result;
}

namespace {

bool IsBlankW(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring TrimBlanksW(const std::wstring& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlankW(text[first])) ++first;
    while (last > first && IsBlankW(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// A text that cannot be read (not a string) gives no folders: the system and
// Windows folders are still searched.
std::vector<std::wstring> MachinePathFolders()
{
    std::vector<std::wstring> folders;
    try {
        TRegEngine rec;
        rec.Root = kRootHKLM;
        rec.Key = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
        // The machine's own PATH, not this process's: a service may have been
        // started with another one, the user's shell starts programs with this.
        std::wstring rest = ExpandEnvironmentW(ReadRegText(rec, L"Path"));
        for (;;) {
            const size_t semicolon = rest.find(L';');
            const std::wstring folder = TrimBlanksW(rest.substr(0, semicolon));
            if (!folder.empty()) folders.push_back(ExcludeTrailingBackslashW(folder));
            if (semicolon == std::wstring::npos) break;
            rest.erase(0, semicolon + 1);
        }
    } catch (const std::exception& error) {
        folders.clear();
        ReportCaught("PATH машины не прочитан", error);
    }
    return folders;
}

// The program the shell registered for a bare name ("App Paths\<name>").
// The keys are named in the code page: a name it cannot spell has none.
std::wstring AppPathOf(const std::wstring& name)
{
    if (!FitsCodePage(name)) return {};
    try {
        TRegEngine rec;
        rec.Root = kRootHKLM;
        rec.Key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + WideToAnsi(name);
        std::wstring path = TrimBlanksW(ExpandEnvironmentW(ReadRegText(rec, L"")));
        if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
        return FileExistsW(path) ? path : std::wstring();
    } catch (const std::exception& error) {
        ReportCaught("запись App Paths " + WideToAnsi(name) + " не прочитана", error);
        return {};
    }
}

std::wstring FileNamePartW(const std::wstring& path)
{
    const size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// One word of a command line as SearchPath with ".exe" finds it: a name with
// no extension is first tried with ".exe"; a rooted name is taken where it
// is, any other is searched in the system and Windows folders and the
// machine's PATH, a bare name at last under App Paths.
std::wstring FindProgramFile(const std::wstring& name)
{
    const std::wstring fileName = FileNamePartW(name);
    if (name.empty() || IsDosDeviceName(WideToAnsi(fileName))) return {};
    std::vector<std::wstring> names;
    if (fileName.find(L'.') == std::wstring::npos) names.push_back(name + L".exe");
    names.push_back(name);
    if ((name.size() >= 2 && name[1] == L':') || name[0] == L'\\') {
        for (const std::wstring& candidate : names)
            if (FileExistsW(candidate)) return candidate;
        return {};
    }
    std::vector<std::wstring> folders{ExcludeTrailingBackslashW(AnsiToWide(GetSystemFolder())),
                                      ExcludeTrailingBackslashW(AnsiToWide(GetWindowsFolder()))};
    for (std::wstring& folder : MachinePathFolders()) folders.push_back(std::move(folder));
    for (const std::wstring& folder : folders)
        for (const std::wstring& candidate : names) {
            const std::wstring path = folder + L"\\" + candidate;
            if (FileExistsW(path)) return path;
        }
    if (fileName != name) return {};
    for (const std::wstring& candidate : names) {
        const std::wstring found = AppPathOf(candidate);
        if (!found.empty()) return found;
    }
    return {};
}

}  // namespace

// The form a record names a file by: "C:/x/l.exe" and "\\?\C:\x\l.exe" both
// become "C:\x\l.exe", each short name its long one. A name that only the
// "\\?\" form reaches (a trailing blank or dot) keeps that form.
std::wstring CanonicalFilePathW(const std::wstring& found)
{
    const wchar_t last = found.empty() ? L'\0' : found.back();
    if (last == L' ' || last == L'.') return found;
    std::wstring path = found;
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        path = L"\\\\" + path.substr(8);
    } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
        path = path.substr(4);
    }
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need > 0) {
        std::vector<wchar_t> buffer(need + 1);
        const DWORD len = GetFullPathNameW(path.c_str(), need + 1, buffer.data(), nullptr);
        if (len > 0 && len <= need) path.assign(buffer.data(), len);
    }
    if (!FileExistsW(path)) return found;
    return LongPathNameW(path);
}

namespace {

// The program word of a command line as CreateProcess takes it, with what
// follows: a quoted first word is the program; an unquoted line is cut at each
// blank or tab in turn, the shortest candidate that names a file first. When
// nothing names a file, `program` stays empty and the word is the text before
// the first blank.
struct TCommandSplit {
    std::wstring Word;
    std::wstring Program;
    std::wstring Rest;
};

TCommandSplit SplitCommandW(const std::wstring& line)
{
    TCommandSplit split;
    if (line.empty()) return split;
    if (line[0] == L'"') {
        const size_t close = line.find(L'"', 1);
        split.Word = line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        split.Program = FindProgramFile(split.Word);
        if (close != std::wstring::npos) split.Rest = TrimBlanksW(line.substr(close + 1));
        return split;
    }
    for (size_t end = 0; end <= line.size(); ++end) {
        if (end < line.size() && !IsBlankW(line[end])) continue;
        if (end > 0 && IsBlankW(line[end - 1])) continue;
        const std::wstring found = FindProgramFile(line.substr(0, end));
        if (found.empty()) continue;
        split.Word = line.substr(0, end);
        split.Program = found;
        split.Rest = TrimBlanksW(line.substr(end));
        return split;
    }
    size_t blank = 0;
    while (blank < line.size() && !IsBlankW(line[blank])) ++blank;
    split.Word = line.substr(0, blank);
    split.Rest = TrimBlanksW(line.substr(blank));
    return split;
}

std::wstring ExpandedCommandLine(const std::wstring& commandLine)
{
    return TrimBlanksW(ExpandEnvironmentW(TrimBlanksW(commandLine)));
}

}  // namespace

std::wstring ResolveCommandProgramW(const std::wstring& commandLine)
{
    const std::wstring program = SplitCommandW(ExpandedCommandLine(commandLine)).Program;
    return program.empty() ? program : CanonicalFilePathW(program);
}

namespace {

// Winlogon's rule for a value's entries: each comma-separated entry, the first
// blank of an unquoted text a comma as well when asked.
template <typename Text>
void SplitEntries(const Text& text, std::vector<Text>& list, bool firstBlankIsComma)
{
    list.clear();
    Text rest = text;
    if (rest.empty()) return;
    if (firstBlankIsComma && rest[0] != '"') {
        const size_t blank = rest.find(' ');
        if (blank != Text::npos) rest[blank] = ',';
    }
    for (;;) {
        const size_t comma = rest.find(',');
        Text part = comma == Text::npos ? rest : rest.substr(0, comma);
        const size_t first = part.find_first_not_of(' ');
        part = first == Text::npos ? Text() : part.substr(first);
        if (!part.empty()) list.push_back(part);
        if (comma == Text::npos) break;
        rest.erase(0, comma + 1);
    }
}

}  // namespace

namespace {

bool IsRootedPathW(const std::wstring& name)
{
    return (name.size() >= 2 && name[1] == L':') || (!name.empty() && name[0] == L'\\');
}

}  // namespace

std::wstring ProgramPathOfW(const std::wstring& pathOrCommand)
{
    if (IsRootedPathW(pathOrCommand) && FileExistsW(pathOrCommand)) return CanonicalFilePathW(pathOrCommand);
    const std::wstring program = ResolveCommandProgramW(pathOrCommand);
    return program.empty() ? AnsiToWide(NormalizeCommandPath(WideToAnsi(pathOrCommand))) : program;
}

namespace {

// The program of a word the split found no file for. A word with nothing to
// cut or expand was searched for as it is already: not searched again.
std::wstring UnfoundProgramW(const std::wstring& word)
{
    if (word.find_first_of(L" \t%\"") != std::wstring::npos) return ProgramPathOfW(word);
    if (IsRootedPathW(word) && FileExistsW(word)) return CanonicalFilePathW(word);
    return AnsiToWide(NormalizeCommandPath(WideToAnsi(word)));
}

}  // namespace

std::vector<TCommandProgram> CommandEntryProgramsW(const std::wstring& text,
                                                   const std::function<bool(const std::wstring&)>& judgedByWord)
{
    std::vector<TCommandProgram> programs;
    auto add = [&](const TCommandSplit& split) {
        // A program gone from disk may still run: it is looked for by its name.
        const std::wstring program = split.Program.empty()                      ? UnfoundProgramW(split.Word)
                                     : judgedByWord && judgedByWord(split.Word) ? split.Program
                                                                                : CanonicalFilePathW(split.Program);
        if (program.empty()) return;
        for (const TCommandProgram& known : programs)
            if (SameTextW(known.Program, program)) return;
        programs.push_back({split.Word, program});
    };
    std::vector<std::wstring> entries;
    SplitEntries(text, entries, false);
    for (const std::wstring& entry : entries) {
        const TCommandSplit first = SplitCommandW(ExpandedCommandLine(entry));
        add(first);
        // What the program is given may be started by it (Explorer runs a
        // program it is handed): the first word of the arguments as well.
        if (first.Rest.empty()) continue;
        add(SplitCommandW(first.Rest));
    }
    return programs;
}

TStringList ListLanguageFiles(const std::string& folder)
{
    // Language files are an edge: the tray opens them by their ANSI names, so
    // a name the code page cannot spell is given as its short name.
    const std::wstring wideFolder = ExcludeTrailingBackslashW(AnsiToWide(folder));
    std::vector<std::wstring> names;
    ListFolderFilesW(wideFolder, names, L"*.lng");
    TStringList files;
    for (const std::wstring& name : names)
        files.push_back(FitsCodePage(name) ? WideToAnsi(name)
                                           : ExtractFileName(WideToAnsiForRecord(wideFolder + L"\\" + name)));
    return files;
}

bool PutLanguageFirst(TStringList& list, const std::string& current)
{
    const int index = IndexOfText(list, current);
    if (index > 0) std::swap(list[0], list[static_cast<size_t>(index)]);
    return index >= 0;
}

void ListFolderFilesW(const std::wstring& folder, std::vector<std::wstring>& list, const wchar_t* pattern)
{
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileW((ExcludeTrailingBackslashW(folder) + L"\\" + pattern).c_str(), &data));
    if (!find) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // Only ".ini" in lower case is skipped, ".INI" is listed.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, L".ini") == 0) continue;
        list.push_back(name);
    } while (FindNextFileW(find.Get(), &data));
}

// The link's texts, as far as they can be read.
static void ReadLinkTexts(const std::wstring& lnkPath, TLnkStrucW& lnk)
{
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid()))) return;
    if (FAILED(file->Load(lnkPath.c_str(), STGM_READ))) return;
    wchar_t buffer[MAX_PATH] = {};
    lnk.LnkFile = lnkPath;
    if (SUCCEEDED(link->GetArguments(buffer, MAX_PATH))) lnk.Args = buffer;
    buffer[0] = 0;
    if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) lnk.Target = buffer;
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(link->GetIDList(&items)) && items) {
        buffer[0] = 0;
        if (SHGetPathFromIDListW(items, buffer)) lnk.ItemPath = buffer;
        CoTaskMemFree(items);
    }
    buffer[0] = 0;
    if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH))) lnk.WorkDir = buffer;
    buffer[0] = 0;
    if (SUCCEEDED(link->GetDescription(buffer, MAX_PATH))) lnk.Description = buffer;
}

void ReadShellLinkW(const std::wstring& lnkPath, TLnkStrucW& lnk)
{
    ComScope com;
    if (com.IsNew()) Sleep(20);  // a COM library just loaded settles before the first object is made
    lnk = TLnkStrucW{};
    if (!FileExistsW(lnkPath)) return;
    // The texts read so far stand; a link that cannot be read names nothing more.
    RunLoggedPass("ярлык " + WideToAnsiForRecord(lnkPath) + " не прочитан", [&] { ReadLinkTexts(lnkPath, lnk); });
}

double NowDateTime()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return EncodeDateTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

void ParseHostsFile(const std::string& fileName, TStringList& result, bool hostNamesOnly)
{
    result.clear();
    if (!FileExistsW(AnsiToWide(fileName))) return;
    TStringList lines;
    if (!LoadLines(fileName, lines)) {
        DWORD code = GetLastError();
        throw EInOutError(code, "Cannot read file \"" + fileName + "\". " + SysErrorText(code));
    }
    ParseHostsLines(lines, result, hostNamesOnly);
}

void ParseHostsLines(const TStringList& lines, TStringList& result, bool hostNamesOnly)
{
    result.clear();
    for (std::string line : lines) {
        line = Trim(line.substr(0, line.find('#')));
        std::replace(line.begin(), line.end(), '\t', ' ');
        if (line.empty()) continue;
        TStringList tokens;
        for (size_t start = 0;;) {
            size_t blank = line.find(' ', start);
            tokens.push_back(Trim(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start)));
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
        const std::string& address = tokens[0];
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].empty()) continue;
            result.push_back(hostNamesOnly ? tokens[i] : Trim(tokens[i] + "@" + address));
        }
    }
}

bool IsDigestOnTrustList(const std::string& digest)
{
    if (digest.empty()) return false;
    TRegEngine useList = SettingRef("arn_use_trustlist");
    if (!ReadRegBool(useList)) return false;
    TRegEngine listRef = SettingRef("trustList");
    TStringList entries;
    ReadRegMultiString(listRef, entries);
    for (const std::string& entry : entries) {
        size_t bar = entry.find('|');
        if (SameText(bar == std::string::npos ? entry : entry.substr(bar + 1), digest)) return true;
    }
    return false;
}

// The stock hosts files, line for line; addresses are padded to 16 columns.
namespace {

const char* const kHostsXP[] = {
    "# (C) Корпорация Майкрософт (Microsoft Corp.), 1993-1999",
    "#",
    "# Это образец файла HOSTS, используемый Microsoft TCP/IP для Windows.",
    "#",
    "# Этот файл содержит сопоставления IP-адресов именам узлов.",
    "# Каждый элемент должен располагаться в отдельной строке. IP-адрес должен",
    "# находиться в первом столбце, за ним должно следовать соответствующее имя.",
    "# IP-адрес и имя узла должны разделяться хотя бы одним пробелом.",
    "#",
    "# Кроме того, в некоторых строках могут быть вставлены комментарии",
    "# (такие, как эта строка), они должны следовать за именем узла и отделяться",
    "# от него символом '#'.",
    "#",
    "# Например:",
    "#",
    "#      102.54.94.97     rhino.acme.com          # исходный сервер",
    "#       38.25.63.10     x.acme.com              # узел клиента x",
    "",
    "127.0.0.1       localhost",
};

const char* const kHostsVista[] = {
    "# Copyright (c) 1993-2008 Microsoft Corp.",
    "#",
    "# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.",
    "#",
    "# This file contains the mappings of IP addresses to host names. Each",
    "# entry should be kept on an individual line. The IP address should",
    "# be placed in the first column followed by the corresponding host name.",
    "# The IP address and the host name should be separated by at least one",
    "# space.",
    "#",
    "# Additionally, comments (such as these) may be inserted on individual",
    "# lines or following the machine name denoted by a '#' symbol.",
    "#",
    "# For example:",
    "#",
    "#      102.54.94.97     rhino.acme.com          # source server",
    "#       38.25.63.10     x.acme.com              # x client host",
    "",
    "\t127.0.0.1       localhost",
    "\t::1             localhost",
};

const char* const kHostsWin7[] = {
    "# Copyright (c) 1993-2009 Microsoft Corp.",
    "#",
    "# This is a sample HOSTS file used by Microsoft TCP/IP for Windows.",
    "#",
    "# This file contains the mappings of IP addresses to host names. Each",
    "# entry should be kept on an individual line. The IP address should",
    "# be placed in the first column followed by the corresponding host name.",
    "# The IP address and the host name should be separated by at least one",
    "# space.",
    "#",
    "# Additionally, comments (such as these) may be inserted on individual",
    "# lines or following the machine name denoted by a '#' symbol.",
    "#",
    "# For example:",
    "#",
    "#      102.54.94.97     rhino.acme.com          # source server",
    "#       38.25.63.10     x.acme.com              # x client host",
    "",
    "# localhost name resolution is handled within DNS itself.",
    "#\t127.0.0.1       localhost",
    "#\t::1             localhost",
};

template <size_t N>
TStringList ToList(const char* const (&lines)[N])
{
    return TStringList(std::begin(lines), std::end(lines));
}

}  // namespace

const char* const kStockHostsDigest5 = "9FBBD19A171C5E3225647DC4E67D31A4";
const char* const kStockHostsDigest6 = "D714455B6B7E7D967DF87A542ADD377F";
const char* const kStockHostsDigest7 = "3688374325B992DEF12793500307566D";

TStringList StockHostsLines(int major)
{
    switch (major) {
    case 5: return ToList(kHostsXP);
    case 6: return ToList(kHostsVista);
    case 7: return ToList(kHostsWin7);
    default: return {};
    }
}

std::string StockHostsText(int major) { return JoinLines(StockHostsLines(major)); }

std::string StockHostsDigest(int major)
{
    switch (major) {
    case 5: return kStockHostsDigest5;
    case 6: return kStockHostsDigest6;
    case 7: return kStockHostsDigest7;
    default: return {};
    }
}

const char* LanguageSectionName(int section)
{
    switch (section) {
    case 0: return "info";
    case 1: return "gui";
    case 2: return "arun";
    case 3: return "global";
    default: return "";
    }
}

void SplitCommandLineW(const std::wstring& text, std::vector<std::wstring>& list, bool firstBlankIsComma)
{
    try {
        SplitEntries(text, list, firstBlankIsComma);
    } catch (const std::exception& error) {
        ReportCaught("командная строка не разобрана: " + WideToAnsi(text), error);
        list.clear();
    }
}

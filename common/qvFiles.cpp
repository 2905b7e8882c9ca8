/*
 * Wraps Windows file calls: existence tests, folder creation, reading and writing whole files and
 * line files, module paths, and a check that a folder handle names a plain folder reached through
 * no link. That check opens the folder itself without following reparse points. It then compares
 * the system's final name for the handle with the path and, going by name, looks for links among
 * the folders above. Environment expansion can use a thread-local stack of TEnvironmentScope
 * objects in place of the process environment; scopes nest and must end in reverse order.
 */
#include "qvFiles.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "qvHandles.h"
#include "qvLateApi.h"
#include "qvWideText.h"

static DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool FileExistsW(const std::wstring& path)
{
    if (path.empty()) return false;
    const DWORD attr = GetFileAttributesW(path.c_str());
    // Gives false for an empty path and for a folder.
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path)
{
    if (path.empty()) return false;
    DWORD attr = Attributes(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Opens the object itself (a link is not followed where the system can tell),
// with no right to its contents: enough to ask what it is and where it is.
UniqueHandle OpenForQuery(const std::wstring& path, DWORD access, DWORD share)
{
    // Backup semantics are what let CreateFileW open a folder at all.
    return UniqueHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

namespace {

// Each part of the path without the blanks and dots it ends in. Some systems
// (Wine) name an open "l.exe " as "l.exe": the two can only be names in one
// folder, never a link's way elsewhere.
std::wstring WithoutTrailingBlanksAndDots(const std::wstring& path)
{
    // Example: "C:\a. \b.exe " becomes "C:\a\b.exe". A part made only of dots and blanks, such as
    // "..", finds no other character and is kept unchanged.
    std::wstring out;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(L'\\', start);
        std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        const size_t last = part.find_last_not_of(L" .");
        if (last != std::wstring::npos) part.erase(last + 1);
        out += part;
        if (end == std::wstring::npos) return out;
        out += L'\\';
        start = end + 1;
    }
}

}  // namespace

// The system's own name for the object is "\\?\X:\...".
bool OpenObjectIsNamedW(HANDLE object, const std::wstring& path)
{
    using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const auto finalPathOf = LateSystemProc<FinalPathFn>("kernel32.dll", "GetFinalPathNameByHandleW");
    // Without this function, the name check passes and only the by-name walk over the folders
    // above is left.
    if (!finalPathOf) return true;
    // The first call returns the size needed, including the closing NUL. The second returns the
    // length without it, and a larger value means the name changed between the two calls.
    const DWORD need = finalPathOf(object, nullptr, 0, 0);
    if (need == 0) return false;
    std::vector<wchar_t> buffer(need + 1);
    const DWORD n = finalPathOf(object, buffer.data(), need + 1, 0);
    if (n == 0 || n > need) return false;
    // Either side may be in the "\\?\" form: both are compared without it.
    const auto longForm = [](const std::wstring& p) {
        return WithoutTrailingBlanksAndDots(LongPathNameW(ExcludeTrailingBackslashW(WithoutExtendedPrefixW(p))));
    };
    return SameTextW(longForm(std::wstring(buffer.data(), n)), longForm(path));
}

namespace {

// By name: what XP leaves to go on, where the open object cannot tell its own
// name. Only folders that exist are asked.
bool NoFolderAboveIsALink(const std::wstring& path)
{
    // Walks up from the path's parent, for example checking "C:\a\b" and then "C:\a" for
    // "C:\a\b\c", and stops once a part is 3 characters or fewer.
    for (std::wstring part = ExcludeTrailingBackslashW(ExtractFileDirW(path)); part.size() > 3;) {
        const DWORD attr = GetFileAttributesW(ExtendedPathW(part).c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        const std::wstring parent = ExcludeTrailingBackslashW(ExtractFileDirW(part));
        // A parent that does not get shorter ends the walk, so an unusual path cannot loop
        // forever.
        if (parent.size() >= part.size()) break;
        part = parent;
    }
    return true;
}

bool IsPlainFolderHandleW(HANDLE folder, const std::wstring& folderPath)
{
    const std::wstring path = ExcludeTrailingBackslashW(WithoutExtendedPrefixW(folderPath));
    // Only drive-letter paths of at least 3 characters with no "\.." in them are accepted.
    if (path.size() < 3 || path[1] != L':' || path.find(L"\\..") != std::wstring::npos) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle must be a folder that is not itself a reparse point, the system's name for it
    // must match the path, and no folder above may be a link.
    return GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && OpenObjectIsNamedW(folder, path) &&
           NoFolderAboveIsALink(path);
}

}  // namespace

bool IsPlainFolderHandle(HANDLE folder, const std::string& path)
{
    return IsPlainFolderHandleW(folder, AnsiToWide(path));
}

UniqueHandle OpenPlainFolderW(const std::wstring& folder)
{
    // No delete sharing: held, the folder can be neither renamed nor removed.
    UniqueHandle handle =
        OpenForQuery(ExcludeTrailingBackslashW(folder), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // A handle that fails the check is closed, and the caller gets an invalid handle.
    if (handle && !IsPlainFolderHandleW(handle.Get(), folder)) handle.Reset();
    return handle;
}

bool IsPlainFolderInside(const std::string& folder, const std::string& outer)
{
    // The handle opened here closes at the end of the expression, so the folder is only checked,
    // not held.
    return LiesInsideW(AnsiToWide(folder), AnsiToWide(outer)) && OpenPlainFolderW(AnsiToWide(folder));
}

bool CreateDir(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

namespace {

bool IsFolderW(const std::wstring& path)
{
    const DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceFoldersW(const std::wstring& path)
{
    const std::wstring dir = ExcludeTrailingBackslashW(path);
    if (dir.empty()) return false;
    // A bare drive such as "C:" counts as existing, which ends the recursion.
    if (IsFolderW(dir) || (dir.size() == 2 && dir[1] == L':')) return true;
    const std::wstring parent = ExtractFileDirW(dir);
    // Creates the parents first. The parent != dir test stops the recursion on a path whose parent
    // is itself.
    if (!parent.empty() && parent != dir && !ForceFoldersW(parent)) return false;
    // A CreateDirectoryW that fails because the folder appeared in the meantime still counts as
    // success.
    return CreateDirectoryW(dir.c_str(), nullptr) || IsFolderW(dir);
}

}  // namespace

bool ForceDirectories(const std::string& path) { return ForceFoldersW(AnsiToWide(path)); }

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// A path whose attributes cannot be read gives the empty stamp from FileStampOf.
int64_t FileSizeOf(const std::string& path) { return FileStampOf(path).Size; }

TFileStamp FileStampOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
    // Joins the high and low 32-bit halves of both the size and the last-write time.
    return {(static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
            (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
}

bool ReadAllBytes(HANDLE file, std::string& bytes)
{
    bytes.clear();
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        // A failed read returns false and leaves the bytes read so far in bytes.
        if (!ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) return false;
        if (got == 0) return true;
        bytes.append(buffer, got);
    }
}

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && ReadAllBytes(file.Get(), bytes);
}

bool WriteAllBytes(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        // Writes at most 1 MiB per call so the count fits a DWORD. A write that reports 0 bytes
        // stops the loop instead of letting it spin.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // CREATE_ALWAYS replaces any existing file, so a failed write can leave the file shorter than
    // before.
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteAllBytes(file.Get(), bytes);
}

bool LoadLines(const std::string& path, TStringList& lines)
{
    lines.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    lines = SplitLines(bytes);
    return true;
}

bool SaveLines(const std::string& path, const TStringList& lines) { return WriteFileBytes(path, JoinLines(lines)); }

namespace {

thread_local TEnvironmentScope* tEnvironment = nullptr;

}  // namespace

// Pushes this scope onto the thread's stack. The destructor puts outer_ back, so scopes have to
// end in reverse order of creation.
TEnvironmentScope::TEnvironmentScope(std::vector<Variable> variables)
    : variables_(std::move(variables)), outer_(tEnvironment)
{
    tEnvironment = this;
}

TEnvironmentScope::~TEnvironmentScope() { tEnvironment = outer_; }

std::vector<TEnvironmentScope::Variable> TEnvironmentScope::FromBlock(const wchar_t* block)
{
    std::vector<Variable> variables;
    // The block is a run of NUL-terminated entries that ends with an empty one. "=C:=C:\x" splits
    // into name "=C:" and value "C:\x". An entry with no '=' after its first character is dropped.
    for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1) {
        // A name may start with "=" ("=C:=C:\..."): the separator is the next one.
        const wchar_t* equals = wcschr(entry + 1, L'=');
        if (equals) variables.push_back({std::wstring(entry, equals), std::wstring(equals + 1)});
    }
    return variables;
}

std::wstring TEnvironmentScope::ExpandWith(const std::vector<Variable>& variables, const std::wstring& text)
{
    std::wstring out;
    size_t at = 0;
    while (at < text.size()) {
        // Example: with A=x, "%A%\%B" gives "x\%B", because an unpaired '%' is copied as it
        // stands. "%%" has an empty name, which matches no variable, so it is kept.
        const size_t open = text.find(L'%', at);
        const size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            out.append(text, at, std::wstring::npos);
            break;
        }
        out.append(text, at, open - at);
        const std::wstring name = text.substr(open + 1, close - open - 1);
        const Variable* found = nullptr;
        for (const Variable& variable : variables)
            if (!name.empty() && SameTextW(variable.Name, name)) {
                found = &variable;
                break;
            }
        // As Windows does: a name not defined is kept with both its signs.
        out += found ? found->Value : text.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

std::wstring ExpandEnvironmentW(const std::wstring& text)
{
    // Inside a scope, the innermost scope's variables are used instead of the process environment.
    if (tEnvironment) return tEnvironment->Expand(text);
    // Asks first for the size needed. A failure returns the text unexpanded.
    const DWORD need = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (need == 0) return text;
    std::wstring out(need, L'\0');
    const DWORD len = ExpandEnvironmentStringsW(text.c_str(), &out[0], need);
    if (len == 0 || len > need) return text;
    out.resize(len - 1);  // the count includes the closing NUL
    return out;
}

std::string ModuleFileName()
{
    char buffer[MAX_PATH + 1] = {};
    DWORD len = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, len);
}

std::string ModuleFolder() { return ExtractFilePath(ModuleFileName()); }

bool LiesInsideW(const std::wstring& path, const std::wstring& folder)
{
    const std::wstring inner = LongPathNameW(ExcludeTrailingBackslashW(path));
    const std::wstring outer = LongPathNameW(ExcludeTrailingBackslashW(folder));
    // The path must be strictly longer than the folder plus a backslash: "C:\Data\x" lies inside
    // "C:\Data", but "C:\Database" and "C:\Data" itself do not. Any "\.." rejects the path.
    return !outer.empty() && inner.size() > outer.size() + 1 &&
           SameTextW(std::wstring_view(inner).substr(0, outer.size() + 1), outer + L"\\") &&
           inner.find(L"\\..") == std::wstring::npos;
}

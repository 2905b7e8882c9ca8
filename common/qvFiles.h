#pragma once
// File-system helpers over the Win32 calls (Windows rules: names ignore
// case, folders do not count as files).
#include <cstdint>
#include <string>
#include <vector>

#include "qvHandles.h"
#include "qvStrings.h"

bool FileExistsW(const std::wstring& path);
bool DirectoryExists(const std::string& path);
// Whether the open object is the one the path names, by the system's own name
// for it; true where this Windows cannot tell (XP lacks the call).
bool OpenObjectIsNamedW(HANDLE object, const std::wstring& path);
// A program with system rights works in a user's folder only where no link
// can send it elsewhere. The folder opened only when it is a plain folder
// with no link on the way: the open object is a folder, not a reparse point,
// the system's own name for it is the path itself (some links show no
// reparse attribute), and no folder above it, from the drive root down, is a
// reparse point. While the handle is held nobody can rename or remove the
// folder, or one above it, to put a link in its place. An empty handle
// otherwise.
UniqueHandle OpenPlainFolderW(const std::wstring& folder);
// The check of OpenPlainFolderW, for a folder already open.
bool IsPlainFolderHandle(HANDLE folder, const std::string& path);
// The path lies below the folder (not the folder itself) by its name, with no
// ".." part; short names are made long on both sides first.
bool LiesInsideW(const std::wstring& path, const std::wstring& folder);
// A folder inside `outer` (LiesInsideW) that opens as a plain folder.
bool IsPlainFolderInside(const std::string& folder, const std::string& outer);
[[nodiscard]] bool CreateDir(const std::string& path);
[[nodiscard]] bool ForceDirectories(const std::string& path);
[[nodiscard]] bool RemoveFile(const std::string& path);
int64_t FileSizeOf(const std::string& path);  // -1 when it cannot be read
// Size and last write time: what changes when a file is replaced or updated.
struct TFileStamp {
    int64_t Size = -1;  // -1 when the file cannot be read
    uint64_t WriteTime = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp FileStampOf(const std::string& path);

// Everything from the handle's position on, and all the bytes written at it.
bool ReadAllBytes(HANDLE file, std::string& bytes);
[[nodiscard]] bool WriteAllBytes(HANDLE file, const std::string& bytes);
// Whole file as bytes; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// Writes the bytes as the whole file (created or truncated).
[[nodiscard]] bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Text lines of a file; false when it cannot be read (the list is then empty).
bool LoadLines(const std::string& path, TStringList& lines);
// Lines with CR LF after each one.
[[nodiscard]] bool SaveLines(const std::string& path, const TStringList& lines);

// Environment strings ("%NAME%", any case) expanded as Windows expands them: a
// name not defined stays as written. Outside every TEnvironmentScope in this
// process's environment; the text itself when expansion fails.
std::wstring ExpandEnvironmentW(const std::wstring& text);

// While one lives, ExpandEnvironmentW on this thread expand against the
// given variables instead of this process's: a user's values mean what they
// mean in that user's environment. Scopes nest; the innermost one counts.
class TEnvironmentScope {
public:
    struct Variable {
        std::wstring Name;
        std::wstring Value;
    };
    explicit TEnvironmentScope(std::vector<Variable> variables);
    ~TEnvironmentScope();
    TEnvironmentScope(const TEnvironmentScope&) = delete;
    TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;
    // The variables of an environment block: "NAME=value" strings one after
    // another, ended by an empty one.
    static std::vector<Variable> FromBlock(const wchar_t* block);
    std::wstring Expand(const std::wstring& text) const { return ExpandWith(variables_, text); }
    static std::wstring ExpandWith(const std::vector<Variable>& variables, const std::wstring& text);

private:
    std::vector<Variable> variables_;
    TEnvironmentScope* outer_ = nullptr;
};

std::string ModuleFileName();   // full path of the running program
std::string ModuleFolder();     // its folder with a trailing "\"


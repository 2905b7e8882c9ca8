#include "uHostsTransfer.h"

#include <windows.h>

#include "qvFiles.h"
#include "qvHandles.h"
#include "qvPlainFiles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uRunFileFromSrv.h"

namespace {

constexpr const wchar_t* kTransferSuffix = L"qrv.~tmp";

std::wstring EnvVarW(const wchar_t* name)
{
    const DWORD need = GetEnvironmentVariableW(name, nullptr, 0);
    if (need == 0) return {};
    std::wstring value(need, L'\0');
    const DWORD len = GetEnvironmentVariableW(name, &value[0], need);
    value.resize(len < need ? len : 0);
    return value;
}

bool InTransferFolder(const std::wstring& path)
{
    const std::wstring folder = LongPathNameW(ExtractFileDirW(path));
    for (const std::wstring& allowed : HostsTransferFolders())
        if (!allowed.empty() && SameTextW(folder, LongPathNameW(allowed))) return true;
    return false;
}

bool EndsWithTextW(const std::wstring& text, const std::wstring& suffix)
{
    return text.size() >= suffix.size() && SameTextW(std::wstring_view(text).substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::vector<std::wstring> HostsTransferFolders()
{
    std::vector<std::wstring> folders;
    // The user may point TEMP anywhere (the system folder, say); the service
    // writes and reads there only inside the user's own profile folder, as
    // the machine's profile list names it, and never through a link.
    std::string sid, name;
    const std::wstring userTemp = GetConsoleUserTempFolderW();
    if (GetConsoleUserSidAndName(sid, name) && LiesInsideW(userTemp, GetUserProfileFolderW(sid)) &&
        OpenPlainFolderW(userTemp))
        folders.push_back(userTemp);
    // Its own temporary folder, unless that is where it keeps its own files.
    const std::wstring own = LongPathNameW(ExcludeTrailingBackslashW(EnvVarW(L"TEMP")));
    const std::wstring data = LongPathNameW(ExcludeTrailingBackslashW(AnsiToWide(GetDataFolder())));
    const bool inData = own.size() > data.size() && SameTextW(std::wstring_view(own).substr(0, data.size() + 1), data + L"\\");
    if (!own.empty() && !SameTextW(own, data) && !inData) folders.push_back(own);
    return folders;
}

bool IsHostsTransferPath(const std::wstring& path)
{
    const bool driveLetter = (path.size() > 0) && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    if (path.size() < 4 || !driveLetter || path[1] != L':' || path[2] != L'\\') return false;
    // No second drive colon (alternate streams), no other separator, no wildcards.
    if (path.find_first_of(L":/*?\"<>|", 2) != std::wstring::npos) return false;
    size_t start = 3;
    for (;;) {
        size_t sep = path.find(L'\\', start);
        std::wstring part = path.substr(start, sep == std::wstring::npos ? std::wstring::npos : sep - start);
        if (part == L".." || part == L"." || part.empty()) return false;
        if (sep == std::wstring::npos) break;
        start = sep + 1;
    }
    // What the system would make of the name must be the name itself (trailing
    // dots and blanks are dropped by it, for example).
    wchar_t full[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 2 || !SameTextW(full, path)) return false;
    if (!EndsWithTextW(ExtractFileNameW(path), kTransferSuffix)) return false;
    if (!InTransferFolder(path)) return false;
    // The name itself no link: a plain file, nothing yet, or a plain folder
    // (refused as the user when it is read).
    return OpenPlainFolderW(ExtractFileDirW(path)) && (IsMissingOrPlainFileW(path) || OpenPlainFolderW(path));
}

bool WriteNewTransferFile(const std::wstring& path, const std::string& bytes)
{
    bool written = false;
    {
        UniqueHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;  // an existing name (a link as well) is never opened
        if (IsPlainFileHandleW(file.Get(), path)) {
            DWORD done = 0;
            written = bytes.empty() || (WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                                                  nullptr) &&
                                        done == bytes.size());
        }
    }
    // The file is ours, made just now: whatever went wrong, it goes again.
    if (!written) DeleteFileW(path.c_str());
    return written;
}

TTransferRead ReadTransferFile(const std::wstring& path, std::string& bytes)
{
    bytes.clear();
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? TTransferRead::Missing : TTransferRead::Refused;
    }
    LARGE_INTEGER fileSize{};
    if (!IsPlainFileHandleW(file.Get(), path) || !GetFileSizeEx(file.Get(), &fileSize)) return TTransferRead::Refused;
    const int64_t size = fileSize.QuadPart;
    if (size > kMaxHostsTransferSize) return TTransferRead::Refused;
    bytes.resize(static_cast<size_t>(size));
    DWORD done = 0;
    if (size > 0 && (!ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(size), &done, nullptr) || done != size)) {
        bytes.clear();
        return TTransferRead::Refused;
    }
    return TTransferRead::Read;
}

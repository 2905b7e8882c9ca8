/*
 * Converts between UTF-16 and the ANSI code page, each way in two passes (size query, then
 * conversion), and builds the ANSI path form for records on top of that. The rest makes paths full
 * and long through the Win32 path calls, adds or strips the "\\?\" prefix, and splits wide paths
 * without any system call.
 */
#include "qvWideText.h"

#include <windows.h>

#include <vector>

std::wstring AnsiToWide(std::string_view text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The size query gives 0 on failure; the result is then left empty instead of being sized from
    // that count.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), size, &wide[0], n);
    return wide;
}

std::string WideToAnsi(std::wstring_view text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), size, &ansi[0], n, nullptr, nullptr);
    return ansi;
}

bool FitsCodePage(std::wstring_view text)
{
    // A best-fit letter ("a" for "α") uses no default character, so only the
    // way back tells that the text changed.
    return AnsiToWide(WideToAnsi(text)) == text;
}

std::string WideToAnsiForRecord(const std::wstring& path)
{
    // A file reached through "\\?\" is recorded by its plain path.
    const std::wstring plain = WithoutExtendedPrefixW(path);
    if (FitsCodePage(plain)) return WideToAnsi(plain);
    // The short form is asked for with the path as given, prefix included; where the volume keeps
    // no 8.3 name, none comes back and the best-fit text is used.
    const DWORD need = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (need > 0) {
        std::vector<wchar_t> buffer(need + 1);
        const DWORD len = GetShortPathNameW(path.c_str(), buffer.data(), need + 1);
        // A length above need means the call ran out of room, so the answer is dropped and the
        // best-fit text follows.
        const std::wstring shortPath = WithoutExtendedPrefixW(std::wstring(buffer.data(), len <= need ? len : 0));
        if (!shortPath.empty() && FitsCodePage(shortPath)) return WideToAnsi(shortPath);
    }
    return WideToAnsi(plain);
}

std::wstring LongPathNameW(const std::wstring& path)
{
    // One call for the usual length: each call looks up every folder on the
    // way, and the lookups are what a pass of the guards spends most on.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int attempt = 0; attempt < 3; ++attempt) {  // grown meanwhile: ask again
        const DWORD room = static_cast<DWORD>(buffer.size());
        // A too-small buffer makes the call return the size it needs, terminator included, so len
        // equal to room or more means grow and ask again; 0 means the object is missing or the
        // call failed.
        const DWORD len = GetLongPathNameW(path.c_str(), buffer.data(), room);
        if (len == 0) return path;
        if (len < room) return std::wstring(buffer.data(), len);
        buffer.resize(len + 1);
    }
    return path;
}

std::wstring FullLongPathW(const std::wstring& path)
{
    if (path.empty()) return path;
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::vector<wchar_t> buffer(need + 1);
    // The first call gives the size with its terminator and the second the length without; a
    // longer answer means the current folder changed between them, and the text is kept as it was.
    const DWORD len = GetFullPathNameW(path.c_str(), need + 1, buffer.data(), nullptr);
    return len == 0 || len > need ? path : LongPathNameW(std::wstring(buffer.data(), len));
}

namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";

bool HasExtendedPrefix(std::wstring_view path) { return path.substr(0, kExtendedPrefix.size()) == kExtendedPrefix; }

}  // namespace

std::wstring ExtendedPathW(const std::wstring& path)
{
    // Only "X:\" paths without "/" qualify: "C:\dir\name." becomes "\\?\C:\dir\name.", while
    // "C:dir", "C:/x" and UNC paths come back unchanged.
    const bool fullDrivePath = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                               path.find(L'/') == std::wstring::npos;
    return fullDrivePath && !HasExtendedPrefix(path) ? std::wstring(kExtendedPrefix) + path : path;
}

std::wstring WithoutExtendedPrefixW(const std::wstring& path)
{
    return HasExtendedPrefix(path) ? path.substr(kExtendedPrefix.size()) : path;
}

bool SameTextW(std::wstring_view a, std::wstring_view b)
{
    // Lengths in UTF-16 units are compared first; CompareStringW with the invariant locale then
    // folds case for every script.
    if (a.size() != b.size()) return false;
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::wstring ExtractFileNameW(std::wstring_view path)
{
    const size_t pos = path.find_last_of(L"\\/:");
    return std::wstring(pos == std::wstring_view::npos ? path : path.substr(pos + 1));
}

std::wstring ExtractFileDirW(std::wstring_view path)
{
    const size_t pos = path.find_last_of(L"\\/:");
    if (pos == std::wstring_view::npos) return {};
    // A root such as "C:\" keeps its separator.
    if (pos > 0 && path[pos] != L':' && path[pos - 1] != L':' && path[pos - 1] != L'\\')
        return std::wstring(path.substr(0, pos));
    return std::wstring(path.substr(0, pos + 1));
}

std::wstring ExcludeTrailingBackslashW(std::wstring_view path)
{
    std::wstring out(path);
    if (!out.empty() && out.back() == L'\\') out.pop_back();
    return out;
}

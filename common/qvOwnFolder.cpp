#include "qvOwnFolder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qvFiles.h"
#include "qvLateApi.h"
#include "qvPlainFiles.h"
#include "qvStrings.h"
#include "qvWideText.h"
#include "uCommonUtils.h"

const char* const kOwnFolderSddl = "O:SYG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

namespace {

// How a folder's owner is read, for the whole process (tests replace it).
std::atomic<FolderOwnerLookup> gOwnerLookup{nullptr};

// Wine hands back every file's owner as the calling user, whatever was set:
// there the owner cannot tell anyone's folder from ours.
bool OwnersAreKept() { return LateSystemProc<void*>("ntdll.dll", "wine_get_version") == nullptr; }

bool IsTrustedOwner(PSID owner)
{
    return owner && (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
}

TFolderOwner SystemOwnerOf(HANDLE folder)
{
    if (!OwnersAreKept()) return TFolderOwner::Unknown;
    PSID owner = nullptr;
    UniqueLocal descriptor;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &raw) !=
        ERROR_SUCCESS)
        return TFolderOwner::Unknown;
    descriptor.Reset(raw);
    return IsTrustedOwner(owner) ? TFolderOwner::Trusted : TFolderOwner::Other;
}

UniqueLocal OwnDescriptor()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kOwnFolderSddl, SDDL_REVISION_1, &descriptor, nullptr))
        return UniqueLocal();
    return UniqueLocal(descriptor);
}

bool ApplyOwnDescriptor(HANDLE folder)
{
    UniqueLocal descriptor = OwnDescriptor();
    if (!descriptor) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor.Get(), &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted))
        return false;
    const DWORD error = SetSecurityInfo(folder, SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                            PROTECTED_DACL_SECURITY_INFORMATION,
                                        owner, nullptr, dacl, nullptr);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool CreateWithOwnDescriptor(const std::wstring& folder)
{
    UniqueLocal descriptor = OwnDescriptor();
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.Get(), FALSE};
    return CreateDirectoryW(folder.c_str(), descriptor ? &attributes : nullptr) != 0;
}

// The folder object itself, held without delete sharing, with the rights to
// change its descriptor and to move it aside.
UniqueHandle OpenFolderObject(const std::wstring& folder, DWORD access)
{
    return UniqueHandle(CreateFileW(folder.c_str(), access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
}

constexpr DWORD kOwnRights = READ_CONTROL | WRITE_DAC | WRITE_OWNER | DELETE;

// Files an earlier version left took the folder's inherited descriptor, and
// a user may have added some and own them: each plain file gets ours too
// (a link or a second hard link is left alone, and refused when opened).
std::string SecureFilesInside(const std::wstring& folder)
{
    std::string refused;
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return refused;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring path = folder + L"\\" + data.cFileName;
        UniqueHandle file = OpenPlainFileW(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, TCreate::Never);
        if (!file || !ApplyOwnDescriptor(file.Get()))
            refused += std::string(refused.empty() ? "" : ", ") + WideToAnsi(data.cFileName);
    } while (FindNextFileW(find.Get(), &data));
    return refused;
}

// Sixteen hex digits no one can tell in advance: the system's random
// source, or where it is missing, the clock and counters mixed together.
std::string RandomHex()
{
    using GenRandomFn = BOOLEAN(WINAPI*)(void*, ULONG);
    static const auto genRandom = LateSystemProc<GenRandomFn>("advapi32.dll", "SystemFunction036");
    uint64_t value = 0;
    if (!genRandom || !genRandom(&value, sizeof(value))) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        value = (static_cast<uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull) ^
                (static_cast<uint64_t>(GetCurrentThreadId()) << 32) ^ TickCount64();
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// "<folder>.untrusted-<time stamp>-<random>": a user who makes such names
// first cannot stop the move, since a name already taken gets another try.
bool MoveAside(HANDLE held, const std::wstring& folder, std::wstring& aside)
{
    std::string stamp = GetTimeStamp();
    if (!stamp.empty() && stamp.back() == '_') stamp.pop_back();
    for (int attempt = 0; attempt < 8; ++attempt) {
        aside = folder + AnsiToWide(".untrusted-" + stamp + "-" + RandomHex());
        if (RenameThroughHandleW(held, aside, false)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

std::string Reason(bool plain, TFolderOwner owner)
{
    if (!plain) return "не обычная папка (ссылка, точка повторной обработки или ссылка на пути к ней)";
    return owner == TFolderOwner::Other ? "владелец не SYSTEM и не Администраторы" : "";
}

}  // namespace

void SetFolderOwnerLookup(FolderOwnerLookup lookup) { gOwnerLookup = lookup; }

TFolderOwner FolderOwnerOf(HANDLE folder)
{
    const FolderOwnerLookup lookup = gOwnerLookup.load();
    return lookup ? lookup(folder) : SystemOwnerOf(folder);
}

TOwnFolderResult TakeOwnFolder(const std::string& folderPath)
{
    // Notes name the folder as the caller did; every act goes by its wide name.
    const std::string folder = ExcludeTrailingBackslash(folderPath);
    const std::wstring wide = AnsiToWide(folder);
    TOwnFolderResult result;
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
        UniqueHandle held = OpenFolderObject(wide, kOwnRights);
        // A folder whose descriptor keeps SYSTEM out is not ours either: the
        // right to move it aside comes from the parent folder.
        const bool shutOut = !held && GetLastError() == ERROR_ACCESS_DENIED;
        if (shutOut) held = OpenFolderObject(wide, DELETE);
        if (!held) {
            result.Note = folder + " не открывается (ошибка " + std::to_string(GetLastError()) + "), не используется";
            return result;
        }
        const bool plain = IsPlainFolderHandle(held.Get(), folder);
        const TFolderOwner owner = shutOut ? TFolderOwner::Other : plain ? FolderOwnerOf(held.Get()) : TFolderOwner::Unknown;
        if (plain && owner != TFolderOwner::Other) {
            // Ours, or made by an administrator: its contents stay, and its
            // descriptor becomes ours (earlier versions left the inherited one).
            result.Usable = true;
            if (!ApplyOwnDescriptor(held.Get()))
                result.Note = folder + ": свой дескриптор безопасности не применён (ошибка " + std::to_string(GetLastError()) + ")";
            const std::string refused = SecureFilesInside(wide);
            if (!refused.empty())
                result.Note += (result.Note.empty() ? "" : "; ") + folder + ": не обычные файлы, не используются: " + refused;
            return result;
        }
        // Moved aside through the handle checked above. Where the system
        // opened a link's target instead of the link (Wine), moving it would
        // move someone else's folder: then the place stays unused.
        std::wstring aside;
        if (!OpenObjectIsNamedW(held.Get(), wide) || !MoveAside(held.Get(), wide, aside)) {
            result.Note = folder + ": " + Reason(plain, owner) + ", отодвинуть не удалось, не используется";
            return result;
        }
        result.Note = folder + ": " + Reason(plain, owner) + ", отодвинута в " + WideToAnsi(aside);
    }
    if (!CreateWithOwnDescriptor(wide)) {
        result.Note += (result.Note.empty() ? "" : "; ") + folder + " не создаётся (ошибка " +
                       std::to_string(GetLastError()) + ")";
        return result;
    }
    // Made by us just now; checked once more, since the name was free for a moment.
    UniqueHandle made = OpenFolderObject(wide, kOwnRights);
    result.Usable = made && IsPlainFolderHandle(made.Get(), folder);
    if (!result.Usable) result.Note += (result.Note.empty() ? "" : "; ") + folder + " создана, но это не обычная папка, не используется";
    return result;
}

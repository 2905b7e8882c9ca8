/*
 * Answers the service's questions about the user at the console. QueryConsoleUserToken gets that
 * user's token from the active console session, and each other function here that needs it begins
 * there. From the token come the SID and account name, a process started in that session, and the
 * user's TEMP folder. The profile folder is read from the machine's profile list instead. Each
 * token is held in a UniqueHandle by its caller, and nothing is shared between calls.
 */
#include "uRunFileFromSrv.h"

#include <windows.h>
#include <sddl.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <vector>

#include "RegistryUtils.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvStrings.h"
#include "qvWideText.h"
#include "uPIDProcessing.h"

// WTSQueryUserToken is looked up at run time: the library is not on every
// system the service runs on.
bool QueryConsoleUserToken(UniqueHandle& token)
{
    UniqueModule library(LoadLibraryA("Wtsapi32.dll"));
    // A null module, or any value up to 32, counts as a failed load.
    if (reinterpret_cast<uintptr_t>(library.Get()) <= 32) return false;
    using QueryUserTokenFn = BOOL(WINAPI*)(ULONG, PHANDLE);
    auto queryUserToken = reinterpret_cast<QueryUserTokenFn>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "WTSQueryUserToken")));
    if (!queryUserToken) return false;
    HANDLE raw = nullptr;
    // Fails when no user is logged on at the active console session.
    if (!queryUserToken(WTSGetActiveConsoleSessionId(), &raw)) return false;
    token.Reset(raw);
    return token.Valid();
}

namespace {

std::string SessionUserName()
{
    char* buffer = nullptr;
    DWORD size = 0;
    // A failed query or a null buffer gives an empty name; a buffer that was returned is freed
    // with WTSFreeMemory after it is copied.
    if (!WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), WTSUserName, &buffer,
                                     &size) ||
        !buffer)
        return {};
    std::string name = buffer;
    WTSFreeMemory(buffer);
    return name;
}

}  // namespace

std::string GetConsoleUserName()
{
    std::string name = SessionUserName();
    // Falls back to looking up the token's account; the SID it also gives is dropped.
    if (name.empty()) {
        std::string sid;
        GetConsoleUserSidAndName(sid, name);
    }
    return name;
}

bool GetConsoleUserSidAndName(std::string& sid, std::string& name)
{
    sid.clear();
    name.clear();
    UniqueHandle token;
    if (!QueryConsoleUserToken(token)) return false;
    DWORD size = 0;
    // This call has no buffer and only learns the size; any error other than a too-small buffer
    // ends here.
    if (!GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return false;
    PSID userSid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // A name or domain longer than these buffers makes LookupAccountSidA fail, and then both
    // outputs stay empty.
    char userName[50] = {};
    char domain[63] = {};
    DWORD nameSize = sizeof(userName);
    DWORD domainSize = sizeof(domain);
    SID_NAME_USE use{};
    if (!LookupAccountSidA(nullptr, userSid, userName, &nameSize, domain, &domainSize, &use)) return false;
    // The SID text comes from TokenUserSid; the name is set only once that text is known not to be
    // empty.
    sid = TokenUserSid(token.Get());
    if (sid.empty()) return false;
    name = userName;
    return true;
}

uint32_t RunFileAsConsoleUser(const std::string& program, const std::string& commandLine, uint32_t creationFlags)
{
    UniqueHandle token;
    if (!QueryConsoleUserToken(token)) return 0;
    HANDLE raw = nullptr;
    // CreateProcessAsUserW needs a primary token, so the session's token is duplicated as one.
    if (!DuplicateTokenEx(token.Get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification, TokenPrimary, &raw)) return 0;
    UniqueHandle primary(raw);

    void* environment = nullptr;
    DWORD flags = creationFlags;
    // The block is wide text, hence the flag; when it cannot be built, a null environment lets the
    // child take the service's.
    if (CreateEnvironmentBlock(&environment, primary.Get(), TRUE))
        flags |= CREATE_UNICODE_ENVIRONMENT;
    else
        environment = nullptr;

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    wchar_t desktop[] = L"winsta0\\default";
    startup.lpDesktop = desktop;
    const std::wstring file = AnsiToWide(program);
    const std::wstring folder = ExtractFileDirW(file);
    std::wstring command = AnsiToWide(commandLine);
    command.push_back(L'\0');  // the call may write into the text it is given
    UniqueProcessInformation info;
    const BOOL started =
        CreateProcessAsUserW(primary.Get(), file.c_str(), command.data(), nullptr, nullptr, FALSE, flags, environment,
                             folder.empty() ? nullptr : folder.c_str(), &startup, info.Put());
    if (environment) DestroyEnvironmentBlock(environment);
    return started ? info.Get().dwProcessId : 0;
}

std::wstring GetUserProfileFolderW(const std::string& sid)
{
    // An empty SID would name the ProfileList key itself, so it is refused.
    if (sid.empty()) return {};
    TRegEngine rec;
    rec.Root = kRootHKLM;
    rec.Key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
    return ExcludeTrailingBackslashW(ExpandEnvironmentW(ReadRegText(rec, L"ProfileImagePath")));
}

std::wstring GetConsoleUserTempFolderW()
{
    UniqueHandle token;
    if (!QueryConsoleUserToken(token)) return {};
    void* environment = nullptr;
    // FALSE leaves the service's own variables out of the block.
    if (!CreateEnvironmentBlock(&environment, token.Get(), FALSE)) return {};
    std::wstring folder;
    // The block: "NAME=value" wide strings one after another, ended by an empty one.
    for (const wchar_t* entry = static_cast<const wchar_t*>(environment); *entry; entry += wcslen(entry) + 1) {
        // Matches "TEMP=" in any letter case, so "Temp=C:\T\" gives "C:\T"; TMP is never read, and
        // with no TEMP the result is empty.
        if (_wcsnicmp(entry, L"TEMP=", 5) != 0) continue;
        folder = ExcludeTrailingBackslashW(entry + 5);
        break;
    }
    DestroyEnvironmentBlock(environment);
    return folder;
}

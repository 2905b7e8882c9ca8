#include "uUserEnvironment.h"

#include <windows.h>
#include <userenv.h>

#include <algorithm>

#include "RegistryUtils.h"
#include "qvHandles.h"
#include "qvStrings.h"
#include "qvWideText.h"
#include "uPIDProcessing.h"
#include "uRunFileFromSrv.h"

namespace {

// The user's environment without the service's: not inherited.
bool ReadUserEnvironment(const std::string& sid, std::vector<TEnvironmentScope::Variable>& variables)
{
    UniqueHandle token;
    if (!QueryConsoleUserToken(token) || !SameText(TokenUserSid(token.Get()), sid)) return false;
    void* block = nullptr;
    if (!CreateEnvironmentBlock(&block, token.Get(), FALSE)) return false;
    variables = TEnvironmentScope::FromBlock(static_cast<const wchar_t*>(block));
    DestroyEnvironmentBlock(block);
    return true;
}

// The user's PATH follows the machine's; any other variable replaces.
void SetVariable(std::vector<TEnvironmentScope::Variable>& variables, const std::wstring& name,
                 const std::wstring& value, bool append)
{
    for (TEnvironmentScope::Variable& variable : variables)
        if (SameTextW(variable.Name, name)) {
            variable.Value = append && !variable.Value.empty() ? variable.Value + L";" + value : value;
            return;
        }
    variables.push_back({name, value});
}

// A user not at the console (another session, or logged off) has no token
// here: the user's variables come from the hive, each expanded with those
// before it, as the logon does.
std::vector<TEnvironmentScope::Variable> HiveEnvironment(const std::string& sid)
{
    std::vector<TEnvironmentScope::Variable> variables;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        variables = TEnvironmentScope::FromBlock(own);
        FreeEnvironmentStringsW(own);
    }
    // The service's own profile and temporary folders are not the user's.
    for (const wchar_t* serviceOnly : {L"USERPROFILE", L"APPDATA", L"LOCALAPPDATA", L"TEMP", L"TMP", L"USERNAME"})
        variables.erase(std::remove_if(variables.begin(), variables.end(),
                                       [&](const TEnvironmentScope::Variable& v) { return SameTextW(v.Name, serviceOnly); }),
                        variables.end());
    const std::wstring profile = GetUserProfileFolderW(sid);
    if (!profile.empty()) SetVariable(variables, L"USERPROFILE", profile, false);
    for (const char* part : {"Volatile Environment", "Environment"}) {
        TRegEngine key;
        key.Root = kRootHKU;
        key.Key = sid + "\\" + part;
        TWideList names;
        GetRegValueNames(key, names);
        for (const std::wstring& name : names) {
            // A value that is not text reads as empty: it sets nothing.
            const std::wstring value = TEnvironmentScope::ExpandWith(variables, ReadRegText(key, name));
            if (name.empty() || value.empty()) continue;
            SetVariable(variables, name, value, SameTextW(name, L"PATH"));
        }
    }
    return variables;
}

}  // namespace

TUserEnvironmentScope::TUserEnvironmentScope(const std::string& sid)
{
    if (sid.empty()) return;
    std::vector<TEnvironmentScope::Variable> variables;
    if (!ReadUserEnvironment(sid, variables)) variables = HiveEnvironment(sid);
    scope_.emplace(std::move(variables));
}

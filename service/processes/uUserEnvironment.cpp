#include "uUserEnvironment.h"

#include <windows.h>
#include <userenv.h>

#include "qvHandles.h"
#include "qvStrings.h"
#include "uPIDProcessing.h"
#include "uRunFileFromSrv.h"

namespace {

// The user's environment without the service's: not inherited.
bool ReadUserEnvironment(const std::string& sid, std::vector<TEnvironmentScope::Variable>& variables)
{
    if (sid.empty()) return false;
    UniqueHandle token;
    if (!QueryConsoleUserToken(token) || !SameText(TokenUserSid(token.Get()), sid)) return false;
    void* block = nullptr;
    if (!CreateEnvironmentBlock(&block, token.Get(), FALSE)) return false;
    variables = TEnvironmentScope::FromBlock(static_cast<const wchar_t*>(block));
    DestroyEnvironmentBlock(block);
    return true;
}

}  // namespace

TUserEnvironmentScope::TUserEnvironmentScope(const std::string& sid)
{
    std::vector<TEnvironmentScope::Variable> variables;
    if (ReadUserEnvironment(sid, variables)) scope_.emplace(std::move(variables));
}

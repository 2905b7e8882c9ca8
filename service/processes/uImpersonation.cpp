#include "uImpersonation.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "qvHandles.h"
#include "qvStrings.h"
#include "uLogThread.h"
#include "uPIDProcessing.h"
#include "uRunFileFromSrv.h"

namespace {

// A refusal is logged once until the console user can be acted for again:
// any program may send the commands that ask for it, and each would add a line.
std::atomic<bool> gRefusalLogged{false};

void LogRefusalOnce(const std::string& line)
{
    if (!gRefusalLogged.exchange(true)) WriteServiceLog(line);
}

bool ImpersonateConsoleUser(const std::string& onlyUserSid)
{
    UniqueHandle token;
    if (!QueryConsoleUserToken(token)) {
        LogRefusalOnce("нет пользователя консоли, от имени которого работать с файлом; такие команды отклоняются");
        return false;
    }
    if (!onlyUserSid.empty() && !SameText(TokenUserSid(token.Get()), onlyUserSid)) {
        LogRefusalOnce("за консолью другой пользователь; его правами файлы " + onlyUserSid + " не трогаются");
        return false;
    }
    if (!ImpersonateLoggedOnUser(token.Get())) {
        LogRefusalOnce("не удалось действовать от имени пользователя консоли (ошибка " + IntToStr(GetLastError()) +
                       "); команды с его файлами отклоняются");
        return false;
    }
    return true;
}

void RevertToService()
{
    // A thread left as the user would do the service's own work with the
    // user's rights: that must show in the log.
    if (!RevertToSelf()) WriteServiceLog("возврат к правам службы не удался (ошибка " + IntToStr(GetLastError()) + ")");
}

// The process's one way to act as the console user (tests replace it).
std::mutex gSeamsLock;
TImpersonationSeams gSeams;

bool HasImpersonateSeam()
{
    std::lock_guard<std::mutex> guard(gSeamsLock);
    return static_cast<bool>(gSeams.Impersonate);
}

TImpersonationSeams CurrentSeams()
{
    std::lock_guard<std::mutex> guard(gSeamsLock);
    TImpersonationSeams seams = gSeams;
    if (!seams.Impersonate) seams.Impersonate = [] { return ImpersonateConsoleUser({}); };
    if (!seams.Revert) seams.Revert = RevertToService;
    return seams;
}

}  // namespace

void SetImpersonationSeams(TImpersonationSeams seams)
{
    std::lock_guard<std::mutex> guard(gSeamsLock);
    gSeams = std::move(seams);
}

ConsoleUserImpersonation::ConsoleUserImpersonation() : ConsoleUserImpersonation(std::string()) {}

ConsoleUserImpersonation::ConsoleUserImpersonation(const std::string& onlyUserSid)
{
    TImpersonationSeams seams = CurrentSeams();
    if (!onlyUserSid.empty() && !HasImpersonateSeam())
        seams.Impersonate = [&onlyUserSid] { return ImpersonateConsoleUser(onlyUserSid); };
    revert_ = std::move(seams.Revert);
    active_ = seams.Impersonate();
    if (active_)
        gRefusalLogged = false;
    else
        LogRefusalOnce("нельзя действовать от имени пользователя консоли; команды с его файлами отклоняются");
}

ConsoleUserImpersonation::~ConsoleUserImpersonation()
{
    if (active_) revert_();
}

bool ConsoleUserAvailable()
{
    ConsoleUserImpersonation probe;
    return probe.Active();
}

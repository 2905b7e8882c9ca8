#include "uUserEventsProcedures.h"

#include <mutex>
#include <utility>
#include <vector>

#include "uAutorunProcedures.h"
#include "uDispatcherThread.h"
#include "uLogThread.h"
#include "qvWideText.h"
#include "uReportEvent.h"
#include "uUserEnvironment.h"
#include "uWinLogonProcedures.h"

namespace {

// The guards never write through a link, so a user's guarded key made one
// would keep every entry its target holds from being repaired, and run them
// at the next logon. The link itself goes (its target stays as it is); the
// guard then examines the name as the plain key, perhaps missing, it is now.
void RemoveKeyLink(int32_t kind, TRegEngine& ref)
{
    std::string target;
    switch (RemoveUserKeyLink(ref, target)) {
    case TLinkRemoval::NotALink: return;
    case TLinkRemoval::Removed:
        WriteServiceLog("раздел пользователя был ссылкой на " + target + ", ссылка удалена: " + ref.Key);
        RecordEvent(kind, evmDelete, ref.Key, target);
        return;
    case TLinkRemoval::Failed:
        WriteServiceLog("раздел пользователя - ссылка на " + target + ", удалить её не удалось (" + RegErrorText(ref) +
                        "): " + ref.Key);
        return;
    }
}

}  // namespace

// Each pass reads the user's environment once: what the user's values name is
// found as the user's session finds it.
void OnUserWinlogonChanged(TRegEngine& ref)
{
    TUserEnvironmentScope usersEnvironment(KeyOwnerSid(ref));
    RemoveKeyLink(evkUserWinlogonShell, ref);
    RepairUserShell(evkUserWinlogonShell, ref);
}

void OnUserPoliciesRunChanged(TRegEngine& ref)
{
    TUserEnvironmentScope usersEnvironment(KeyOwnerSid(ref));
    RemoveKeyLink(evkUserPoliciesRun, ref);
    CheckRunKey(evkUserPoliciesRun, ref, RegView::Default);
}

void OnUserRunChanged(TRegEngine& ref)
{
    TUserEnvironmentScope usersEnvironment(KeyOwnerSid(ref));
    RemoveKeyLink(evkUserRun, ref);
    CheckRunKey(evkUserRun, ref, RegView::Default);
}

void OnUserRunOnceChanged(TRegEngine& ref)
{
    TUserEnvironmentScope usersEnvironment(KeyOwnerSid(ref));
    RemoveKeyLink(evkUserRunOnce, ref);
    CheckRunKey(evkUserRunOnce, ref, RegView::Default);
}

void OnUserPoliciesSystemChanged(TRegEngine& ref)
{
    TUserEnvironmentScope usersEnvironment(KeyOwnerSid(ref));
    RemoveKeyLink(evkUserPoliciesShell, ref);
    RepairUserShell(evkUserPoliciesShell, ref);
    RepairUserPolicies(ref);
}

void OnUserWindowsChanged(TRegEngine& ref)
{
    TUserEnvironmentScope usersEnvironment(KeyOwnerSid(ref));
    RemoveKeyLink(evkUserRunValue, ref);
    TRegEngine load = ref;
    load.Value = "load";
    CheckUserLoadRun(load);
    TRegEngine run = ref;
    run.Value = "run";
    CheckUserLoadRun(run);
}

void OnUserStartupChanged(const std::string& sid, const std::wstring& folder)
{
    TUserEnvironmentScope usersEnvironment(sid);
    CheckStartupFolder(evkUserStartup, folder, sid);
}

void OnUserStartupRedirected(const std::string& sid, const std::wstring& folder)
{
    // The per-user guards are set up again at every logon and after every
    // lost tray: the folder is news only the first time.
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::wstring>> told;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& known : told)
            if (known.first == sid && SameTextW(known.second, folder)) return;
        told.emplace_back(sid, folder);
    }
    const std::string path = WideToAnsiForRecord(folder);
    WriteServiceLog("Папка автозагрузки пользователя вне профиля, охраняется с правами пользователя: " + path);
    RecordEvent(evkUserStartup, evmChange, path);
}

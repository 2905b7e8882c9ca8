/*
 * Guards the console user on one thread. Execute finds the user's SID, makes the per-key and
 * Startup-folder steps for RunSetUp, and waits for the stop event. Each step builds its watcher
 * outside lock_ and stores it under the lock, where getters on other threads read sid_, name_ and
 * the watchers. The StopAtEnd guard runs StopWatchers however Execute leaves, including the early
 * return when no user is found. SafeUserStartupFolder resolves the folder that the Startup watcher
 * guards.
 */
#include "uUserProtectionThreads.h"

#include <windows.h>

#include <iterator>

#include "qvFiles.h"
#include "qvWideText.h"
#include "uLogThread.h"
#include "uRunFileFromSrv.h"
#include "uUserEnvironment.h"
#include "uUserEventsProcedures.h"

namespace {

struct TUserWatch {
    const char* Path;
    void (*Callback)(TRegEngine&);
};

// In the order the watchers are created.
const TUserWatch kUserWatches[] = {
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", &OnUserWinlogonChanged},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", &OnUserPoliciesRunChanged},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", &OnUserRunChanged},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", &OnUserRunOnceChanged},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", &OnUserPoliciesSystemChanged},
    {"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", &OnUserWindowsChanged},
};

TRegEngine UserKey(const std::string& sid, const std::string& path)
{
    TRegEngine rec;
    rec.Root = kRootHKU;
    // Paths are under kRootHKU with the SID first: sid S and path SOFTWARE\...\Run give the key
    // S\SOFTWARE\...\Run.
    rec.Key = sid + "\\" + path;
    return rec;
}

}  // namespace

std::wstring SafeUserStartupFolder(const std::string& sid, std::string& why, bool* outsideProfile)
{
    if (outsideProfile) *outsideProfile = false;
    // Kept alive to the end of the function, so the expansion below sees the user's environment
    // rather than the service's.
    TUserEnvironmentScope usersEnvironment(sid);
    // Windows starts what "User Shell Folders" names; "Shell Folders" only
    // mirrors it for old programs.
    TRegEngine userShell = UserKey(sid, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
    std::wstring named = ExpandEnvironmentW(ReadRegText(userShell, L"Startup"));
    if (named.empty()) {
        TRegEngine shell = UserKey(sid, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
        // The Shell Folders fallback is used as read, without environment expansion.
        named = ReadRegText(shell, L"Startup");
    }
    if (named.empty()) {
        why = "для пользователя не указана папка автозагрузки";
        return {};
    }
    // Normalised once, so the plain-folder check and the profile test both see the same full long
    // path without a trailing backslash.
    const std::wstring startup = ExcludeTrailingBackslashW(FullLongPathW(named));
    // The folder comes from a value the user can write: never through links.
    if (!OpenPlainFolderW(startup)) {
        why = "папка автозагрузки " + WideToAnsiForRecord(startup) + " не обычная папка (на пути к ней ссылка?)";
        return {};
    }
    const std::wstring profile = GetUserProfileFolderW(sid);
    // An unknown profile counts as outside. The folder is still returned, and the caller reports
    // the redirection before watching it.
    if (outsideProfile) *outsideProfile = profile.empty() || !LiesInsideW(startup, profile);
    return startup;
}

TUserProtectionThreads::TUserProtectionThreads(SidLookup lookup) : lookup_(std::move(lookup))
{
    // An empty lookup falls back to the system's console-user SID and name.
    if (!lookup_) lookup_ = [](std::string& sid, std::string& name) { return GetConsoleUserSidAndName(sid, name); };
    Start();
}

std::string TUserProtectionThreads::Sid() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return sid_;
}

std::string TUserProtectionThreads::UserName() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return name_;
}

int TUserProtectionThreads::RegistryWatcherCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& w : registryWatchers_)
        if (w && !w->Finished()) ++n;
    return n;
}

bool TUserProtectionThreads::HasStartupWatcher() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return startupWatcher_ && !startupWatcher_->Finished();
}

bool TUserProtectionThreads::FindUser()
{
    // At most 40 rounds of 200 ms each, about 8 seconds plus lookup time, before giving up. The
    // pause follows every lookup, even a successful one, and a stop during it returns false at
    // once.
    for (int round = 0; round < 40 && !Terminated(); ++round) {
        std::string sid, name;
        // a lookup that throws counts as a round that found nobody
        RunLoggedPass("охрана пользователя: SID пользователя консоли", [&] { lookup_(sid, name); });
        if (!Pause(200)) return false;
        if (!sid.empty() && !name.empty()) {
            std::lock_guard<std::mutex> guard(lock_);
            sid_ = sid;
            name_ = name;
            return true;
        }
    }
    return false;
}

void TUserProtectionThreads::WatchStartupFolder()
{
    std::string why;
    bool outsideProfile = false;
    // sid_ is set only once, by FindUser, before any step runs, so every Sid() read here gives the
    // same value.
    const std::wstring folder = SafeUserStartupFolder(Sid(), why, &outsideProfile);
    if (folder.empty()) {
        WriteServiceLog("Папка автозагрузки пользователя не охраняется: " + why);
        return;
    }
    if (outsideProfile) OnUserStartupRedirected(Sid(), folder);
    // The SID is captured by value, so the watcher thread never touches sid_ or lock_.
    auto onChange = [sid = Sid()](const std::wstring& changed) { OnUserStartupChanged(sid, changed); };
    auto watcher = std::make_unique<TDirWatchThread>(folder, 0, onChange, true);
    std::lock_guard<std::mutex> guard(lock_);
    startupWatcher_ = std::move(watcher);
}

void TUserProtectionThreads::WatchUserKey(size_t index)
{
    const TUserWatch& watch = kUserWatches[index];
    TRegEngine ref = UserKey(Sid(), watch.Path);
    // Only the Winlogon callback runs here once, on this thread, before its watcher exists. If it
    // throws, this slot stays null.
    if (watch.Callback == &OnUserWinlogonChanged) watch.Callback(ref);
    auto watcher = std::make_unique<TRegEventThread>(ref, RegView::Default, watch.Callback);
    std::lock_guard<std::mutex> guard(lock_);
    registryWatchers_[index] = std::move(watcher);
}

std::vector<TSetUpStep> TUserProtectionThreads::SetUpSteps()
{
    {
        // One place per watch, in creation order, whenever each is set up.
        std::lock_guard<std::mutex> guard(lock_);
        // Six slots, one per kUserWatches entry, filled by the index each step carries.
        registryWatchers_.resize(std::size(kUserWatches));
    }
    std::vector<TSetUpStep> steps;
    for (size_t i = 0; i < std::size(kUserWatches); ++i)
        steps.push_back({std::string("наблюдение за разделом ") + kUserWatches[i].Path, [this, i] { WatchUserKey(i); }});
    steps.push_back({"наблюдение за папкой автозагрузки", [this] { WatchStartupFolder(); }});
    return steps;
}

void TUserProtectionThreads::Execute()
{
    struct StopAtEnd {
        TUserProtectionThreads* self;
        ~StopAtEnd() { self->StopWatchers(); }
    } stopAtEnd{this};

    if (!FindUser()) {
        // Raised even with no user, so SetUpDone becomes true. StopAtEnd still runs, with nothing
        // to stop.
        setUpDone_ = true;
        return;  // no SID: no per-user watchers
    }
    RunSetUp([this] { return SetUpSteps(); }, "охрана пользователя", "userprotection.setup", *this, setUpDone_);
    WaitForSingleObject(StopEvent(), INFINITE);  // the watchers work; nothing to poll
}

void TUserProtectionThreads::StopWatchers()
{
    std::unique_ptr<TDirWatchThread> startup;
    std::vector<std::unique_ptr<TRegEventThread>> watchers;
    {
        // Taken out under lock_ so the getters stop seeing these watchers at once. The slow stop
        // below runs without the lock, so readers are not blocked.
        std::lock_guard<std::mutex> guard(lock_);
        startup = std::move(startupWatcher_);
        watchers = std::move(registryWatchers_);
    }
    RunLoggedPass("охрана пользователя: остановка", [&] {
        // All are told first, then waited for: their stops overlap.
        if (startup) startup->Terminate();
        for (auto& watcher : watchers)
            if (watcher) watcher->Terminate();
        StopAndFree(startup);
        for (auto& watcher : watchers) StopAndFree(watcher);
    });
}

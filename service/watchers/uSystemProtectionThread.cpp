/*
 * Builds the machine-wide guards and runs them on this thread. Execute loads the accepted hosts
 * digest and hands the steps from SetUpSteps to RunSetUp. It then waits for the stop event and
 * tears everything down through StopWatchers. Each step builds one watcher thread and stores it
 * under lock_, so the count and list getters, which run on other threads, see it as soon as it
 * exists. Registry watchers fill a vector that is sized up front, one slot per entry of
 * MachineRegistryWatches, by index as their steps succeed. Folder watchers and the repeat thread
 * each have a named slot.
 */
#include "uSystemProtectionThread.h"

#include <windows.h>
#include <shlobj.h>

#include "qvFiles.h"
#include "qvWideText.h"
#include "uChangeFilesProcedures.h"
#include "uCommonUtils.h"
#include "uHostsProcedures.h"
#include "uSystemEventsProcedures.h"
#include "uWinLogonProcedures.h"

std::vector<TMachineWatch> MachineRegistryWatches(bool win64)
{
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string wowRun = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
    // On 64-bit Windows the Default-view watches name the Wow6432Node path outright, and the plain
    // path is watched separately in the 64-bit view further down. On 32-bit Windows only the plain
    // path is used.
    const std::string& normalRun = win64 ? wowRun : run;
    // 32-bit programs read AppInit_DLLs from the Wow6432Node key, 64-bit ones
    // from the 64-bit view: on 64-bit Windows both are watched, each by name.
    const std::string windows = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    const std::string wowWindows = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    std::vector<TMachineWatch> watches = {
        {WinlogonKeyPath(), RegView::Default, &OnWinlogonChanged},
        {ShellMappingWatchPath(RegView::Default), RegView::Default, &OnShellMappingChanged},
        {win64 ? wowWindows : windows, RegView::Default, &OnAppInitChanged},
        {kIfeoKey, RegView::Default, &OnIfeoChanged},
        {kSilentProcessExitKey, RegView::Default, &OnIfeoChanged},
        {kMachinePoliciesSystemKey, RegView::Default, &OnMachinePolicyChanged},
        {normalRun, RegView::Default, &OnMachineRunChanged},
    };
    if (win64) {
        // Winlogon is a 64-bit program there and reads its key in the 64-bit view.
        watches.push_back({kWinlogon64Key, RegView::Key64, &OnWinlogon64Changed});
        watches.push_back({ShellMappingWatchPath(RegView::Key64), RegView::Key64, &OnShellMapping64Changed});
        watches.push_back({windows, RegView::Key64, &OnAppInit64Changed});
        watches.push_back({run, RegView::Key64, &OnMachineRun64Changed});
        // Suffixes are appended to the path, so run + "OnceEx" gives
        // "SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnceEx".
        watches.push_back({run + "Once", RegView::Key64, &OnMachineRunOnce64Changed});
        watches.push_back({run + "OnceEx", RegView::Key64, &OnMachineRunOnceEx64Changed});
    }
    // These come after the 64-bit block. On 64-bit Windows the list therefore holds the 64-bit
    // RunOnce watches before the Default-view ones, and this order is the order of the
    // registryWatchers_ slots and of WatchedKeys.
    watches.push_back({normalRun + "Once", RegView::Default, &OnMachineRunOnceChanged});
    watches.push_back({normalRun + "OnceEx", RegView::Default, &OnMachineRunOnceExChanged});
    watches.push_back({kPoliciesExplorerRunKey, RegView::Default, &OnMachinePoliciesRunChanged});
    // Windows reads where its hosts file is in the 64-bit view.
    watches.push_back({kHostsFolderValueKey, RegView::Key64, &OnHostsFolderValueChanged});
    return watches;
}

// Counts only slots holding a watcher whose thread has not finished. A step not yet run or one
// that threw leaves its slot null, and a watcher that ended on its own is left out.
int TSystemProtectionThread::RegistryWatcherCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& w : registryWatchers_)
        if (w && !w->Finished()) ++n;
    return n;
}

int TSystemProtectionThread::FolderWatcherCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    // Takes the address of each of the four slots so one loop can read them in place. A null or
    // finished slot is skipped.
    for (const auto* w : {&systemFolder_, &dllcache_, &commonStartup_, &hostsFolder_})
        if (*w && !(*w)->Finished()) ++n;
    return n;
}

std::vector<std::string> TSystemProtectionThread::WatchedKeys() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> keys;
    for (const auto& w : registryWatchers_)
        if (w && !w->Finished()) keys.push_back(w->Ref().Key + (w->View() == RegView::Key64 ? " (64)" : ""));
    return keys;
}

std::vector<std::wstring> TSystemProtectionThread::WatchedFolders() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::wstring> folders;
    for (const auto* w : {&systemFolder_, &dllcache_, &commonStartup_, &hostsFolder_})
        if (*w && !(*w)->Finished()) folders.push_back((*w)->Folder());
    return folders;
}

void TSystemProtectionThread::WatchFolder(std::unique_ptr<TDirWatchThread>& slot, const std::wstring& folder,
                                          void (*onChange)(const std::wstring&), bool examineFirst)
{
    // Built before the lock is taken, so readers never wait on construction. If construction
    // throws, the slot is left as it was and the throw reaches the set-up step.
    auto watcher = std::make_unique<TDirWatchThread>(folder, 0, onChange, examineFirst);
    std::lock_guard<std::mutex> guard(lock_);
    slot = std::move(watcher);
}

void TSystemProtectionThread::WatchMachineKey(size_t index, const TMachineWatch& watch)
{
    TRegEngine ref;
    // Every machine watch is rooted at kRootHKLM; only the key path, view and callback vary.
    ref.Root = kRootHKLM;
    ref.Key = watch.Key;
    auto watcher = std::make_unique<TRegEventThread>(ref, watch.View, watch.Callback);
    std::lock_guard<std::mutex> guard(lock_);
    // The index is the watch's position in MachineRegistryWatches. SetUpSteps resizes the vector
    // to that length before it builds the steps, so the index is in range.
    registryWatchers_[index] = std::move(watcher);
}

std::vector<TSetUpStep> TSystemProtectionThread::SetUpSteps()
{
    std::vector<TSetUpStep> steps;
    steps.push_back({"первая проверка Winlogon", [] { RepairWinlogon(); }});
    // The protected-files check and the system and dllcache watchers are added only when
    // ProtectedFilesGuardApplies for this OS major version. Otherwise those two slots stay null
    // and FolderWatcherCount reports at most two.
    if (ProtectedFilesGuardApplies(GetOSMajorVersion())) {
        steps.push_back({"проверка защищённых файлов", [] { CheckProtectedFiles(); }});
        steps.push_back({"наблюдение за системной папкой", [this] {
                             WatchFolder(systemFolder_, GetSpecialFolderW(CSIDL_SYSTEM), OnSystemFolderChanged);
                             Pause(100);
                         }});
        steps.push_back({"наблюдение за dllcache", [this] {
                             WatchFolder(dllcache_, GetSpecialFolderW(CSIDL_SYSTEM) + L"\\dllcache", OnDllcacheChanged);
                         }});
    }
    const std::vector<TMachineWatch> watches = MachineRegistryWatches(IsWin64System());
    {
        // One place per watch, in creation order, whenever each is set up.
        std::lock_guard<std::mutex> guard(lock_);
        // Resized under lock_ because the getters may already be walking registryWatchers_ from
        // another thread.
        registryWatchers_.resize(watches.size());
    }
    for (size_t i = 0; i < watches.size(); ++i) {
        // Captured by value, because watches is local and the step runs after SetUpSteps has
        // returned.
        const TMachineWatch watch = watches[i];
        steps.push_back({"наблюдение за разделом " + watch.Key, [this, i, watch] { WatchMachineKey(i, watch); }});
    }
    steps.push_back({"поток повторных проверок", [this] {
                         // The repeat thread re-examines the machine Policies Explorer Run key on
                         // its own period, alongside that key's change watcher, with the same
                         // callback.
                         auto repeat = std::make_unique<TRepeatThread>(OnMachinePoliciesRunChanged);
                         std::lock_guard<std::mutex> guard(lock_);
                         repeat_ = std::move(repeat);
                     }});
    steps.push_back({"наблюдение за общей папкой автозагрузки", [this] {
                         // The common Startup and hosts folders are watched with examineFirst
                         // true. The system and dllcache folders take the default false.
                         WatchFolder(commonStartup_, GetSpecialFolderW(CSIDL_COMMON_STARTUP), OnCommonStartupChanged, true);
                     }});
    steps.push_back({"наблюдение за папкой hosts", [this] {
                         // The folder the guard keeps the hosts file in, wherever the
                         // value pointed when the service started.
                         WatchFolder(hostsFolder_, StockHostsFolder(), OnHostsChanged, true);
                     }});
    return steps;
}

void TSystemProtectionThread::Execute()
{
    // Before any watcher can run the hosts guard (the value's watcher examines
    // its key at once): judged against no digest, an accepted hosts file would
    // be repaired and recorded at every start.
    LoadAcceptedHostsDigest();
    // RunSetUp gets a lambda that builds the steps, plus setUpDone_ to raise once every step has
    // been tried.
    RunSetUp([this] { return SetUpSteps(); }, "охрана машины", "systemprotection.setup", *this, setUpDone_);
    WaitForSingleObject(StopEvent(), INFINITE);  // the watchers work; nothing to poll
    // Runs on this thread after the stop event, so every watcher made here is stopped before
    // Execute returns and the destructor's StopAndJoin can finish.
    StopWatchers();
}

void TSystemProtectionThread::StopWatchers()
{
    std::unique_ptr<TRepeatThread> repeat;
    std::vector<std::unique_ptr<TRegEventThread>> registry;
    std::unique_ptr<TDirWatchThread> folders[4];
    {
        // Taken out under the lock: the counts seen elsewhere drop at once.
        std::lock_guard<std::mutex> guard(lock_);
        repeat = std::move(repeat_);
        registry = std::move(registryWatchers_);
        folders[0] = std::move(hostsFolder_);
        folders[1] = std::move(systemFolder_);
        folders[2] = std::move(dllcache_);
        folders[3] = std::move(commonStartup_);
    }
    // A throw while stopping is logged by RunLoggedPass. Whatever is left in the locals is still
    // destroyed when this function returns.
    RunLoggedPass("охрана машины: остановка", [&] {
        // All are told first, then waited for: their stops overlap.
        if (repeat) repeat->Terminate();
        for (auto& watcher : registry)
            if (watcher) watcher->Terminate();
        for (auto& folder : folders)
            if (folder) folder->Terminate();
        StopAndFree(repeat);
        for (auto& watcher : registry) StopAndFree(watcher);
        for (auto& folder : folders) StopAndFree(folder);
    });
}

/*
 * Exercises the watcher threads: TRegEventThread on a registry key, TDirWatchThread on a folder,
 * TRepeatThread on a fixed key, and TSystemProtectionThread, which sets up many of these at once.
 * Each watcher starts in its constructor and is ended with StopAndFree. Callbacks count their
 * calls in atomics, which the test polls with WaitUntil (becomes true in time) or HoldsFor (stays
 * true for the whole span). The cases check that a change made before the watch is armed, or while
 * a callback runs, still wakes another pass. They also check that a thrown callback or an injected
 * fault is logged without ending the watch.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>

#include "CaughtLines.h"
#include "RegistryUtils.h"
#include "qvFaults.h"
#include "qvHandles.h"
#include "qvThread.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvWideText.h"
#include "uDirWatchThread.h"
#include "uRegEventThread.h"
#include "uSystemProtectionThread.h"
#include "uTestRepeatThread.h"
#include "uWinLogonProcedures.h"
#include "uCommonUtils.h"
#include "qvWideText.h"

namespace {

const char* const kWatchedKey = "SOFTWARE\\QuorvaneTest\\Watched";

// Builds a fresh reference to the shared test key under HKLM with no value name; cases set Value
// themselves before writing.
TRegEngine WatchedKey()
{
    TRegEngine rec;
    rec.Root = kRootHKLM;
    rec.Key = kWatchedKey;
    return rec;
}

TEST(Watchers, RegistryWatcherOnMissingKeyCallsOncePollsThenWakesOnChanges)
{
    TRegEngine rec = WatchedKey();
    // The key starts absent, so the first examination happens on a missing key.
    DeleteRegKey(rec);
    std::atomic<int> calls{0};
    std::string seenKey;
    auto watcher = std::make_unique<TRegEventThread>(rec, RegView::Default, [&](TRegEngine& ref) {
        seenKey = ref.Key;
        ++calls;
    });
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }, 2000)) << "one examination at start";
    EXPECT_EQ(seenKey, kWatchedKey);
    // No further call for 1.5 s while the key is missing.
    EXPECT_TRUE(HoldsFor([&] { return calls == 1; }, 1500)) << "a missing key is polled, not reported";

    rec.Value = "v";
    // Writing the value creates the key, and the watcher must examine it once on seeing it appear.
    WriteRegText(rec, L"1");  // creates the key
    EXPECT_TRUE(WaitUntil([&] { return calls == 2; }, 2500))
        << "a key that comes into being is examined: its creator may have written its values already";
    int before = calls;
    TRegEngine sub = WatchedKey();
    sub.Key += "\\Sub";
    sub.Value = "x";
    // A value in a subkey: the watch covers the key's whole subtree.
    WriteRegInteger(sub, 5);
    EXPECT_TRUE(WaitUntil([&] { return calls > before; }, 3000)) << "a change below the key wakes it";

    // StopAndFree both stops the thread and resets the pointer, hence the nullptr check.
    StopAndFree(watcher);
    EXPECT_EQ(watcher, nullptr);
    DeleteRegKey(rec);
}

TEST(Watchers, RegistryWatcherInThe64BitViewTestsItsOwnView)
{
    TRegEngine rec = WatchedKey();
    rec.Value = "v";
    // The write and the watcher both use the 64-bit view, and each change there must wake one
    // call.
    WriteRegText(rec, L"1", RegView::Key64);
    std::atomic<int> calls{0};
    auto watcher = std::make_unique<TRegEventThread>(rec, RegView::Key64, [&](TRegEngine&) { ++calls; });
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }, 2000));
    WriteRegText(rec, L"2", RegView::Key64);
    EXPECT_TRUE(WaitUntil([&] { return calls == 2; }, 3000));
    StopAndFree(watcher);
    TRegEngine del = WatchedKey();
    DeleteRegKey(del);
}

TEST(Watchers, ChangesDuringTheCallbackAreNotLost)
{
    TRegEngine rec = WatchedKey();
    rec.Value = "v";
    WriteRegText(rec, L"0");
    std::atomic<int> calls{0};
    std::atomic<int> started{0};
    std::atomic<int> seen{0};
    std::atomic<bool> written{false};
    // a slow examination: the second pass reads the value, then lasts until
    // the test has written again; that value must wake a further pass
    auto watcher = std::make_unique<TRegEventThread>(rec, RegView::Default, [&](TRegEngine& ref) {
        TRegEngine value = ref;
        value.Value = "v";
        const int read = static_cast<int>(std::wcstol(ReadRegText(value).c_str(), nullptr, 10));
        // Only the second call blocks, for up to 5 s, until the test has written 2, a value that
        // call did not read.
        if (++started == 2) WaitUntil([&] { return written.load(); }, 5000);
        seen = read;
        ++calls;
    });
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }, 2000));
    WriteRegText(rec, L"1");
    ASSERT_TRUE(WaitUntil([&] { return started == 2; }, 3000));
    WriteRegText(rec, L"2");
    written = true;
    // seen becomes 2 only if a third pass runs after the write made during the second one.
    EXPECT_TRUE(WaitUntil([&] { return seen == 2; }, 3000)) << "the last value written is examined";
    StopAndFree(watcher);
    DeleteRegKey(rec);
}

TEST(Watchers, AChangeMadeDuringTheFirstExaminationIsNotLost)
{
    TRegEngine rec = WatchedKey();
    rec.Value = "v";
    WriteRegText(rec, L"0");
    std::atomic<int> calls{0};
    // a locker writing while the service looks at the key for the first time
    auto watcher = std::make_unique<TRegEventThread>(rec, RegView::Default, [&](TRegEngine& ref) {
        // The first call writes the value itself. The watch must already be armed during that call
        // for the write to bring a second call.
        if (++calls == 1) {
            TRegEngine value = ref;
            value.Value = "v";
            WriteRegText(value, L"1");
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return calls >= 2; }, 5000)) << "the write wakes a second examination";
    StopAndFree(watcher);
    DeleteRegKey(rec);
}

// A stop that comes while a callback runs lets it run to its end before the
// watcher (and what the callback uses of it) goes.
TEST(Watchers, StopLetsARunningCallbackFinish)
{
    ScratchDir dir;
    // self is set only after construction returns, so the callback checks it for null before using
    // it.
    std::atomic<TDirWatchThread*> self{nullptr};
    std::atomic<bool> entered{false}, returned{false};
    // The trailing true makes the watcher examine the folder once at start, and that examination
    // is what enters the callback here.
    auto watcher = std::make_unique<TDirWatchThread>(
        AnsiToWide(dir.Path()), 0,
        [&](const std::wstring&) {
            entered = true;
            // The callback waits until the stop has been asked for, then returns. The 30 s bound
            // only keeps the test from hanging.
            WaitUntil([&] { return self.load() && self.load()->Terminated(); }, 30000);
            returned = true;
        },
        true);
    self = watcher.get();
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }, 5000));
    StopAndFree(watcher);
    EXPECT_EQ(watcher, nullptr);
    // If StopAndFree returned before the callback, returned would still be false here.
    EXPECT_TRUE(returned) << "the watcher went while its callback ran";
}

TEST(Watchers, CallbackErrorLeavesTheRegistryWatcherWatching)
{
    TRegEngine rec = WatchedKey();
    rec.Value = "v";
    WriteRegText(rec, L"1");
    std::atomic<int> calls{0};
    CaughtLines caught;
    auto watcher = std::make_unique<TRegEventThread>(rec, RegView::Default, [&](TRegEngine&) {
        // Only the first call throws; the second must still come.
        if (++calls == 1) throw std::runtime_error("repair failed");
    });
    ASSERT_TRUE(WaitUntil([&] { return calls >= 1; }, 5000));
    WriteRegText(rec, L"2");
    EXPECT_TRUE(WaitUntil([&] { return calls >= 2; }, 5000)) << "a failed pass must not end the watch";
    // The log line joins the watcher's prefix, the key and the exception's text.
    EXPECT_TRUE(caught.Has(std::string("наблюдение за разделом ") + kWatchedKey + ": repair failed")) << caught.All();
    StopAndFree(watcher);
    DeleteRegKey(rec);
}

TEST(Watchers, FolderWatcherThatExaminesFirstSeesAChangeMadeDuringThatLook)
{
    ScratchDir dir;
    std::atomic<int> calls{0};
    auto watcher = std::make_unique<TDirWatchThread>(
        AnsiToWide(dir.Path()), 0,
        [&](const std::wstring&) {
            // the first look itself finds a file being written beside it
            if (++calls == 1) WriteTextFile(dir / "late.txt", "1");
        },
        true);
    // The file written inside the first call must bring a second call.
    EXPECT_TRUE(WaitUntil([&] { return calls >= 2; }, 5000)) << "the change during the first look went unseen";
    StopAndFree(watcher);
}

TEST(Watchers, FolderWatcherCoalescesChangesWithinItsDelay)
{
    ScratchDir dir;
    std::atomic<int> calls{0};
    std::wstring seen;
    auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(dir.Path()), 0, [&](const std::wstring& folder) {
        seen = folder;
        ++calls;
    });
    // With 0 passed as the filter, Filter reports 13.
    EXPECT_EQ(watcher->Filter(), 13);
    // Without the trailing true there is no examination at start: 300 ms pass with no call.
    EXPECT_TRUE(HoldsFor([&] { return calls == 0; }, 300)) << "no examination at start";
    WriteTextFile(dir / "a.txt", "1");
    Sleep(50);  // two changes apart in time, both well within the delay
    WriteTextFile(dir / "b.txt", "2");
    ASSERT_TRUE(WaitUntil([&] { return calls >= 1; }, 3000));
    // a.txt and b.txt, written 50 ms apart, fall in one delay window and make one call. 600 ms
    // with no second call shows nothing was left pending.
    EXPECT_TRUE(HoldsFor([&] { return calls == 1; }, 600)) << "two changes within 200 ms make one callback";
    EXPECT_TRUE(seen == AnsiToWide(dir.Path()));

    WriteTextFile(dir / "c.txt", "3");
    // A change after the callback finished proves the watch was armed again.
    EXPECT_TRUE(WaitUntil([&] { return calls == 2; }, 3000)) << "re-armed after the callback";
    StopAndFree(watcher);
    EXPECT_EQ(watcher, nullptr);
}

// A folder named in a script the code page cannot spell is watched by that
// name, and the callback is given it.
TEST(Watchers, FolderWatcherWatchesAFolderNamedInAnyScript)
{
    ScratchDir dir;
    // Greek and CJK letters an ANSI code page cannot spell, so the folder can be created and
    // watched only through wide-character calls.
    const std::wstring folder = AnsiToWide(dir.Path()) + L"\\\u03A9\u03B1\u4E2D";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::atomic<int> calls{0};
    std::wstring seen;
    auto watcher = std::make_unique<TDirWatchThread>(folder, 0, [&](const std::wstring& changed) {
        seen = changed;
        ++calls;
    });
    // Created through the wide API and closed at once with Reset, so the change is complete before
    // the wait starts.
    UniqueHandle file(CreateFileW((folder + L"\\new.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file.Valid());
    file.Reset();
    EXPECT_TRUE(WaitUntil([&] { return calls >= 1; }, 5000)) << "the change went unseen";
    StopAndFree(watcher);
    EXPECT_TRUE(seen == folder);
}

TEST(Watchers, FolderWatcherIsArmedAtOnceAndKeepsChangesMadeDuringItsCallback)
{
    ScratchDir dir;
    std::atomic<int> calls{0};
    auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(dir.Path()), 0, [&](const std::wstring&) {
        if (++calls == 1) WriteTextFile(dir / "during.txt", "1");  // the writer comes back while the pass runs
    });
    // Written right after construction, so the watch must already be armed when the constructor
    // returns.
    WriteTextFile(dir / "a.txt", "1");  // before the watcher's thread may have run at all
    EXPECT_TRUE(WaitUntil([&] { return calls >= 2; }, 5000)) << calls << " passes";
    StopAndFree(watcher);
}

TEST(Watchers, FolderWatcherOnMissingFolderWatchesItOnceItExists)
{
    ScratchDir dir;
    const std::string later = dir / "later";
    std::atomic<int> calls{0};
    // The folder is missing when the watcher starts. It is created afterwards and must be picked
    // up on a later try within 10 s.
    auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(later), 0, [&](const std::wstring&) { ++calls; });
    ASSERT_TRUE(CreateDirectoryA(later.c_str(), nullptr));
    WriteTextFile(later + "\\a.txt", "1");
    EXPECT_TRUE(WaitUntil([&] { return calls >= 1; }, 10000)) << "a set-up that failed is not tried again";
    StopAndFree(watcher);
}

TEST(Watchers, FolderWatcherSurvivesAFailedPass)
{
    ScratchDir dir;
    std::atomic<int> calls{0};
    auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(dir.Path()), 0, [&](const std::wstring&) {
        ++calls;
        throw std::runtime_error("one pass failed");
    });
    // A new file at every poll until the watcher has seen one, then again
    // until the pass after the failed one.
    int files = 0;
    // Each call writes a new numbered file, so every poll of WaitUntil makes a fresh change.
    auto touch = [&] { WriteTextFile(dir / ("f" + std::to_string(files++) + ".txt"), "1"); };
    ASSERT_TRUE(WaitUntil([&] { touch(); return calls >= 1; }, 20000));
    const int failed = calls;
    // Every call throws, so a call after failed shows the watch outlived a thrown pass.
    EXPECT_TRUE(WaitUntil([&] { touch(); return calls > failed; }, 20000)) << "watching goes on after a failed pass";
    StopAndFree(watcher);
}

// A pass that fails in the watcher's own code (not in its callback) is
// logged, and the next change is still reported.
TEST(Watchers, RegistryWatcherSurvivesAFailedPass)
{
    TRegEngine rec = WatchedKey();
    rec.Value = "v";
    WriteRegText(rec, L"0");
    CaughtLines caught;
    std::atomic<int> calls{0};
    auto watcher = std::make_unique<TRegEventThread>(rec, RegView::Default, [&](TRegEngine&) { ++calls; });
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }, 5000));
    // The fault hits the watcher's own pass, which the next write sets off.
    ArmFault("registry watcher pass");
    WriteRegText(rec, L"1");
    ASSERT_TRUE(WaitUntil([&] { return caught.Has("fault injected at registry watcher pass"); }, 10000));
    // the key is examined again once it is armed anew
    ASSERT_TRUE(WaitUntil([&] { return calls >= 2; }, 10000));
    // A change made after the re-armed examination must still be reported.
    const int before = calls;
    WriteRegText(rec, L"2");
    EXPECT_TRUE(WaitUntil([&] { return calls > before; }, 10000)) << "the watch ended with the failed pass";
    StopAndFree(watcher);
    DeleteRegKey(rec);
}

TEST(Watchers, FolderWatcherSurvivesAFailedPassOfItsOwn)
{
    ScratchDir dir;
    CaughtLines caught;
    std::atomic<int> calls{0};
    // Armed before the watcher exists, so its first pass fails.
    ArmFault("folder watcher pass");
    auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(dir.Path()), 0, [&](const std::wstring&) { ++calls; });
    ASSERT_TRUE(WaitUntil([&] { return caught.Has("fault injected at folder watcher pass"); }, 10000));
    WriteTextFile(dir / "a.txt", "1");
    EXPECT_TRUE(WaitUntil([&] { return calls >= 1; }, 10000)) << "the watch ended with the failed pass";
    StopAndFree(watcher);
}

TEST(Watchers, RepeatThreadSurvivesAFailedPass)
{
    CaughtLines caught;
    std::atomic<int> calls{0};
    ArmFault("repeat pass");
    // A 50 ms period, so the retry after the failed pass comes quickly.
    auto repeat = std::make_unique<TRepeatThread>([&](TRegEngine&) { ++calls; }, 50);
    EXPECT_TRUE(WaitUntil([&] { return calls >= 1; }, 10000)) << "no examination after the failed one";
    EXPECT_TRUE(caught.Has("fault injected at repeat pass")) << caught.All();
    StopAndFree(repeat);
}

TEST(Watchers, RepeatThreadExaminesThePoliciesRunKeyUntilStopped)
{
    std::atomic<int> calls{0};
    std::string key;
    auto repeat = std::make_unique<TRepeatThread>([&](TRegEngine& ref) {
        key = ref.Key;
        EXPECT_EQ(ref.Root, kRootHKLM);
        ++calls;
    });
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }, 1000));
    // Without a period argument, the repeat thread examines this key under HKLM.
    EXPECT_EQ(key, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run");
    DWORD start = GetTickCount();
    StopAndFree(repeat);
    // The stop must cut short the wait between passes, and a single call shows no second pass ran.
    EXPECT_LT(GetTickCount() - start, 4000u) << "a stop does not wait out the 5 s period";
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

// Counts the threads owned by this process in a toolhelp snapshot of every thread on the machine.
int ThreadsOfThisProcess()
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int n = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    return n;
}

TEST(MachineProtection, WatchesEveryMachineKeyInBothViewsAndLeavesNoThreadBehind)
{
    // The keys expected below include 64-bit view entries, so the test requires a 64-bit system.
    ASSERT_TRUE(IsWin64System()) << "the tests run as a 64-bit program";
    const int threadsBefore = ThreadsOfThisProcess();
    auto protection = std::make_unique<TSystemProtectionThread>();
    // Setting up every watcher can take a while; SetUpDone reports when it is complete.
    ASSERT_TRUE(WaitUntil([&] { return protection->SetUpDone(); }, 30000));

    const std::vector<std::string> expected = {
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\system.ini",
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SilentProcessExit",
        "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon (64)",
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\system.ini (64)",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows (64)",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run (64)",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce (64)",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx (64)",
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
        "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters (64)",
    };
    const std::vector<std::string> keys = protection->WatchedKeys();
    ASSERT_EQ(keys.size(), expected.size());
    // Names and order must match, ignoring case. A trailing " (64)" marks a key watched in the
    // 64-bit view.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(SameText(keys[i], expected[i])) << keys[i];

    // Windows 7 has no protected-files folders: the common Startup and the
    // hosts folder.
    const std::vector<std::wstring> folders = protection->WatchedFolders();
    ASSERT_EQ(folders.size(), 2u);
    // The first folder is compared with special folder 24. The second is checked only by its
    // \drivers\etc ending.
    EXPECT_TRUE(SameTextW(ExcludeTrailingBackslashW(folders[0]), GetSpecialFolderW(24)));
    EXPECT_TRUE(EndsWith(LowerCase(WideToAnsi(ExcludeTrailingBackslashW(folders[1]))), "\\drivers\\etc"));
    // Every watcher, the repeat thread and the protection thread itself run.
    EXPECT_GE(ThreadsOfThisProcess(), threadsBefore + 17 + 2 + 2);

    // Terminate and WaitFor come before reset. Once the protection thread has gone, the thread
    // count must fall back to where it started.
    protection->Terminate();
    ASSERT_EQ(protection->WaitFor(60000), WAIT_OBJECT_0);
    protection.reset();
    EXPECT_TRUE(WaitUntil([&] { return ThreadsOfThisProcess() <= threadsBefore; }, 15000))
        << ThreadsOfThisProcess() << " threads, " << threadsBefore << " before";
}

TEST(MachineProtection, ExitMonitorsAndTheShellMappingAreRepairedAsTheyAppear)
{
    // The settings for these repairs are turned on before the protection thread reads them.
    for (const char* name : {"hijack_all", "All_shell"}) {
        TRegEngine on = SettingRef(name);
        ASSERT_TRUE(WriteRegBool(on, true));
    }
    auto protection = std::make_unique<TSystemProtectionThread>();
    ASSERT_TRUE(WaitUntil([&] { return protection->SetUpDone(); }, 30000));
    TRegEngine monitor;
    monitor.Key = std::string(kSilentProcessExitKey) + "\\taskmgr.exe";
    monitor.Value = "MonitorProcess";
    // A new monitor value under SilentProcessExit must be removed, and the 64-bit Shell mapping
    // must be written back to kShellMapping.
    ASSERT_TRUE(WriteRegText(monitor, L"C:\\locker\\again.exe"));
    TRegEngine mapping;
    mapping.Key = ShellMappingKeyPath(RegView::Key64);
    mapping.Value = "Shell";
    ASSERT_TRUE(WriteRegText(mapping, L"USR:Software\\Locker", RegView::Key64));
    EXPECT_TRUE(WaitUntil([&] { return !RegValueExists(monitor); }, 15000));
    EXPECT_TRUE(WaitUntil([&] { return ReadRegText(mapping, RegView::Key64) == AnsiToWide(kShellMapping); }, 15000));
    protection->Terminate();
    EXPECT_EQ(protection->WaitFor(60000), WAIT_OBJECT_0);
    // The settings are turned off again so later tests see them off.
    for (const char* name : {"hijack_all", "All_shell"}) {
        TRegEngine off = SettingRef(name);
        WriteRegBool(off, false);
    }
}

TEST(MachineProtection, SetUpStepsThatFailAreTriedAgain)
{
    CaughtLines caught;
    // The first Winlogon check and the first watcher's set-up fail once.
    ArmFault("systemprotection.setup", 2);
    auto protection = std::make_unique<TSystemProtectionThread>();
    ASSERT_TRUE(WaitUntil([&] { return protection->SetUpDone(); }, 30000));
    EXPECT_EQ(ArmedFaults("systemprotection.setup"), 0);
    EXPECT_TRUE(caught.Has({"охрана машины: первая проверка Winlogon", "fault injected"}));
    // The watcher whose set-up failed is tried again until all 17 are running.
    EXPECT_TRUE(WaitUntil([&] { return protection->RegistryWatcherCount() == 17; }, 15000))
        << "the watcher that failed is set up on a later round";
    const std::vector<std::string> keys = protection->WatchedKeys();
    ASSERT_FALSE(keys.empty());
    // A watcher set up late still takes its own place in the list rather than going to the end.
    EXPECT_TRUE(SameText(keys[0], "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"))
        << "in its own place: " << keys[0];
    EXPECT_EQ(protection->FolderWatcherCount(), 2);
    protection->Terminate();
    EXPECT_EQ(protection->WaitFor(60000), WAIT_OBJECT_0);
}

}  // namespace

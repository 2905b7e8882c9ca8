/*
 * Tests the per-user guards of TUserProtectionThreads on the console user's registry hive and
 * startup folder. SetUpTestSuite writes the approved-digest list, turns on the per-user switches
 * and creates one shared guard object, then waits for it to finish setting up before any test
 * runs. Each test plants a value or file that points at a copy of the waiter helper. It then polls
 * until the guard removes, moves or empties that value or file, and until the report file holds a
 * record with the expected kind and message. SetUp deletes the report file first, so a record left
 * by an earlier test cannot satisfy the check.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "RegistryUtils.h"
#include "TestSupport.h"
#include "Trust.h"
#include "md5.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uRunFileFromSrv.h"
#include "qvWideText.h"
#include "uUserProtectionThreads.h"
#include "uUserSIDThreads.h"

namespace {

// The per-user guards in this process, for the user at the console (Wine's
// user), with their switches on and every program of the prefix approved.
class UserProtection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // An ASSERT in this static function returns from it, so on failure the folder, list,
        // switches and guards below are never set up.
        ASSERT_TRUE(GetConsoleUserSidAndName(sid_, name_)) << "Wine's console user has a SID";
        ForceDirectories(GetDataFolder());
        TStringList good;
        // Every .exe in the system, Windows and module folders is approved by its MD5 digest; the
        // extension is matched without regard to case.
        for (const std::string& folder : {GetSystemFolder(), GetWindowsFolder(), ModuleFolder()}) {
            for (const auto& n : FolderFileNames(folder))
                if (SameText(ExtractFileExt(n), ".exe")) good.push_back(GetFileMD5(folder + n));
        }
        // The waiter's digest is taken out even if a scanned folder holds it, since every locker
        // planted below is a copy of the waiter and must count as unapproved.
        const std::string waiter = GetFileMD5(HelperPath("qv_waiter.exe"));
        good.erase(std::remove(good.begin(), good.end(), waiter), good.end());
        // The list is saved before the guards are created, so it is already on disk when they
        // start.
        SaveLines(GoodListPath(), good);
        // Each of these nine switches is set true before the guards exist.
        for (const char* name : {"User_shell", "User_PoliceShell", "arn_user_reg", "arn_user_run", "arn_user_runonce",
                                 "arn_user_polices", "arn_user_ntrun", "arn_user_ntload", "arn_user_folder"}) {
            TRegEngine rec = SettingRef(name);
            WriteRegBool(rec, true);
        }
        guards_ = new TUserProtectionThreads();
        // The suite's tests run only once the guards report their set-up as done, within 20 s.
        ASSERT_TRUE(WaitUntil([] { return guards_->SetUpDone(); }, 20000));
    }
    static void TearDownTestSuite()
    {
        // Terminate asks the threads to stop; WaitFor gives them up to 20 s before the object is
        // deleted.
        guards_->Terminate();
        guards_->WaitFor(20000);
        delete guards_;
    }
    void SetUp() override { RemoveFile(ReportFilePath()); }

    // Builds a reference under HKU\<console SID>\path, so every value a test writes lands in the
    // hive the guards watch.
    static TRegEngine UserValue(const std::string& path, const std::string& value)
    {
        TRegEngine rec;
        rec.Root = kRootHKU;
        rec.Key = sid_ + "\\" + path;
        rec.Value = value;
        return rec;
    }
    static std::string Locker(const std::string& name)
    {
        std::string folder = GetEnvVar("TEMP") + "\\userlockers_" + std::to_string(GetTickCount());
        ForceDirectories(folder);
        CopyFileA(HelperPath("qv_waiter.exe").c_str(), (folder + "\\" + name).c_str(), FALSE);
        return folder + "\\" + name;
    }

    static std::string sid_, name_;
    static TUserProtectionThreads* guards_;
};
std::string UserProtection::sid_, UserProtection::name_;
TUserProtectionThreads* UserProtection::guards_ = nullptr;

// Polls for up to 15 s, reading the report file each time as a packed array of TReportEvent
// records.
bool Recorded(int32_t kind, int32_t message)
{
    return WaitUntil(
        [&] {
            std::string bytes = ReadTextFile(ReportFilePath());
            // A trailing partial record is never read: with 2.5 records' worth of bytes, only the
            // first two are checked.
            for (size_t at = 0; at + sizeof(TReportEvent) <= bytes.size(); at += sizeof(TReportEvent)) {
                TReportEvent e;
                // The record is copied out because the string's bytes need not be aligned for
                // TReportEvent.
                std::memcpy(&e, bytes.data() + at, sizeof(e));
                if (e.Source == kind && e.Event == message) return true;
            }
            return false;
        },
        15000);
}

// Polls for up to 15 s until the value no longer exists; rec is a copy, so the lambda's reference
// stays valid for the whole wait.
bool Gone(TRegEngine rec)
{
    return WaitUntil([&] { return !RegValueExists(rec); }, 15000);
}

TEST_F(UserProtection, SixWatchersAndTheStartupFolder)
{
    // The guards were built for the console user, with six registry watchers plus one for the
    // startup folder.
    EXPECT_EQ(guards_->Sid(), sid_);
    EXPECT_EQ(guards_->UserName(), name_);
    EXPECT_EQ(guards_->RegistryWatcherCount(), 6);
    EXPECT_TRUE(guards_->HasStartupWatcher());
}

TEST_F(UserProtection, RunKeys)
{
    // Each Run key's "Updater" value must leave the key, and it must reappear with the same data
    // under that key's AutorunsDisabled subkey.
    const struct {
        const char* key;
        int32_t kind;
    } cases[] = {{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", evkUserRun},
                 {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", evkUserRunOnce},
                 {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", evkUserPoliciesRun}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TRegEngine value = UserValue(c.key, "Updater");
        // A fresh locker for each case, so each value points at a file that exists.
        const std::string program = Locker("userrun.exe");
        WriteRegText(value, AnsiToWide(program));
        EXPECT_TRUE(Gone(value));
        EXPECT_TRUE(Recorded(c.kind, evmAddFile));
        TRegEngine disabled = UserValue(std::string(c.key) + "\\AutorunsDisabled", "Updater");
        EXPECT_EQ(ReadRegText(disabled), AnsiToWide(program));
    }
}

TEST_F(UserProtection, ShellOverridesAndPolicyBlocks)
{
    // The Winlogon Shell and the Policies\System Shell overrides are both removed, with an evmSet
    // record of their own kind.
    TRegEngine shell = UserValue("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell");
    WriteRegText(shell, AnsiToWide(Locker("usershell.exe")));
    EXPECT_TRUE(Gone(shell));
    EXPECT_TRUE(Recorded(evkUserWinlogonShell, evmSet));

    const std::string policies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    TRegEngine policyShell = UserValue(policies, "Shell");
    WriteRegText(policyShell, AnsiToWide(Locker("policyshell.exe")));
    EXPECT_TRUE(Gone(policyShell));
    EXPECT_TRUE(Recorded(evkUserPoliciesShell, evmSet));

    TRegEngine taskmgr = UserValue(policies, "DisableTaskMgr");
    // The block values are removed whether 1 or 2 was written.
    WriteRegInteger(taskmgr, 1);
    EXPECT_TRUE(Gone(taskmgr));
    EXPECT_TRUE(Recorded(evkUserBlockTaskmgr, evmBlockTaskmgr));
    TRegEngine regedit = UserValue(policies, "DisableRegistryTools");
    WriteRegInteger(regedit, 2);
    EXPECT_TRUE(Gone(regedit));
    EXPECT_TRUE(Recorded(evkUserBlockRegedit, evmBlockRegedit));
}

TEST_F(UserProtection, LoadAndRunValues)
{
    const std::string key = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    TRegEngine load = UserValue(key, "load");
    WriteRegText(load, AnsiToWide(Locker("load.exe")));
    // Here the record is awaited first; the check then passes once the value reads as empty text.
    EXPECT_TRUE(Recorded(evkUserLoadValue, evmAddFile));
    EXPECT_TRUE(WaitUntil([&] { return ReadRegText(load).empty(); }, 15000));
    TRegEngine run = UserValue(key, "run");
    WriteRegText(run, AnsiToWide(Locker("run.exe")));
    EXPECT_TRUE(Recorded(evkUserRunValue, evmAddFile));
    EXPECT_TRUE(WaitUntil([&] { return ReadRegText(run).empty(); }, 15000));
}

TEST_F(UserProtection, StartupFolderOfTheUser)
{
    std::string why;
    // why receives the reason when no folder is given, and it is shown if the folder comes back
    // empty.
    const std::string folder = WideToAnsi(SafeUserStartupFolder(sid_, why));
    ASSERT_FALSE(folder.empty()) << why;
    const std::string dropped = folder + "\\userdrop.exe";
    ASSERT_TRUE(CopyFileA(HelperPath("qv_waiter.exe").c_str(), dropped.c_str(), FALSE));
    EXPECT_TRUE(WaitUntil([&] { return !FileExistsW(AnsiToWide(dropped)); }, 15000));
    // The dropped file is moved into the folder's AutorunsDisabled subfolder rather than deleted.
    EXPECT_TRUE(FileExistsW(AnsiToWide(folder + "\\AutorunsDisabled\\userdrop.exe")));
    EXPECT_TRUE(Recorded(evkUserStartup, evmDangerExt));
}

// A folder outside the profile is guarded with the user's rights, and said to
// lie outside; a written path is read as Windows reads it.
TEST(UserStartupFolder, OutsideTheProfileIsTold)
{
    std::string sid, name;
    ASSERT_TRUE(GetConsoleUserSidAndName(sid, name));
    TRegEngine rec;
    rec.Root = kRootHKU;
    rec.Key = sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    rec.Value = "Startup";
    // Both Startup values are saved, and the User Shell Folders value is deleted, so that the
    // Shell Folders value is the one under test.
    const std::wstring saved = ReadRegText(rec);
    TRegEngine userShell = rec;
    userShell.Key = sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const bool hadUserShell = RegValueExists(userShell);
    const std::wstring savedUserShell = ReadRegText(userShell);
    DeleteRegValue(userShell);
    std::string why;
    bool outside = false;
    WriteRegText(rec, L"C:\\windows\\system32");
    // GetSystemFolder ends with a backslash, which substr drops to match the returned form.
    EXPECT_TRUE(SameText(WideToAnsi(SafeUserStartupFolder(sid, why, &outside)), GetSystemFolder().substr(0, GetSystemFolder().size() - 1)));
    EXPECT_TRUE(outside);
    std::string up = WideToAnsi(ExtractFileDirW(saved));  // climbs past the drive's root, where ".." stops
    // Twelve "\.." steps climb past the drive root, where Windows stops them; e.g. C:\a\b\..
    // twelve times, then \windows, resolves to C:\windows.
    for (int i = 0; i < 12; ++i) up += "\\..";
    WriteRegText(rec, AnsiToWide(up + "\\windows"));
    EXPECT_TRUE(SameText(WideToAnsi(SafeUserStartupFolder(sid, why, &outside)), ExcludeTrailingBackslash(GetWindowsFolder())));
    EXPECT_TRUE(outside);
    // A folder named in a script the code page cannot spell is given as it is.
    ScratchDir dir;
    // Greek and CJK letters that the ANSI code page cannot hold; the wide path must come back
    // unchanged.
    const std::wstring named = AnsiToWide(dir.Path()) + L"\\\u03A9\u4E2D";
    ASSERT_TRUE(CreateDirectoryW(named.c_str(), nullptr));
    ASSERT_TRUE(WriteRegText(rec, L"Startup", named));
    EXPECT_TRUE(SameTextW(SafeUserStartupFolder(sid, why, &outside), named)) << why;
    WriteRegText(rec, saved);
    // The restored profile path is returned without its trailing backslash and is not flagged as
    // outside.
    EXPECT_EQ(SafeUserStartupFolder(sid, why, &outside), ExcludeTrailingBackslashW(saved));
    EXPECT_FALSE(outside);
    // The User Shell Folders value is written back only if it existed at the start.
    if (hadUserShell) WriteRegText(userShell, savedUserShell);
}

}  // namespace

// Startup folders against a locker that knows the guard. Wine's impersonation
// changes nothing, so a seam stands for it: a user's folder must be changed
// between its start and its end, and not at all without it.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "ProgramCopies.h"
#include "qvWideText.h"
#include "uAutorunProcedures.h"
#include "uImpersonation.h"
#include "uRunFileFromSrv.h"
#include "uUserProtectionThreads.h"

namespace {

// Counts the queued report events the predicate accepts, on one snapshot of the queue. The queue
// is cleared only in SetUp, so every step of a test adds to the same count.
int Recorded(const std::function<bool(const TReportEvent&)>& which)
{
    const auto queue = QueueSnapshot();
    return static_cast<int>(std::count_if(queue.begin(), queue.end(), [&](const auto& e) { return which(e.Event); }));
}

class StartupNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRegEngine settings = SettingRef("");
        DeleteRegKey(settings);
        for (const char* name : {"arn_all_folder", "arn_user_folder"}) {
            TRegEngine rec = SettingRef(name);
            WriteRegBool(rec, true);
        }
        ForceDirectories(GetDataFolder());
        ClearEventQueue();
        // The begin seam fails without counting while allowed_ is false. Otherwise it bumps
        // begun_, runs onBegin_ and grants the rights; the end seam only runs onEnd_.
        SetImpersonationSeams({[this] { return allowed_ && (++begun_, onBegin_(), true); }, [this] { onEnd_(); }});
    }
    // Empty seams, so no later test reaches this fixture's hooks or counters.
    void TearDown() override { SetImpersonationSeams({}); }

    // How many times the user's rights were actually taken; refused begins are not counted.
    std::atomic<int> begun_{0};
    std::atomic<bool> allowed_{true};
    // Hooks run inside the seams, so a test can look at the folder at the exact moment the rights
    // are taken and given back.
    std::function<void()> onBegin_ = [] {}, onEnd_ = [] {};
};

// Names Win32 trims ("l.exe ", "l.exe."), a running screen saver and ".INI":
// each moved by its exact name and recorded once over two passes, the first
// given the folder as written ("C:/...").
TEST_F(StartupNames, EveryNameIsActedOnOnce)
{
    ScratchDir dir;
    // The "\\?\" prefix makes Win32 keep the trailing space and dot in the names below. Without
    // it, "l.exe " and "l.exe." would both be trimmed to "l.exe".
    const std::wstring folder = L"\\\\?\\" + AnsiToWide(LongName(dir.Path())) + L"\\";
    const std::wstring names[] = {L"l.exe ", L"l.exe.", L"run.INI", L"saver.scr"};
    for (const std::wstring& name : names) ASSERT_TRUE(CopyWaiterW(folder + name, WideToAnsi(name)));  // no twins
    ASSERT_TRUE(WriteTextFile(dir / "desktop.ini", "[.ShellClassInfo]"));
    ChildProcess saver;
    // The screen saver is left running inside the folder; it must have ended by the time both
    // passes are done.
    ASSERT_TRUE(StartAndSettle(saver, dir / "saver.scr"));
    std::vector<std::wstring> listed;
    // The listing must return "run.INI" exactly once and leave out "desktop.ini", which stays in
    // place.
    ListFolderFilesW(AnsiToWide(dir.Path()), listed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), L"run.INI"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), L"desktop.ini"), 0);
    // The first pass gets the path with forward slashes, the second the usual form. The single
    // record per name shows both name the same folder.
    std::string written = dir.Path();
    std::replace(written.begin(), written.end(), '\\', '/');

    CheckStartupFolder(evkCommonStartup, AnsiToWide(written));
    CheckStartupFolder(evkCommonStartup, AnsiToWide(dir.Path()));

    EXPECT_TRUE(Ended(saver));
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "desktop.ini")));
    // Four names give four records in all: none for desktop.ini and none repeated by the second
    // pass.
    EXPECT_EQ(Recorded([](const TReportEvent&) { return true; }), 4);
    for (const std::wstring& name : names) {
        SCOPED_TRACE("\"" + WideToAnsi(name) + "\"");
        EXPECT_EQ(GetFileAttributesW((folder + name).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(GetFileAttributesW((folder + L"AutorunsDisabled\\" + name).c_str()), INVALID_FILE_ATTRIBUTES);
        // Records carry the long path without the "\\?\" prefix.
        const std::string path = LongName(dir.Path()) + "\\" + WideToAnsi(name);
        // Only the ".INI" file is recorded as evmErrorExt; the others are recorded as
        // evmDangerExt.
        const int32_t message = name == L"run.INI" ? evmErrorExt : evmDangerExt;
        EXPECT_EQ(Recorded([&](const TReportEvent& e) { return e.Path.Str() == path && e.Event == message; }), 1);
    }
}

TEST_F(StartupNames, LinkToAProgramNamedOutsideTheCodePageIsFollowed)
{
    ScratchDir dir, other;
    // The two CJK characters lie outside the ANSI code page, so this program can be reached only
    // through the wide-character API.
    const std::wstring program = AnsiToWide(other.Path()) + L"\\\u4E2D\u6587.exe";
    ASSERT_TRUE(CopyWaiterW(program, "cjk"));
    {
        ComScope com;
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        ASSERT_TRUE(SUCCEEDED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())));
        link->SetPath(program.c_str());
        ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())));
        ASSERT_TRUE(SUCCEEDED(file->Save(AnsiToWide(dir / "cjk.lnk").c_str(), TRUE)));
    }
    WideChild running;
    // Started from the wide path; the check must end it while following the link.
    ASSERT_TRUE(running.Start(program));

    CheckStartupFolder(evkCommonStartup, AnsiToWide(dir.Path()));

    EXPECT_TRUE(running.Ended());
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "AutorunsDisabled\\cjk.lnk")));
    // Path and MD5 are both taken from the program the link points to, so a match shows the link
    // was followed to the real file.
    EXPECT_EQ(Recorded([&](const TReportEvent& e) {
                  return e.Event == evmAddFile && e.Path.Str() == WideToAnsiForRecord(program) &&
                         e.Md5.Str() == GetReadableFileMD5W(program);
              }),
              1);
}

TEST_F(StartupNames, UsersFolderIsChangedOnlyWithTheUsersRights)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "first.txt", "1"));
    // The file is still there when the rights are taken and already moved when they are given
    // back, so the move happened in between.
    onBegin_ = [&] { EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "first.txt"))) << "moved before the user's rights were taken"; };
    onEnd_ = [&] { EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "AutorunsDisabled\\first.txt"))) << "not moved as the user"; };
    CheckStartupFolder(evkUserStartup, AnsiToWide(dir.Path()));
    EXPECT_EQ(begun_, 1);
    // Reset so that the later passes don't check first.txt again.
    onBegin_ = onEnd_ = [] {};

    // Begins now fail, so the user's folder can't be changed. Two passes leave second.txt in
    // place, and it is still recorded only once.
    allowed_ = false;
    ASSERT_TRUE(WriteTextFile(dir / "second.txt", "2"));
    CheckStartupFolder(evkUserStartup, AnsiToWide(dir.Path()));
    CheckStartupFolder(evkUserStartup, AnsiToWide(dir.Path()));
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "second.txt"))) << "without the user's rights the file stays";
    EXPECT_EQ(Recorded([](const TReportEvent& e) { return e.Detail.Str() == "second.txt"; }), 1)
        << "a file left in place is recorded once";

    allowed_ = true;
    // The common folder is changed without taking any user's rights: begun_ stays at 1 and the
    // file moves anyway.
    CheckStartupFolder(evkCommonStartup, AnsiToWide(dir.Path()));
    EXPECT_EQ(begun_, 1) << "the common folder is the machine's";
    EXPECT_FALSE(FileExistsW(AnsiToWide(dir / "second.txt")));
}

// The rights taken are the folder's own user's: with another user at the
// console, that user's rights never change the folder.
TEST(UserStartupRights, OnlyTheFoldersOwnUsersRights)
{
    std::string sid, name;
    ASSERT_TRUE(GetConsoleUserSidAndName(sid, name));
    // No fixture here, so the seams are emptied and real impersonation is used.
    SetImpersonationSeams({});
    TRegEngine rec = SettingRef("arn_user_folder");
    WriteRegBool(rec, true);
    ForceDirectories(GetDataFolder());
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "drop.txt", "1"));
    // A SID that is not the console user's, so the file must stay where it is.
    CheckStartupFolder(evkUserStartup, AnsiToWide(dir.Path()), "S-1-5-21-9-9-9-1001");
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "drop.txt"))) << "another user's folder";
    CheckStartupFolder(evkUserStartup, AnsiToWide(dir.Path()), sid);
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "AutorunsDisabled\\drop.txt")));
}

// The folder Windows uses is named by "User Shell Folders" (expanded); one
// outside the profile is guarded, and the user told once over two set-ups.
TEST_F(StartupNames, RedirectedUserFolderIsGuardedAndToldOnce)
{
    std::string sid, name;
    ASSERT_TRUE(GetConsoleUserSidAndName(sid, name));
    // The tick count makes the folder name new on each run.
    const std::string outside = "C:\\redirected-" + std::to_string(GetTickCount()), folder = outside + "\\Start";
    // The value is expanded in the user's environment, where the variable lives.
    TRegEngine variable;
    variable.Root = kRootHKU;
    variable.Key = sid + "\\Environment";
    variable.Value = "QV_REDIRECTED";
    ASSERT_TRUE(ForceDirectories(folder) && WriteRegText(variable, AnsiToWide(outside)));
    const std::string key = sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const std::wstring named = L"%QV_REDIRECTED%\\Start";
    // The size is in bytes and includes the terminator. For 21 characters that is (21+1)*2 = 44.
    ASSERT_EQ(RegSetKeyValueW(HKEY_USERS, AnsiToWide(key).c_str(), L"Startup", REG_EXPAND_SZ, named.c_str(),
                              static_cast<DWORD>((named.size() + 1) * sizeof(wchar_t))),
              0);

    // Each round builds and destroys its own guard threads: two set-ups of one folder.
    for (const char* drop : {"drop.txt", "again.txt"}) {
        SCOPED_TRACE(drop);
        ASSERT_TRUE(WriteTextFile(folder + "\\" + drop, drop));
        TUserProtectionThreads guards;
        EXPECT_TRUE(WaitUntil([&] { return FileExistsW(AnsiToWide(folder + "\\AutorunsDisabled\\" + drop)); }, 15000));
    }
    // Exactly one change record for the redirected folder over both set-ups.
    EXPECT_EQ(Recorded([&](const TReportEvent& e) {
                  return e.Source == evkUserStartup && e.Event == evmChange && SameText(e.Path.Str(), folder);
              }),
              1);
    // Each set-up takes the user's rights at least once.
    EXPECT_GE(begun_, 2);
    RegDeleteKeyValueW(HKEY_USERS, AnsiToWide(key).c_str(), L"Startup");
    DeleteRegValue(variable);
    RemoveTree(outside);
}

}  // namespace

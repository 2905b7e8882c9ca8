// Startup folders against a locker that knows the guard: names Win32 cannot
// open as listed, screen savers, upper-case ".INI", link targets outside the
// code page (1252 here), and a user's folder put outside the profile. Under
// Wine impersonation changes nothing, so a seam stands for it: the move must
// happen between its start and its end, and not at all without it.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "ProgramCopies.h"
#include "RegistryUtils.h"
#include "uAutorunProcedures.h"
#include "uImpersonation.h"
#include "uRunFileFromSrv.h"
#include "uUserProtectionThreads.h"

namespace {

std::vector<TReportEvent> StartupEvents()
{
    std::vector<TReportEvent> events;
    for (const auto& entry : QueueSnapshot()) events.insert(events.begin(), entry.Event);  // oldest first
    return events;
}

bool MakeFileW(const std::wstring& path) { return CopyWaiterW(L"\\\\?\\" + path, "x"); }
bool ThereW(const std::wstring& path) { return GetFileAttributesW((L"\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES; }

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
        RemoveFile(GoodListPath());
        ClearEventQueue();
        SetImpersonationSeams({[this] {
                                   if (!allowed_) return false;
                                   ++begun_;
                                   onBegin_();
                                   return true;
                               },
                               [this] {
                                   onEnd_();
                                   ++ended_;
                               }});
    }
    void TearDown() override { SetImpersonationSeams({}); }

    std::atomic<int> begun_{0}, ended_{0};
    std::atomic<bool> allowed_{true};
    std::function<void()> onBegin_ = [] {}, onEnd_ = [] {};
};

TEST_F(StartupNames, NamesEndingInBlankOrDotAreMovedAndRecordedOnce)
{
    ScratchDir dir;
    const std::wstring folder = AnsiToWide(dir.Path());
    const std::wstring names[] = {L"l.exe ", L"l.exe."};
    for (const std::wstring& name : names) ASSERT_TRUE(MakeFileW(folder + L"\\" + name));
    std::string written = dir.Path();
    std::replace(written.begin(), written.end(), '\\', '/');

    CheckStartupFolder(evkCommonStartup, written);
    CheckStartupFolder(evkCommonStartup, dir.Path());

    const auto events = StartupEvents();
    ASSERT_EQ(events.size(), 2u);
    for (const std::wstring& name : names) {
        SCOPED_TRACE("\"" + WideToAnsi(name) + "\"");
        EXPECT_FALSE(ThereW(folder + L"\\" + name));
        EXPECT_TRUE(ThereW(folder + L"\\AutorunsDisabled\\" + name));
        const std::string path = LongName(dir.Path()) + "\\" + WideToAnsi(name);
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const TReportEvent& e) { return e.Path.Str() == path; }), 1);
    }
    for (const auto& event : events) EXPECT_EQ(event.Event, evmDangerExt) << "a program once Windows trims its name";
}

TEST_F(StartupNames, RunningScreenSaverIsEndedAndQuarantined)
{
    ScratchDir dir;
    ASSERT_TRUE(CopyWaiter(dir / "saver.scr"));
    ChildProcess saver;
    ASSERT_TRUE(StartAndSettle(saver, dir / "saver.scr"));

    CheckStartupFolder(evkCommonStartup, dir.Path());

    EXPECT_TRUE(Ended(saver));
    EXPECT_TRUE(FileExists(dir / "AutorunsDisabled\\saver.scr"));
    const auto events = StartupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Event, evmDangerExt);
}

TEST_F(StartupNames, OnlyLowerCaseIniIsPassedOver)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "desktop.ini", "[.ShellClassInfo]"));
    ASSERT_TRUE(WriteTextFile(dir / "run.INI", "[x]"));
    std::vector<std::wstring> listed;
    ListFolderFilesW(AnsiToWide(dir.Path()), listed);
    EXPECT_EQ(listed, std::vector<std::wstring>{L"run.INI"});

    CheckStartupFolder(evkCommonStartup, dir.Path());
    EXPECT_TRUE(FileExists(dir / "AutorunsDisabled\\run.INI"));
    EXPECT_TRUE(FileExists(dir / "desktop.ini"));
}

TEST_F(StartupNames, LinkToAProgramNamedOutsideTheCodePageIsFollowed)
{
    ScratchDir dir, other;
    const std::wstring program = AnsiToWide(other.Path()) + L"\\\u4E2D\u6587.exe";
    ASSERT_FALSE(FitsCodePage(program));
    ASSERT_TRUE(CopyWaiterW(program, "cjk"));
    {
        ComScope com;
        ComPtr<IShellLinkW> link;
        ASSERT_TRUE(SUCCEEDED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())));
        link->SetPath(program.c_str());
        ComPtr<IPersistFile> file;
        ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())));
        ASSERT_TRUE(SUCCEEDED(file->Save(AnsiToWide(dir / "cjk.lnk").c_str(), TRUE)));
    }
    WideChild running;
    ASSERT_TRUE(running.Start(program));

    CheckStartupFolder(evkCommonStartup, dir.Path());

    EXPECT_TRUE(running.Ended());
    EXPECT_TRUE(FileExists(dir / "AutorunsDisabled\\cjk.lnk"));
    const auto events = StartupEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Event, evmAddFile);
    EXPECT_EQ(events[0].Path.Str(), WideToAnsiForRecord(program));
    EXPECT_EQ(events[0].Md5.Str(), GetReadableFileMD5W(program));
}

TEST_F(StartupNames, UsersFolderIsChangedOnlyWithTheUsersRights)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "first.txt", "1"));
    onBegin_ = [&] { EXPECT_TRUE(FileExists(dir / "first.txt")) << "moved before the user's rights were taken"; };
    onEnd_ = [&] { EXPECT_TRUE(FileExists(dir / "AutorunsDisabled\\first.txt")) << "moved while acting as the user"; };
    CheckStartupFolder(evkUserStartup, dir.Path());
    EXPECT_EQ(begun_, 1);
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(FileExists(dir / "first.txt"));
    onBegin_ = onEnd_ = [] {};

    allowed_ = false;
    ASSERT_TRUE(WriteTextFile(dir / "second.txt", "2"));
    CheckStartupFolder(evkUserStartup, dir.Path());
    CheckStartupFolder(evkUserStartup, dir.Path());
    EXPECT_TRUE(FileExists(dir / "second.txt")) << "without the user's rights the file stays";
    const auto events = StartupEvents();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const TReportEvent& e) { return e.Detail.Str() == "second.txt"; }), 1)
        << "a file left in place is recorded once";

    allowed_ = true;
    CheckStartupFolder(evkCommonStartup, dir.Path());
    EXPECT_EQ(begun_, 1) << "the common folder is the machine's";
    EXPECT_FALSE(FileExists(dir / "second.txt"));
}

// The folder Windows uses comes from "User Shell Folders" (expanded); one
// outside the profile is guarded, and the user told once, whatever the
// number of set-ups.
TEST_F(StartupNames, RedirectedUserFolderIsGuardedAndToldOnce)
{
    std::string sid, name;
    ASSERT_TRUE(GetConsoleUserSidAndName(sid, name));
    const std::string outside = "C:\\redirected-" + std::to_string(GetTickCount());
    const std::string folder = outside + "\\Start";
    ASSERT_TRUE(ForceDirectories(folder));
    ASSERT_TRUE(SetEnvironmentVariableA("QV_REDIRECTED", outside.c_str()));
    const std::string userShell = sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, userShell.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr), 0);
    UniqueRegKey key(raw);
    std::wstring saved(1024, L'\0');
    DWORD savedSize = static_cast<DWORD>(saved.size() * sizeof(wchar_t)), savedType = 0;
    const bool hadValue =
        RegQueryValueExW(key.Get(), L"Startup", nullptr, &savedType, reinterpret_cast<BYTE*>(&saved[0]), &savedSize) == 0;
    const std::wstring named = L"%QV_REDIRECTED%\\Start";
    ASSERT_EQ(RegSetValueExW(key.Get(), L"Startup", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(named.c_str()),
                             static_cast<DWORD>((named.size() + 1) * sizeof(wchar_t))),
              0);

    const auto told = [&] {
        const auto events = StartupEvents();
        return std::count_if(events.begin(), events.end(), [&](const TReportEvent& e) {
            return e.Source == evkUserStartup && e.Event == evmChange && SameText(e.Path.Str(), folder);
        });
    };
    for (const char* drop : {"drop.txt", "again.txt"}) {
        SCOPED_TRACE(drop);
        ASSERT_TRUE(WriteTextFile(folder + "\\" + drop, drop));
        TUserProtectionThreads guards;
        EXPECT_TRUE(WaitUntil([&] { return FileExists(folder + "\\AutorunsDisabled\\" + drop); }, 15000));
        EXPECT_TRUE(WaitUntil([&] { return told() >= 1; }, 5000));
        guards.Terminate();
    }
    EXPECT_EQ(told(), 1);
    EXPECT_GE(begun_, 2);

    if (hadValue)
        RegSetValueExW(key.Get(), L"Startup", 0, savedType, reinterpret_cast<const BYTE*>(saved.c_str()), savedSize);
    else
        RegDeleteValueW(key.Get(), L"Startup");
    RemoveTree(outside);
}

}  // namespace

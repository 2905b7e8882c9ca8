// The hosts guard's decisions, run on the prefix's real hosts file, and the
// guard behind a folder watcher against a locker that rewrites the file.
#include "HostsFixture.h"
#include "qvWideText.h"
#include "SlotListener.h"
#include "qvProtocol.h"
#include "uDirWatchThread.h"
#include "uServiceMessThread.h"

#include <cstdio>
#include <cstring>

namespace {

// Mixed line ends and none at the end: the jail keeps them exactly.
const char* const kLockerHosts = "1.2.3.4 bank.example\n5.6.7.8 shop.example\r\r\n\tlast";
// The digest expected for version 10, whose stock text has no lines.
const char* const kEmptyDigest = "D41D8CD98F00B204E9800998ECF8427E";

using HostsGuard = HostsTest;

// Asserts exactly one change event and exactly one jail file. The file's name ends in _hosts, the
// event's path names it, and it holds the replaced text byte for byte.
void ExpectOneJailedChange(const std::string& replaced)
{
    const auto events = HostsEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Event, evmChange);
    const TStringList jail = JailFiles();
    ASSERT_EQ(jail.size(), 1u);
    EXPECT_TRUE(EndsWith(jail[0], "_hosts")) << jail[0];
    EXPECT_EQ(events[0].Path.Str(), JailFolder() + jail[0]);
    EXPECT_EQ(ReadTextFile(JailFolder() + jail[0]), replaced);
}

// No hosts event was queued and nothing was jailed.
void ExpectNothingDone()
{
    EXPECT_TRUE(HostsEvents().empty());
    EXPECT_TRUE(JailFiles().empty());
}

TEST_F(HostsGuard, FirstCallWritesStockBackupAndAllowList)
{
    DeleteSetting("hosts_guard");  // the files are made even with the guard off
    PutHosts(kLockerHosts);
    Guard();
    const int major = GetOSMajorVersion();
    // The backup is the stock text for this version, not the locker's text that was in the hosts
    // file.
    EXPECT_EQ(ReadTextFile(BackupHostsPath()), StockHostsText(major));
    EXPECT_EQ(AcceptedHostsDigest(), StockHostsDigest(major));
    EXPECT_EQ(GetFileMD5(BackupHostsPath()), StockHostsDigest(major));
    EXPECT_EQ(ReadTextFile(HostListPath()), "localhost@127.0.0.1\r\n");
    EXPECT_EQ(Hosts(), kLockerHosts) << "the guard is off";
    ExpectNothingDone();

    // A second pass must not overwrite a backup that already exists.
    WriteTextFile(BackupHostsPath(), "kept\r\n");
    Guard();
    EXPECT_EQ(ReadTextFile(BackupHostsPath()), "kept\r\n") << "an existing backup stays";
}

TEST_F(HostsGuard, StockTextOfEachVersionIsWrittenWithItsDigest)
{
    ScratchDir dir;
    const struct {
        int major;
        size_t lines;
        const char* digest;
    } versions[] = {{5, 19, "9FBBD19A171C5E3225647DC4E67D31A4"},
                    {6, 20, "D714455B6B7E7D967DF87A542ADD377F"},
                    {7, 21, "3688374325B992DEF12793500307566D"},
                    {10, 0, kEmptyDigest}};
    for (const auto& v : versions) {
        // The stock text follows the overridden version. Each write also sets the accepted digest
        // and leaves HostsBusy down.
        OverrideHostsMajorVersion(v.major);
        // Old text goes in first, so the checks show that the stock text replaced it.
        WriteTextFile(dir / "hosts", "old");
        WriteStockHosts(dir / "hosts");
        TStringList lines;
        ASSERT_TRUE(LoadLines(dir / "hosts", lines));
        EXPECT_EQ(lines.size(), v.lines) << v.major;
        EXPECT_EQ(GetFileMD5(dir / "hosts"), v.digest) << v.major;
        EXPECT_EQ(AcceptedHostsDigest(), v.digest) << v.major;
        EXPECT_FALSE(HostsBusy);
    }
}

TEST_F(HostsGuard, ModeZeroKeepsTheStockTextAndRestoresIt)
{
    SetSettingInt("hosts_change", 0);
    // With the stock text already in place, the first pass does nothing.
    Guard();
    ExpectNothingDone();
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));

    PutHosts(kLockerHosts);
    // The locker's text is jailed, the stock text is written back and its digest is accepted.
    Guard();
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));
    EXPECT_EQ(AcceptedHostsDigest(), StockHostsDigest(GetOSMajorVersion()));
    ExpectOneJailedChange(kLockerHosts);
}

TEST_F(HostsGuard, ModeZeroOnAVersionWithoutStockText)
{
    OverrideHostsMajorVersion(10);
    SetSettingInt("hosts_change", 0);
    WriteTextFile(BackupHostsPath(), "backup\r\n");
    PutHosts("accepted\r\n");
    // The current file is accepted, so the first pass leaves it even though it is not the stock
    // text.
    SetAcceptedHostsDigest(GetFileMD5(hosts_));
    Guard();
    EXPECT_EQ(AcceptedHostsDigest(), GetFileMD5(hosts_)) << "no stock digest to load";
    ExpectNothingDone();

    PutHosts(kLockerHosts);
    Guard();
    EXPECT_EQ(Hosts(), "") << "replaced by the (empty) stock text";
    EXPECT_EQ(AcceptedHostsDigest(), kEmptyDigest);
    ExpectOneJailedChange(kLockerHosts);
}

TEST_F(HostsGuard, ModeOneRestoresTheBackupAlsoOverAReadOnlyFile)
{
    const std::string backup = "127.0.0.1 localhost\r\n10.0.0.1 intranet\r\n";
    // Mode 1 restores the backup, whose digest is the accepted one.
    SetSettingInt("hosts_change", 1);
    WriteTextFile(BackupHostsPath(), backup);
    PutHosts(backup);
    SetAcceptedHostsDigest(GetFileMD5(BackupHostsPath()));
    Guard();
    ExpectNothingDone();

    PutHosts(kLockerHosts);
    Guard();
    EXPECT_EQ(Hosts(), backup);
    ExpectOneJailedChange(kLockerHosts);

    ForgetHostsRepairRecords();  // the same repair again would be recorded only a minute on
    PutHosts(kLockerHosts);
    // Read-only this time. The restore still happens and queues a second event.
    SetFileAttributesA(hosts_.c_str(), FILE_ATTRIBUTE_READONLY);
    Guard();
    EXPECT_EQ(Hosts(), backup) << "a read-only hosts file is restored too";
    EXPECT_EQ(HostsEvents().size(), 2u);
}

TEST_F(HostsGuard, DefaultOverridesChangeAndDeleteModes)
{
    // With hosts_default set, the stock text wins even though the change and delete modes both
    // name the backup.
    SetSettingBool("hosts_default", true);
    SetSettingInt("hosts_change", 1);
    SetSettingInt("hosts_delete", 1);
    WriteTextFile(BackupHostsPath(), "backup\r\n");
    SetAcceptedHostsDigest(GetFileMD5(BackupHostsPath()));
    PutHosts(kLockerHosts);
    Guard();
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));
    ExpectOneJailedChange(kLockerHosts);

    // Cleared so that only the deletion's event is counted.
    ClearEventQueue();
    RemoveFile(hosts_);
    Guard();
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));
    ASSERT_EQ(HostsEvents().size(), 1u);
    EXPECT_EQ(HostsEvents()[0].Event, evmDeleteFile);
}

TEST_F(HostsGuard, DeletionIsLoggedBeforeAnyRepair)
{
    WriteTextFile(BackupHostsPath(), "backup\r\n");
    const struct {
        int mode;  // hosts_delete; -1: missing
        bool restored;
        std::string content;
    } cases[] = {{-1, false, ""}, {2, false, ""}, {0, true, StockHostsText(GetOSMajorVersion())}, {1, true, "backup\r\n"}};
    for (const auto& c : cases) {
        ClearEventQueue();
        // Records from the previous case would otherwise hold back this case's repair.
        ForgetHostsRepairRecords();
        if (c.mode < 0)
            DeleteSetting("hosts_delete");
        else
            SetSettingInt("hosts_delete", c.mode);
        RemoveFile(hosts_);
        Guard();
        ASSERT_EQ(HostsEvents().size(), 1u) << c.mode;
        EXPECT_EQ(HostsEvents()[0].Event, evmDeleteFile);
        // A deletion event carries no path, because no text was replaced and nothing was jailed.
        EXPECT_TRUE(HostsEvents()[0].Path.Empty());
        EXPECT_EQ(FileExistsW(AnsiToWide(hosts_)), c.restored) << c.mode;
        if (c.restored) {
            EXPECT_EQ(Hosts(), c.content) << c.mode;
        }
    }

    // A repair that fails (a folder stands where the file was) still has its event.
    ClearEventQueue();
    ForgetHostsRepairRecords();
    SetSettingInt("hosts_delete", 0);
    RemoveFile(hosts_);
    // A folder at the hosts path makes the restore fail. The deletion event must still be queued
    // and the busy flag must be down.
    ASSERT_TRUE(CreateDirectoryA(hosts_.c_str(), nullptr));
    Guard();
    EXPECT_EQ(HostsEvents().size(), 1u);
    EXPECT_FALSE(HostsBusy) << "cleared on the way out of a failed pass";
    RemoveDirectoryA(hosts_.c_str());
}

TEST_F(HostsGuard, GuardOffOrBusyDoesNothing)
{
    SetSettingInt("hosts_change", 0);
    SetSettingInt("hosts_delete", 0);
    // With the guard off, neither the changed file nor the deleted file is repaired, although both
    // modes are set to act.
    DeleteSetting("hosts_guard");
    PutHosts(kLockerHosts);
    Guard();
    RemoveFile(hosts_);
    Guard();
    EXPECT_FALSE(FileExistsW(AnsiToWide(hosts_)));
    ExpectNothingDone();

    SetSettingBool("hosts_guard", true);
    PutHosts(kLockerHosts);
    // The flag is set from outside, as though a write were already under way, so this pass leaves
    // the file untouched.
    HostsBusy = true;
    Guard();
    EXPECT_EQ(Hosts(), kLockerHosts);
    ExpectNothingDone();
    EXPECT_FALSE(HostsBusy) << "the pass that found the flag clears it";
}

TEST_F(HostsGuard, FilterCommentsOutWholeLinesWithRejectedPairs)
{
    SetSettingInt("hosts_change", 2);
    const std::string allowed = "# only allowed\n127.0.0.1 localhost\n";
    PutHosts(allowed);
    Guard();
    EXPECT_EQ(Hosts(), allowed) << "not rewritten when nothing is rejected (LF line ends kept)";
    ExpectNothingDone();

    // Line three pairs an address with a host not on the list, and line four adds evil.example
    // beside an allowed name. Each whole line gets a leading #, with its spacing and tail kept.
    const std::string locked =
        "# comment\r\n127.0.0.1       localhost\r\n10.0.0.1\tbank.example\r\n"
        "127.0.0.1  LOCALHOST evil.example # note\r\n";
    PutHosts(locked);
    Guard();
    EXPECT_EQ(Hosts(), "# comment\r\n127.0.0.1       localhost\r\n#10.0.0.1\tbank.example\r\n"
                       "#127.0.0.1  LOCALHOST evil.example # note\r\n");
    ExpectOneJailedChange(locked);

    const std::string filtered = Hosts();
    // A second pass over the filtered text changes nothing and queues no new event.
    Guard();
    EXPECT_EQ(Hosts(), filtered);
    EXPECT_EQ(HostsEvents().size(), 1u);

    // Without an allow-list nothing counts as rejected.
    RemoveFile(HostListPath());
    PutHosts(locked);
    TReportEvent event;
    InitReportEvent(event);
    // Called directly with no allow-list, the filter returns false and leaves the file as it was.
    EXPECT_FALSE(FilterHostsFile(hosts_, event));
    EXPECT_EQ(Hosts(), locked);
    EXPECT_FALSE(HostsBusy);
}

TEST(HostPairs, CommentOutMatchesAddressAndHostIgnoringCase)
{
    // A line is commented when its first field is the address of a pair and any later name on it
    // matches that pair's host, ignoring case. Lines already commented, the reversed order, blank
    // lines and an address with no host stay as they are.
    TStringList lines = {"1.2.3.4\t\tEVIL.example   # tail",
                         "#1.2.3.4 evil.example",
                         "  5.6.7.8   good.example",
                         "evil.example 1.2.3.4",
                         "",
                         "9.9.9.9 good.example evil.example",
                         "1.2.3.4"};
    CommentOutHostPairs(lines, {"evil.example@1.2.3.4", "evil.example@9.9.9.9"});
    EXPECT_EQ(lines, (TStringList{"#1.2.3.4\t\tEVIL.example   # tail",
                                  "#1.2.3.4 evil.example",
                                  "  5.6.7.8   good.example",
                                  "evil.example 1.2.3.4",
                                  "",
                                  "#9.9.9.9 good.example evil.example",
                                  "1.2.3.4"}));
}

TEST_F(HostsGuard, WatcherPutsBackWhatALockerWrites)
{
    const std::string backup = "127.0.0.1 localhost\r\n";
    SetSettingInt("hosts_change", 1);
    WriteTextFile(BackupHostsPath(), backup);
    PutHosts(backup);
    SetAcceptedHostsDigest(GetFileMD5(BackupHostsPath()));
    // The watcher calls the real handler from its own thread when the hosts folder changes.
    auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(Folder()), 0, OnHostsFolderChanged);

    // The locker's text is written through an unshared handle that is closed straight away, so the
    // guard can open the file.
    HANDLE file = CreateFileA(hosts_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    WriteFile(file, kLockerHosts, static_cast<DWORD>(strlen(kLockerHosts)), &done, nullptr);
    CloseHandle(file);
    const DWORD start = GetTickCount();
    // About a quarter of a second on a quiet machine; the bound is for a loaded one.
    EXPECT_TRUE(WaitUntil([] { return Hosts() == "127.0.0.1 localhost\r\n"; }, 10000));
    const DWORD took = GetTickCount() - start;
    // Once put back, the file must keep the backup for 800 ms while the watcher is still running.
    EXPECT_TRUE(HoldsFor([&] { return Hosts() == backup; }, 800)) << "and stays put back";
    EXPECT_EQ(Hosts(), backup);
    ExpectOneJailedChange(kLockerHosts);
    // Stopped before TearDown writes the original file back, so that write is not handled as a
    // locker's.
    StopAndFree(watcher);
    // Printed, not asserted, because the delay depends on the machine's load.
    std::printf("the hosts file was put back %lu ms after the locker wrote it\n", static_cast<unsigned long>(took));
}

}  // namespace

// Lockers mark the hosts file read-only, hidden and system, and Windows will
// not write over such a file. Wine running as root writes anyway, so what is
// checked is what Wine keeps: the marks before, and that each repair cleared
// them before it wrote.
TEST_F(HostsGuard, EveryWriteClearsTheMarksALockerSets)
{
    constexpr DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const auto markedLocker = [&] {
        PutHosts(kLockerHosts);
        SetFileAttributesA(hosts_.c_str(), kMarks);
        // Returns whether the marks took, so each case starts from a marked file.
        return (GetFileAttributesA(hosts_.c_str()) & kMarks) == kMarks;
    };
    WriteTextFile(BackupHostsPath(), "backup\r\n");
    // Modes 0, 1 and 2 write the stock text, the backup and the filtered text, and each must clear
    // the marks before writing.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        SetSettingInt("hosts_change", mode);
        ASSERT_TRUE(markedLocker()) << "Wine keeps the marks";
        Guard();
        // Only a change is checked, since each mode writes different text.
        EXPECT_NE(Hosts(), kLockerHosts);
        EXPECT_EQ(GetFileAttributesA(hosts_.c_str()) & kMarks, 0u);
    }
    // The change mode is removed, so only the install writes here, and it must clear the marks as
    // well.
    DeleteSetting("hosts_change");
    const std::string source = MakeTempFileName();
    WriteTextFile(source, "127.0.0.1 localhost\r\n");
    ASSERT_TRUE(markedLocker());
    TMSlotMessage install = MakeRequest(proto::kControl, proto::kInstallHosts, "", source);
    DispatchCommand(install);
    EXPECT_EQ(Hosts(), "127.0.0.1 localhost\r\n") << "the user's save is installed";
    EXPECT_EQ(GetFileAttributesA(hosts_.c_str()) & kMarks, 0u);
    RemoveFile(source);
}

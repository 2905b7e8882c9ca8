// The hosts manager's commands, handed to the dispatcher as the command thread
// would: copy out (13/15), install (13/17) and the allow-list (43, 44, 45).
#include "HostsFixture.h"
#include "qvWideText.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "uHostsTransfer.h"
#include "SlotListener.h"
#include "uServiceMessThread.h"

namespace {

using HostsCommands = HostsTest;

// Bool carries the install's backup flag. Only the install tests set it.
TMSlotMessage HostsRequest(int32_t a, const std::string& path, bool withBackup = false)
{
    TMSlotMessage m = MakeRequest(proto::kControl, a, "", path);
    m.Bool = withBackup;
    return m;
}

// Runs 13/15 and returns the answer that reached the tray's slot.
TMSlotMessage CopyOut(SlotListener& tray, const std::string& target)
{
    DispatchCommand(HostsRequest(proto::kCopyHostsOut, target));
    TMSlotMessage answer;
    // Cleared first, so a wait that times out returns a blank message rather than leftover fields.
    ClearMailSlotMessage(answer);
    EXPECT_TRUE(tray.Next(answer, 2000)) << "13/15 always answers";
    return answer;
}

TEST(HostsTransferPath, OnlyTemporaryNamesDirectlyInTheTemporaryFolder)
{
    // Good names sit directly in TEMP and end in qrv.~tmp, in any case. The bad list rejects
    // relative names, UNC, device and long-path prefixes, dot segments, doubled separators, stream
    // colons, trailing dots or spaces, wildcards, trailing separators, subfolders, other folders
    // and the hosts file itself.
    const std::string temp = ExcludeTrailingBackslash(GetEnvVar("TEMP"));
    for (const std::string& good : {temp + "\\12-3-2024_5qrv.~tmp", temp + "\\xQRV.~TMP", MakeTempFileName()})
        EXPECT_TRUE(IsHostsTransferPath(AnsiToWide(good))) << good;
    for (const std::string& bad :
         {std::string(), std::string("qrv.~tmp"), std::string("x\\1qrv.~tmp"), std::string("\\\\srv\\share\\1qrv.~tmp"),
          std::string("\\\\.\\PhysicalDrive0\\qrv.~tmp"), "\\\\?\\" + temp + "\\1qrv.~tmp", temp + "\\..\\1qrv.~tmp",
          temp + "\\.\\1qrv.~tmp", temp + "\\\\1qrv.~tmp", temp + "\\a.txt:1qrv.~tmp", temp + "\\1qrv.~tmp.",
          temp + "\\1qrv.~tmp ", temp + "\\*qrv.~tmp", temp + "\\1qrv.~tmp\\", temp + "\\sub\\1qrv.~tmp",
          std::string("C:\\x\\12-3-2024_5qrv.~tmp"), GetSystemFolder() + "1qrv.~tmp", std::string("D:\\qrv.~tmp"),
          std::string("C:\\windows\\system32\\drivers\\etc\\hosts")})
        EXPECT_FALSE(IsHostsTransferPath(AnsiToWide(bad))) << bad;
    // A name the code page cannot spell is a name like any other.
    EXPECT_TRUE(IsHostsTransferPath(AnsiToWide(temp) + L"\\\u03A9\u4E2Dqrv.~tmp"));
    // Here the Greek letter names a subfolder, so the path is rejected for its depth, not for its
    // characters.
    EXPECT_FALSE(IsHostsTransferPath(AnsiToWide(temp) + L"\\\u03A9\\1qrv.~tmp"));
}

TEST_F(HostsCommands, CopyOutAnswersOnTheTraySlot)
{
    SlotListener tray(kTraySlot);
    const std::string target = MakeTempFileName();
    TMSlotMessage answer = CopyOut(tray, target);
    EXPECT_EQ(answer.Type, proto::kControl);
    EXPECT_EQ(answer.A, proto::kHostsCopyResult);
    EXPECT_EQ(answer.B, proto::kCopied);
    EXPECT_EQ(answer.Data.Str(), target);
    EXPECT_EQ(ReadTextFile(target), Hosts());
    // Copy-out makes the guard's files first, so the backup exists even though SetUp removed it.
    EXPECT_TRUE(FileExistsW(AnsiToWide(BackupHostsPath()))) << "the guard's files are made first";

    // The copy is always a new file: an existing one is never written through.
    const std::string first = ReadTextFile(target);
    PutHosts("changed\r\n");
    // The target now exists. The copy fails and the file keeps its first content, even though the
    // hosts text has changed.
    EXPECT_EQ(CopyOut(tray, target).B, proto::kCopyFailed);
    EXPECT_EQ(ReadTextFile(target), first);
    RemoveFile(target);
    EXPECT_EQ(CopyOut(tray, target).B, proto::kCopied);
    EXPECT_EQ(ReadTextFile(target), "changed\r\n");
    RemoveFile(target);

    // Without a hosts file the answer is kNoHostsFile, and not even an empty target is made.
    RemoveFile(hosts_);
    answer = CopyOut(tray, target);
    EXPECT_EQ(answer.B, proto::kNoHostsFile);
    EXPECT_FALSE(FileExistsW(AnsiToWide(target))) << "no file without a hosts file";
}

TEST_F(HostsCommands, CopyOutRefusesOtherTargets)
{
    SlotListener tray(kTraySlot);
    ScratchDir dir;
    // A folder with a qualifying name must neither be written as a file nor removed.
    const std::string folderTarget = dir / "dirqrv.~tmp";
    ASSERT_TRUE(CreateDirectoryA(folderTarget.c_str(), nullptr));
    const std::string plain = dir / "victim.txt";
    // Each target is refused: a name without the temporary ending, a dot-dot segment, an existing
    // folder and a named stream on an ordinary file.
    for (const std::string& target : {plain, dir / "sub\\..\\xqrv.~tmp", folderTarget, dir / "victim.txt:sqrv.~tmp"}) {
        EXPECT_EQ(CopyOut(tray, target).B, proto::kCopyFailed) << target;
    }
    EXPECT_FALSE(FileExistsW(AnsiToWide(plain)));
    EXPECT_FALSE(FileExistsW(AnsiToWide(dir / "xqrv.~tmp")));
    EXPECT_TRUE(DirectoryExists(folderTarget));
}

TEST_F(HostsCommands, InstallReplacesTheHostsFileInPlace)
{
    WriteTextFile(BackupHostsPath(), "backup\r\n");
    // An arbitrary accepted digest, used to see whether an install without a backup leaves it
    // alone.
    SetAcceptedHostsDigest("0123456789ABCDEF0123456789ABCDEF");
    const std::string source = MakeTempFileName();
    WriteTextFile(source, "127.0.0.1 localhost\r\n10.0.0.1 intranet\r\n");
    // The hosts file is read-only, and the install must replace it anyway.
    SetFileAttributesA(hosts_.c_str(), FILE_ATTRIBUTE_READONLY);

    DispatchCommand(HostsRequest(proto::kInstallHosts, source));
    EXPECT_EQ(Hosts(), "127.0.0.1 localhost\r\n10.0.0.1 intranet\r\n");
    EXPECT_EQ(ReadTextFile(BackupHostsPath()), "backup\r\n") << "Bool clear: the backup stays";
    EXPECT_EQ(AcceptedHostsDigest(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_FALSE(HostsBusy);

    // With Bool set, the backup becomes a copy of the new hosts text and the accepted digest
    // becomes the new file's MD5.
    DispatchCommand(HostsRequest(proto::kInstallHosts, source, true));
    EXPECT_EQ(ReadTextFile(BackupHostsPath()), Hosts());
    EXPECT_EQ(AcceptedHostsDigest(), GetFileMD5(hosts_));
    RemoveFile(source);
}

// The install holds no command behind it: the passes its write wakes know the
// text for the user's own, until the file holds other text.
TEST_F(HostsCommands, TheInstallsOwnChangeIsLeftByThePassItWakes)
{
    // Mode 0 puts the stock text back over anything unaccepted. The installed text surviving two
    // passes therefore shows it is known as the user's.
    SetSettingInt("hosts_change", 0);
    const std::string source = MakeTempFileName();
    WriteTextFile(source, "10.0.0.1 intranet\r\n");
    DispatchCommand(HostsRequest(proto::kInstallHosts, source));
    Guard();
    EXPECT_EQ(Hosts(), "10.0.0.1 intranet\r\n");
    EXPECT_TRUE(HostsEvents().empty());
    Guard();
    EXPECT_EQ(Hosts(), "10.0.0.1 intranet\r\n") << "one write may wake several passes";
    // Different text ends that exemption, and mode 0 then restores the stock text.
    PutHosts("6.6.6.6 bank.example\r\n");
    Guard();
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion())) << "other text is judged as any other";
    RemoveFile(source);
}

TEST_F(HostsCommands, InstallFromAMissingSourceOnlyRefreshesTheBackup)
{
    WriteTextFile(BackupHostsPath(), "backup\r\n");
    const std::string before = Hosts();
    // The source is missing, so the hosts file stays. With Bool set, the backup is still refreshed
    // from the current file and its digest is accepted.
    DispatchCommand(HostsRequest(proto::kInstallHosts, MakeTempFileName(), true));
    EXPECT_EQ(Hosts(), before);
    EXPECT_EQ(ReadTextFile(BackupHostsPath()), before);
    EXPECT_EQ(AcceptedHostsDigest(), GetFileMD5(BackupHostsPath()));
}

TEST_F(HostsCommands, InstallRefusesOtherSources)
{
    ScratchDir dir;
    WriteTextFile(BackupHostsPath(), "backup\r\n");
    const std::string before = Hosts();
    WriteTextFile(dir / "secret.txt", "secret\r\n");
    ASSERT_TRUE(CreateDirectoryA((dir / "dirqrv.~tmp").c_str(), nullptr));
    // An ordinary name, a dot-dot path and a folder with the temporary ending. Bool is set each
    // time, and still not even the backup is refreshed.
    for (const std::string& source : {dir / "secret.txt", dir / "sub\\..\\secret.txt", dir / "dirqrv.~tmp"}) {
        DispatchCommand(HostsRequest(proto::kInstallHosts, source, true));
        EXPECT_EQ(Hosts(), before) << source;
        EXPECT_EQ(ReadTextFile(BackupHostsPath()), "backup\r\n") << "nothing at all is done";
    }
}

// Each test gets its own reply slot. SetUp asserts the slot is active, so no test waits on a slot
// that cannot receive anything.
class HostListCommands : public HostsTest {
protected:
    void SetUp() override
    {
        HostsTest::SetUp();
        reply_ = std::make_unique<SlotListener>(MakeReplySlotName());
        ASSERT_TRUE(reply_->Active());
    }
    // Sends one allow-list command and returns Bool of the reply.
    bool Ask(uint8_t type, const std::string& entry)
    {
        // 43 looks up an entry, 44 adds one and 45 deletes one, as the tests below show.
        TMSlotMessage m = MakeRequest(type, 0, "", entry);
        m.Bool = type == 43 || type == 45;  // a stale value must not come back
        m.Mess1.Set(reply_->Name());
        DispatchCommand(m);
        TMSlotMessage answer;
        // The reply echoes the command type and the entry in Data. Bool is the result.
        EXPECT_TRUE(reply_->Next(answer, 2000)) << static_cast<int>(type);
        EXPECT_EQ(answer.Type, type);
        EXPECT_EQ(answer.Data.Str(), entry);
        return answer.Bool;
    }
    std::unique_ptr<SlotListener> reply_;
};

TEST_F(HostListCommands, AddLookupDeleteIgnoreCase)
{
    // Without an allow-list file, a lookup and a delete both answer false and create nothing.
    EXPECT_FALSE(Ask(43, "localhost@127.0.0.1")) << "no allow-list yet";
    EXPECT_FALSE(Ask(45, "localhost@127.0.0.1"));
    EXPECT_FALSE(FileExistsW(AnsiToWide(HostListPath()))) << "nothing written by a lookup or a delete";

    EXPECT_TRUE(Ask(44, "bank.example@10.0.0.1"));
    EXPECT_EQ(ReadTextFile(HostListPath()), "bank.example@10.0.0.1\r\n") << "created with only the entry";
    WriteTextFile(HostListPath(), "localhost@127.0.0.1\r\nbank.example@10.0.0.1\r\n");
    // Adding an entry already present, differing only in case, answers true and appends nothing.
    EXPECT_TRUE(Ask(44, "BANK.Example@10.0.0.1"));
    EXPECT_EQ(ReadTextFile(HostListPath()), "localhost@127.0.0.1\r\nbank.example@10.0.0.1\r\n") << "no second line";

    EXPECT_TRUE(Ask(43, "Bank.Example@10.0.0.1"));
    // Same host, other address: no match. Entries compare as whole host@address pairs.
    EXPECT_FALSE(Ask(43, "bank.example@10.0.0.2"));
    EXPECT_FALSE(Ask(45, "absent@1.1.1.1"));
    // The delete matches regardless of case and removes the line as it was stored.
    EXPECT_TRUE(Ask(45, "LOCALHOST@127.0.0.1"));
    EXPECT_EQ(ReadTextFile(HostListPath()), "bank.example@10.0.0.1\r\n");
}

// Adds append a line each, so a reader holding the list (as the hosts manager
// may) does not stop them, and the list stops growing at its cap.
TEST_F(HostListCommands, AddsAppendAndStopAtTheCap)
{
    WriteTextFile(HostListPath(), "localhost@127.0.0.1");  // no line end: the add supplies one
    {
        // The reader shares read and write and stays open across the add, and the add must still
        // succeed.
        UniqueHandle reader(CreateFileA(HostListPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(reader);
        EXPECT_TRUE(Ask(44, "a.example@10.0.0.1"));
    }
    EXPECT_EQ(ReadTextFile(HostListPath()), "localhost@127.0.0.1\r\na.example@10.0.0.1\r\n");

    TStringList full;
    // 10000 entries: the add below is refused and succeeds again after one delete, so this count
    // is the cap.
    for (int i = 0; i < 10000; ++i) full.push_back("h" + std::to_string(i) + "@10.0.0.1");
    ASSERT_TRUE(SaveLines(HostListPath(), full));
    EXPECT_FALSE(Ask(44, "one.more@10.0.0.1")) << "past the cap";
    EXPECT_TRUE(Ask(44, "h7@10.0.0.1")) << "an entry already there still answers yes";
    EXPECT_FALSE(Ask(43, "one.more@10.0.0.1"));
    EXPECT_TRUE(Ask(45, "h1@10.0.0.1"));
    EXPECT_TRUE(Ask(44, "one.more@10.0.0.1")) << "a delete makes room";
}

TEST_F(HostListCommands, RepliesGoOnlyToReplySlots)
{
    SlotListener tray(kTraySlot);
    WriteTextFile(HostListPath(), "localhost@127.0.0.1\r\n");
    for (const char* slot : {"Quorvane\\tray", "", "..\\..\\tray"}) {
        // For each slot the order is lookup, add, delete. Each add is undone by the delete that
        // follows it, and the file check below relies on that order.
        for (uint8_t type : {43, 44, 45}) {
            TMSlotMessage m = MakeRequest(type, 0, "", "x@1.1.1.1");
            m.Mess1.Set(slot);
            DispatchCommand(m);
        }
    }
    EXPECT_TRUE(tray.Drain(300).empty());
    EXPECT_TRUE(reply_->Drain(100).empty());
    EXPECT_EQ(ReadTextFile(HostListPath()), "localhost@127.0.0.1\r\n") << "added and deleted again";
}

}  // namespace

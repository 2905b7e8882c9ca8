// 13/15, 13/17 and 42 open the caller's file as the console user. Wine's
// impersonation changes no result, so a seam stands for it: the file is
// changed as the impersonation begins and the command must see that change,
// every impersonation is reverted, and without a console user nothing is opened.
#include <functional>

#include "HostsFixture.h"
#include "qvWideText.h"
#include "SlotListener.h"
#include "TestServiceLog.h"
#include "qvProtocol.h"
#include "uImpersonation.h"
#include "uLogThread.h"
#include "uServiceMessThread.h"

namespace {

// Wraps each test in impersonation seams. A begin that is refused stands for the case with no
// console user. begun_ and ended_ let a test check that each impersonation that took hold was
// reverted.
class AsConsoleUser : public HostsTest {
protected:
    void SetUp() override
    {
        HostsTest::SetUp();
        // The comma operator counts and then calls the hook. A refused begin does neither and
        // returns false, so begun_ counts only impersonations that took hold.
        SetImpersonationSeams({[this] {
                                   if (allowed_) ++begun_, onBegin_();
                                   return allowed_;
                               },
                               [this] { ++ended_, onEnd_(); }});
    }
    void TearDown() override
    {
        // Empty seams are put back so that later tests do not call these lambdas, which capture
        // this.
        SetImpersonationSeams({});
        HostsTest::TearDown();
    }
    // The listener opens before dispatch so the answer cannot reach the slot before anyone reads
    // it. The slot name travels in Mess1. A missing answer fails the test and returns a default
    // message.
    TMSlotMessage Ask(TMSlotMessage request, const std::string& slot)
    {
        SlotListener listener(slot);
        request.Mess1.Set(slot);
        DispatchCommand(request);
        TMSlotMessage answer;
        EXPECT_TRUE(listener.Next(answer, 2000)) << "always answered";
        return answer;
    }
    int32_t CopyOut(const std::string& target)
    {
        // Copy-out replies are read on the tray slot. The result code is in B.
        return Ask(MakeRequest(proto::kControl, proto::kCopyHostsOut, "", target), kTraySlot).B;
    }
    TMSlotMessage DigestAnswer(const std::string& path)
    {
        // Digest replies come on a fresh reply slot. Mess holds the hex digest and B the outcome
        // code.
        return Ask(MakeRequest(proto::kFileMd5, 0, "", path), MakeReplySlotName());
    }
    std::string Digest(const std::string& path) { return DigestAnswer(path).Mess.Str(); }

    int begun_ = 0, ended_ = 0;
    bool allowed_ = true;
    std::function<void()> onBegin_ = [] {}, onEnd_ = [] {};
};

TEST_F(AsConsoleUser, CopyOutIsWrittenAsTheUser)
{
    const std::string target = MakeTempFileName();
    // The check runs inside the end seam. The copy must already hold the hosts text when the
    // revert starts, which shows it was written while impersonating.
    onEnd_ = [&] { EXPECT_EQ(ReadTextFile(target), Hosts()) << "written before the revert"; };
    EXPECT_EQ(CopyOut(target), proto::kCopied);
    onEnd_ = [] {};
    // The name now exists, so the copy is refused. It is still impersonated, which brings begun_
    // to 2.
    EXPECT_EQ(CopyOut(target), 1) << "an existing name is refused";
    EXPECT_EQ(begun_, 2);
    RemoveFile(target);
    // The begin seam now fails. Nothing is counted, and no file may appear.
    allowed_ = false;
    EXPECT_EQ(CopyOut(target), proto::kNotConsoleUser) << "no console user";
    EXPECT_FALSE(FileExistsW(AnsiToWide(target)));
    EXPECT_EQ(ended_, begun_);
}

TEST_F(AsConsoleUser, InstallReadsTheSourceAsTheUser)
{
    const std::string before = Hosts();
    const std::string source = MakeTempFileName(), folder = MakeTempFileName();
    ASSERT_TRUE(WriteTextFile(source, "10.0.0.1 before\r\n") && CreateDirectoryA(folder.c_str(), nullptr));
    // The source changes only when impersonation begins, so the installed text proves the read
    // happened under it.
    onBegin_ = [&] { WriteTextFile(source, "10.0.0.2 as-user\r\n"); };
    onEnd_ = [&] { EXPECT_EQ(Hosts(), before) << "the hosts file is the service's own, written after the revert"; };
    DispatchCommand(MakeRequest(proto::kControl, proto::kInstallHosts, "", source));
    onEnd_ = [] {};
    EXPECT_EQ(Hosts(), "10.0.0.2 as-user\r\n");
    // A folder and a missing name are also tried as sources. Each one still begins an
    // impersonation, which brings the count to three.
    for (const std::string& unread : {folder, MakeTempFileName()})
        DispatchCommand(MakeRequest(proto::kControl, proto::kInstallHosts, "", unread));
    EXPECT_EQ(begun_, 3);
    allowed_ = false;
    // The old text is put back so that the refused install below can be told apart from the
    // earlier one.
    ASSERT_TRUE(PutHosts(before));
    TMSlotMessage withBackup = MakeRequest(proto::kControl, proto::kInstallHosts, "", source);
    // Bool asks for a backup as well. With no console user, even the backup is not written.
    withBackup.Bool = true;
    DispatchCommand(withBackup);
    EXPECT_EQ(Hosts(), before) << "no console user: nothing installed";
    EXPECT_FALSE(FileExistsW(AnsiToWide(BackupHostsPath())));
    EXPECT_EQ(ended_, begun_);
    RemoveDirectoryA(folder.c_str());
    RemoveFile(source);
}

TEST_F(AsConsoleUser, FileDigestIsTakenAsTheUser)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "data.bin", "before"));
    onBegin_ = [&] { WriteTextFile(dir / "data.bin", "as user"); };
    // The end seam changes the file again. The expected digest is of the text present during
    // impersonation, not before it or after it.
    onEnd_ = [&] { WriteTextFile(dir / "data.bin", "after"); };
    EXPECT_EQ(Digest(dir / "data.bin"), MD5DigestToHex(MD5OfString("as user")));
    // A missing file digests to an empty answer but still impersonates, so begun_ is 2.
    EXPECT_EQ(Digest(dir / "missing.bin"), "");
    EXPECT_EQ(begun_, 2);
    allowed_ = false;
    EXPECT_EQ(Digest(dir / "data.bin"), "") << "no console user: answered as for a missing file";
    EXPECT_EQ(ended_, begun_);
}

// The service's log lines are in code page 1251.
std::string In1251(const wchar_t* text)
{
    char buffer[256] = {};
    // Passing -1 makes the count include the terminating null, so n-1 bytes are kept. If the text
    // does not fit in the buffer, the call fails, n is 0 and the result is empty.
    const int n = WideCharToMultiByte(1251, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return std::string(buffer, n > 0 ? n - 1 : 0);
}

// Without a console user each of the three commands tells the tray why, and
// the log says so once for the whole run of refusals, again after a success.
TEST_F(AsConsoleUser, RefusalsSayWhyAndAreLoggedOnce)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "data.bin", "data"));
    const std::string source = MakeTempFileName();
    ASSERT_TRUE(WriteTextFile(source, "10.0.0.1 refused\r\n"));
    const std::string before = Hosts();
    ScratchDir logs;
    TestServiceLog serviceLog(logs / "service.log");
    // One success before the refusals, so the first refusal opens a run.
    EXPECT_EQ(Digest(dir / "data.bin"), MD5DigestToHex(MD5OfString("data")));
    allowed_ = false;
    for (int round = 0; round < 2; ++round) {
        // The missing console user is reported before the name is judged at all: a path outside
        // the temporary folder gets the same answer.
        for (const std::string& name : {MakeTempFileName(), std::string("C:\\not-a-transfer-name.txt")})
            EXPECT_EQ(CopyOut(name), proto::kNotConsoleUser) << name;
        const TMSlotMessage install = Ask(MakeRequest(proto::kControl, proto::kInstallHosts, "", source), kTraySlot);
        EXPECT_EQ(install.A, proto::kHostsCopyResult);
        EXPECT_EQ(install.B, proto::kNotConsoleUser);
        // The refused install answers on the tray slot and echoes the source path in Data.
        EXPECT_EQ(install.Data.Str(), source);
        const TMSlotMessage digest = DigestAnswer(dir / "data.bin");
        EXPECT_EQ(digest.Mess.Str(), "");
        EXPECT_EQ(digest.B, proto::kDigestNotConsoleUser);
    }
    EXPECT_EQ(Hosts(), before);
    // A success ends the run, so the next refusal is logged again. There are two runs here (both
    // rounds, then the last call), which makes two lines.
    allowed_ = true;
    EXPECT_EQ(DigestAnswer(dir / "data.bin").B, proto::kDigestAnswered);
    allowed_ = false;
    EXPECT_EQ(DigestAnswer(dir / "data.bin").B, proto::kDigestNotConsoleUser);
    serviceLog.End();

    TStringList lines;
    ASSERT_TRUE(LoadLines(logs / "service.log", lines));
    int refusals = 0;
    // Counts the lines that contain the refusal phrase, encoded as the log writes it. Each bool
    // adds 0 or 1.
    for (const std::string& line : lines) refusals += line.find(In1251(L"пользователя консоли")) != std::string::npos;
    EXPECT_EQ(refusals, 2) << "one line per run of refusals";
    RemoveFile(source);
}

// A file over the limit is not digested on the command thread: the answer
// says it is too large.
TEST_F(AsConsoleUser, ALongFileIsNotDigested)
{
    ScratchDir dir;
    // Gives the file its size by moving the pointer to the size and calling SetEndOfFile, so the
    // test writes no data bytes.
    auto sized = [&](const std::string& name, int64_t size) {
        UniqueHandle file(CreateFileA((dir / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        LARGE_INTEGER end;
        end.QuadPart = size;
        return file && SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
    };
    // One byte past kDigestSizeLimit is enough for the refusal.
    ASSERT_TRUE(sized("long.bin", proto::kDigestSizeLimit + 1));
    const TMSlotMessage tooLong = DigestAnswer(dir / "long.bin");
    EXPECT_EQ(tooLong.Mess.Str(), "");
    EXPECT_EQ(tooLong.B, proto::kDigestTooLarge);
}

}  // namespace

/*
 * Drives the service's command thread through its mail slot and checks what it does to the report
 * file, the good list and the trust list kept in the registry. One command thread is made for the
 * whole suite and stopped at its end. Each case first waits until that thread's slot exists, then
 * removes the report, the good list, the trustList value and the queued events, so no case sees
 * another's data. Commands are handled asynchronously, so a case calls Settle before it reads
 * files or the registry. Replies to the tray or the autorun manager are caught by a SlotListener
 * that is opened before the request is sent.
 */
#include <gtest/gtest.h>

#include "CaughtLines.h"
#include "qvWideText.h"
#include "RegistryUtils.h"
#include "SlotListener.h"
#include "TestSupport.h"
#include "Trust.h"
#include "qvFaults.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uServiceMessThread.h"

namespace {

// The command thread runs in this process and serves the real service slot.
class EventCommands : public ::testing::Test {
protected:
    // Static, so one thread serves every case. TearDownTestSuite stops it with StopAndFree, which
    // returns only after the thread's Execute has returned.
    static void SetUpTestSuite() { commands_ = std::make_unique<TServiceMessThread>(); }
    static void TearDownTestSuite() { StopAndFree(commands_); }
    static inline std::unique_ptr<TServiceMessThread> commands_;
    void SetUp() override
    {
        // The thread creates its slot after it starts, so each case waits up to 3 s for it before
        // sending anything.
        ASSERT_TRUE(WaitUntil([] { return commands_->SlotCreated(); }, 3000));
        ForceDirectories(GetDataFolder());
        RemoveFile(ReportFilePath());
        RemoveFile(GoodListPath());
        // Deleting the trustList value gives every trust case an empty list to start from. The
        // case that needs a wrongly typed value writes it itself.
        TRegEngine rec = SettingRef("trustList");
        DeleteRegValue(rec);
        ClearEventQueue();
    }

    static void Send(const TMSlotMessage& message) { ASSERT_TRUE(SendToMailSlot(message, kServiceSlot)); }
    // A request that is answered: once it is, everything sent before it was handled.
    static void Settle()
    {
        TMSlotMessage m = MakeRequest(proto::kControl, proto::kVersion);
        ASSERT_TRUE(SendToMailSlotAndWait(kServiceSlot, m));
    }
};

TEST_F(EventCommands, CommandThreadAnswersAfterAFailedPass)
{
    CaughtLines caught;
    // One armed fault makes one receive pass fail. Waiting for the armed count to reach 0 shows
    // that pass has run, and Settle then shows the thread still answers after it.
    ArmFault("commands.receive");
    ASSERT_TRUE(WaitUntil([] { return ArmedFaults("commands.receive") == 0; }, 5000));
    Settle();
    // The log line must carry both the command thread's own prefix and the fault's text.
    EXPECT_TRUE(WaitUntil([&] { return caught.Has({"поток команд", "fault injected"}); }, 5000));
}

TEST_F(EventCommands, ReportDumpSendsEveryWholeRecord)
{
    RecordEvent(101, 903, "C:\\a.exe", "first");
    RecordEvent(111, 920, "C:\\hosts", "second");
    // a trailing partial record is ignored
    std::string bytes = ReadTextFile(ReportFilePath());
    // Two records of 432 bytes make 864 bytes. With 136 more the file is 1000 bytes: 2 whole
    // records and a 136-byte remainder that the dump must skip.
    ASSERT_TRUE(WriteTextFile(ReportFilePath(), bytes + std::string(136, 'x')));
    ASSERT_EQ(FileSizeOf(ReportFilePath()), 1000);

    SlotListener tray(kTraySlot);
    Send(MakeRequest(proto::kReport));
    // Drain collects what arrives within 500 ms, so exactly two rows means the partial tail
    // produced no row.
    auto rows = tray.Drain(500);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Type, proto::kReport);
    // D holds the number of records being sent, the same on every row.
    EXPECT_EQ(rows[0].D, 2);
    EXPECT_EQ(rows[1].D, 2);
    EXPECT_EQ(rows[0].Data.Str(), "C:\\a.exe");
    EXPECT_EQ(rows[0].Mess.Str(), "first");
    EXPECT_EQ(rows[0].A, 101);
    EXPECT_EQ(rows[0].B, 903);
    EXPECT_EQ(rows[1].A, 111);
    EXPECT_FALSE(rows[0].Bool);
    // the time as the machine writes a short date and a long time
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[64] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof(date));
    // rfind with position 0 tests that Mess1 starts with today's short date and a space. Only that
    // prefix is compared.
    EXPECT_EQ(rows[0].Mess1.Str().rfind(std::string(date) + " ", 0), 0u) << rows[0].Mess1.Str();
}

TEST_F(EventCommands, ReportDumpWithoutReportSendsNothingAndDeleteRecreates)
{
    SlotListener tray(kTraySlot);
    Send(MakeRequest(proto::kReport));
    Settle();
    // Settle comes before Drain, so an empty result means no message was sent and not that the
    // request was still waiting.
    EXPECT_TRUE(tray.Drain(200).empty());

    RecordEvent(101, 901, "x");
    RecordEvent(101, 901, "y");
    Send(MakeRequest(proto::kClearReport));
    Settle();
    // Clearing deletes the report file rather than emptying it.
    EXPECT_FALSE(FileExistsW(AnsiToWide(ReportFilePath())));
    RecordEvent(101, 901, "z");
    // 432 bytes is exactly one record, so the new file holds only the event for z.
    EXPECT_EQ(FileSizeOf(ReportFilePath()), 432) << "the next event creates the report anew";
}

TEST_F(EventCommands, GoodListAppendsCaseSensitivelyAndGoesToTheAutorunManager)
{
    // With no trailing line break, the appended digest must still land on a line of its own, which
    // the expected three-line list checks.
    ASSERT_TRUE(WriteTextFile(GoodListPath(), "AAAA"));  // no line break at the end
    TMSlotMessage add = MakeRequest(proto::kAddTrustedDigest, 0, "", "C:\\prog.exe");
    add.Mess1.Set(std::string(32, 'B'));
    Send(add);
    // Duplicates are found by exact text. A second identical add changes nothing, while the
    // lower-case digest below is kept as a new line.
    Send(add);  // already there: nothing added
    add.Mess1.Set(std::string(32, 'b'));
    Send(add);  // another letter case is another line
    Settle();
    TStringList lines;
    ASSERT_TRUE(LoadLines(GoodListPath(), lines));
    EXPECT_EQ(lines, (TStringList{"AAAA", std::string(32, 'B'), std::string(32, 'b')}));

    SlotListener autorun(kAutorunSlot);
    Send(MakeRequest(proto::kTrustedDigests));
    auto got = autorun.Drain(500);
    // One message per line of the list, in file order.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Type, proto::kTrustedDigests);
    EXPECT_EQ(got[0].Data.Str(), "AAAA");
    EXPECT_EQ(got[2].Data.Str(), std::string(32, 'b'));
    // A equals the number of lines in the list; the test checks it on the middle message.
    EXPECT_EQ(got[1].A, 3);

    RemoveFile(GoodListPath());
    Send(MakeRequest(proto::kTrustedDigests));
    Settle();
    // Once the file is gone, a request sends nothing at all. The empty trust list below behaves
    // differently: it sends one cleared message.
    EXPECT_TRUE(autorun.Drain(200).empty()) << "no list, no message";
}

TEST_F(EventCommands, TrustListAddDeleteAndSend)
{
    SlotListener tray(kTraySlot);
    Send(MakeRequest(proto::kTrustList));
    auto empty = tray.Drain(300);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].Type, proto::kNone) << "an empty list sends one cleared message";

    Send(MakeRequest(proto::kTrustAdd, 0, "", "C:\\a.exe|AAAA"));
    // Trust entries are compared without regard to letter case, so this add is dropped and the
    // first spelling is kept.
    Send(MakeRequest(proto::kTrustAdd, 0, "", "c:\\A.EXE|aaaa"));  // the same entry in another letter case
    Send(MakeRequest(proto::kTrustAdd, 0, "", "C:\\b.exe|BBBB"));
    Settle();
    TRegEngine rec = SettingRef("trustList");
    TStringList entries;
    ReadRegMultiString(rec, entries);
    EXPECT_EQ(entries, (TStringList{"C:\\a.exe|AAAA", "C:\\b.exe|BBBB"}));

    Send(MakeRequest(proto::kTrustList));
    auto listed = tray.Drain(300);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].Type, proto::kTrustList);
    EXPECT_EQ(listed[0].D, 2);
    EXPECT_EQ(listed[1].Data.Str(), "C:\\b.exe|BBBB");

    // Deleting also ignores case. A delete of an entry that is not in the list leaves the list as
    // it was.
    Send(MakeRequest(proto::kTrustDelete, 0, "", "C:\\B.EXE|bbbb"));
    Send(MakeRequest(proto::kTrustDelete, 0, "", "C:\\none.exe|CCCC"));
    Settle();
    ReadRegMultiString(rec, entries);
    EXPECT_EQ(entries, (TStringList{"C:\\a.exe|AAAA"}));
}

TEST_F(EventCommands, TrustListWithUnreadableValueIsLeftAlone)
{
    // a trust list of the wrong type cannot be read: nothing is written over it
    TRegEngine rec = SettingRef("trustList");
    // A plain string where a multi-string is expected. Both the add and the delete must fail to
    // read it and leave the value untouched.
    WriteRegText(rec, L"not a list");
    Send(MakeRequest(proto::kTrustAdd, 0, "", "C:\\a.exe|AAAA"));
    Send(MakeRequest(proto::kTrustDelete, 0, "", "not a list"));
    Settle();
    EXPECT_EQ(ReadRegText(rec), L"not a list");
}

}  // namespace

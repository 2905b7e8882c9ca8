// Files and queues any local user can make the service fill at will (lines
// sent to "gui.log", events, hosts repairs): each keeps its bound, also while
// a reader holds the file open.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "TestServiceLog.h"
#include "qvWideText.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uJail.h"
#include "uLogThread.h"

namespace {

// A reader as a user may hold a data file: sharing read and write, not delete.
UniqueHandle HoldOpen(const std::string& path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
{
    // OPEN_ALWAYS creates the file when it is missing, so a reader can hold a name before the log
    // has made it. Without FILE_SHARE_DELETE in `share`, the log cannot delete or rename the file
    // while this handle is open.
    return UniqueHandle(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_ALWAYS, 0, nullptr));
}

TEST(FileBounds, LogHeldByReadersNeverPassesItsLimit)
{
    ScratchDir dir;
    // A check allows kLimit + 400 bytes: room for one 300-character line plus its number and the
    // prefix the log puts before it. The file may pass the limit by at most about one line before
    // the log starts over.
    constexpr int64_t kLimit = 4096;
    const std::string line(300, 'x');
    TLogThread log(dir / "t.log", kLimit);
    // The log writes once before any reader opens, so the readers join a file the log already has
    // in use.
    log.WriteLine("first");
    // Opening t_1.log with OPEN_ALWAYS creates it when no roll has happened yet, so both names are
    // held from the start.
    UniqueHandle readerOfLog = HoldOpen(dir / "t.log"), readerOfRolled = HoldOpen(dir / "t_1.log");
    ASSERT_TRUE(readerOfLog && readerOfRolled);
    // Thirty lines of more than 300 bytes come to over 9000 bytes, more than twice kLimit, so
    // every call makes the log start over at least twice. An ASSERT inside the lambda only leaves
    // the lambda; the test goes on.
    auto writeAndCheck = [&] {
        for (int i = 0; i < 30; ++i) {
            log.WriteLine(std::to_string(i) + line);
            ASSERT_LT(FileSizeOf(dir / "t.log"), kLimit + 400) << "after line " << i;
        }
        // The log writes a line after a ':' and padding, so finding the last one proves the newest
        // line is in the live file.
        EXPECT_NE(ReadTextFile(dir / "t.log").find(":    29" + line), std::string::npos);
    };
    writeAndCheck();
    EXPECT_GE(FileSizeOf(dir / "t_1.log"), kLimit) << "the full log went into the rolled file";
    // A rolled file that cannot be written: the old lines go, and the log says so.
    readerOfRolled = HoldOpen(dir / "t_1.log", FILE_SHARE_READ);
    writeAndCheck();
    // The log's own text names the rolled file it could not write.
    EXPECT_NE(ReadTextFile(dir / "t.log").find("t_1.log"), std::string::npos);
}

TEST(FileBounds, ReportPastItsCapKeepsTheNewestRecordsWhole)
{
    // The report is written into the data folder, which must exist first.
    ForceDirectories(GetDataFolder());
    std::string bytes;
    // Fills the report to exactly kReportMaxRecords records named r0, r1 and so on, so the next
    // record passes the cap.
    for (uint64_t i = 0; i < kReportMaxRecords; ++i) {
        TReportEvent event;
        InitReportEvent(event);
        event.Source = 171;
        event.Path.Set("r" + std::to_string(i));
        bytes.append(reinterpret_cast<const char*>(&event), sizeof(event));
    }
    ASSERT_TRUE(WriteFileBytes(ReportFilePath(), bytes));
    {
        UniqueHandle tray = HoldOpen(ReportFilePath());  // as the report dump holds it
        ASSERT_TRUE(tray);
        // This is the record that passes the cap, written while a reader holds the report open.
        RecordEvent(171, 915, "newest");
    }
    // RecordEvent also queues the event, so the queue is emptied to keep later tests apart.
    ClearEventQueue();
    ASSERT_TRUE(ReadFileBytes(ReportFilePath(), bytes));
    // A cut in the middle of a record would leave a size that is not a multiple of the record
    // size.
    ASSERT_EQ(bytes.size() % sizeof(TReportEvent), 0u);
    const size_t count = bytes.size() / sizeof(TReportEvent);
    ASSERT_LE(count, kReportMaxRecords);
    ASSERT_GT(count, 1u);
    auto pathAt = [&](size_t i) {
        TReportEvent event;
        std::memcpy(&event, bytes.data() + i * sizeof(event), sizeof(event));
        return event.Path.Str();
    };
    EXPECT_EQ(pathAt(count - 1), "newest");
    // For example, with a cap of 10 and 7 records kept, the 6 older ones must be r4 to r9:
    // firstKept = 10 - 6 = 4, and index i holds r(4 + i).
    const uint64_t firstKept = kReportMaxRecords - (count - 1);
    for (size_t i = 0; i + 1 < count; ++i) ASSERT_EQ(pathAt(i), "r" + std::to_string(firstKept + i)) << i;
    RemoveFile(ReportFilePath());
}

// Several records at once (the killer's run) that pass the cap midway: the
// report is cut as when they come one by one, and all of them stay, in order.
TEST(FileBounds, RecordsLoggedAtOncePastTheCapAllStayInOrder)
{
    ForceDirectories(GetDataFolder());
    std::string bytes;
    // Fills to one below the cap, so "a" makes the count reach it and "b" and "c" come after the
    // cut.
    for (uint64_t i = 0; i + 1 < kReportMaxRecords; ++i) {
        TReportEvent event;
        InitReportEvent(event);
        event.Path.Set("r" + std::to_string(i));
        bytes.append(reinterpret_cast<const char*>(&event), sizeof(event));
    }
    ASSERT_TRUE(WriteFileBytes(ReportFilePath(), bytes));
    ClearEventQueue();
    LogReportEvents({ReportEventOf(171, 915, "a", 0), ReportEventOf(171, 915, "b", 0), ReportEventOf(171, 915, "c", 0)});
    // Taken before the queue is cleared, for the order checks below.
    const auto queued = QueueSnapshot();
    ClearEventQueue();
    ASSERT_TRUE(ReadFileBytes(ReportFilePath(), bytes));
    RemoveFile(ReportFilePath());
    // For example, with a cap of 10 and kReportTrimRecords of 3: after "a" there are 10 records,
    // the cut leaves 7 (r3 to r8 and "a"), and "b" and "c" make 9 = kept + 2.
    const uint64_t kept = kReportMaxRecords - kReportTrimRecords;
    ASSERT_EQ(bytes.size(), (kept + 2) * sizeof(TReportEvent)) << "a was the last record before the cut";
    auto pathAt = [&](uint64_t i) {
        TReportEvent event;
        std::memcpy(&event, bytes.data() + i * sizeof(event), sizeof(event));
        return event.Path.Str();
    };
    // The record just before "a" is the last prefilled one, r(cap - 2); with the numbers above,
    // index 5 holds r8.
    EXPECT_EQ(pathAt(kept - 2), "r" + std::to_string(kReportMaxRecords - 2));
    EXPECT_EQ(pathAt(kept - 1) + pathAt(kept) + pathAt(kept + 1), "abc");
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued.front().Event.Path.Str(), "c") << "the newest first";
}

TEST(FileBounds, QueueWithoutATrayKeepsTheNewestAndLogsTheDropsOnce)
{
    ScratchDir logs;
    TestServiceLog serviceLog(logs / "service.log");
    ClearEventQueue();
    constexpr size_t kOver = 7;
    // Seven more events than the queue holds, with nothing taking them out.
    for (size_t i = 0; i < kEventQueueMax + kOver; ++i) RecordEvent(171, 915, "q" + std::to_string(i));
    const auto queued = QueueSnapshot();
    ASSERT_EQ(queued.size(), kEventQueueMax);
    EXPECT_EQ(queued.front().Event.Path.Str(), "q" + std::to_string(kEventQueueMax + kOver - 1));
    // The newest sits at the front: the last is q(max + 6), and q0 to q6 were dropped, leaving q7
    // at the back.
    EXPECT_EQ(queued.back().Event.Path.Str(), "q" + std::to_string(kOver)) << "the oldest went";

    // The drop count is followed by a space, so looking for "1 " cannot match a count of 12.
    auto logSays = [&](const std::string& text) {
        return ReadTextFile(logs / "service.log").find("отброшено старых событий: " + text) != std::string::npos;
    };
    {
        TDispatcherThread dispatcher;  // no tray listens: nothing leaves
        EXPECT_TRUE(WaitUntil([&] { return logSays(std::to_string(kOver) + " "); }, 10000));
        RecordEvent(171, 915, "one more");
        EXPECT_TRUE(WaitUntil([&] { return logSays("1 "); }, 10000)) << "a later drop is a burst of its own";
    }
    // The log is ended before it is read for the last time.
    serviceLog.End();
    const std::string log = ReadTextFile(logs / "service.log");
    // The second match being the last one means the drop line appears exactly twice.
    EXPECT_EQ(log.find("отброшено", log.find("отброшено") + 1), log.rfind("отброшено")) << "two bursts, two lines:\n" << log;
    ClearEventQueue();
    RemoveFile(ReportFilePath());
}

// Deletes every file named in the jail folder, so each part of the test starts from an empty jail.
void EmptyJail()
{
    for (const std::string& name : FolderFileNames(JailFolder())) RemoveFile(JailFolder() + "\\" + name);
}

TEST(FileBounds, JailPastItsCapLosesTheOldestHostsCopiesAndKeepsJailedPrograms)
{
    ScratchDir logs;
    TestServiceLog serviceLog(logs / "service.log");
    const std::string jail = JailFolder() + "\\";
    ForceDirectories(jail);
    EmptyJail();
    // Sized without writing; `age` orders them (the oldest copy's name sorts last).
    auto make = [&](const std::string& name, int64_t bytes, DWORD age) {
        UniqueHandle file(CreateFileA((jail + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        LARGE_INTEGER end{};
        end.QuadPart = bytes;
        const FILETIME written{0, 0x01D00000u - age};
        ASSERT_TRUE(file && SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get()) &&
                    SetFileTime(file.Get(), nullptr, nullptr, &written))
            << name;
    };
    // Sizes come to half + quarter + quarter + 1000 = kJailMaxBytes + 1000. Dropping only the
    // oldest hosts copy leaves three quarters + 1000, within the cap. The older locker.exe.zlo
    // stays because it is not a hosts copy.
    make("1-1-2026-9-0-0-0_locker.exe.zlo", kJailMaxBytes / 2, 4);
    make("1-1-2026-9-0-0-0_hosts", kJailMaxBytes / 4, 3);
    make("1-1-2026-10-0-0-0_hosts", kJailMaxBytes / 4, 2);
    make("1-1-2026-11-0-0-0_hosts", 1000, 1);
    TrimJail();
    serviceLog.End();
    EXPECT_FALSE(FileExistsW(AnsiToWide(jail + "1-1-2026-9-0-0-0_hosts")));
    EXPECT_TRUE(FileExistsW(AnsiToWide(jail + "1-1-2026-10-0-0-0_hosts"))) << "within the cap once the oldest went";
    EXPECT_TRUE(FileExistsW(AnsiToWide(jail + "1-1-2026-11-0-0-0_hosts")));
    EXPECT_TRUE(FileExistsW(AnsiToWide(jail + "1-1-2026-9-0-0-0_locker.exe.zlo")));
    // The service log reports the number of hosts copies it removed.
    EXPECT_NE(ReadTextFile(logs / "service.log").find("копий hosts: 1,"), std::string::npos);

    // Many tiny copies (a locker writing a new short text each time): their
    // number is held, and the newest stays.
    EmptyJail();
    // kJailMaxHostsCopies + 1 copies of 10 bytes each: their size is far below the cap, but their
    // count is one too many. Copy 1000 has the largest age and so is the oldest.
    for (int i = 0; i <= static_cast<int>(kJailMaxHostsCopies); ++i)
        make("2-1-2026-0-0-" + std::to_string(1000 + i) + "-0_hosts", 10, static_cast<DWORD>(2000 - i));
    TrimJail();
    EXPECT_FALSE(FileExistsW(AnsiToWide(jail + "2-1-2026-0-0-1000-0_hosts")));
    EXPECT_TRUE(FileExistsW(AnsiToWide(jail + "2-1-2026-0-0-" + std::to_string(1000 + kJailMaxHostsCopies) + "-0_hosts")));
    EmptyJail();
}

}  // namespace

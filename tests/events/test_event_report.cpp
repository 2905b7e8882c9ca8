/*
 * Checks how events are recorded: the fixed 432-byte record appended to the report file, the date
 * encoding of its time field, and the in-memory queue that events leave for the tray slot. SetUp
 * only clears the report and the queue; no command thread runs, so SendQueuedEvent is called
 * directly or through a TDispatcherThread. One case reads a record back byte by byte with Int32At
 * to pin the on-disk layout. The last case stores events from sixteen threads while one thread
 * sends and another reads the tray, then checks the file and the deliveries for lost, torn or
 * repeated events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "CaughtLines.h"
#include "RegistryUtils.h"
#include "SlotListener.h"
#include "TestSupport.h"
#include "qvFaults.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uServiceMessThread.h"

namespace {

// Each case starts from an empty report and queue.
class EventReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForceDirectories(GetDataFolder());
        RemoveFile(ReportFilePath());
        ClearEventQueue();
    }
};

// The whole report as a byte string, indexed by record offsets in the cases below.
std::string ReportBytes() { return ReadTextFile(ReportFilePath()); }

// Assembles a little-endian 32-bit value from four bytes starting at the offset, so host alignment
// does not matter. The top byte is widened to uint32 before the 24-bit shift, because a byte of
// 128 or more promoted to int would overflow there. The caller must leave at least four bytes from
// at.
int32_t Int32At(const std::string& bytes, size_t at)
{
    return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

TEST_F(EventReport, RecordLayoutOnDisk)
{
    // The layout checked below is a path length byte at 8 with 255 blank-padded characters, a
    // detail length at 264 with 99 characters, a digest length at 364, a double time at 416 and a
    // flag byte at 424, making a 432-byte record.
    RecordEvent(evkWinlogonShell, evmChange, "C:\\locker.exe", "detail", "0123456789ABCDEF0123456789ABCDEF");
    std::string bytes = ReportBytes();
    ASSERT_EQ(bytes.size(), 432u);
    EXPECT_EQ(Int32At(bytes, 0), 101);
    EXPECT_EQ(Int32At(bytes, 4), 903);
    EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 13);
    EXPECT_EQ(bytes.substr(9, 13), "C:\\locker.exe");
    EXPECT_EQ(bytes.substr(9 + 13, 255 - 13), std::string(255 - 13, ' ')) << "blanks behind the characters";
    EXPECT_EQ(static_cast<uint8_t>(bytes[264]), 6);
    EXPECT_EQ(bytes.substr(265, 6), "detail");
    EXPECT_EQ(bytes.substr(271, 93), std::string(93, ' '));
    EXPECT_EQ(static_cast<uint8_t>(bytes[364]), 32);
    EXPECT_EQ(bytes.substr(365, 32), "0123456789ABCDEF0123456789ABCDEF");
    double time;
    std::memcpy(&time, bytes.data() + 416, 8);
    // The tolerance is one minute in days: 1/24/60, about 0.000694.
    EXPECT_NEAR(time, NowDateTime(), 1.0 / 24 / 60) << "days since 30 Dec 1899, now";
    EXPECT_EQ(bytes[424], 0) << "Flag is false";
}

TEST_F(EventReport, DateTimeEncoding)
{
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
    // 2000-01-01 is 36526 days after the epoch of 1899-12-30, and noon adds half a day.
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0), 36526.5);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(EncodeDateTime(2026, 12, 9, 7, 5, 3, 42), y, mo, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}), std::vector<int>({2026, 12, 9, 7, 5, 3, 42}));
    // A leap day at its last millisecond checks that rounding does not carry into the next day.
    DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), y, mo, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}), std::vector<int>({2024, 2, 29, 23, 59, 59, 999}));
}

TEST_F(EventReport, TimesOutsideTheCalendarDecodeToNothing)
{
    int y, mo, d, h, mi, s, ms;
    // 1601-01-01 and 9999-12-31 are the ends of the range that decodes. One day before the first,
    // or 10000-01-01, must not decode.
    ASSERT_TRUE(DecodeDateTime(EncodeDateTime(1601, 1, 1, 0, 0, 0, 0), y, mo, d, h, mi, s, ms));
    EXPECT_EQ(std::vector<int>({y, mo, d}), std::vector<int>({1601, 1, 1}));
    ASSERT_TRUE(DecodeDateTime(EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), y, mo, d, h, mi, s, ms));
    EXPECT_EQ(std::vector<int>({y, mo, d, h}), std::vector<int>({9999, 12, 31, 23}));
    const double outside[] = {EncodeDateTime(1601, 1, 1, 0, 0, 0, 0) - 1.0, EncodeDateTime(10000, 1, 1, 0, 0, 0, 0),
                              1e300, -1e300, std::nan(""), HUGE_VAL, -HUGE_VAL, 9.3e18, -9.3e18};
    // Infinities, NaN and ±9.3e18 (beyond the 64-bit integer range) must fail without fault. On
    // failure the year is left 0 and the formatted time is empty.
    for (double t : outside) {
        EXPECT_FALSE(DecodeDateTime(t, y, mo, d, h, mi, s, ms)) << t;
        EXPECT_EQ(y, 0);
        EXPECT_EQ(FormatEventTime(t), "") << t;
    }
    EXPECT_NE(FormatEventTime(EncodeDateTime(2026, 12, 9, 7, 5, 3, 0)), "");
}

TEST_F(EventReport, QueuedEventsDrainNewestFirstOncePerRound)
{
    RecordEvent(171, 915, "one");
    RecordEvent(172, 915, "two");
    RecordEvent(173, 915, "three");
    // With no tray listening the send fails and the event stays queued.
    EXPECT_FALSE(SendQueuedEvent()) << "no tray slot: nothing leaves";
    EXPECT_EQ(QueuedEventCount(), 3u);

    SlotListener tray(kTraySlot);
    ASSERT_TRUE(tray.Active());
    std::vector<std::string> order;
    // Each SendQueuedEvent sends and removes one event, the newest, so the queued count reads 2, 1
    // and then 0 after the three rounds.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(SendQueuedEvent());
        TMSlotMessage m;
        ASSERT_TRUE(tray.Next(m));
        EXPECT_EQ(m.Type, proto::kEvent);
        order.push_back(m.Data.Str());
        EXPECT_EQ(QueuedEventCount(), 2u - round) << "one event per round";
    }
    EXPECT_EQ(order, (std::vector<std::string>{"three", "two", "one"}));
}

TEST_F(EventReport, DeliveredFieldsAndTheirWireLimits)
{
    SlotListener tray(kTraySlot);
    // 99 detail characters fill the stored field, but only 98 of them travel in Mess. The
    // 48-character digest and the 255-character path arrive whole.
    std::string detail(99, 'd');
    std::string md5(48, 'M');
    std::string path(255, 'p');
    RecordEvent(108, 914, path, detail, md5);
    ASSERT_TRUE(SendQueuedEvent());
    TMSlotMessage m;
    ASSERT_TRUE(tray.Next(m));
    EXPECT_EQ(m.Data.Str(), path);
    EXPECT_EQ(m.Mess.Str(), detail.substr(0, 98)) << "the wire carries 98 characters of Mess";
    EXPECT_EQ(m.Mess1.Str(), md5);
    EXPECT_EQ(m.A, 108);
    EXPECT_EQ(m.B, 914);
}

TEST_F(EventReport, DispatcherThreadDeliversWhenTheTrayAppears)
{
    TDispatcherThread dispatcher;
    RecordEvent(101, 901, "a");
    RecordEvent(101, 902, "b");
    RecordEvent(101, 903, "c");
    // HoldsFor needs the count to stay at 3 for the whole 300 ms, so the dispatcher keeps events
    // while it cannot send them.
    EXPECT_TRUE(HoldsFor([] { return QueuedEventCount() == 3u; }, 300)) << "kept while no tray listens";
    SlotListener tray(kTraySlot);
    std::vector<int32_t> ids;
    TMSlotMessage m;
    while (ids.size() < 3 && tray.Next(m, 2000)) ids.push_back(m.B);
    EXPECT_EQ(ids, (std::vector<int32_t>{903, 902, 901}));
    // Once asked to stop, the dispatcher must end within 2 s.
    dispatcher.Terminate();
    EXPECT_EQ(dispatcher.WaitFor(2000), WAIT_OBJECT_0);
}

TEST_F(EventReport, DispatcherGoesOnAfterAFailedRound)
{
    CaughtLines caught;
    SlotListener tray(kTraySlot);
    // The fault is armed before the dispatcher exists, so its first send round fails. A later
    // round must still deliver the event.
    ArmFault("dispatcher.send");
    TDispatcherThread dispatcher;
    RecordEvent(101, 904, "after the error");
    TMSlotMessage m;
    ASSERT_TRUE(tray.Next(m, 5000)) << "the event still reaches the tray";
    EXPECT_EQ(m.B, 904);
    EXPECT_EQ(ArmedFaults("dispatcher.send"), 0);
    EXPECT_TRUE(caught.Has({"отправка событий", "fault injected"}));
}

TEST_F(EventReport, ExistingReportIsNeverTruncated)
{
    RecordEvent(101, 901, "first");
    // another reader holds the report open: the next event still appends
    HANDLE reader = CreateFileA(ReportFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The reader shares write access, so the report can still be opened for appending. 864 bytes
    // is two records, which shows the first record was kept.
    RecordEvent(101, 902, "second");
    CloseHandle(reader);
    EXPECT_EQ(ReportBytes().size(), 864u);
}

TEST_F(EventReport, ManyThreadsStoreAndDeliverEveryEventExactlyOnce)
{
    // As many as the queue holds while no event is sent.
    constexpr int kThreads = 16, kPerThread = static_cast<int>(kEventQueueMax) / kThreads;
    // kPerThread rounds down, so kEvents never exceeds kEventQueueMax even if the sender falls
    // behind every writer.
    constexpr size_t kEvents = kThreads * kPerThread;
    SlotListener tray(kTraySlot);
    ASSERT_TRUE(tray.Active());
    std::atomic<bool> logging{true};
    std::set<std::string> delivered;
    int duplicates = 0;
    std::thread reader([&] {
        TMSlotMessage m;
        // The wait is 5 s while writers run and 1 s after they finish, so the reader ends 1 s
        // after the last delivery.
        while (tray.Next(m, logging ? 5000 : 1000)) {
            // insert returns false for a path already seen, which counts a repeated delivery.
            if (!delivered.insert(m.Data.Str()).second) ++duplicates;
        }
    });
    // The sender keeps going until the writers are done and the queue is empty. A send that finds
    // nothing queued just comes round again.
    std::thread sender([&] {
        while (logging || QueuedEventCount() > 0) SendQueuedEvent();
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            // Paths such as t3-17 are unique across all threads, so the distinct counts below
            // reveal any lost event.
            for (int i = 0; i < kPerThread; ++i) RecordEvent(171, 915, "t" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& w : writers) w.join();
    // This is set only after every writer has joined, so the sender cannot stop before the last
    // event is queued.
    logging = false;
    sender.join();
    reader.join();

    std::string bytes = ReportBytes();
    ASSERT_EQ(bytes.size(), kEvents * 432);
    std::set<std::string> stored;
    for (size_t i = 0; i < kEvents; ++i) {
        TReportEvent event;
        // Each 432-byte slice is read through TReportEvent, whose layout must match the file byte
        // for byte.
        std::memcpy(&event, bytes.data() + i * 432, 432);
        ASSERT_EQ(event.Source, 171);
        ASSERT_EQ(event.Event, 915);
        stored.insert(event.Path.Str());
    }
    // A torn or interleaved record would either fail the Source and Event checks or spoil a path,
    // so the set would hold fewer than kEvents entries.
    EXPECT_EQ(stored.size(), kEvents) << "every record whole and distinct";
    EXPECT_EQ(delivered.size(), kEvents);
    EXPECT_EQ(duplicates, 0);
}

}  // namespace

// Attacks through the transport and the service's own files: slots that are
// never read, floods, damaged report records, language-key floods. Each must
// leave the service answering and stoppable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "RegistryUtils.h"
#include "ServiceHarness.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"

using namespace harness;

namespace {

// The suite installs one staged copy of the service for all its cases; several cases leave it
// stopped, so SetUp starts it again before each case that follows.
class TransportAttack : public ::testing::Test {
protected:
    // Any earlier installation is removed and machine state reset before staging. The language
    // folder is made here so the language case can write its file into it.
    static void SetUpTestSuite()
    {
        RemoveService();
        ResetMachineState();
        folder_ = GetEnvVar("TEMP") + "\\qvsvc_attack";
        exe_ = StageServiceCopy(folder_, "ServiceQuorvane.exe");
        ForceDirectories(folder_ + "\\language");
        ASSERT_TRUE(InstallService(exe_));
    }
    static void TearDownTestSuite() { RemoveService(); }
    void SetUp() override
    {
        // Checked per case, so no case depends on the order the cases run in or on how the one
        // before it ended.
        if (State() != SERVICE_RUNNING) {
            ASSERT_TRUE(StartAndWaitRunning());
        }
    }

    // Built from the staged folder: the file the language case writes, then reads back to see what
    // the service added.
    static std::string LanguageFile() { return folder_ + "\\language\\English.lng"; }

    // Suite-wide paths, set once in SetUpTestSuite and defined out of the class below as non-const
    // statics.
    static std::string folder_;
    static std::string exe_;
};
std::string TransportAttack::folder_;
std::string TransportAttack::exe_;

// Fills a slot that the test holds and never reads until a send gives up.
int FillUntilRefused(const std::string& slot)
{
    // Each send is a kNone request. Returns how many sends were accepted before the first refusal,
    // so 0 means the first send already failed and -1 means all 2000 went through. Callers assert
    // a positive count, so both count as failures.
    for (int sent = 0; sent < 2000; ++sent)
        if (!SendToMailSlot(MakeRequest(proto::kNone), slot)) return sent;
    return -1;
}

// GetTickCount64 counts milliseconds in 64 bits, so the subtraction does not wrap within a run.
ULONGLONG ElapsedSince(ULONGLONG start) { return GetTickCount64() - start; }

bool AskVersion()
{
    // Used as a liveness probe: true only if an answer arrives and its Data is the expected
    // version text "2.6.9".
    TMSlotMessage m = Request(proto::kControl, proto::kVersion);
    return Ask(m) && m.Data.Str() == "2.6.9";
}

TEST_F(TransportAttack, ReplySlotThatNobodyReadsHoldsTheServiceOnlyBriefly)
{
    // The listener keeps the reply slot open but never reads, so datagrams pile up in it until it
    // refuses more.
    Listener held(MakeReplySlotName());
    ASSERT_TRUE(held.Active());
    const ULONGLONG fillStart = GetTickCount64();
    ASSERT_GT(FillUntilRefused(held.Name()), 0) << "the held slot never filled";
    EXPECT_LT(ElapsedSince(fillStart), 30000u);

    // The service's reply to it finds the slot full and is dropped.
    TMSlotMessage trap = Request(proto::kControl, proto::kVersion);
    // Mess1 names the slot the service answers to; here it is the full one.
    trap.Mess1.Set(held.Name());
    ASSERT_TRUE(SendToMailSlot(trap, kServiceSlot));
    const ULONGLONG start = GetTickCount64();
    // The probe goes in behind the trap, so its time includes whatever the service spent on the
    // reply it could not deliver.
    EXPECT_TRUE(AskVersion());
    EXPECT_LT(ElapsedSince(start), 2000u) << "a request behind the held reply";

    // A stop while replies to the held slot are still waiting in line.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendToMailSlot(trap, kServiceSlot));
    // Three more undeliverable replies are queued, and the stop must still finish within 15 s.
    EXPECT_TRUE(StopAndWaitStopped(15000));
    EXPECT_EQ(State(), SERVICE_STOPPED);
}

// How long a request waits for its answer.
ULONGLONG TimedAskVersion(bool& answered)
{
    const ULONGLONG start = GetTickCount64();
    answered = AskVersion();
    return ElapsedSince(start);
}

// Amplification: held reply slots and empty datagrams, each timed beside a
// quiet request (the figures are printed).
TEST_F(TransportAttack, FloodsCostTheServiceOneWaitAtMost)
{
    bool answered = false;
    // A baseline taken before any flood; it is only printed, never asserted.
    const ULONGLONG quiet = TimedAskVersion(answered);
    Listener held(MakeReplySlotName());
    ASSERT_TRUE(held.Active());
    ASSERT_GT(FillUntilRefused(held.Name()), 0);
    TMSlotMessage trap = Request(proto::kControl, proto::kVersion);
    trap.Mess1.Set(held.Name());
    // 30 traps against a 10000 ms limit: an average wait above about 333 ms per trapped reply
    // would fail the check (30 × 334 ms > 10000 ms).
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(SendToMailSlot(trap, kServiceSlot));
    ULONGLONG delayed = TimedAskVersion(answered);
    std::printf("30 replies to a held slot: next request %llu ms (quiet %llu ms)\n", delayed, quiet);
    EXPECT_TRUE(answered);
    EXPECT_LT(delayed, 10000u) << "every reply to the held slot waited for room";

    // The service's slot is opened directly so the loop below can write zero-length datagrams that
    // SendToMailSlot does not produce.
    UniqueHandle slot(CreateFileA((std::string(kMailslotPrefix) + kServiceSlot).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(slot.Valid());
    DWORD wrote = 0;
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteFile(slot.Get(), "", 0, &wrote, nullptr));  // fewer than a slot holds
    delayed = TimedAskVersion(answered);
    std::printf("200 empty datagrams: next request %llu ms (quiet %llu ms)\n", delayed, quiet);
    EXPECT_TRUE(answered);
    // 200 datagrams within 1000 ms leaves under 5 ms for each on average.
    EXPECT_LT(delayed, 1000u) << "empty datagrams were taken one per pause";
}

TEST_F(TransportAttack, FullTraySlotHoldsNeitherEventsNorTheirRecorders)
{
    ASSERT_TRUE(StopAndWaitStopped());  // this case plays the service's event side itself
    // The test owns the tray slot under the tray's own name and fills it, so every send to it is
    // refused at first.
    Listener tray(kTraySlot);
    ASSERT_TRUE(tray.Active());
    ASSERT_GT(FillUntilRefused(kTraySlot), 0);
    ForceDirectories(GetDataFolder());
    ClearEventQueue();
    // The dispatcher runs in this process and is started only after the slot is full, so its first
    // sends meet no room.
    auto dispatcher = std::make_unique<TDispatcherThread>();

    std::atomic<int> recorded{0};
    // Recording runs on its own thread, so a call that blocks shows up as a WaitUntil timeout
    // instead of hanging the test.
    std::thread guard([&] {
        for (int i = 0; i < 3; ++i) {
            RecordEvent(171, 915, "C:\\locker" + std::to_string(i) + ".exe");
            ++recorded;
        }
    });
    const bool allRecorded = WaitUntil([&] { return recorded.load() == 3; }, 15000);
    EXPECT_TRUE(allRecorded) << "recording an event waited for the full tray slot";
    if (!allRecorded) {  // stuck for good: leave the threads to the process's end
        guard.detach();
        (void)dispatcher.release();
        return;
    }
    guard.join();

    // Once the tray reads again, every event arrives.
    std::vector<std::string> paths;
    ASSERT_TRUE(WaitUntil(
        [&] {
            TMSlotMessage m;
            // Drains whatever is waiting, with up to 50 ms per read, and keeps only kEvent
            // messages, so the kNone filler is dropped. It is done once the in-process queue is
            // empty and at least three events came.
            while (tray.Next(m, 50))
                if (m.Type == proto::kEvent) paths.push_back(m.Data.Str());
            return QueuedEventCount() == 0 && paths.size() >= 3;
        },
        20000));
    // each once; the order depends on which send was under way when room came
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\locker0.exe", "C:\\locker1.exe", "C:\\locker2.exe"}));
    StopAndFree(dispatcher);
}

// Writes the records back to back as raw bytes and replaces the report file. The optional tail
// lets a case leave a partial record at the end.
void WriteReport(const std::vector<TReportEvent>& events, const std::string& tail = {})
{
    std::string bytes;
    for (const auto& e : events) bytes.append(reinterpret_cast<const char*>(&e), sizeof(e));
    ForceDirectories(GetDataFolder());
    ASSERT_TRUE(WriteTextFile(ReportFilePath(), bytes + tail));
}

// The whole struct is zeroed first, so padding and unused path bytes are zero when the record is
// written raw.
TReportEvent EventAt(double time, int32_t kind, const std::string& path)
{
    TReportEvent e;
    std::memset(&e, 0, sizeof(e));
    InitReportEvent(e);
    e.Source = kind;
    e.Event = 903;
    e.Path.Set(path);
    e.Time = time;
    return e;
}

// Collects kReport rows from the tray listener, waiting up to 10 s for each, until the expected
// count arrives or a wait runs out. It returns fewer rows on a timeout, and none if the request
// could not be sent.
std::vector<TMSlotMessage> DumpReport(Listener& tray, size_t expected)
{
    std::vector<TMSlotMessage> rows;
    if (!SendToMailSlot(Request(proto::kReport), kServiceSlot)) return rows;
    TMSlotMessage m;
    while (rows.size() < expected && tray.NextOfType(proto::kReport, m, 10000)) rows.push_back(m);
    return rows;
}

TEST_F(TransportAttack, ReportTimesOutsideTheCalendarGiveEmptyTimeTexts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values that are too large, not a number or infinite; each must give an empty time text
    // instead of ending the dump.
    const std::vector<double> bad = {1e300, -1e300, nan, inf, -inf, 3e6, -110000.0};
    std::vector<TReportEvent> events;
    for (double t : bad) events.push_back(EventAt(t, 101, "bad"));
    // The one valid time is placed last, so a dump that stopped at a bad record would lose it and
    // fail the row count.
    events.push_back(EventAt(EncodeDateTime(2026, 12, 9, 10, 30, 0, 0), 102, "good"));
    WriteReport(events);

    // The listener is opened before the request, so no row can arrive ahead of it.
    Listener tray(kTraySlot);
    auto rows = DumpReport(tray, events.size());
    ASSERT_EQ(rows.size(), events.size()) << "the dump stopped";
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(rows[i].Mess1.Str(), "") << "time " << bad[i];
    EXPECT_EQ(rows.back().Data.Str(), "good");
    EXPECT_NE(rows.back().Mess1.Str(), "");
    EXPECT_TRUE(AskVersion()) << "the service still answers";
}

TEST_F(TransportAttack, TornReportIsCompletedBeforeTheNextRecord)
{
    const TReportEvent first = EventAt(EncodeDateTime(2026, 1, 2, 3, 4, 5, 0), 101, "C:\\first");
    // 100 bytes of 0x7F stand for a record cut off mid-write.
    const std::string torn(100, '\x7F');
    WriteReport({first}, torn);
    const std::string before = ReadTextFile(ReportFilePath());

    RecordEvent(111, 903, "C:\\after", "hosts");
    const std::string after = ReadTextFile(ReportFilePath());
    // Three records are expected: the first, the torn one padded to full size, and the new one.
    // The padding is therefore sizeof(TReportEvent) minus 100 bytes, and the check below wants it
    // all zero.
    ASSERT_EQ(after.size(), 3 * sizeof(TReportEvent)) << "whole records only";
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "nothing already there was changed";
    EXPECT_EQ(after.substr(before.size(), sizeof(TReportEvent) - torn.size()),
              std::string(sizeof(TReportEvent) - torn.size(), '\0'));

    Listener tray(kTraySlot);
    auto rows = DumpReport(tray, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Data.Str(), "C:\\first");
    EXPECT_EQ(rows[2].Data.Str(), "C:\\after") << "the new record is read whole, at its place";
    EXPECT_EQ(rows[2].A, 111);
    EXPECT_EQ(rows[2].Mess.Str(), "hosts");
    EXPECT_EQ(rows[2].D, 3);
    // Leaves the event queue empty for the cases that follow.
    ClearEventQueue();
}

TEST_F(TransportAttack, ReportStreamToATraySlotNobodyReadsIsAbandoned)
{
    std::vector<TReportEvent> events;
    // 200 rows make the stream long enough that a send wait per row would exceed the 10 s limit
    // below.
    for (int i = 0; i < 200; ++i) events.push_back(EventAt(EncodeDateTime(2026, 1, 1, 0, 0, 0, 0), 101, "row"));
    WriteReport(events);
    Listener tray(kTraySlot);  // held by someone who never reads
    ASSERT_TRUE(tray.Active());
    ASSERT_GT(FillUntilRefused(kTraySlot), 0);

    ASSERT_TRUE(SendToMailSlot(Request(proto::kReport), kServiceSlot));
    ASSERT_TRUE(SendToMailSlot(Request(proto::kTrustList), kServiceSlot));
    // A send wait per row would hold the command thread for minutes.
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(AskVersion());
    EXPECT_LT(ElapsedSince(start), 10000u);
}

TEST_F(TransportAttack, JunkFloodDoesNotDelayTheNextRequest)
{
    const std::string slotPath = std::string(kMailslotPrefix) + kServiceSlot;
    for (int i = 0; i < 500; ++i) {
        // Every fifth datagram (100 of 500) is raw bytes of length i % 400, so sizes run from 0 to
        // 395, with 0 to 95 repeated.
        if (i % 5 == 0) {  // wrong sizes
            UniqueHandle slot(CreateFileA(slotPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(slot.Valid());
            const std::string junk(static_cast<size_t>(i % 400), '\xEE');
            DWORD wrote = 0;
            WriteFile(slot.Get(), junk.data(), static_cast<DWORD>(junk.size()), &wrote, nullptr);
            continue;
        }
        // The other 400 alternate between two raw command codes, 250 for odd i and 33 for even i,
        // each naming a reply slot nobody opened.
        TMSlotMessage junk = Request(static_cast<uint8_t>(i % 2 ? 250 : 33), 0, "show_tray_icon");
        junk.Mess1.Set("4242-" + std::to_string(i));  // a reply slot that does not exist
        ASSERT_TRUE(SendToMailSlot(junk, kServiceSlot)) << i;
    }
    // Taken one per 10 ms, the datagrams still waiting would hold it for seconds.
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(AskVersion());
    std::printf("500 junk datagrams: next request %llu ms\n", ElapsedSince(start));
    EXPECT_LT(ElapsedSince(start), 1000u);
}

TEST_F(TransportAttack, LanguageKeyFloodAddsOnlyKeysTheProgramsUse)
{
    // CRLF line ends matter here: the growth check later counts exactly the bytes of
    // "mes_kilend=\r\n".
    const std::string text = "[info]\r\nname=English\r\n[gui]\r\ntray_exit=Exit\r\n[global]\r\nev_delete=deleted\r\n";
    ASSERT_TRUE(WriteTextFile(LanguageFile(), text));
    TRegEngine language = SettingRef("language");
    WriteRegText(language, L"English.lng");

    // 300 made-up keys, with the second argument cycling through 0 to 3.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(SendToMailSlot(Request(proto::kLanguage, i % 4, "flood_key_" + std::to_string(i)), kServiceSlot));
    // Once the probe is answered, the flood queued ahead of it has been handled.
    ASSERT_TRUE(AskVersion());
    EXPECT_EQ(ReadTextFile(LanguageFile()), text) << "keys no program uses were written";

    // Asked three times, but the key must be added, empty and under [gui], only once. The file
    // grows by exactly the 13 bytes of "mes_kilend=\r\n".
    for (int i = 0; i < 3; ++i) {
        TMSlotMessage m = Request(proto::kLanguage, 1, "mes_kilend");
        ASSERT_TRUE(Ask(m));
        EXPECT_EQ(m.Data.Str(), "");
    }
    const std::string grown = ReadTextFile(LanguageFile());
    EXPECT_EQ(grown.size(), text.size() + std::strlen("mes_kilend=\r\n")) << "added once";
    EXPECT_NE(grown.find("[gui]\r\nmes_kilend=\r\n"), std::string::npos);

    // A damaged file is only ever added to.
    std::string garbage;
    // 3000 bytes in a fixed pattern that do not form a language file.
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 37 + 11) % 251);
    ASSERT_TRUE(WriteTextFile(LanguageFile(), garbage));
    TMSlotMessage m = Request(proto::kLanguage, 3, "ev_add");
    ASSERT_TRUE(Ask(m));
    const std::string after = ReadTextFile(LanguageFile());
    // Added to only: the old bytes must remain as the prefix, and the file may grow.
    EXPECT_GE(after.size(), garbage.size());
    EXPECT_EQ(after.compare(0, garbage.size(), garbage), 0) << "the file's bytes were rewritten";
}

TEST_F(TransportAttack, GuiLogFloodKeepsTheLogsBounded)
{
    // What the previous run logged is what a flood would want gone.
    ASSERT_TRUE(StopAndWaitStopped());
    // Written while the service is stopped, so the restart finds this as the previous run's log.
    ASSERT_TRUE(WriteTextFile(DataFolder() + "gui.log", "previous run\r\n"));
    ASSERT_TRUE(StartAndWaitRunning());
    const std::string line(250, 'g');
    // 5000 lines of 250 bytes make 1,250,000 bytes before line ends, above the 1,048,576-byte
    // limit, so the log must roll at least once.
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(SendToMailSlot(Request(proto::kGuiLog, 0, {}, line), kServiceSlot)) << i;
    ASSERT_TRUE(AskVersion());  // every line before it was written
    // Each log may exceed the limit by at most 1024 bytes of slack.
    const int64_t limit = 1024 * 1024, slack = 1024;
    const int64_t current = FileSizeOf(DataFolder() + "gui.log");
    const int64_t rolled = FileSizeOf(DataFolder() + "gui_1.log");
    EXPECT_GT(current, 0);
    EXPECT_LT(current, limit + slack);
    EXPECT_GE(rolled, limit) << "the full log moved aside";
    EXPECT_LT(rolled, limit + slack);
    // The previous run's log must survive intact as gui_old.log, however much the flood writes.
    EXPECT_TRUE(ReadTextFile(DataFolder() + "gui_old.log") == "previous run\r\n") << "the previous run's log was replaced";
}

}  // namespace

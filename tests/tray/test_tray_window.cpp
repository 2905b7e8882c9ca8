/*
 * Tests the tray's hidden window, its menu and its mail-slot receiver, all built inside the test
 * program. The suite creates the window and one TThreadMess receiver once. Each test sends
 * messages to the tray slot, then pumps the main thread until the effect shows in TrayApp() state
 * or in the forms that OpenedOf lists. SetUp clears those recorded forms and the pop-up gate's
 * state before every test, so counts start from zero. A last test, outside the fixture, checks
 * that stopping a thread serves a synchronised call the thread is waiting in.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "SlotListener.h"
#include "TestSupport.h"
#include "TrayTestSupport.h"
#include "qvApplication.h"
#include "qvProtocol.h"
#include "qvThread.h"
#include "uFormUtils.h"
#include "uGuiUtils.h"
#include "uLangUtils.h"
#include "uMessThread.h"
#include "uTrayApplication.h"
#include "uTrayProgram.h"
#include "uTrayWindow.h"

using namespace traytest;

namespace {

// The tray's hidden window and receiver, built in the test program: the
// service runs, pop-ups are allowed, and stand-ins take the tray's windows.
class TrayWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ServiceUp());
        ASSERT_TRUE(WriteBoolSetting("show_tray_warn", true));
        SetCurrentLanguage("Russian.lng");
        LoadEventTexts(TrayApp().Language.Texts);
        // 13/10 restarts a shell that does not exist here instead of Wine's Explorer
        TrayApp().Session.ExplorerRestart.ProcessName = TrayApp().Session.ExplorerRestart.Command = "qv_no_such_shell.exe";
        RegisterStandIns();
        ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr)));
        ASSERT_NE(CreateTrayWindow(GetModuleHandleA(nullptr)), nullptr);
        receiver_ = std::make_unique<TThreadMess>();
        receiver_->Start();
        ASSERT_TRUE(PumpUntil([] { return receiver_->SlotActive(); }, 15000));
    }
    // The receiver is stopped before the window is destroyed, so no message reaches a window that
    // is gone. Pump and TakeQuit take whatever the window's end leaves queued before
    // DoneApplication.
    static void TearDownTestSuite()
    {
        if (receiver_) {
            receiver_->Terminate();
            PumpUntil([] { return receiver_->Finished(); }, 3000);
            receiver_.reset();
        }
        ResetOpened();
        if (TrayApp().Icon.Window) DestroyWindow(TrayApp().Icon.Window);
        TrayApp().Icon.Window = nullptr;
        Pump(100);
        TakeQuit();
        gui::DoneApplication();
        UnregisterStandIns();
    }
    void SetUp() override
    {
        ResetOpened();
        // The write is not checked here. The Refresh below still makes the gate's fallback value
        // this test's own.
        WriteBoolSetting("show_tray_warn", true);
        // The gate falls back on the value it last read when a loaded service
        // is slow to answer: that must be this one, not an earlier test's.
        TrayApp().Popups.WarnSwitch.Refresh();
        // -1 means no event has reached the gate yet; several tests compare against it.
        TrayApp().Popups.LastEventKind = -1;
        // A notice left pending by an earlier test would otherwise hold back this test's notices.
        TrayApp().Popups.ServicePopupPending = false;
    }

    // Fails the test if the slot refuses the message, for example when the receiver is not up.
    static void ToTray(const TMSlotMessage& m) { ASSERT_TRUE(SendToMailSlot(m, kTraySlot)); }
    // Puts the kind in A (tests read it back as Message.A), "detail" in Mess, the path in Data and
    // the id in B.
    static TMSlotMessage Event(int kind, int id, const std::string& data = "C:\\bad.exe")
    {
        TMSlotMessage m = MakeRequest(proto::kEvent, kind, "detail", data);
        m.B = id;
        return m;
    }
    // Counts message-form pop-ups opened since the last ResetOpened.
    static size_t Popups() { return OpenedOf(kMessageForm).size(); }
    // Waits until the newest queued event has been shown.
    static bool HeadShown(size_t count)
    {
        // The caller passes the queue size it expects, such as before + 1 after one send. Waiting
        // on the size alone could pass on an older, already-shown head.
        return PumpUntil(
            [count] {
                auto events = TrayApp().Events.Snapshot();
                return events.size() >= count && events.front().Shown;
            },
            5000);
    }

    // Shared by every test of the suite; created in SetUpTestSuite and stopped in
    // TearDownTestSuite.
    static std::unique_ptr<TThreadMess> receiver_;
};
std::unique_ptr<TThreadMess> TrayWindow::receiver_;

TEST_F(TrayWindow, HiddenWindowAndMenu)
{
    char name[64] = {};
    GetClassNameA(TrayApp().Icon.Window, name, sizeof(name));
    EXPECT_STREQ(name, "Quorvane");
    GetWindowTextA(TrayApp().Icon.Window, name, sizeof(name));
    EXPECT_STREQ(name, "Quorvane");
    EXPECT_FALSE(IsWindowVisible(TrayApp().Icon.Window));
    EXPECT_EQ(FindWindowA("Quorvane", "Quorvane"), TrayApp().Icon.Window);

    ASSERT_TRUE(RebuildTrayMenu());
    // Expected command ids by menu position; "Stop protection" sits last with id 0.
    const UINT ids[] = {10, 2, 3, 11, 4, 1, 5, 0};
    const char* texts[] = {"Состояние защиты", "Настройки", "Менеджер автозапуска", "Менеджер файла HOSTS",
                           "Завершить недоверенные процессы", "Журнал событий", "Список доверия", "Остановить защиту"};
    ASSERT_EQ(GetMenuItemCount(TrayApp().Icon.Menu), 8);
    for (int i = 0; i < 8; ++i) {
        char text[128] = {};
        GetMenuStringA(TrayApp().Icon.Menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        EXPECT_EQ(GetMenuItemID(TrayApp().Icon.Menu, i), ids[i]) << i;
        EXPECT_STREQ(text, texts[i]) << i;
    }

    // command 6 rebuilds it in the language now current
    SetCurrentLanguage("English.lng");
    // SendMessageA runs the command synchronously, so the menu is already rebuilt when the next
    // line reads it.
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdRebuildMenu, 0);
    char text[128] = {};
    GetMenuStringA(TrayApp().Icon.Menu, 7, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "Stop protection");
    // Switches back to Russian and rebuilds the menu, leaving the language SetUpTestSuite chose
    // for the later tests.
    SetCurrentLanguage("Russian.lng");
    ASSERT_TRUE(RebuildTrayMenu());
}

TEST_F(TrayWindow, EventsAreQueuedNewestFirstAndShownWithTheirSeq)
{
    const size_t before = TrayApp().Events.Snapshot().size();
    ToTray(Event(101, 903));
    ASSERT_TRUE(HeadShown(before + 1));
    ToTray(Event(172, 902, "C:\\run.exe"));
    ASSERT_TRUE(HeadShown(before + 2));

    // The newest event is at index 0. If the first event got Seq n, the second got n + 1.
    auto events = TrayApp().Events.Snapshot();
    ASSERT_EQ(events.size(), before + 2);
    const int32_t first = events[1].Seq;
    EXPECT_EQ(events[0].Seq, first + 1) << "the newest at the head";
    EXPECT_EQ(events[0].Message.A, 172);
    EXPECT_TRUE(events[1].Shown);

    // Pop-ups open in arrival order, so popups[0] belongs to kind 101 and popups[1] to kind 172.
    ASSERT_TRUE(PumpUntil([] { return Popups() == 2; }, 15000));
    auto popups = OpenedOf(kMessageForm);
    // HelpContext carries the event's Seq and Tag carries the answer kind; 0 means the pop-up
    // expects no answer.
    EXPECT_EQ(popups[0].HelpContext, first);
    EXPECT_EQ(popups[0].Tag, 0);
    EXPECT_EQ(popups[0].Popup.Style, nsWarning);
    EXPECT_EQ(popups[0].Popup.Seconds, 5);
    // Pop-up texts are cut to 43 characters, so the expected texts are cut the same way.
    EXPECT_EQ(popups[0].Popup.Text2.Str(), GetLangText(kLangGlobal, "ev_change").substr(0, 43));
    EXPECT_EQ(popups[0].Popup.Text3.Str(), GetLangText(kLangGlobal, "es_winlogon_shell").substr(0, 43));
    EXPECT_FALSE(popups[0].Popup.Buttons);
    // an autorun event asks for details: answer kind 6, the dialog finds it by Seq
    EXPECT_EQ(popups[1].HelpContext, first + 1);
    EXPECT_EQ(popups[1].Tag, proto::kAnswerNewAutorun);
    EXPECT_EQ(popups[1].Popup.Seconds, 8);
    EXPECT_TRUE(popups[1].Popup.Buttons);
    EXPECT_EQ(popups[1].Popup.Text4.Str(), GetLangText(kLangGui, "mes_det"));
    EXPECT_EQ(popups[1].Popup.Text3.Str(), GetLangText(kLangGlobal, "es_arn_run").substr(0, 43));

    TTrayEventEntry found;
    // With Seq n + 1 from the autorun pop-up, FindBySeq returns the kind-172 entry and its path.
    ASSERT_TRUE(TrayApp().Events.FindBySeq(first + 1, found));
    EXPECT_EQ(found.Message.Data.Str(), "C:\\run.exe");
}

TEST_F(TrayWindow, KillerAndQuarantineEventsShowNothingButReachTheGate)
{
    const size_t before = TrayApp().Events.Snapshot().size();
    ToTray(Event(108, 914));
    ASSERT_TRUE(HeadShown(before + 1));
    // Both kinds are queued and marked shown, yet no pop-up opens within 100 ms; the gate still
    // records each kind.
    EXPECT_TRUE(PumpHolds([] { return Popups() == 0u; }, 100));
    EXPECT_EQ(Popups(), 0u);
    EXPECT_EQ(TrayApp().Popups.LastEventKind.load(), 108);
    ToTray(Event(109, 916));
    ASSERT_TRUE(HeadShown(before + 2));
    EXPECT_TRUE(PumpHolds([] { return Popups() == 0u; }, 100));
    EXPECT_EQ(Popups(), 0u);
    EXPECT_EQ(TrayApp().Popups.LastEventKind.load(), 109);
    // hosts events show only for "not found" and "changed"
    ToTray(Event(111, 901));
    ASSERT_TRUE(HeadShown(before + 3));
    ToTray(Event(111, 903));
    ASSERT_TRUE(PumpUntil([] { return Popups() == 1; }, 15000));
    auto popup = OpenedOf(kMessageForm)[0];
    EXPECT_EQ(popup.Tag, proto::kAnswerReport);
    EXPECT_EQ(popup.Popup.Text2.Str(), GetLangText(kLangGui, "hm_change"));
    EXPECT_EQ(popup.Popup.Seconds, 7);
}

TEST_F(TrayWindow, TrayWarningsOffSuppressEventPopupsButNotTheUsersOwn)
{
    ASSERT_TRUE(WriteBoolSetting("show_tray_warn", false));
    bool warn = true;
    // The gate reads the setting through the service, so the event is sent only once the service
    // answers false.
    ASSERT_TRUE(WaitUntil([&] { return ReadBoolSetting("show_tray_warn", warn) && !warn; }, 5000));
    const size_t before = TrayApp().Events.Snapshot().size();
    ToTray(Event(102, 903));
    ASSERT_TRUE(HeadShown(before + 1));
    EXPECT_TRUE(PumpHolds([] { return Popups() == 0u; }, 200));
    EXPECT_EQ(Popups(), 0u);
    // A held-back event leaves the gate's last kind at -1, as SetUp set it.
    EXPECT_EQ(TrayApp().Popups.LastEventKind.load(), -1) << "the gate forgets the event it held back";

    TrayApp().Popups.KillerRunning = false;
    ToTray(MakeRequest(proto::kControl, proto::kKillerStarted));
    // Waits until the start notice is handled before sending the end, so KillerRunning is seen to
    // go from true to false.
    ASSERT_TRUE(PumpUntil([] { return TrayApp().Popups.KillerRunning.load(); }, 15000));
    ToTray(MakeRequest(proto::kControl, proto::kKillerEnded));
    // The end of the killer opens an information pop-up even with tray warnings off.
    ASSERT_TRUE(PumpUntil([] { return Popups() == 1; }, 15000));
    EXPECT_FALSE(TrayApp().Popups.KillerRunning.load());
    auto popup = OpenedOf(kMessageForm)[0];
    EXPECT_EQ(popup.Popup.Style, nsInformation);
    EXPECT_EQ(popup.Popup.Text2.Str(), GetLangText(kLangGui, "mes_kilend").substr(0, 43));
    EXPECT_EQ(popup.Popup.Seconds, 2);
    EXPECT_EQ(popup.Tag, 0);
}

TEST_F(TrayWindow, ReportRowsAreKeptWhileTheReportIsOpen)
{
    TrayApp().ReportRows.Reset();
    // D carries the total row count the report expects: 3 here.
    TMSlotMessage row = MakeRequest(proto::kReport, 0, "", "row");
    row.D = 3;
    ToTray(row);  // no report window: dropped
    EXPECT_TRUE(PumpHolds([] { return TrayApp().ReportRows.RowCount == 0; }, 300));
    EXPECT_EQ(TrayApp().ReportRows.RowCount, 0);

    OpenReport();
    ASSERT_TRUE(IsFormOpen(kReportForm));
    int changes = 0;
    // OnChanged runs once for each stored row; it is cleared at the end because it captures a
    // local of this test.
    TrayApp().ReportRows.OnChanged = [&] { ++changes; };
    for (int i = 0; i < 3; ++i) {
        row.Data.Set("row " + std::to_string(i));
        ToTray(row);
        if (i == 1) {
            ASSERT_TRUE(PumpUntil([] { return TrayApp().ReportRows.RowCount == 2; }, 15000));
            EXPECT_TRUE(TrayApp().ReportRows.Loading);
            // After 2 of 3 rows the status reads "loading 2 of 3" and Loading stays true. The
            // third row switches it to the loaded text and ItemCount 3.
            EXPECT_EQ(TrayApp().ReportRows.Status, GetLangText(kLangGui, "mes_loading") + " 2 " + GetLangText(kLangGui, "mes_of") + " 3");
        }
    }
    ASSERT_TRUE(PumpUntil([] { return TrayApp().ReportRows.RowCount == 3; }, 15000));
    EXPECT_EQ(TrayApp().ReportRows.Status, GetLangText(kLangGui, "mes_loaded"));
    EXPECT_EQ(TrayApp().ReportRows.ItemCount, 3);
    EXPECT_FALSE(TrayApp().ReportRows.Loading);
    ASSERT_EQ(TrayApp().ReportRows.Records.size(), 3u);
    EXPECT_EQ(TrayApp().ReportRows.Records[2].Data.Str(), "row 2");
    EXPECT_EQ(changes, 3);
    row.Data.Set("extra");
    // A fourth row, beyond the total of 3, is dropped: RowCount stays 3.
    ToTray(row);
    EXPECT_TRUE(PumpHolds([] { return TrayApp().ReportRows.RowCount == 3; }, 300));
    EXPECT_EQ(TrayApp().ReportRows.RowCount, 3) << "rows beyond the total are not stored";
    TrayApp().ReportRows.OnChanged = nullptr;
}

TEST_F(TrayWindow, ADumpDoesNotCostAnEventItsPopup)
{
    // Rows are taken as fast as they come, but each event keeps a round of
    // its own: only the newest event is shown after a round.
    TrayApp().ReportRows.Reset();
    OpenReport();
    ASSERT_TRUE(IsFormOpen(kReportForm));
    const size_t before = TrayApp().Events.Snapshot().size();
    // 300 rows sent between the second and third events test that a flood of rows does not swallow
    // an event's pop-up.
    constexpr int kRows = 300;
    TMSlotMessage row = MakeRequest(proto::kReport, 0, "", "row");
    row.D = kRows;
    // Sent from a thread of its own, as the service does: a slot holds only
    // so much, and the receiver hands the rows to this (main) thread.
    std::atomic<int> sent{0};
    std::thread sender([&] {
        // A send gives up after its bounded wait while the slot stays full (the
        // main thread may be slow on a loaded machine): this sender tries again.
        auto send = [&](const TMSlotMessage& m) {
            // Up to 30 sends per message; a message that still fails is not counted in sent.
            for (int attempt = 0; attempt < 30; ++attempt)
                if (SendToMailSlot(m, kTraySlot)) {
                    ++sent;
                    return;
                }
        };
        send(Event(101, 903));
        send(Event(102, 903));
        for (int i = 0; i < kRows; ++i) send(row);
        send(Event(103, 903));
    });
    // The main thread pumps while the sender runs, because it is what takes the rows out of the
    // slot. Joining the sender first would leave nothing pumping while the sender waits on a full
    // slot.
    const bool all = PumpUntil([] { return TrayApp().ReportRows.RowCount == kRows && Popups() == 3; }, 60000);
    sender.join();
    // 300 rows plus 3 events must all have gone out.
    ASSERT_EQ(sent.load(), kRows + 3);
    ASSERT_TRUE(all) << TrayApp().ReportRows.RowCount << " rows, " << Popups() << " pop-ups";
    auto events = TrayApp().Events.Snapshot();
    ASSERT_EQ(events.size(), before + 3);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(events[i].Shown);
    EXPECT_EQ(events[0].Message.A, 103);
    auto popups = OpenedOf(kMessageForm);
    // events[2] is the oldest (kind 101) and events[0] the newest (103); the pop-ups follow
    // arrival order, so they match in reverse.
    EXPECT_EQ(popups[0].HelpContext, events[2].Seq) << "shown in the order they came";
    EXPECT_EQ(popups[2].HelpContext, events[0].Seq);
}

TEST_F(TrayWindow, TrustRecordReachesTheTrustList)
{
    TMSlotMessage record = MakeRequest(proto::kTrustAsk, 172, "Run", "C:\\new.exe");
    ToTray(record);
    // A trust record opens the trust list once and keeps the record for it.
    ASSERT_TRUE(PumpUntil([] { return OpenedOf(kTrustListForm).size() == 1; }, 15000));
    EXPECT_EQ(TrayApp().Kept.LastTrustRecord().Data.Str(), "C:\\new.exe");
    EXPECT_EQ(LastTrustListRecord().A, 172) << "the window gets the record of the last Type 24";

    // the menu's trust list starts from a cleared record
    ResetOpened();
    // The command comes from the menu and no record is sent, so the window opens with an empty
    // record.
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdTrustList, 0);
    EXPECT_EQ(OpenedOf(kTrustListForm).size(), 1u);
    EXPECT_EQ(LastTrustListRecord().Data.Str(), "");
}

TEST_F(TrayWindow, ServiceMessagesOpenTheirWindows)
{
    ToTray(MakeRequest(proto::kFirstRun));
    ToTray(MakeRequest(proto::kOpenSettings));
    ToTray(MakeRequest(proto::kShowStatus));
    // Each message opens its own form, in the order the messages were sent.
    ASSERT_TRUE(PumpUntil([] { return OpenedForms().size() == 3; }, 15000));
    EXPECT_EQ(OpenedForms()[0].ClassName, kWizardForm);
    EXPECT_EQ(OpenedForms()[1].ClassName, kSettingsForm);
    EXPECT_EQ(OpenedForms()[2].ClassName, kStatusForm);
    // a second status request brings the open one forward
    ToTray(MakeRequest(proto::kShowStatus));
    // The second status request opens no second status form within 300 ms.
    EXPECT_TRUE(PumpHolds([] { return OpenedOf(kStatusForm).size() == 1u; }, 300));
    EXPECT_EQ(OpenedOf(kStatusForm).size(), 1u);
    // the icon's left click opens the status window too
    ResetOpened();
    // Sent synchronously, so the form is recorded before the next line runs without any pumping.
    SendMessageA(TrayApp().Icon.Window, WM_TRAYICON, 0, WM_LBUTTONDBLCLK);
    EXPECT_EQ(OpenedOf(kStatusForm).size(), 1u);
}

TEST_F(TrayWindow, NoticesOfTheServiceAndTheirPendingMark)
{
    // The address goes in Data and the notice text in Mess1; Kept.SystemMessage keeps both.
    TMSlotMessage system = MakeRequest(proto::kSystemMessage, 0, "", "http://example.invalid/news");
    system.Mess1.Set("news text");
    ToTray(system);
    ASSERT_TRUE(PumpUntil([] { return Popups() == 1; }, 15000));
    auto popup = OpenedOf(kMessageForm)[0];
    EXPECT_EQ(popup.Tag, proto::kAnswerSystemMessage);
    // A system notice opens with 0 seconds, unlike the timed event pop-ups, and sets the pending
    // mark.
    EXPECT_EQ(popup.Popup.Seconds, 0);
    EXPECT_EQ(popup.Popup.Text1.Str(), GetLangText(kLangGui, "mes_sysshow"));
    EXPECT_TRUE(TrayApp().Popups.ServicePopupPending.load());
    EXPECT_EQ(TrayApp().Kept.SystemMessage().Address, "http://example.invalid/news");
    EXPECT_EQ(TrayApp().Kept.SystemMessage().Text, "news text");

    // programs ended while a notice is pending: no second notice
    ToTray(MakeRequest(proto::kControl, proto::kExplorerCheck));
    EXPECT_TRUE(PumpHolds([] { return Popups() == 1u; }, 500));
    EXPECT_EQ(Popups(), 1u);
    // The test clears the mark itself, since no pop-up here is ever closed.
    TrayApp().Popups.ServicePopupPending = false;
    ToTray(MakeRequest(proto::kControl, proto::kExplorerCheck));
    ASSERT_TRUE(PumpUntil([] { return Popups() == 2; }, 15000));
    popup = OpenedOf(kMessageForm)[1];
    EXPECT_EQ(popup.Tag, proto::kAnswerReport);
    EXPECT_EQ(popup.Popup.Seconds, 7);
    EXPECT_EQ(popup.Popup.Text4.Str(), GetLangText(kLangGui, "mes_open"));

    TrayApp().Popups.ServicePopupPending = false;
    TMSlotMessage version = MakeRequest(proto::kNewLiveCd);
    version.Mess1.Set("2.7.0");
    ToTray(version);
    ASSERT_TRUE(PumpUntil([] { return Popups() == 3; }, 15000));
    popup = OpenedOf(kMessageForm)[2];
    // Tag 14 is the answer kind this pop-up carries. Text3 is "Version: " followed by the version
    // from Mess1.
    EXPECT_EQ(popup.Tag, 14);
    EXPECT_EQ(popup.Popup.Text2.Str(), GetLangText(kLangGui, "QuorvaneLiveCD"));
    EXPECT_EQ(popup.Popup.Text3.Str(), "Version: 2.7.0");
}

TEST_F(TrayWindow, ProcessIdGoesOnlyToAReplySlot)
{
    SlotListener reply(MakeReplySlotName());
    SlotListener other("Quorvane\\tray_test");
    ASSERT_TRUE(reply.Active());
    ASSERT_TRUE(other.Active());
    TMSlotMessage ask = MakeRequest(proto::kControl, proto::kProcessIdAsk);
    // C is an arbitrary marker, used to check that the answer returns the request otherwise
    // unchanged.
    ask.C = 77;
    ask.Mess1.Set(other.Name());
    // Sent to the non-reply slot first. Once the reply slot gets its answer, the earlier request
    // has been handled too, so the 300 ms check on the other slot is enough.
    ToTray(ask);
    ask.Mess1.Set(reply.Name());
    ToTray(ask);
    TMSlotMessage answer;
    ASSERT_TRUE(reply.Next(answer, 3000));
    EXPECT_EQ(answer.B, static_cast<int32_t>(GetCurrentProcessId()));
    EXPECT_EQ(answer.C, 77) << "sent back otherwise unchanged";
    EXPECT_EQ(answer.A, proto::kProcessIdAsk);
    EXPECT_FALSE(other.Next(answer, 300)) << "not a reply slot: no answer";
}

TEST_F(TrayWindow, HostsCopyIsTakenOnlyForTheCopyTheTrayAskedFor)
{
    TMSlotMessage done = MakeRequest(proto::kControl, proto::kHostsCopyResult, "", "C:\\windows\\system32\\drivers\\etc\\hosts");
    done.B = proto::kCopied;
    // Sent before any Expect, so there is no expected copy and no hosts manager may open.
    ToTray(done);  // nothing was asked for
    EXPECT_TRUE(PumpHolds([] { return OpenedOf(kHostsManagerForm).empty(); }, 400));
    EXPECT_TRUE(OpenedOf(kHostsManagerForm).empty());

    const std::string copy = "C:\\temp\\asked.qrv.~tmp";
    // Only a result whose Data matches the file name passed to Expect opens the hosts manager.
    TrayApp().HostsCopy.Expect(copy);
    done.Data.Set("C:\\temp\\other.~tmp");
    ToTray(done);
    EXPECT_TRUE(PumpHolds([] { return OpenedOf(kHostsManagerForm).empty(); }, 400));
    EXPECT_TRUE(OpenedOf(kHostsManagerForm).empty()) << "another file name";

    done.Data.Set(copy);
    ToTray(done);
    ASSERT_TRUE(PumpUntil([] { return OpenedOf(kHostsManagerForm).size() == 1; }, 15000));
    // The window's Tag carries the result code from B.
    EXPECT_EQ(OpenedOf(kHostsManagerForm)[0].Tag, proto::kCopied);
    EXPECT_EQ(TrayApp().HostsCopy.FileName(), copy);

    // the answer is used up, whether or not the window is still open
    ToTray(done);
    EXPECT_TRUE(PumpHolds([] { return OpenedOf(kHostsManagerForm).size() == 1u; }, 300));
    ResetOpened();
    ToTray(done);
    EXPECT_TRUE(PumpHolds([] { return OpenedOf(kHostsManagerForm).empty(); }, 400));
    EXPECT_TRUE(OpenedOf(kHostsManagerForm).empty());

    // while the hosts manager is open, command 11 asks for no new copy
    OpenHostsManager(1);
    ASSERT_TRUE(IsFormOpen(kHostsManagerForm));
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdHostsCopy, 0);
    EXPECT_EQ(TrayApp().HostsCopy.FileName(), copy);
    // Even with the copy re-armed, a result opens no second hosts manager while one is open.
    TrayApp().HostsCopy.Expect(copy);
    ToTray(done);
    EXPECT_TRUE(PumpHolds([] { return OpenedOf(kHostsManagerForm).size() == 1u; }, 400));
    EXPECT_EQ(OpenedOf(kHostsManagerForm).size(), 1u) << "not while the hosts manager is open";
    ResetOpened();
    // With the form closed, the command asks for a fresh copy under a new name ending in
    // "qrv.~tmp".
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdHostsCopy, 0);
    EXPECT_NE(TrayApp().HostsCopy.FileName(), copy);
    EXPECT_TRUE(EndsWith(TrayApp().HostsCopy.FileName(), "qrv.~tmp"));
}

TEST_F(TrayWindow, AnswersOfPopups)
{
    TNotifyRecord record;
    ResetNotifyRecord(record);
    record.Kind = proto::kAnswerReport;
    // ShowNotification opens the form at once, so no pumping is needed before counting.
    ASSERT_TRUE(ShowNotification(record));
    ASSERT_EQ(OpenedOf(kMessageForm).size(), 1u);
    const TPopupCallbacks popup = OpenedOf(kMessageForm).front().Callbacks;
    ASSERT_TRUE(popup.Answered && popup.Closed) << "a pop-up is made with its callbacks";
    // Answering a killer confirmation records a yes, even though false was passed.
    popup.Answered(proto::kAnswerKiller, false);
    EXPECT_TRUE(TrayApp().Popups.Answer.Yes) << "the killer confirmation counts every answer as yes";
    EXPECT_EQ(TrayApp().Popups.Answer.Kind, proto::kAnswerKiller);
    EXPECT_TRUE(TrayApp().Popups.Answer.Answered);
    popup.Answered(proto::kAnswerReport, false);
    EXPECT_FALSE(TrayApp().Popups.Answer.Yes);
    // Closing acts only on a recorded yes: a report answer of no opens nothing.
    popup.Closed();
    EXPECT_TRUE(OpenedOf(kReportForm).empty()) << "no yes, nothing runs";
    popup.Answered(proto::kAnswerReport, true);
    EXPECT_TRUE(TrayApp().Popups.Answer.Yes);
    // A yes of the report kind opens the report on close and clears Yes, so a second close opens
    // nothing more.
    popup.Closed();
    EXPECT_EQ(OpenedOf(kReportForm).size(), 1u) << "a yes of kind 5 opens the report";
    EXPECT_FALSE(TrayApp().Popups.Answer.Yes);
    popup.Closed();
    EXPECT_EQ(OpenedOf(kReportForm).size(), 1u) << "the yes is used up";
}

TEST_F(TrayWindow, StopQuestionWaitsOnlyWithAPassword)
{
    ASSERT_TRUE(WriteStrSetting("password", ""));
    std::string stored = "?";
    // The stop command reads the password through the service, so it is sent only once the service
    // returns the empty value.
    ASSERT_TRUE(WaitUntil([&] { return ReadStrSetting("password", stored) && stored.empty(); }, 5000));
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdStopProtection, 0);
    ASSERT_EQ(Popups(), 1u);
    auto popup = OpenedOf(kMessageForm)[0];
    EXPECT_EQ(popup.Tag, proto::kAnswerStopProtection);
    EXPECT_EQ(popup.Popup.Style, nsPlain);
    // Without a password the question stays up for 14 seconds with buttons. With one, Seconds is
    // 0.
    EXPECT_EQ(popup.Popup.Seconds, 14);
    EXPECT_TRUE(popup.Popup.Buttons);
    EXPECT_EQ(popup.Popup.Text2.Str(), GetLangText(kLangGui, "mes_stop"));

    ASSERT_TRUE(WriteStrSetting("password", "12345"));
    ASSERT_TRUE(WaitUntil([&] { return ReadStrSetting("password", stored) && !stored.empty(); }, 5000));
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdStopProtection, 0);
    ASSERT_EQ(Popups(), 2u);
    EXPECT_EQ(OpenedOf(kMessageForm)[1].Popup.Seconds, 0);
    // Clears the password so later tests see none.
    WriteStrSetting("password", "");
}

TEST_F(TrayWindow, ServiceQuitMessageEndsTheLoop)
{
    // Any quit left over from earlier is taken first, so the TakeQuit below sees only the quit
    // that kProcessQuit... caused.
    Pump(100);
    TakeQuit();
    ToTray(MakeRequest(proto::kControl, proto::kQuit));
    EXPECT_TRUE(PumpUntil([] { return TakeQuit(); }, 15000));
}

}  // namespace

// The tray's threads are stopped once the message loop has ended. One that
// waits in a synchronised call at that moment is served by the stop, so that
// neither waits for the other for ever.
TEST(TrayThreads, AThreadWaitingInASynchronisedCallStopsAfterTheLoop)
{
    // Runs outside the fixture, so it sets up the application itself.
    ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr)));
    class Caller : public TThread {
    public:
        ~Caller() override { StopAndJoin(); }
        // Manual-reset event. Execute sets it just before its synchronised call, so the main
        // thread knows the caller has reached that call.
        UniqueHandle Calling{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
        std::atomic<bool> Served{false};

    protected:
        void Execute() override
        {
            SetEvent(Calling.Get());
            // Blocks until the main thread serves the call. The main thread does not pump in this
            // test, so only the stop can serve it.
            gui::Synchronize([this] { Served = true; });
            Pause(60000);  // until told to stop
        }
    };
    Caller caller;
    caller.Start();
    ASSERT_EQ(WaitForSingleObject(caller.Calling.Get(), 20000), WAIT_OBJECT_0);
    // Nothing handles the main thread's messages now but the stop itself; a
    // stop that waits for ever ends the program with a word.
    std::atomic<bool> stopped{false};
    // If the stop has not returned after 30 s, the watchdog ends the whole process with code 3
    // rather than letting the test hang.
    std::thread watchdog([&stopped] {
        if (WaitUntil([&stopped] { return stopped.load(); }, 30000)) return;
        std::fprintf(stderr, "the stop and the synchronised call wait for each other\n");
        ExitProcess(3);
    });
    // Must serve the pending synchronised call and then stop the thread. Served and Finished below
    // check both.
    StopServingSentCalls(caller);
    stopped = true;
    watchdog.join();
    EXPECT_TRUE(caller.Served);
    EXPECT_TRUE(caller.Finished());
}

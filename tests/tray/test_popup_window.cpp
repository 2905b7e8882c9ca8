// The pop-up window, the form manager and the gesture thread in the test
// program, with the hidden window and a stand-in service (TStandInService): the
// killer order goes nowhere. A taskbar window made here lies along the bottom
// of the 1024 x 768 screen, 20 px high.
#include <gtest/gtest.h>

#include <memory>

#include <windows.h>
#include <tlhelp32.h>

#include "SlotListener.h"
#include "qvWideText.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "TrayTestSupport.h"
#include "fmMessage.h"
#include "qvApplication.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uFormUtils.h"
#include "uKeyboardThread.h"
#include "uLangUtils.h"
#include "uMessThread.h"
#include "uTrayApplication.h"
#include "uTrayWindow.h"

using namespace traytest;

namespace {

// How many running processes have this file name.
int RunningNamed(const char* exeName)
{
    // Takes one snapshot of all processes; if it cannot be made, -1 is returned, so a caller
    // waiting for a positive count keeps waiting instead of reading the failure as zero.
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) return -1;
    PROCESSENTRY32 entry{};
    // dwSize has to be filled in before Process32First, or the first call fails and the loop never
    // runs.
    entry.dwSize = sizeof(entry);
    int count = 0;
    // Goes from the first entry until Process32Next returns FALSE. The comparison ignores case, so
    // "QV_SHELLSTANDIN.EXE" and "qv_shellstandin.exe" count as the same name. If nothing matches,
    // 0 is returned.
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry))
        if (lstrcmpiA(entry.szExeFile, exeName) == 0) ++count;
    return count;
}

// Left, top, right and bottom of the taskbar window: 768 - 20 = 748, so it is 1024 wide and 20
// high, and the pop-up tests compare against its top (748) and right edge (1024).
constexpr RECT kTaskbar{0, 748, 1024, 768};

HWND MakeTaskbar()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    // Shell_TrayWnd is the class name of the Windows taskbar; the tests check that the tray code
    // measures exactly this window's rectangle.
    windowClass.lpszClassName = "Shell_TrayWnd";
    // A second registration in the same process fails because the class already exists; the result
    // is ignored, so MakeTaskbar can run again after the window is destroyed and reuse the class.
    RegisterClassA(&windowClass);
    // A topmost tool window with no caption, sized from kTaskbar: width 1024 - 0 and height 768 -
    // 748 = 20.
    return CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "Shell_TrayWnd", "", WS_POPUP, kTaskbar.left,
                           kTaskbar.top, kTaskbar.right - kTaskbar.left, kTaskbar.bottom - kTaskbar.top, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The stand-in of the password dialog answers with this (6: the right password).
int gPassAnswer = IDCANCEL;
// -1 means no password form was created; OnCreate overwrites it with the session's PassMode, so a
// test can tell whether the dialog was asked for and in which mode.
int gPassModeSeen = -1;

// Registered under kPasswordForm in place of the real dialog: it records the pass mode, then
// answers by itself on a later main-thread turn according to gPassAnswer.
class PassStandIn : public gui::TForm {
public:
    PassStandIn() : TForm(kPasswordForm) {}

protected:
    // A 10 x 10 pop-up shown with SW_SHOWNA, so it does not take activation away from the pop-ups
    // under test.
    void CreateParams(gui::TCreateParams& params) override
    {
        params.Style = WS_POPUP;
        params.ShowCommand = SW_SHOWNA;
        params.Width = params.Height = 10;
    }
    void OnCreate() override
    {
        gPassModeSeen = TrayApp().Session.PassMode;
        // The answer is posted rather than given inside OnCreate, so the form finishes being
        // created before it answers. IDYES sets ModalResult to yes; any other value closes the
        // form with no answer.
        gui::PostToMainThread([this] {
            if (gPassAnswer == IDYES) ModalResult = IDYES;
            else Close();  // the user closed the dialog
        });
    }
};

// The service, the hidden tray window and the taskbar window are static and shared by every test,
// while SetUp puts the pop-up state and the service settings back to their defaults before each
// test.
class Popups : public ::testing::Test {
protected:
    // The service has to be active before anything else is built. The language file is chosen
    // before any pop-up exists, so the captions compare against Gui(). The taskbar window is made
    // after the tray window, and the taskbar measurement is cleared last.
    static void SetUpTestSuite()
    {
        service_ = std::make_unique<TStandInService>();
        ASSERT_TRUE(service_->Active());
        SetCurrentLanguage("Russian.lng");
        RegisterStandIns();
        RegisterMessageForm(TrayApp().Popups);
        gui::RegisterFormClass(kPasswordForm, [] { return std::make_unique<PassStandIn>(); });
        ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr)));
        ASSERT_NE(CreateTrayWindow(GetModuleHandleA(nullptr)), nullptr);
        taskbar_ = MakeTaskbar();
        ASSERT_NE(taskbar_, nullptr);
        // Clears any measurement taken before this taskbar window existed, so the first pop-up
        // measures it afresh.
        TrayApp().Popups.Taskbar = TTaskbarMeasure{};
    }
    static void TearDownTestSuite()
    {
        ResetOpened();
        // StopProtection destroys and re-creates the hidden window, so it is checked before it is
        // destroyed and then forgotten.
        if (TrayApp().Icon.Window) DestroyWindow(TrayApp().Icon.Window);
        TrayApp().Icon.Window = nullptr;
        DestroyWindow(taskbar_);
        // Lets the messages of the windows just destroyed run, then takes any quit request still
        // pending before the application is shut down.
        Pump(100);
        TakeQuit();
        gui::DoneApplication();
        UnregisterStandIns();
        gui::UnregisterFormClass(kPasswordForm);
        service_.reset();
    }
    // Every test leaves state in the shared statics, so each one starts by undoing what the
    // previous test left.
    void SetUp() override
    {
        PumpOnce();  // what the last test left queued (a closed pop-up's release) runs while its form exists
        ResetOpened();
        TrayApp().Popups.Stack = TPopupStack{};
        TrayApp().Popups.Answer = TAnswerState{};
        TrayApp().Popups.KillerRunning = false;
        TrayApp().Popups.ConfirmationPending = false;
        TrayApp().Popups.ServicePopupPending = false;
        // -1 means no recent event for the gate to weigh.
        // KillerConfirmationIsNeverHeldBackByTheGate checks that the gate returns to this value
        // after holding an event back.
        TrayApp().Popups.LastEventKind = -1;
        // Settings that individual tests change go back to their defaults: warnings shown, the
        // gesture on, no password and the service not busy. Clear resets the recorded commands, so
        // each test's CommandCount checks start from zero.
        service_->SetBool("show_tray_warn", true);
        service_->SetBool("kb_cross", true);
        service_->SetText("password", "");
        service_->SetBusy(false);
        service_->Clear();
    }

    // Collects the live forms that are visible message pop-ups, in the order LiveForms gives them.
    // Hidden or closed pop-ups are left out.
    static std::vector<TfmMessage*> Shown()
    {
        std::vector<TfmMessage*> list;
        for (gui::TForm* form : gui::LiveForms())
            if (auto* popup = dynamic_cast<TfmMessage*>(form); popup && popup->Visible()) list.push_back(popup);
        return list;
    }
    // The tests use the last entry of Shown() as the pop-up opened most recently; nullptr when
    // none is visible.
    static TfmMessage* Newest()
    {
        auto list = Shown();
        return list.empty() ? nullptr : list.back();
    }
    // Builds a notification and returns the new pop-up only if the number on screen grew. When the
    // notification is refused, for example at the 21-pop-up limit, the count stays the same and
    // nullptr is returned.
    static TfmMessage* Show(uint8_t style, int32_t kind, int32_t seconds, bool buttons, const std::string& text = "text",
                            int32_t value = -1)
    {
        TNotifyRecord record{};
        // Defaults go in first, so every field not set below keeps its reset value.
        ResetNotifyRecord(record);
        record.Style = style;
        record.Text2.Set(text);
        record.Kind = kind;
        record.Seconds = seconds;
        record.Buttons = buttons;
        record.Value = value;
        const size_t before = Shown().size();
        ShowNotification(record);
        return Shown().size() > before ? Newest() : nullptr;
    }
    static RECT Rect(TfmMessage* popup)
    {
        RECT r{};
        GetWindowRect(popup->Handle(), &r);
        return r;
    }
    // Midpoint of a rectangle given in the pop-up's client coordinates, which is what mouse
    // messages carry. For example, left 128 and right 180 give x = 154.
    static LPARAM Centre(const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // Down and up go to the same point, which is what the pop-up treats as a click. The sends are
    // synchronous; Pump(50) lets the work they posted run before the test checks.
    static void Click(TfmMessage* popup, const RECT& part)
    {
        SendMessageA(popup->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Centre(part));
        SendMessageA(popup->Handle(), WM_LBUTTONUP, 0, Centre(part));
        Pump(50);
    }
    // Cut to kNotifyTextMax, the length a pop-up keeps, so long language texts still compare equal
    // with what the pop-up shows.
    static std::string Gui(const char* key) { return GetLangText(kLangGui, key).substr(0, kNotifyTextMax); }

    // Static so that the static suite functions and captureless lambdas, such as those passed to
    // PumpHolds, can reach them.
    static std::unique_ptr<TStandInService> service_;
    static HWND taskbar_;
};
std::unique_ptr<TStandInService> Popups::service_;
HWND Popups::taskbar_ = nullptr;

TEST_F(Popups, StackAboveTheBottomTaskbar)
{
    TfmMessage* first = Show(nsWarning, 0, 0, false);
    ASSERT_NE(first, nullptr);
    const TTaskbarMeasure bar = TrayApp().Popups.Taskbar;
    // Found is set only after a pop-up was shown, so showing one is what measures the taskbar.
    ASSERT_TRUE(bar.Found);
    ASSERT_TRUE(EqualRect(&bar.Window, &kTaskbar)) << "the taskbar made here was measured";
    const RECT r = Rect(first);
    // Each pop-up is 401 x 139. With the taskbar top at 748 and right at 1020 - 4, the first one
    // spans left 619 to 1020 and top 605 to 744.
    EXPECT_EQ(r.right - r.left, 401);
    EXPECT_EQ(r.bottom - r.top, 139);
    EXPECT_EQ(r.bottom, kTaskbar.top - 4) << "4 px above the taskbar";
    EXPECT_EQ(r.right, kTaskbar.right - 4) << "4 px from the right edge";

    HWND window = first->Handle();
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME)) << "no border";
    // Owned by the application window rather than having no owner.
    EXPECT_EQ(GetWindow(window, GW_OWNER), gui::ApplicationWindow()) << "no taskbar button of its own";
    BYTE alpha = 0;
    DWORD flags = 0;
    // Layered with a constant alpha of 210 out of 255.
    ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 210);
    EXPECT_TRUE(flags & LWA_ALPHA);
    // GetWindowRgn copies into an existing region, in coordinates relative to the window. Points
    // (1,1) and (399,137) lie two pixels inside the top-left and bottom-right corners.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(window, region), ERROR);
    EXPECT_FALSE(PtInRegion(region, 1, 1)) << "rounded corners";
    EXPECT_FALSE(PtInRegion(region, 399, 137));
    EXPECT_TRUE(PtInRegion(region, 15, 1)) << "only the corners are cut";
    EXPECT_TRUE(PtInRegion(region, 200, 70));
    DeleteObject(region);

    // Five more are stacked upward, 139 px each. rects[4].top = 605 - 556 = 49, and the sixth goes
    // back to the first slot instead of going higher.
    std::vector<RECT> rects{r};
    for (int i = 1; i < 6; ++i) rects.push_back(Rect(Show(nsInformation, 0, 0, false)));
    EXPECT_EQ(rects[1].top, rects[0].top - 139) << "the second stands 139 px higher";
    EXPECT_EQ(rects[4].top, rects[0].top - 4 * 139);
    EXPECT_TRUE(EqualRect(&rects[5], &rects[0])) << "the sixth covers the first";
    // Open counts all six, even though the sixth shares the first one's place.
    EXPECT_EQ(TrayApp().Popups.Stack.Open, 6);

    // a flood stops at 21 open pop-ups
    for (int i = 0; i < 30; ++i) Show(nsInformation, 0, 0, false);
    EXPECT_EQ(Shown().size(), 21u);

    // all closed: the next one is next to the taskbar again
    for (TfmMessage* popup : Shown()) popup->Close();
    // Closing is processed through messages, so the test pumps until none is visible, for up to 5
    // s.
    EXPECT_TRUE(PumpUntil([] { return Shown().empty(); }, 5000));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(TrayApp().Popups.Stack.Open, 0);
    TfmMessage* again = Show(nsInformation, 0, 0, false);
    RECT a = Rect(again);
    // With Open back at 0, the next pop-up takes the first slot again, the same rectangle as r.
    EXPECT_TRUE(EqualRect(&a, &r));
}

TEST_F(Popups, LookByStyleAndTimeOut)
{
    const DWORD start = GetTickCount();  // the time-out runs from the pop-up's making
    // Kind 5 with 2 seconds and no buttons; the timer interval is the seconds times 1000, here
    // 2000 ms.
    TfmMessage* warning = Show(nsWarning, 5, 2, false, "warning text");
    ASSERT_NE(warning, nullptr);
    // Colours are COLORREF values (0x00BBGGRR): 0x0000FF is pure red, 0x008000 green and 0x800080
    // purple.
    EXPECT_EQ(warning->Color(), 0x0000FFu) << "red";
    EXPECT_EQ(warning->CaptionText(), Gui("fm_warn"));
    EXPECT_EQ(warning->Text(1), "warning text");
    EXPECT_FALSE(warning->ButtonsShown());
    EXPECT_TRUE(warning->TimerEnabled());
    EXPECT_EQ(warning->TimerInterval(), 2000u);
    char title[256] = {};
    GetWindowTextA(warning->Handle(), title, sizeof(title));
    // The window title joins the caption and the text with a newline.
    EXPECT_EQ(std::string(title), Gui("fm_warn") + "\nwarning text");

    TfmMessage* info = Show(nsInformation, 0, 0, true);
    EXPECT_EQ(info->Color(), 0x008000u) << "green";
    EXPECT_EQ(info->CaptionText(), Gui("im_info"));
    // Seconds = 0 leaves the timer off.
    EXPECT_FALSE(info->TimerEnabled()) << "no time-out: stays until answered";
    TfmMessage* plain = Show(nsPlain, 0, 0, true);
    EXPECT_EQ(plain->Color(), 0x800080u) << "purple";
    EXPECT_EQ(plain->CaptionText(), "");

    ASSERT_TRUE(PumpUntil([&] { return !gui::FormExists(warning); }, 30000)) << "it closes by itself";
    // Allows 500 ms below the 2000 ms interval for tick granularity.
    EXPECT_GE(GetTickCount() - start, 1500u) << "not before its time";
    // Only the two pop-ups without timers remain.
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_TRUE(OpenedOf(kReportForm).empty()) << "running out is no yes";
}

TEST_F(Popups, YesAndNoLabelsTurnBlackUnderTheMouse)
{
    TfmMessage* popup = Show(nsPlain, 5, 0, true);
    HWND window = popup->Handle();
    EXPECT_EQ(popup->YesColor(), 0xFFFFFFu);
    // Label positions in client coordinates: yes starts at x = 128 and no at x = 204.
    EXPECT_EQ(popup->YesRect().left, 128);
    EXPECT_EQ(popup->NoRect().left, 204);
    // Hovering one label turns it black and the other white; WM_MOUSELEAVE, or moving to (20,20),
    // which is outside both labels, turns them white again.
    SendMessageA(window, WM_MOUSEMOVE, 0, Centre(popup->YesRect()));
    EXPECT_EQ(popup->YesColor(), 0x000000u);
    EXPECT_EQ(popup->NoColor(), 0xFFFFFFu);
    SendMessageA(window, WM_MOUSEMOVE, 0, Centre(popup->NoRect()));
    EXPECT_EQ(popup->YesColor(), 0xFFFFFFu);
    EXPECT_EQ(popup->NoColor(), 0x000000u);
    SendMessageA(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(popup->NoColor(), 0xFFFFFFu) << "leaving turns it white again";
    SendMessageA(window, WM_MOUSEMOVE, 0, Centre(popup->YesRect()));
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(popup->YesColor(), 0xFFFFFFu);

    // With buttons off, the labels are hidden; neither a hover nor a click on the yes label's
    // place has any effect.
    TfmMessage* plain = Show(nsPlain, 5, 0, false);
    SendMessageA(plain->Handle(), WM_MOUSEMOVE, 0, Centre(plain->YesRect()));
    EXPECT_EQ(plain->YesColor(), 0xFFFFFFu) << "hidden labels do not react";
    Click(plain, plain->YesRect());
    EXPECT_TRUE(gui::FormExists(plain) && plain->Visible());
}

TEST_F(Popups, DraggingTheSidePanelMovesThePopup)
{
    TfmMessage* popup = Show(nsInformation, 0, 0, false);
    HWND window = popup->Handle();
    const RECT before = Rect(popup);
    const RECT logo = popup->LogoRect();
    EXPECT_GE(logo.left, popup->PanelRect().left);
    // Grabs the middle of the logo, which lies on the side panel.
    const POINT grab{(logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2};
    // The real cursor is kept in step with each message, in screen coordinates: the window's
    // origin plus the client point.
    SetCursorPos(before.left + grab.x, before.top + grab.y);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    SetCursorPos(before.left + grab.x - 150, before.top + grab.y - 200);
    // A move of (-150, -200) while the button is held moves the window by the same amount.
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x - 150, grab.y - 200));
    RECT moved = Rect(popup);
    EXPECT_EQ(moved.left, before.left - 150);
    EXPECT_EQ(moved.top, before.top - 200);
    // After the button comes up, further moves leave the window where it is.
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(grab.x, grab.y));
    SetCursorPos(10, 10);
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    RECT after = Rect(popup);
    EXPECT_TRUE(EqualRect(&after, &moved)) << "released: it stays";
    EXPECT_TRUE(popup->Visible()) << "dragging is no answer";
}

TEST_F(Popups, KillerConfirmationAnswers)
{
    ShowKillerConfirmation();
    TfmMessage* popup = Newest();
    ASSERT_NE(popup, nullptr);
    // Tagged with kAnswerKiller, has buttons, and times out after 10000 ms, which is 10 s.
    EXPECT_EQ(popup->Tag, proto::kAnswerKiller);
    EXPECT_EQ(popup->Color(), 0x800080u);
    EXPECT_EQ(popup->Text(0), Gui("mes_kil5"));
    EXPECT_EQ(popup->Text(3), Gui("mes_canckil"));
    EXPECT_TRUE(popup->ButtonsShown());
    EXPECT_EQ(popup->TimerInterval(), 10000u);
    EXPECT_TRUE(TrayApp().Popups.ConfirmationPending.load());
    // While ConfirmationPending is set, a second request adds no pop-up.
    ShowKillerConfirmation();
    EXPECT_EQ(Shown().size(), 1u) << "one at a time";

    // its yes label cancels, and a new one can be opened at once
    Click(popup, popup->YesRect());
    EXPECT_FALSE(gui::FormExists(popup) && popup->Visible());
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load());
    ShowKillerConfirmation();
    popup = Newest();
    ASSERT_NE(popup, nullptr);
    Click(popup, popup->CrossRect());
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load()) << "the close mark cancels too";
    // PumpHolds requires the condition to stay true for the whole 300 ms, so a kill order sent
    // late would still be caught.
    EXPECT_TRUE(PumpHolds([] { return service_->CommandCount(proto::kRunKiller) == 0u; }, 300));
    EXPECT_EQ(service_->CommandCount(proto::kRunKiller), 0u);
    EXPECT_FALSE(TrayApp().Popups.KillerRunning.load());

    // its no label starts the killer
    ShowKillerConfirmation();
    popup = Newest();
    Click(popup, popup->NoRect());
    // The No label sets KillerRunning at once. The order reaches the service within 15 s, and then
    // an information notice with a 7000 ms timer appears.
    EXPECT_TRUE(TrayApp().Popups.KillerRunning.load());
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load());
    ASSERT_TRUE(PumpUntil([] { return service_->CommandCount(proto::kRunKiller) == 1; }, 15000));
    TfmMessage* notice = Newest();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Text(1), Gui("mes_kilrrun"));
    EXPECT_EQ(notice->Text(2), Gui("mes_wait"));
    EXPECT_EQ(notice->CaptionText(), Gui("im_info"));
    EXPECT_EQ(notice->TimerInterval(), 7000u);
    EXPECT_FALSE(notice->ButtonsShown());
    // While KillerRunning is set, no confirmation opens.
    ShowKillerConfirmation();
    EXPECT_EQ(Shown().size(), 1u) << "not while the killer runs";
    notice->Close();
    Pump(50);

    // and so does letting it run out
    TrayApp().Popups.KillerRunning = false;
    ShowKillerConfirmation();
    popup = Newest();
    ASSERT_TRUE(PumpUntil([] { return service_->CommandCount(proto::kRunKiller) == 2; }, 13000));
    EXPECT_FALSE(gui::FormExists(popup) && popup->Visible());
    EXPECT_TRUE(TrayApp().Popups.KillerRunning.load());
}

TEST_F(Popups, YesOfOtherKindsRunsTheirActionWithTheValue)
{
    // Kind 6 with value 44: yes opens the autorun dialog form and records 44 as the answered
    // value.
    TfmMessage* popup = Show(nsWarning, 6, 8, true, "autorun", 44);
    Click(popup, popup->YesRect());
    EXPECT_EQ(OpenedOf(kAutorunDialogForm).size(), 1u);
    EXPECT_EQ(TrayApp().Popups.AnsweredValue.load(), 44);

    // a click is down and up on the same label
    popup = Show(nsWarning, 6, 8, true, "autorun", 45);
    // Down on no and up on yes is not a click, so the pop-up stays without an answer.
    SendMessageA(popup->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Centre(popup->NoRect()));
    SendMessageA(popup->Handle(), WM_LBUTTONUP, 0, Centre(popup->YesRect()));
    EXPECT_TRUE(popup->Visible());

    // closing clears the service's pending notice
    TrayApp().Popups.ServicePopupPending = true;
    popup->Close();
    EXPECT_FALSE(TrayApp().Popups.ServicePopupPending.load());
}

TEST_F(Popups, KillerConfirmationIsNeverHeldBackByTheGate)
{
    // With warnings off, the gate decides what shows.
    service_->SetBool("show_tray_warn", false);
    // the killer's own events (108) show nothing but leave their kind for the gate
    TMSlotMessage killed = MakeRequest(proto::kEvent, 108, "", "C:\\bad.exe");
    killed.B = 914;
    // Kind 108 shows no pop-up but is stored in LastEventKind.
    ShowEventPopup(killed, 0);
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(TrayApp().Popups.LastEventKind.load(), 108);

    ShowKillerConfirmation();
    // The confirmation ignores the gate even with kind 108 stored.
    ASSERT_EQ(Shown().size(), 1u) << "the user's way out opens all the same";
    TfmMessage* confirmation = Newest();
    EXPECT_EQ(confirmation->Tag, proto::kAnswerKiller);
    EXPECT_TRUE(TrayApp().Popups.ConfirmationPending.load());
    Click(confirmation, confirmation->NoRect());
    ASSERT_TRUE(PumpUntil([] { return service_->CommandCount(proto::kRunKiller) == 1; }, 5000));
    ASSERT_EQ(Shown().size(), 1u) << "and so does the notice that the killer runs";
    EXPECT_EQ(Newest()->Text(1), Gui("mes_kilrrun"));
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load());
    Newest()->Close();
    Pump(50);

    // an event that pops up is held back once
    TMSlotMessage autorun = MakeRequest(proto::kEvent, 172, "", "C:\\bad.exe");
    autorun.B = 902;
    // Kind 172 with a gate argument of 1 is held back, and the stored kind drops back to -1.
    ShowEventPopup(autorun, 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(TrayApp().Popups.LastEventKind.load(), -1) << "the gate forgets the event it held back";
}

TEST_F(Popups, KillerConfirmationPendingOnlyWhileItsPopupExists)
{
    // twenty-one pop-ups open: no more notices, but the confirmation opens
    for (int i = 0; i < 25; ++i) Show(nsInformation, 0, 0, false);
    ASSERT_EQ(Shown().size(), 21u);
    ShowKillerConfirmation();
    ASSERT_EQ(Shown().size(), 22u);
    TfmMessage* confirmation = Newest();
    EXPECT_EQ(confirmation->Tag, proto::kAnswerKiller);
    EXPECT_TRUE(TrayApp().Popups.ConfirmationPending.load());
    // Destroying the window directly, with no answer, still clears ConfirmationPending once the
    // destruction is processed.
    DestroyWindow(confirmation->Handle());  // gone without an answer (the end of the program)
    EXPECT_TRUE(PumpUntil([] { return !TrayApp().Popups.ConfirmationPending.load(); }, 5000));
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load());
    for (TfmMessage* popup : Shown()) popup->Close();
    Pump(100);

    // a pop-up that cannot be made leaves nothing pending: the next try opens
    gui::UnregisterFormClass(kMessageForm);
    ShowKillerConfirmation();
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load());
    // Registered again here, because later tests need the class and TearDownTestSuite does not
    // restore it.
    RegisterMessageForm(TrayApp().Popups);
    ShowKillerConfirmation();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(TrayApp().Popups.ConfirmationPending.load());
    Click(Newest(), Newest()->CrossRect());
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load());
}

TEST_F(Popups, ServiceNoticeHeldBackByTheGateIsNotLeftPending)
{
    service_->SetBool("show_tray_warn", false);
    // The kind is set by hand so that the gate holds back the next notice.
    TrayApp().Popups.LastEventKind = 109;  // a quarantine just happened
    TMSlotMessage news = MakeRequest(proto::kSystemMessage, 0, "", "http://example.invalid/news");
    // The first system message is held back and leaves ServicePopupPending clear; the second
    // passes, which shows the gate holds back only once.
    HandleTrayMessage(news, -1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(TrayApp().Popups.ServicePopupPending.load()) << "nothing on screen, nothing pending";
    HandleTrayMessage(news, -1);
    ASSERT_EQ(Shown().size(), 1u) << "the next notice shows";
    EXPECT_TRUE(TrayApp().Popups.ServicePopupPending.load());
}

TEST_F(Popups, BusyServiceNeitherFreezesNorSilencesTheTray)
{
    // the last answers (each the opposite of the value known at start)
    service_->SetBool("show_tray_warn", false);
    // Both values are read once while the service answers, so the switches keep them as their last
    // answers.
    service_->SetBool("kb_F12", true);
    ASSERT_FALSE(TrayApp().Popups.WarnSwitch.Read());
    ASSERT_TRUE(TrayApp().Icon.KillerKeySwitch.Read());
    // Busy makes the service give no answer, so reads fall back to the last answers even though
    // show_tray_warn was flipped meanwhile.
    service_->SetBusy(true);  // running the killer: it answers nothing meanwhile
    service_->SetBool("show_tray_warn", true);  // so a busy service's answer would show
    DWORD start = GetTickCount();
    EXPECT_FALSE(TrayApp().Popups.WarnSwitch.Read()) << "the last answer stands in";
    EXPECT_TRUE(TrayApp().Icon.KillerKeySwitch.Read());
    // Two reads taking under 8 s shows neither waited for a reply.
    EXPECT_LT(GetTickCount() - start, 8000u) << "far from a full reply wait of 15 s each";

    service_->SetBusy(false);
    service_->SetBool("show_tray_warn", true);
    ASSERT_TRUE(TrayApp().Popups.WarnSwitch.Read());
    service_->SetBusy(true);
    start = GetTickCount();
    // The killer hot key sent to the hidden window opens the confirmation.
    SendMessageA(TrayApp().Icon.Window, WM_HOTKEY, kHotKeyKiller, 0);
    ASSERT_EQ(Shown().size(), 1u) << "Win+F12 opens the confirmation";
    TrayApp().Popups.LastEventKind = 108;  // the gate has to ask the busy service
    TfmMessage* confirmation = Newest();
    Click(confirmation, confirmation->NoRect());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Newest()->Text(1), Gui("mes_kilrrun")) << "the notice shows without the service's answer";
    // The No answer and the notice come within 10 s while the service is busy; the order itself
    // arrives once the busy state ends.
    EXPECT_LT(GetTickCount() - start, 10000u);
    service_->SetBusy(false);
    EXPECT_TRUE(PumpUntil([] { return service_->CommandCount(proto::kRunKiller) == 1; }, 5000));
}

TEST_F(Popups, TaskbarMeasuredAgainUntilFound)
{
    // The taskbar window is removed and the measurement cleared, so the next pop-up finds no
    // taskbar.
    ShowWindow(taskbar_, SW_HIDE);
    DestroyWindow(taskbar_);
    TrayApp().Popups.Taskbar = TTaskbarMeasure{};
    TfmMessage* early = Show(nsInformation, 0, 0, false);
    ASSERT_NE(early, nullptr);
    RECT r = Rect(early);
    // With no taskbar, the pop-up is centred across the screen: (1024 - 401) / 2 = 311.
    EXPECT_EQ(r.left, (1024 - 401) / 2) << "no taskbar yet: centred";
    early->Close();
    Pump(50);

    taskbar_ = MakeTaskbar();
    ASSERT_NE(taskbar_, nullptr);
    // Found stayed false, so this Show measures again and finds the new window.
    TfmMessage* later = Show(nsInformation, 0, 0, false);
    r = Rect(later);
    EXPECT_EQ(r.bottom, kTaskbar.top - 4) << "the taskbar came: placed by it";
    EXPECT_EQ(r.right, kTaskbar.right - 4);
}

TEST_F(Popups, StatusWindowOpenedTwiceThenAfterClosing)
{
    OpenStatusWindow();
    gui::TForm* first = gui::FindForm(kStatusForm);
    ASSERT_NE(first, nullptr);
    OpenStatusWindow();
    // OpenedOf counts forms built, so 1 means the second call reused the open form.
    EXPECT_EQ(OpenedOf(kStatusForm).size(), 1u) << "the open one is brought to the front";
    EXPECT_EQ(gui::FindForm(kStatusForm), first);
    first->Close();
    OpenStatusWindow();
    // After Close, a new form is built (count 2), while LiveForms holds only that one.
    EXPECT_EQ(OpenedOf(kStatusForm).size(), 2u) << "closed: a new one is built";
    EXPECT_TRUE(IsFormOpen(kStatusForm));
    EXPECT_EQ(gui::LiveForms().size(), 1u) << "the closed one was disposed of";
}

TEST_F(Popups, StopProtection)
{
    // no answer about the password: nothing stops
    ASSERT_TRUE(service_->Stop());
    HandleAnswer(proto::kAnswerStopProtection);
    EXPECT_TRUE(PumpHolds([] { return IsWindow(TrayApp().Icon.Window) != FALSE; }, 300));
    EXPECT_TRUE(IsWindow(TrayApp().Icon.Window));
    EXPECT_FALSE(TakeQuit());
    service_->Start();
    ASSERT_TRUE(service_->Active());

    // with a password, a cancelled dialog stops nothing
    service_->SetText("password", "0123456789ABCDEF0123456789ABCDEF");
    gPassAnswer = IDCANCEL;
    HandleAnswer(proto::kAnswerStopProtection);
    // A password makes the tray open the password form in kPassModeStop; cancelling sends no stop
    // command.
    EXPECT_EQ(gPassModeSeen, kPassModeStop);
    EXPECT_TRUE(PumpHolds(
        [] { return service_->CommandCount(proto::kStopService) == 0u && IsWindow(TrayApp().Icon.Window); }, 300));
    EXPECT_EQ(service_->CommandCount(proto::kStopService), 0u);
    EXPECT_TRUE(IsWindow(TrayApp().Icon.Window));

    // without one it stops at once: the service is told, the tray ends
    service_->SetText("password", "");
    gPassModeSeen = -1;
    // Takes any earlier quit request, so the wait below sees only the one made by this answer.
    TakeQuit();
    HandleAnswer(proto::kAnswerStopProtection);
    EXPECT_EQ(gPassModeSeen, -1) << "nothing to ask";
    // With no password, the dialog is skipped, the stop command is sent, a quit is requested and
    // the hidden window is destroyed.
    ASSERT_TRUE(PumpUntil([] { return service_->CommandCount(proto::kStopService) == 1; }, 15000));
    EXPECT_TRUE(PumpUntil([] { return TakeQuit(); }, 15000));
    EXPECT_FALSE(IsWindow(TrayApp().Icon.Window)) << "the hidden window is gone";
    // Re-created so that the rest of the test, and later tests, have a hidden window.
    ASSERT_NE(CreateTrayWindow(GetModuleHandleA(nullptr)), nullptr);

    // the right password stops it
    service_->SetText("password", "0123456789ABCDEF0123456789ABCDEF");
    gPassAnswer = IDYES;
    HandleAnswer(proto::kAnswerStopProtection);
    // IDYES from the password form sends the second stop command and ends the tray again.
    ASSERT_TRUE(PumpUntil([] { return service_->CommandCount(proto::kStopService) == 2; }, 15000));
    EXPECT_TRUE(PumpUntil([] { return TakeQuit(); }, 15000));
    EXPECT_TRUE(gui::FindForm(kPasswordForm) == nullptr || !gui::FindForm(kPasswordForm)->Visible());
    // Re-created for TearDownTestSuite and later tests.
    ASSERT_NE(CreateTrayWindow(GetModuleHandleA(nullptr)), nullptr);
}

TEST_F(Popups, KillerAnswerAlwaysSendsAndMarksOnlyWhenDelivered)
{
    // marked running (perhaps by a forged 13/8): the order still goes, the
    // service's own flag decides
    TrayApp().Popups.KillerRunning = true;
    // KillerRunning does not stop the order from being sent, and the answer clears
    // ConfirmationPending.
    TrayApp().Popups.ConfirmationPending = true;
    HandleAnswer(proto::kAnswerKiller);
    ASSERT_TRUE(PumpUntil([] { return service_->CommandCount(proto::kRunKiller) == 1; }, 15000));
    EXPECT_FALSE(TrayApp().Popups.ConfirmationPending.load()) << "a later confirmation can open";

    // no service to take the order: not marked running, and the user is told
    TrayApp().Popups.KillerRunning = false;
    // With the service stopped, delivery fails: KillerRunning stays false and a warning notice
    // says there is no service.
    ASSERT_TRUE(service_->Stop());
    HandleAnswer(proto::kAnswerKiller);
    EXPECT_FALSE(TrayApp().Popups.KillerRunning.load());
    TfmMessage* notice = Newest();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Text(1), Gui("mes_kilnoserv"));
    EXPECT_EQ(notice->CaptionText(), Gui("fm_warn"));
    service_->Start();
    ASSERT_TRUE(service_->Active());
}

TEST_F(Popups, SystemMessageOpensOnlyAWebAddress)
{
    // a program path sent as the address of a system message
    const std::string program = ModuleFolder() + "qv_sysmsg_standin.exe";
    ASSERT_TRUE(CopyFileA(HelperPath("qv_cmdline.exe").c_str(), program.c_str(), FALSE));
    const std::string record = program + ".cmdline";
    // Any leftover record file is removed first, so only a run from this test could create one.
    DeleteFileA(record.c_str());
    TMSlotMessage message = MakeRequest(proto::kSystemMessage, 0, "", program);
    message.Mess1.Set("text");
    HandleTrayMessage(message, -1);
    TfmMessage* popup = Newest();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Tag, proto::kAnswerSystemMessage);
    Click(popup, popup->YesRect());
    // HoldsFor requires the record file to stay absent for the full second after yes is clicked.
    EXPECT_TRUE(HoldsFor([&] { return !FileExistsW(AnsiToWide(record)); }, 1000)) << "the program did not run";
    DeleteFileA(program.c_str());
}

TEST_F(Popups, AutorunManagerGetsTheEvent)
{
    {
        // The listener stops at the closing brace, so the second half finds no manager listening
        // and starts the program instead.
        SlotListener manager(kAutorunSlot);
        ASSERT_TRUE(manager.Active());
        OpenAutorunManager(172, "C:\\x.exe");
        TMSlotMessage ping, event;
        // The tray first sends a kAutorunPing control message, then the event with kind 172 and
        // the path.
        ASSERT_TRUE(manager.Next(ping));
        EXPECT_EQ(ping.Type, proto::kControl);
        EXPECT_EQ(ping.A, proto::kAutorunPing);
        ASSERT_TRUE(manager.Next(event));
        EXPECT_EQ(event.Type, proto::kAutorunEvent);
        EXPECT_EQ(event.A, 172);
        EXPECT_EQ(event.Mess.Str(), "C:\\x.exe");
    }

    // none running: it is started with its own quoted path first, then slash,
    // blank, number, blank, quoted path
    ScratchDir folder;  // a folder of its own: other test programs start managers too
    TrayApp().Session.AutorunManagerFolder = folder.Path();
    const std::string standIn = folder / "qrv_autorun.exe";
    ASSERT_TRUE(CopyFileA(HelperPath("qv_cmdline.exe").c_str(), standIn.c_str(), FALSE));
    const std::string record = standIn + ".cmdline";
    // The test requires administrator level 2 before starting the manager.
    ASSERT_EQ(GetAdminLevel(), 2) << "the tests run as administrator";
    OpenAutorunManager(172, "C:\\x.exe");
    // For example, the record reads: quoted path of qrv_autorun.exe, then " / 172 ", then
    // "C:\x.exe" in quotes.
    const std::string expected = "\"" + standIn + "\" / 172 \"C:\\x.exe\"";
    EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(record) == expected; }, 10000)) << ReadTextFile(record);
    // Cleared so later tests use the normal folder again.
    TrayApp().Session.AutorunManagerFolder.clear();
    DeleteFileA(record.c_str());
    DeleteFileA(standIn.c_str());
}

TEST_F(Popups, ShellRestart)
{
    // stands in for Explorer: a waiting program, and a recorder as the command
    ScratchDir dir;
    const std::string shell = dir / "qv_shellstandin.exe";
    const std::string starter = dir / "qv_shellstart.exe";
    ASSERT_TRUE(CopyFileA(HelperPath("qv_waiter.exe").c_str(), shell.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(HelperPath("qv_cmdline.exe").c_str(), starter.c_str(), FALSE));
    TShellRestart how;
    // Upper-case on purpose: process names are matched regardless of case.
    how.ProcessName = "QV_SHELLSTANDIN.EXE";
    how.Command = "\"" + starter + "\" /restart";
    how.WaitMs = 4000;

    // already gone: started at once
    DWORD start = GetTickCount();
    // No shell process is running, so the command starts at once instead of after the 4000 ms
    // wait.
    EXPECT_EQ(RestartShell(how), TShellRestartResult::Started);
    EXPECT_LT(GetTickCount() - start, 3900u) << "not the 4 s wait for the old shell";
    EXPECT_TRUE(WaitUntil([&] { return FileExistsW(AnsiToWide(starter + ".cmdline")); }, 5000));
    // the recorder may still hold its file open for a moment
    EXPECT_TRUE(WaitUntil([&] { return DeleteFileA((starter + ".cmdline").c_str()) || !FileExistsW(AnsiToWide(starter + ".cmdline")); }, 5000));

    // ended, and a taskbar is there after the wait: nothing is started
    ChildProcess one, two;
    ASSERT_TRUE(one.Start(shell));
    ASSERT_TRUE(two.Start(shell));
    // Both copies must be listed before the restart, so both are found and ended.
    ASSERT_TRUE(WaitUntil([] { return RunningNamed("qv_shellstandin.exe") == 2; }, 10000)) << "both copies are listed";
    start = GetTickCount();
    // After ending both copies and waiting 4 s, the fixture's taskbar window is present, so the
    // result is CameBack and the command is not run.
    EXPECT_EQ(RestartShell(how), TShellRestartResult::CameBack);
    EXPECT_GE(GetTickCount() - start, 4000u);
    EXPECT_TRUE(WaitUntil([&] { return !one.Running() && !two.Running(); }, 15000)) << "every copy was ended";
    EXPECT_TRUE(HoldsFor([&] { return !FileExistsW(AnsiToWide(starter + ".cmdline")); }, 300)) << "nothing was started";
    // KillProcessesByName returns false when no process of that name is left.
    EXPECT_FALSE(KillProcessesByName("qv_shellstandin.exe")) << "none left to end";
}

TEST_F(Popups, GestureThreadOpensTheConfirmationOnce)
{
    TKeyboardThread thread;
    thread.Start();
    // The sweep touches the middle of each edge of the virtual screen: top, bottom, left and
    // right, with an 80 ms pump after each.
    const RECT screen = VirtualScreenRect();
    const int midX = (screen.left + screen.right) / 2, midY = (screen.top + screen.bottom) / 2;
    // As a mouse does it: each move is an input event (which wakes a thread
    // that waits for a resting mouse to move) and the cursor stays where it went.
    auto moveTo = [](POINT p) {
        SetCursorPos(p.x, p.y);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &input, sizeof(input));
    };
    auto sweep = [&] {
        for (POINT p : {POINT{midX, screen.top}, POINT{midX, screen.bottom - 1}, POINT{screen.left, midY},
                        POINT{screen.right - 1, midY}}) {
            moveTo(p);
            Pump(80);
        }
    };
    // The mouse rests first: the thread has gone over to waiting for it.
    SetCursorPos(midX, midY);
    // One second at rest lets the thread reach its wait for the mouse to move before the sweep.
    Pump(1000);
    sweep();
    ASSERT_TRUE(PumpUntil([] { return !Shown().empty(); }, 15000));
    // Several sweep points must not open more than one confirmation.
    EXPECT_TRUE(PumpHolds([] { return Shown().size() == 1u; }, 1000)) << "opened once";
    ASSERT_EQ(Shown().size(), 1u) << "opened once";
    EXPECT_EQ(Newest()->Tag, proto::kAnswerKiller);
    EXPECT_TRUE(TrayApp().Popups.ConfirmationPending.load());
    // The close mark clears ConfirmationPending; a pending confirmation would block another
    // anyway, and then the kb_cross check below would prove nothing.
    Click(Newest(), Newest()->CrossRect());

    // the same sweep with kb_cross off opens nothing
    service_->SetBool("kb_cross", false);
    // Sends an input event, not just a cursor move, so the waiting thread wakes and sees the mouse
    // at rest before the second sweep.
    moveTo(POINT{midX, midY});
    Pump(1000);
    sweep();
    EXPECT_TRUE(PumpHolds([] { return Shown().empty(); }, 1000));
    EXPECT_TRUE(Shown().empty());
    thread.Terminate();
    thread.WaitFor(3000);
    // No confirmation was answered with No, so no kill order was sent.
    EXPECT_EQ(service_->CommandCount(proto::kRunKiller), 0u);
}

}  // namespace

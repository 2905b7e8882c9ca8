// The settings window and the protection pages against a stand-in service
// that records every message: what a page load reads (and that it writes
// nothing), what one click writes, the password gate and the lock, the page
// selection through the form manager, and the window's geometry.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "StandInService.h"
#include "TestSupport.h"
#include "fmSetting.h"
#include "frAdmin.h"
#include "frAutoruns.h"
#include "frChangeFile.h"
#include "frShell.h"
#include "qvApplication.h"
#include "qvProtocol.h"
#include "uFormUtils.h"
#include "uFormWiring.h"
#include "uGuiUtils.h"
#include "uLangUtils.h"
#include "uTrayApplication.h"

namespace {

// Runs ProcessMessages before every check of cond, so the window's handlers can act while
// WaitUntil waits, ten seconds by default.
template <typename Cond>
bool PumpUntil(Cond cond, DWORD timeoutMs = 10000)
{
    return WaitUntil(
        [&] {
            gui::ProcessMessages();
            return cond();
        },
        timeoutMs);
}

// The password dialog's stand-in: answers with gPassAnswer, notes its mode and owner.
int gPassAnswer = IDCANCEL;
int gPassShown = 0;
int gPassModeSeen = -1;
HWND gPassOwner = nullptr;

// Registered under the password form's name, so the settings window creates this instead of the
// real dialog; it records each creation and answers without input.
class PassStandIn : public gui::TForm {
public:
    PassStandIn() : TForm(kPasswordForm) {}

protected:
    void CreateParams(gui::TCreateParams& params) override
    {
        params.Style = WS_POPUP;
        params.ShowCommand = SW_SHOWNA;
        // A 10 by 10 pop-up shown without activation.
        params.Width = params.Height = 10;
    }
    void OnCreate() override
    {
        ++gPassShown;
        gPassModeSeen = TrayApp().Session.PassMode;
        // The answer is posted so it runs after creation, from the message loop that shows the
        // dialog: IDYES through ModalResult, any other answer by closing.
        gui::PostToMainThread([this] {
            gPassOwner = GetWindow(Handle(), GW_OWNER);
            if (gPassAnswer == IDYES) ModalResult = IDYES;
            else Close();
        });
    }
};

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Walks every container depth first, hidden ones included, so the system-files boxes are listed
// too, in control order.
std::vector<gui::TCheckBox*> BoxesOf(gui::TContainer& container)
{
    std::vector<gui::TCheckBox*> boxes;
    for (const auto& control : container.Controls()) {
        if (auto* box = dynamic_cast<gui::TCheckBox*>(control.get())) boxes.push_back(box);
        if (auto* inner = dynamic_cast<gui::TContainer*>(control.get())) {
            auto more = BoxesOf(*inner);
            boxes.insert(boxes.end(), more.begin(), more.end());
        }
    }
    return boxes;
}

// Names in the order each page reads them; the load test compares these sequences exactly.
const std::vector<std::string> kShellReads = {"User_shell", "All_userinit", "User_PoliceShell", "All_taskman",
                                              "All_shell",  "All_parazite", "All_message",      "User_load",
                                              "All_gina",   "All_polices_shell"};
const std::vector<std::string> kAdminReads = {"Polices_Taskmgr", "Polices_Regedit"};
const std::vector<std::string> kAutorunReads = {
    "arn_all_folder", "arn_user_folder", "arn_all_reg",      "arn_user_reg",    "arn_use_trustlist", "arn_all_run",
    "arn_all_runonce", "arn_all_runonceex", "arn_all_polices", "arn_user_run",  "arn_user_runonce",  "arn_user_polices",
    "arn_user_ntrun",  "arn_user_ntload",   "arn_close_thread", "arn_disable_cmd", "mbr_guard"};
// Windows 6 and later: the system-files switches are not read.
const std::vector<std::string> kChangeFileReads = {"hijack_all", "hijack_taskman", "appinitdlls"};

class SettingsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        service_ = std::make_unique<TStandInService>();
        ASSERT_TRUE(service_->Active());
        SetCurrentLanguage("English.lng");
        ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr)));
        RegisterSettingsForm(SettingsNeedsOf(TrayApp()));
    }
    static void TearDownTestSuite()
    {
        gui::FreeAllForms();
        gui::DoneApplication();
        gui::UnregisterFormClass(kSettingsForm);
        service_.reset();
    }
    void SetUp() override
    {
        gui::RegisterFormClass(kPasswordForm, [] { return std::make_unique<PassStandIn>(); });
        gPassAnswer = IDCANCEL;
        gPassShown = 0;
        gPassOwner = nullptr;
        service_->SetText("password", "");
        service_->SetBool("setting_protect", false);
    }
    void TearDown() override
    {
        // Frees a settings window a test left open, so a later test does not find the previous
        // one.
        if (gui::TForm* form = gui::FindForm(kSettingsForm)) gui::FreeForm(form);
        gui::UnregisterFormClass(kPasswordForm);
    }

    // Returns nullptr when OpenSettings left no form of the settings class, or one that is not a
    // TfmSetting.
    static TfmSetting* Open(int page)
    {
        OpenSettings(page);
        return dynamic_cast<TfmSetting*>(gui::FindForm(kSettingsForm));
    }
    // Goes through the tree control's own selection message, as a user click would, rather than a
    // form method.
    static void SelectByUser(TfmSetting& window, int page)
    {
        SendMessageA(window.tvSetting->Handle(), TVM_SELECTITEM, TVGN_CARET,
                     reinterpret_cast<LPARAM>(window.tvSetting->ItemHandle(page)));
    }
    // Stores value for every switch any page reads, the unread system-files ones excepted.
    static void SetAll(bool value)
    {
        for (const auto* list : {&kShellReads, &kAdminReads, &kAutorunReads, &kChangeFileReads})
            for (const std::string& name : *list) service_->SetBool(name, value);
    }

    static std::unique_ptr<TStandInService> service_;
};

std::unique_ptr<TStandInService> SettingsWindow::service_;

}  // namespace

TEST_F(SettingsWindow, EachPageLoadReadsItsSwitchesInOrderAndSendsNothing)
{
    SetAll(true);
    TfmSetting* window = Open(0);
    ASSERT_NE(window, nullptr);
    const std::vector<std::pair<int, const std::vector<std::string>*>> pages = {
        {kPageShell, &kShellReads}, {kPageAdmin, &kAdminReads}, {kPageAutoruns, &kAutorunReads},
        {kPageChangeFile, &kChangeFileReads}};
    for (int round = 0; round < 2; ++round)  // selecting a page again reads it again
        for (const auto& [page, reads] : pages) {
            // Clearing before each selection leaves only this load's messages in the record.
            service_->Clear();
            SelectByUser(*window, page);
            EXPECT_EQ(window->ShownPage(), page);
            // The stand-in takes messages in order: once it answered a read
            // of ours, a write the load sent after its last read has come too.
            TMSlotMessage settle = SettingRequest(proto::kReadBool, "qv_settle");
            ASSERT_TRUE(SendToMailSlotAndWait(kServiceSlot, settle));
            // The settle read is sent last, so it must close the expected sequence.
            std::vector<std::string> expected = *reads;
            expected.push_back("qv_settle");
            EXPECT_EQ(service_->BoolReads(), expected) << "page " << page;
            EXPECT_TRUE(service_->Commands().empty()) << "page " << page;
            auto* switches = dynamic_cast<TSwitchPage*>(window->Page(page));
            // Every stored switch is true, so a box is checked exactly when its page read it; the
            // unread system-files boxes stay unchecked.
            for (gui::TCheckBox* box : BoxesOf(*switches)) {
                const bool read = Contains(*reads, switches->SettingOf(box));
                EXPECT_EQ(box->Checked(), read) << box->Name;
            }
            // Each page's heading shows the text of its item in the tree.
            EXPECT_EQ(window->Page(page)->Heading->Caption(), window->tvSetting->ItemText(page));
        }
    // The system-files group is hidden on this Windows version.
    auto* files = dynamic_cast<TfrmChangeFile*>(window->Page(kPageChangeFile));
    EXPECT_FALSE(files->gbChangeFile->Visible());
    // SystemFilesGuarded takes a major version: 6 gives false, 5 true.
    EXPECT_FALSE(SystemFilesGuarded(6));
    EXPECT_TRUE(SystemFilesGuarded(5));
}

TEST_F(SettingsWindow, OneClickWritesItsSwitchOnceWithTheNewState)
{
    // Every switch starts true, so each click unchecks its box and the single write must carry
    // false.
    SetAll(true);
    TfmSetting* window = Open(0);
    ASSERT_NE(window, nullptr);
    size_t clicked = 0;
    for (int page : {kPageShell, kPageAdmin, kPageAutoruns, kPageChangeFile}) {
        SelectByUser(*window, page);
        auto* switches = dynamic_cast<TSwitchPage*>(window->Page(page));
        for (gui::TCheckBox* box : BoxesOf(*switches)) {
            // The hidden system-files boxes, and the task manager's while every hijack goes.
            const auto* group = dynamic_cast<gui::TControl*>(&box->Parent());
            if (!group->Visible() || !IsWindowEnabled(box->Handle())) continue;
            service_->Clear();
            SendMessageA(box->Handle(), BM_CLICK, 0, 0);
            // Waits up to ten seconds for the click's write to be recorded.
            ASSERT_TRUE(PumpUntil([] { return !service_->Commands().empty(); })) << box->Name;
            // room for a second write, which must not come
            HoldsFor(
                [] {
                    gui::ProcessMessages();
                    return service_->Commands().size() == 1;
                },
                50);
            const auto writes = service_->Commands();
            ASSERT_EQ(writes.size(), 1u) << box->Name;
            EXPECT_EQ(writes[0].Type, proto::kWriteBool);
            // The write names the switch bound to the clicked box.
            EXPECT_EQ(writes[0].Mess.Str(), switches->SettingOf(box));
            EXPECT_FALSE(writes[0].Bool) << box->Name;
            ++clicked;
        }
    }
    // Every switch of the four pages but the four hidden system-files ones.
    EXPECT_EQ(clicked, kShellReads.size() + kAdminReads.size() + kAutorunReads.size() + kChangeFileReads.size());
}

TEST_F(SettingsWindow, RemovingEveryHijackRestsTheTaskManagersBoxWithoutClearingIt)
{
    SetAll(false);
    // Only the task manager's hijack is stored on, so its box starts enabled and the hijack-all
    // box unchecked.
    service_->SetBool("hijack_taskman", true);
    TfmSetting* window = Open(kPageChangeFile);
    ASSERT_NE(window, nullptr);
    auto* page = dynamic_cast<TfrmChangeFile*>(window->Page(kPageChangeFile));
    ASSERT_TRUE(IsWindowEnabled(page->cbChangeTaskman->Handle()));
    // Checking hijack-all disables the task manager's box but leaves it checked; unchecking
    // enables it again.
    SendMessageA(page->cbChangeAll->Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(page->cbChangeTaskman->Handle()));
    EXPECT_TRUE(page->cbChangeTaskman->Checked());
    SendMessageA(page->cbChangeAll->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(page->cbChangeTaskman->Handle()));
    EXPECT_TRUE(page->cbChangeTaskman->Checked());
    // A change the service cannot receive is taken back, with what depends on it.
    ASSERT_TRUE(service_->Stop());
    // With the service stopped the click cannot be delivered, so hijack-all is unchecked again and
    // the task manager's box stays enabled.
    SendMessageA(page->cbChangeAll->Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(page->cbChangeAll->Checked());
    EXPECT_TRUE(IsWindowEnabled(page->cbChangeTaskman->Handle()));
    service_->Start();
    ASSERT_TRUE(service_->Active());
    SetAll(false);
    // After a load the state follows the stored switch.
    service_->SetBool("hijack_all", true);
    // Leaving the page and coming back reloads it, reading hijack-all as true, which disables the
    // task manager's box.
    SelectByUser(*window, kPageShell);
    SelectByUser(*window, kPageChangeFile);
    EXPECT_FALSE(IsWindowEnabled(page->cbChangeTaskman->Handle()));
}

TEST_F(SettingsWindow, PasswordGateLocksTheProtectedPagesUnlessTheRightPasswordCame)
{
    EXPECT_TRUE(SettingsGateAsks("pw", true, true));
    EXPECT_FALSE(SettingsGateAsks("pw", true, false));
    // An empty password never makes the gate ask, even with both flags true.
    EXPECT_FALSE(SettingsGateAsks("", true, true));
    EXPECT_TRUE(SettingsGateAsks("pw", false, false));  // no answer: ask rather than open unlocked

    auto lockedPages = [](TfmSetting& window) {
        int locked = 0;
        for (int page : {kPageShell, kPageAdmin, kPageAutoruns, kPageChangeFile})
            if (!IsWindowEnabled(window.Page(page)->Handle())) ++locked;
        return locked;
    };
    service_->SetText("password", "pw");
    service_->SetBool("setting_protect", true);
    struct Case {
        int Answer;
        bool DialogRegistered;
        int Locked;
    };
    // Cancel leaves all four protected pages locked, the right answer unlocks all, and with no
    // dialog registered nothing can answer so all stay locked.
    for (const Case& c : {Case{IDCANCEL, true, 4}, Case{IDYES, true, 0}, Case{IDYES, false, 4}}) {
        gPassAnswer = c.Answer;
        gPassShown = 0;
        // Unregistering makes the settings window find no password form to show.
        if (!c.DialogRegistered) gui::UnregisterFormClass(kPasswordForm);
        TfmSetting* window = Open(kPageChangeFile);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(lockedPages(*window), c.Locked);
        // The session's SettingsUnlocked is true only when no page was left locked.
        EXPECT_EQ(TrayApp().Session.SettingsUnlocked, c.Locked == 0);
        if (c.DialogRegistered) {
            EXPECT_EQ(gPassShown, 1);
            EXPECT_EQ(gPassModeSeen, kPassModeOpenSettings);
            // The dialog saw the settings-open pass mode and was owned by the settings window.
            EXPECT_EQ(gPassOwner, window->Handle());
        }
        if (c.Locked) {
            // A load cannot enable a control of a locked page again.
            auto* page = dynamic_cast<TfrmChangeFile*>(window->Page(kPageChangeFile));
            SelectByUser(*window, kPageShell);
            SelectByUser(*window, kPageChangeFile);
            EXPECT_FALSE(IsWindowEnabled(page->cbChangeTaskman->Handle()));
            EXPECT_FALSE(IsWindowEnabled(page->cbAppInitDlls->Handle()));
        }
        // Another page asked for while open: no second question.
        OpenSettings(kPageShell);
        EXPECT_EQ(window->ShownPage(), kPageShell);
        EXPECT_EQ(gPassShown, c.DialogRegistered ? 1 : 0);
        gui::FreeForm(window);
        gui::RegisterFormClass(kPasswordForm, [] { return std::make_unique<PassStandIn>(); });
    }

    // With protection off the window opens without the dialog and no page locked.
    service_->SetBool("setting_protect", false);
    gPassShown = 0;
    TfmSetting* window = Open(kPageShell);
    EXPECT_EQ(gPassShown, 0);
    EXPECT_EQ(lockedPages(*window), 0);
}

TEST_F(SettingsWindow, WindowGeometryFollowsItsDesign)
{
    TfmSetting* window = Open(kPageAutoruns);
    ASSERT_NE(window, nullptr);
    HWND handle = window->Handle();
    RECT client{}, frame{}, desktop{};
    GetClientRect(handle, &client);
    GetWindowRect(handle, &frame);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    EXPECT_EQ(client.right, kSettingsClientWidth);
    EXPECT_EQ(client.bottom, kSettingsClientHeight);
    // The frame is centred in the work area, within a pixel for odd sizes.
    EXPECT_NEAR((frame.left + frame.right) / 2, (desktop.left + desktop.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (desktop.top + desktop.bottom) / 2, 1);
    EXPECT_TRUE(GetWindowLongPtrA(handle, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The tree holds one item per settings page, its text taken from the current language.
    EXPECT_EQ(window->tvSetting->Count(), kSettingsPageCount);
    EXPECT_EQ(window->tvSetting->ItemText(kPageInet), GetLangText(kLangGui, "Set_inet"));

    const RECT tree = window->tvSetting->Bounds();
    const RECT bar = window->sbBar->Bounds();
    const RECT page = window->Page(kPageAutoruns)->Bounds();
    const RECT heading = window->Page(kPageAutoruns)->Heading->Bounds();
    // The tree fills the left column, the page the rest above the status bar.
    EXPECT_EQ(tree.left, 0);
    EXPECT_EQ(tree.right, kSettingsTreeWidth);
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_EQ(page.left, kSettingsTreeWidth);
    EXPECT_EQ(page.right, client.right);
    EXPECT_EQ(page.bottom, bar.top);
    EXPECT_EQ(heading.bottom - heading.top, 41);
    // Every group of the autorun page lies inside its tab sheet.
    auto* autoruns = dynamic_cast<TfrmAutorun*>(window->Page(kPageAutoruns));
    // Group bottoms are relative to the sheet, so they are compared with its height.
    const RECT sheet = autoruns->tsAll->Bounds();
    for (gui::TGroupBox* group : {autoruns->gbAutorunFolder, autoruns->gbAutorunReg, autoruns->gbSetting, autoruns->gbMbr})
        EXPECT_LE(group->Bounds().bottom, sheet.bottom - sheet.top) << group->Caption();

    // Never smaller than its smallest size.
    SetWindowPos(handle, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(handle, &frame);
    EXPECT_EQ(frame.right - frame.left, kSettingsMinWidth);
    EXPECT_EQ(frame.bottom - frame.top, kSettingsMinHeight);
}

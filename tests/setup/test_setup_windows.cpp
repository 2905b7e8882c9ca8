// The first-run wizard, the password dialog and the network, update,
// language and about pages, driven as a user would (messages to their
// controls) against a stand-in service that keeps settings and records every
// command in order.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StandInService.h"
#include "TestSupport.h"
#include "TrayTestSupport.h"
#include "WindowShot.h"
#include "fmPass.h"
#include "fmWizard.h"
#include "frAbout.h"
#include "frInet.h"
#include "frLocalization.h"
#include "frUpdate.h"
#include "qvApplication.h"
#include "qvProtocol.h"
#include "uFormUtils.h"
#include "uFormWiring.h"
#include "uGuiUtils.h"
#include "uLangUtils.h"
#include "uPassCheck.h"
#include "uTrayApplication.h"
#include "uWizardPlan.h"

using namespace traytest;

namespace {

// Upper bound for a window to appear or a command to arrive; each wait returns as soon as its
// condition holds.
constexpr DWORD kWaitMs = 10000;
// Longer than the password dialog's own wait for an unanswered read (about 15 s), so the driver
// thread still finds the dialog when it finally shows.
constexpr DWORD kNoAnswerMs = 40000;

std::vector<std::string> NamesOf(const std::vector<TMSlotMessage>& messages)
{
    std::vector<std::string> names;
    for (const TMSlotMessage& m : messages) names.push_back(m.Mess.Str());
    return names;
}

size_t CountOfType(const std::vector<TMSlotMessage>& messages, uint8_t type)
{
    size_t count = 0;
    // The comparison adds 0 or 1 per message.
    for (const TMSlotMessage& m : messages) count += m.Type == type;
    return count;
}

// Returns the first visible top-level window of the class, or null. A window that exists but is
// hidden is passed over, so it counts as closed.
HWND VisibleWindow(const char* className)
{
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, className, nullptr)))
        if (IsWindowVisible(window)) return window;
    return nullptr;
}

std::string WindowText(HWND window)
{
    // The fixed buffer cuts longer text to 511 characters, which is enough for the captions and
    // labels compared here.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// The stand-in handles its slot in order: once a read sent now is answered,
// everything sent before it has arrived.
bool CaughtUp()
{
    bool ignored = false;
    // True only when an answer arrived; the value read is ignored.
    return ReadBoolSetting("qv_sync", ignored);
}

// SendMessage waits until the button has handled the click, so the click's effects have run when
// this returns.
void Click(gui::TControl* control) { SendMessageA(control->Handle(), BM_CLICK, 0, 0); }

bool Shown(gui::TControl* control) { return IsWindowVisible(control->Handle()) != FALSE; }

// Clicks sent from another thread run inside the modal loop's wait for a
// posted message; one posted message lets the loop see that it is done.
void WakeModalLoop(gui::TForm& form)
{
    // Posted only when the window exists; before that there is no window to post to.
    if (form.HandleAllocated()) PostMessageA(form.Handle(), WM_NULL, 0, 0);
}

// A form that hosts one settings page, as the settings window does.
class PageHost : public gui::TForm {
public:
    PageHost() : gui::TForm("QvTestPageHost") {}

protected:
    void CreateParams(gui::TCreateParams& params) override
    {
        // Fixed host size; pages aligned to its client area take their size from it.
        params.Width = 487;
        params.Height = 470;
    }
};

class SetupWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        service_ = std::make_unique<TStandInService>();
        ASSERT_TRUE(service_->Active()) << "the stand-in could not serve the service slot";
        SetCurrentLanguage("English.lng");
        RegisterStandIns();
        RegisterSetupForms(SetupNeedsOf(TrayApp()));
        RegisterSettingsPages(SettingsNeedsOf(TrayApp()));
        ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr))) << "no application window";
    }
    static void TearDownTestSuite()
    {
        ResetOpened();
        Pump(100);
        TakeQuit();
        gui::DoneApplication();
        UnregisterSetupForms();
        UnregisterStandIns();
        // Released last, after every form and the application are gone.
        service_.reset();
    }
    void SetUp() override
    {
        ResetOpened();
        SetCurrentLanguage("English.lng");
        service_->Forget();
        service_->SetText("language", "English.lng");
        // An empty stored password makes the dialog offer setting one; a stored one turns the same
        // mode into deletion, as the delete test shows.
        service_->SetText("password", "");
        service_->KeepWrites(true);
        service_->AnswerAll();
        service_->Clear();
    }
    void TearDown() override { ResetOpened(); }

    static TfmWizard* OpenedWizard()
    {
        OpenWizard();
        // The wizard's opening write comes in on the stand-in's own thread:
        // once it is in, a test that clears what was received sees only its own.
        EXPECT_TRUE(WaitUntil([] { return service_->Has("splash"); }, kWaitMs));
        // Null when no wizard form is found; callers assert on it.
        return dynamic_cast<TfmWizard*>(gui::FindForm(kWizardForm));
    }

    template <class Page>
    Page* HostPage(int index)
    {
        // Each call replaces the previous host, so a test hosts one page at a time.
        host_ = std::make_unique<PageHost>();
        // Creates the host's window before the page, so the page has a parent window to be built
        // on.
        host_->Handle();
        Page* page = dynamic_cast<Page*>(CreateSettingsPage(index, *host_));
        // Null when the index makes no page of this type; the host then stays hidden.
        if (page) {
            page->SetAlign(gui::TAlign::Client);
            host_->Show();
            host_->Realign();
        }
        return page;
    }

    // Runs `driver` on a thread of its own while the dialog is modal here.
    static int ShowPassDialog(int32_t mode, const std::function<void(TfmPass&)>& driver)
    {
        auto* dialog = dynamic_cast<TfmPass*>(gui::CreateForm(kPasswordForm));
        // -1 when the form cannot be created, which no dialog result the tests compare with can
        // be.
        if (!dialog) return -1;
        // The mode is not passed to the dialog itself, so it is stored in the tray session before
        // the dialog shows.
        TrayApp().Session.PassMode = mode;
        // The driver runs off this thread because ShowModal returns only when the dialog closes;
        // its SendMessage calls are handled here inside the modal loop.
        std::thread user([&] {
            // A read without an answer holds the dialog back for its full wait (about 15 s).
            if (WaitUntil([] { return VisibleWindow(kPasswordForm) != nullptr; }, kNoAnswerMs)) driver(*dialog);
            // Woken even when the dialog never showed, so the modal loop notices a close the
            // driver made.
            WakeModalLoop(*dialog);
        });
        const int result = dialog->ShowModal();
        // Joined before the form is freed, since the driver still holds it.
        user.join();
        gui::FreeForm(dialog);
        return result;
    }

    static std::unique_ptr<TStandInService> service_;
    std::unique_ptr<PageHost> host_;
};

std::unique_ptr<TStandInService> SetupWindows::service_;

}  // namespace

// --- first-run wizard ---

TEST_F(SetupWindows, WizardFirstChoiceWritesEverySwitchInOrderAndCloses)
{
    // OpenedWizard has already waited for the splash write, so the single command counted below is
    // in.
    TfmWizard* wizard = OpenedWizard();
    ASSERT_NE(nullptr, wizard);
    HWND window = VisibleWindow(kWizardForm);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(GetLangText(kLangGui, "w_mcap"), WindowText(window));
    // Centred on the desktop.
    RECT rect{}, desktop{};
    GetWindowRect(window, &rect);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    // Compares doubled centres to avoid halving: a difference of at most 4 puts the wizard's
    // centre within 2 pixels of the work area's.
    EXPECT_LE(std::abs((rect.left + rect.right) - (desktop.left + desktop.right)), 4);
    EXPECT_FALSE(Shown(wizard->Fields()));
    EXPECT_EQ(kChooseAll, wizard->Choice()->ItemIndex());
    // Creating it writes the splash switch and nothing else.
    ASSERT_TRUE(WaitUntil([] { return service_->Commands().size() == 1; }, kWaitMs));
    EXPECT_EQ("splash", service_->Commands()[0].Mess.Str());
    // Cleared so the record below holds only what the start button sends.
    service_->Clear();

    Click(wizard->StartButton());
    ASSERT_TRUE(PumpUntil([] { return VisibleWindow(kWizardForm) == nullptr; }, kWaitMs));
    const TWizardBoxes unused{};
    // The same plan function the wizard follows: every name must match, one for one and in order.
    const auto plan = WizardStartWrites(kChooseAll, unused, false);
    ASSERT_TRUE(WaitUntil([&] { return service_->Commands().size() >= plan.size(); }, kWaitMs));
    const auto received = service_->Commands();
    std::vector<std::string> planned;
    for (const auto& write : plan) planned.push_back(write.Name);
    EXPECT_EQ(planned, NamesOf(received));
    // Of those writes, 45 are booleans and 2 integers.
    EXPECT_EQ(45u, CountOfType(received, proto::kWriteBool));
    EXPECT_EQ(2u, CountOfType(received, proto::kWriteInt));
    EXPECT_TRUE(service_->Bool("User_shell"));
    EXPECT_TRUE(service_->Bool("mbr_guard"));
    EXPECT_TRUE(service_->Bool("appinitdlls"));  // the first choice turns the files group on everywhere
    EXPECT_FALSE(service_->Bool("kb_cross"));    // the killer box was left unchecked
    // The first choice opens no settings window.
    EXPECT_TRUE(OpenedOf(kSettingsForm).empty());
}

TEST_F(SetupWindows, WizardThirdChoiceWritesEachGroupByItsBox)
{
    TfmWizard* wizard = OpenedWizard();
    ASSERT_NE(nullptr, wizard);
    // Choosing the groups item shows the group fields.
    SendMessageA(wizard->Choice()->ItemHandle(kChooseGroups), BM_CLICK, 0, 0);
    EXPECT_TRUE(Shown(wizard->Fields()));
    // Windows 6.1 under Wine: the files box is hidden and unchecked.
    EXPECT_FALSE(Shown(wizard->GroupBox(kGroupFiles)));
    Click(wizard->GroupBox(kGroupAutorun));  // off
    Click(wizard->GroupBox(kGroupHosts));    // off
    Click(wizard->KillerBanner());           // on
    // Cleared after the box clicks, so only the start button's writes count.
    service_->Clear();
    Click(wizard->StartButton());
    ASSERT_TRUE(PumpUntil([] { return VisibleWindow(kWizardForm) == nullptr; }, kWaitMs));
    // Waits for arn_disable_cmd, which the write sequence ends with, the same marker the first-run
    // test polls.
    ASSERT_TRUE(WaitUntil([] { return service_->Has("arn_disable_cmd"); }, kWaitMs));
    EXPECT_TRUE(service_->Bool("All_shell"));
    EXPECT_FALSE(service_->Bool("arn_all_reg"));
    EXPECT_FALSE(service_->Bool("mbr_guard"));
    EXPECT_TRUE(service_->Bool("hijack_all"));
    EXPECT_FALSE(service_->Bool("appinitdlls"));
    EXPECT_FALSE(service_->Bool("hosts_guard"));
    EXPECT_EQ(2u, service_->CountOf(proto::kWriteInt));  // the hosts integers whatever the box says
    EXPECT_TRUE(service_->Bool("kb_cross"));
    EXPECT_TRUE(service_->Bool("kb_F12"));
}

TEST_F(SetupWindows, WizardSecondChoiceOpensTheSettingsAtTheFirstPageWithoutGroups)
{
    TfmWizard* wizard = OpenedWizard();
    ASSERT_NE(nullptr, wizard);
    // The second choice keeps the group fields hidden. After start it opens the settings window at
    // tag 0, the first page, and writes none of the switches the other choices set, though the
    // sequence still ends with arn_disable_cmd.
    SendMessageA(wizard->Choice()->ItemHandle(kChooseSettings), BM_CLICK, 0, 0);
    EXPECT_FALSE(Shown(wizard->Fields()));
    Click(wizard->StartButton());
    ASSERT_TRUE(PumpUntil([] { return VisibleWindow(kWizardForm) == nullptr; }, kWaitMs));
    ASSERT_EQ(1u, OpenedOf(kSettingsForm).size());
    EXPECT_EQ(0, OpenedOf(kSettingsForm)[0].Tag);
    ASSERT_TRUE(WaitUntil([] { return service_->Has("arn_disable_cmd"); }, kWaitMs));
    EXPECT_FALSE(service_->Has("User_shell"));
    EXPECT_FALSE(service_->Has("hosts_guard"));
}

TEST_F(SetupWindows, WizardLanguageButtonRewritesTheSameLanguageAndChangesAnother)
{
    TfmWizard* wizard = OpenedWizard();
    ASSERT_NE(nullptr, wizard);
    gui::TComboBox* languages = wizard->LanguageBox();
    ASSERT_GE(languages->Count(), 2);
    EXPECT_EQ("English.lng", languages->Item(0));  // the current one first
    service_->Clear();
    // The current language chosen again still sends one string write, and the wizard stays open.
    Click(wizard->LanguageButton());
    ASSERT_TRUE(WaitUntil([] { return service_->Commands().size() == 1; }, kWaitMs));
    EXPECT_EQ(proto::kWriteString, service_->Commands()[0].Type);
    EXPECT_TRUE(IsWindowVisible(wizard->Handle()));

    // CB_FINDSTRINGEXACT with -1 searches the whole list from the start.
    const int russian = static_cast<int>(SendMessageA(languages->Handle(), CB_FINDSTRINGEXACT, -1,
                                                      reinterpret_cast<LPARAM>("Russian.lng")));
    ASSERT_GE(russian, 0);
    SendMessageA(languages->Handle(), CB_SETCURSEL, russian, 0);
    Click(wizard->LanguageButton());
    // A different language closes the wizard and switches this process's language as well as the
    // stored one.
    ASSERT_TRUE(PumpUntil([] { return VisibleWindow(kWizardForm) == nullptr; }, kWaitMs));
    EXPECT_EQ("Russian.lng", service_->Text("language"));
    EXPECT_EQ("Russian.lng", GetCurrentLanguage());
}

TEST(SetupWithoutService, WizardSaysSoAndStaysOpenWhenTheServiceCannotBeReached)
{
    ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr)));
    SetCurrentLanguage("English.lng");
    RegisterSetupForms(SetupNeedsOf(TrayApp()));
    OpenWizard();
    auto* wizard = dynamic_cast<TfmWizard*>(gui::FindForm(kWizardForm));
    ASSERT_NE(nullptr, wizard);
    std::string boxText;
    HWND wizardWindow = wizard->Handle();
    std::atomic<bool> userDone{false};
    // The message box is modal inside the start click's handler, so another thread has to dismiss
    // it.
    std::thread user([&] {
        HWND box = nullptr;
        // the box is found as soon as it exists; its text comes a moment later
        if (!WaitUntil(
                [&] {
                    box = nullptr;
                    // #32770 is the dialog class message boxes use; only a box owned by this
                    // wizard counts.
                    while ((box = FindWindowExA(nullptr, box, "#32770", nullptr))) {
                        if (GetWindow(box, GW_OWNER) != wizardWindow) continue;
                        HWND label = nullptr;
                        while ((label = FindWindowExA(box, label, "Static", nullptr)))
                            if (GetWindowTextLengthA(label) > 0) boxText = WindowText(label);
                        return !boxText.empty() && IsWindowVisible(box);
                    }
                    return false;
                },
                kWaitMs))
            return;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        userDone = true;
    });
    // Posted so the click runs in the pump below, where the message box then runs its own loop.
    PostMessageA(wizard->StartButton()->Handle(), BM_CLICK, 0, 0);
    // Bounded at twice the wait, so the join below cannot hang when the box never shows and
    // userDone stays false.
    PumpUntil([&] { return userDone.load(); }, kWaitMs * 2);
    user.join();
    EXPECT_EQ(GetLangText(kLangGui, "w_noserv"), boxText);
    EXPECT_TRUE(IsWindowVisible(wizard->Handle()));
    // Cleaned up here, since no fixture does it for this test.
    ResetOpened();
    UnregisterSetupForms();
    gui::DoneApplication();
}

// --- password dialog ---

TEST_F(SetupWindows, PasswordIsSetAsTheUpperHexDigestOnlyWhenBothEntriesMatch)
{
    std::string caption, answer;
    bool repeatShown = false;
    // First pass: the two entries differ, so nothing is set, the dialog answers IDNO and no string
    // write is sent.
    int result = ShowPassDialog(kPassSet, [&](TfmPass& dialog) {
        caption = WindowText(dialog.Handle());
        repeatShown = IsWindowVisible(dialog.RepeatEdit()->Handle()) != FALSE;
        SendMessageA(dialog.PasswordEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\xCF\xE0\xF0\xEE\xEB\xFC"));
        SendMessageA(dialog.RepeatEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("other"));
        SendMessageA(dialog.SetButton()->Handle(), BM_CLICK, 0, 0);
        answer = WindowText(dialog.AnswerLabel()->Handle());
        SendMessageA(dialog.OkButton()->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(IDNO, result);
    EXPECT_EQ(GetLangText(kLangGui, "pass_setcap"), caption);
    EXPECT_TRUE(repeatShown);
    EXPECT_EQ(GetLangText(kLangGui, "pass_notset"), answer);
    EXPECT_EQ(0u, service_->CountOf(proto::kWriteString));

    // Second pass: showing the password hides the repeat entry, so one entry alone sets it, and
    // the stored value is the upper-case hex digest.
    result = ShowPassDialog(kPassSet, [&](TfmPass& dialog) {
        SendMessageA(dialog.PasswordEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\xCF\xE0\xF0\xEE\xEB\xFC"));
        SendMessageA(dialog.ShowPassword()->Handle(), BM_CLICK, 0, 0);  // shown: no repeat needed
        repeatShown = IsWindowVisible(dialog.RepeatEdit()->Handle()) != FALSE;
        SendMessageA(dialog.SetButton()->Handle(), BM_CLICK, 0, 0);
        answer = WindowText(dialog.AnswerLabel()->Handle());
        SendMessageA(dialog.OkButton()->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_FALSE(repeatShown);
    EXPECT_EQ(GetLangText(kLangGui, "pass_set"), answer);
    EXPECT_EQ("083C5AA6A2EAAD053541EE9D418377AC", service_->Text("password"));
}

TEST_F(SetupWindows, PasswordDialogDeletesAStoredPasswordOnlyWithIt)
{
    service_->SetText("password", "9098b617171e5464c43a69093fed6963");  // "abc", stored in lower case
    std::string caption, answer;
    // With a password stored, the same mode deletes instead. A wrong entry reports that it is
    // wrong and keeps the value. The matching entry clears it, even though the stored digest is in
    // lower case.
    ShowPassDialog(kPassSet, [&](TfmPass& dialog) {
        caption = WindowText(dialog.Handle());
        SendMessageA(dialog.PasswordEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abd"));
        SendMessageA(dialog.SetButton()->Handle(), BM_CLICK, 0, 0);
        answer = WindowText(dialog.AnswerLabel()->Handle());
        SendMessageA(dialog.OkButton()->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(GetLangText(kLangGui, "pass_delcap"), caption);
    EXPECT_EQ(GetLangText(kLangGui, "pass_wrong"), answer);
    EXPECT_FALSE(service_->Text("password").empty());

    ShowPassDialog(kPassSet, [&](TfmPass& dialog) {
        SendMessageA(dialog.PasswordEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
        SendMessageA(dialog.SetButton()->Handle(), BM_CLICK, 0, 0);
        answer = WindowText(dialog.AnswerLabel()->Handle());
        SendMessageA(dialog.OkButton()->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(GetLangText(kLangGui, "pass_del"), answer);
    EXPECT_TRUE(service_->Text("password").empty());
}

TEST_F(SetupWindows, PasswordDialogReportsAWriteThatDidNotTake)
{
    // The one write is recorded but not stored, and the dialog reports the password as not set.
    service_->KeepWrites(false);
    std::string answer;
    ShowPassDialog(kPassSet, [&](TfmPass& dialog) {
        SendMessageA(dialog.PasswordEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
        SendMessageA(dialog.RepeatEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
        SendMessageA(dialog.SetButton()->Handle(), BM_CLICK, 0, 0);
        answer = WindowText(dialog.AnswerLabel()->Handle());
        SendMessageA(dialog.OkButton()->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(1u, service_->CountOf(proto::kWriteString));
    EXPECT_EQ(GetLangText(kLangGui, "pass_notset"), answer);
}

TEST_F(SetupWindows, StoppingTheProtectionGoesThroughThePasswordWhenOneIsSet)
{
    // Stores the digest in the form the dialog compares against, so "abc" is the password that
    // lets the stop through.
    service_->SetText("password", PasswordDigest("abc"));
    // Each round answers the dialog from another thread while HandleAnswer shows it modally on
    // this one.
    auto answerDialog = [](const char* password) {
        std::thread user([password] {
            HWND dialog = nullptr;
            if (!WaitUntil([&] { return (dialog = VisibleWindow(kPasswordForm)) != nullptr; }, kWaitMs)) return;
            TfmPass* form = nullptr;
            for (gui::TForm* live : gui::LiveForms())
                if (live->HandleAllocated() && live->Handle() == dialog) form = dynamic_cast<TfmPass*>(live);
            if (!form) return;
            SendMessageA(form->PasswordEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password));
            SendMessageA(form->SetButton()->Handle(), BM_CLICK, 0, 0);
            // OK is clicked only if the dialog is still showing after Set.
            if (IsWindowVisible(dialog)) SendMessageA(form->OkButton()->Handle(), BM_CLICK, 0, 0);
            WakeModalLoop(*form);
        });
        HandleAnswer(proto::kAnswerStopProtection);
        user.join();
        // Waits until the form is freed, so the next round meets a fresh dialog.
        PumpUntil([] { return gui::FindForm(kPasswordForm) == nullptr; }, kWaitMs);  // released
    };
    auto stops = [] { return service_->CommandCount(proto::kStopService); };
    answerDialog("wrong");
    // A wrong password sends no stop and leaves the session in the stop mode.
    EXPECT_EQ(0u, stops());
    EXPECT_EQ(kPassStop, TrayApp().Session.PassMode);
    answerDialog("abc");
    EXPECT_TRUE(WaitUntil([&] { return stops() == 1; }, kWaitMs));
}

TEST_F(SetupWindows, PasswordDialogBelongsToTheWindowThatOpensItAndShowsAboveIt)
{
    auto owner = std::make_unique<PageHost>();
    // A topmost owner: the dialog has to take it as owner and carry the topmost style to show
    // above it.
    SetWindowPos(owner->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    owner->Show();
    SetActiveWindow(owner->Handle());
    HWND seenOwner = nullptr;
    LONG exStyle = 0;
    ShowPassDialog(kPassSettings, [&](TfmPass& dialog) {
        seenOwner = GetWindow(dialog.Handle(), GW_OWNER);
        exStyle = GetWindowLongA(dialog.Handle(), GWL_EXSTYLE);
        // Closed at once; only the owner and the style are checked.
        PostMessageA(dialog.Handle(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(owner->Handle(), seenOwner);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
}

TEST_F(SetupWindows, PasswordDialogWithoutAnAnswerOffersNothingToSet)
{
    service_->Silence("password");  // every read of it waits out the full time
    std::string answer;
    ShowPassDialog(kPassSet, [&](TfmPass& dialog) {
        SendMessageA(dialog.PasswordEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
        SendMessageA(dialog.RepeatEdit()->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
        SendMessageA(dialog.SetButton()->Handle(), BM_CLICK, 0, 0);
        answer = WindowText(dialog.AnswerLabel()->Handle());
        // Redrawn before the capture, so the picture shows the answer label's new text.
        RedrawWindow(dialog.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        WindowShot shot;
        // The capture is only an artifact; if it fails, the test does not.
        if (shot.Capture(dialog.Handle())) shot.SavePng(ArtifactsFolder() + "password-no-answer.png");
        SendMessageA(dialog.OkButton()->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(GetLangText(kLangGui, "pass_noserv"), answer) << "the service did not answer, the password is not wrong";
    // No string write: with no answer there is nothing to set.
    EXPECT_EQ(0u, service_->CountOf(proto::kWriteString));
}

// --- pages ---

TEST_F(SetupWindows, NetworkPageLoadsWithoutWritingAndWritesEachChangeOnce)
{
    service_->SetBool("hosts_guard", false);
    service_->SetBool("hosts_default", true);
    service_->SetInt("hosts_change", 2);
    service_->SetInt("hosts_delete", 5);  // no such rule
    auto* page = HostPage<TfrmInet>(kPageInet);
    ASSERT_NE(nullptr, page);
    page->LoadPage();
    // Loading sends four reads and no commands.
    EXPECT_EQ(4u, service_->ReadCount());
    EXPECT_TRUE(service_->Commands().empty());
    EXPECT_FALSE(Shown(page->gbHostsSetting));  // also right after the first load
    EXPECT_EQ(2, page->rgChangeHosts->ItemIndex());
    // A value no rule matches leaves the group with nothing selected (-1).
    EXPECT_EQ(-1, page->rgDelHosts->ItemIndex());
    // While hosts_default is on, the change group's first item is disabled.
    EXPECT_FALSE(IsWindowEnabled(page->rgChangeHosts->ItemHandle(0)));

    // Each click writes once, and the change group keeps its selection when the default switch
    // goes off.
    Click(page->cbHostsGuard);
    EXPECT_TRUE(Shown(page->gbHostsSetting));
    Click(page->cbHostsDefault);
    EXPECT_TRUE(IsWindowEnabled(page->rgChangeHosts->ItemHandle(0)));
    EXPECT_EQ(2, page->rgChangeHosts->ItemIndex());
    SendMessageA(page->rgDelHosts->ItemHandle(1), BM_CLICK, 0, 0);
    // Checked for catching up before reading the record, so all three writes have arrived.
    ASSERT_TRUE(CaughtUp());
    const auto received = service_->Commands();
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ((std::vector<std::string>{"hosts_guard", "hosts_default", "hosts_delete"}), NamesOf(received));
    EXPECT_EQ(proto::kWriteInt, received[2].Type);
    // The second delete item writes its index, 1, as an integer.
    EXPECT_EQ(1, received[2].A);
    EXPECT_TRUE(service_->Bool("hosts_guard"));
    EXPECT_FALSE(service_->Bool("hosts_default"));
}

TEST_F(SetupWindows, LanguagePageChangesTheLanguageByNameAndLocksOnlyItsSwitches)
{
    service_->SetBool("kb_cross", true);
    service_->SetBool("show_tray_icon", true);
    auto* page = HostPage<TfrLocal>(kPageLocal);
    ASSERT_NE(nullptr, page);
    page->LoadPage();
    EXPECT_EQ(7u, service_->ReadCount() - 1);  // the language list reads `language` too
    EXPECT_TRUE(service_->Commands().empty());
    EXPECT_TRUE(page->cbCross->Checked());
    EXPECT_FALSE(page->cbF12->Checked());
    EXPECT_EQ("English.lng", page->cbLang->Item(0));
    // The label shows the language file's own name for its language.
    EXPECT_EQ(GetLangText(kLangInfo, "LanguageName"), WindowText(page->lbIsLang->Handle()));

    // ApplyLock(false) disables the seven switches, and a second load must not enable them again,
    // while the language and password controls stay usable.
    page->ApplyLock(false);
    page->LoadPage();  // loading again keeps the lock
    for (gui::TControl* box : std::vector<gui::TControl*>{page->cbHideTray, page->cbSystemMess, page->cbSplash,
                                                          page->cbHideWarning, page->cbF12, page->cbCross,
                                                          page->cbPassSet})
        EXPECT_FALSE(IsWindowEnabled(box->Handle()));
    EXPECT_TRUE(IsWindowEnabled(page->cbLang->Handle()));
    EXPECT_TRUE(IsWindowEnabled(page->btLang->Handle()));
    EXPECT_TRUE(IsWindowEnabled(page->btPass->Handle()));
    page->ApplyLock(true);
    Click(page->cbF12);
    ASSERT_TRUE(WaitUntil([] { return service_->Bool("kb_f12"); }, kWaitMs));

    service_->Clear();
    Click(page->btLang);  // the current language: nothing
    ASSERT_TRUE(CaughtUp());
    EXPECT_TRUE(service_->Commands().empty());
    // Searched in other case, because the exact-match search ignores case; the name written is the
    // list's own spelling.
    const int russian = static_cast<int>(SendMessageA(page->cbLang->Handle(), CB_FINDSTRINGEXACT, -1,
                                                      reinterpret_cast<LPARAM>("russian.LNG")));
    ASSERT_GE(russian, 0);
    SendMessageA(page->cbLang->Handle(), CB_SETCURSEL, russian, 0);
    Click(page->btLang);
    ASSERT_TRUE(WaitUntil([] { return service_->Commands().size() >= 2; }, kWaitMs));
    const auto received = service_->Commands();
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(proto::kWriteSetting, received[0].Type);
    EXPECT_EQ("language", received[0].Mess.Str());
    // The language goes as a generic setting write carrying 5 in A, not as a plain string write,
    // and the restart order follows it.
    EXPECT_EQ(5, received[0].A);
    EXPECT_EQ("Russian.lng", received[0].Data.Str());
    EXPECT_EQ(proto::kRestartUserPart, received[1].Type);
}

TEST_F(SetupWindows, UpdatePageShowsTheVersionAndWritesItsSwitches)
{
    service_->SetBool("vm_cd", true);
    auto* page = HostPage<TfrmUpdate>(kPageUpdate);
    ASSERT_NE(nullptr, page);
    page->LoadPage();
    // Two reads at load, and the version label is filled.
    EXPECT_EQ(2u, service_->ReadCount());
    EXPECT_FALSE(WindowText(page->lbVerCur->Handle()).empty());
    EXPECT_FALSE(page->cbUpdate->Checked());
    EXPECT_TRUE(page->cbUpdateCD->Checked());
    Click(page->cbUpdate);
    ASSERT_TRUE(WaitUntil([] { return service_->Bool("vm_prog"); }, kWaitMs));
    // One click, one command.
    EXPECT_EQ(1u, service_->Commands().size());
}

TEST_F(SetupWindows, AboutPageShowsItsTextOnceAndThePuzzleOpensClosesAndRetires)
{
    auto* page = HostPage<TfrmAbout>(kPageAbout);
    ASSERT_NE(nullptr, page);
    page->LoadPage();
    // Loaded twice, and the memo still holds the text once, with its bars turned into line breaks.
    page->LoadPage();
    EXPECT_EQ(BarsToLineBreaks(GetLangText(kLangGui, "Ab_memo")), WindowText(page->meAboutMain->Handle()));
    EXPECT_FALSE(Shown(page->pnGame));

    // A double-click on the about memo opens the puzzle and closes it again.
    auto doubleClick = [&] { SendMessageA(page->meAbout->Handle(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5)); };
    doubleClick();
    ASSERT_TRUE(Shown(page->pnGame));
    TGame15* game = page->CurrentGame();
    ASSERT_NE(nullptr, game);
    EXPECT_TRUE(page->EggTimerRunning());
    int hidden = 0;
    for (int n = 0; n < 16; ++n) hidden += !Shown(game->Button(n));
    // Exactly one of the sixteen tiles is hidden: the empty square.
    EXPECT_EQ(1, hidden);
    // The grid: 46-pixel tiles 2 pixels apart.
    const RECT first = game->Button(0)->Bounds(), last = game->Button(15)->Bounds();
    EXPECT_EQ(2, first.left);
    // The fourth column starts at 2 + 3 × 48 = 146, a 46-pixel tile plus a 2-pixel gap per column.
    EXPECT_EQ(2 + 3 * 48, last.left);
    EXPECT_EQ(46, last.bottom - last.top);

    doubleClick();  // closed unsolved: the game is discarded
    EXPECT_FALSE(Shown(page->pnGame));
    EXPECT_EQ(nullptr, page->CurrentGame());
    EXPECT_FALSE(page->EggTimerRunning());

    doubleClick();
    game = page->CurrentGame();
    ASSERT_NE(nullptr, game);
    std::array<uint8_t, 16> nearly{};
    // Values 1 to 16 in order, where 16 marks the empty square; the swap below leaves 16 at index
    // 14 and tile 15 at index 15.
    for (int n = 0; n < 16; ++n) nearly[n] = static_cast<uint8_t>(n + 1);
    std::swap(nearly[14], nearly[15]);  // 15 one slide from home
    game->SetBoard(nearly);
    // SetBoard shows the new board at once, so the tile at index 14 is hidden.
    EXPECT_FALSE(Shown(game->Button(14)));
    // Clicking tile 15 slides it into the gap at index 14, which completes the board.
    SendMessageA(game->Button(15)->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ("15", WindowText(game->Button(14)->Handle()));
    // Solving frees the game by itself, shows the picture and records the solve in the session.
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentGame() == nullptr; }, kWaitMs));
    EXPECT_TRUE(Shown(page->imMe));
    EXPECT_TRUE(TrayApp().Session.PuzzleSolved);
    doubleClick();  // retired for the rest of the run
    EXPECT_EQ(nullptr, page->CurrentGame());
    // A click on the picture leaves the game panel hidden.
    SendMessageA(page->imMe->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(Shown(page->pnGame));
}

// A service that acts for no user at the console refuses the hosts copy, the
// install and the file digest; the hosts manager and the trust list, opened
// and driven as a user would, say why instead of "copy failed", silence, or
// the file chooser once more. The stand-in service refuses as the real one.
// A tray in another session than the console's (a stand-in check) is told
// the same when the service, acting for the user there, fails.
#include <gtest/gtest.h>

#include <memory>

#include "StandInService.h"
#include "TrayTestSupport.h"
#include "WindowShot.h"
#include "fmHostsManager.h"
#include "fmTrustList.h"
#include "qvApplication.h"
#include "qvProtocol.h"
#include "uFormUtils.h"
#include "uGuiUtils.h"
#include "uLangUtils.h"
#include "uMessThread.h"
#include "uTrayApplication.h"
#include "uTrayModels.h"
#include "uTrayWindow.h"

using namespace traytest;

namespace {

std::string Shown(HWND control)
{
    char text[1024] = {};
    GetWindowTextA(control, text, sizeof(text));
    return text;
}

// Kept as build/artifacts/<name>.png once the window is painted.
void SaveShot(gui::TForm* form, const std::string& name)
{
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    WindowShot shot;
    PumpUntil([&] { return shot.Capture(form->Handle()) && shot.Colours(8) >= 8; }, 30000);
    EXPECT_TRUE(shot.SavePng(ArtifactsFolder() + name + ".png")) << name;
}

void Click(gui::TButton* button) { SendMessageA(button->Handle(), BM_CLICK, 0, 0); }

class ConsoleRefusals : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        service_ = std::make_unique<TStandInService>();
        ASSERT_TRUE(service_->Active());
        service_->SetTrustList({});
        service_->SetDigestAnswer(proto::kDigestNotConsoleUser);
        service_->SetHostsAnswer(proto::kNotConsoleUser);
        SetCurrentLanguage("Russian.lng");
        ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr)));
        ASSERT_NE(CreateTrayWindow(GetModuleHandleA(nullptr)), nullptr);
        RegisterHostsManagerForm(TrayApp().HostsCopy);
        RegisterTrustListForm(TrayApp().TrustFeed, TrayApp().TrustRows);
        receiver_ = std::make_unique<TThreadMess>();
        receiver_->Start();
        ASSERT_TRUE(PumpUntil([] { return receiver_->SlotActive(); }, 15000));
    }
    static void TearDownTestSuite()
    {
        for (gui::TForm* form : gui::LiveForms()) form->Close();
        Pump(100);
        receiver_->Terminate();
        PumpUntil([] { return receiver_->Finished(); }, 3000);
        receiver_.reset();
        DestroyWindow(TrayApp().Icon.Window);
        TrayApp().Icon.Window = nullptr;
        PumpOnce();
        TakeQuit();
        gui::DoneApplication();
        gui::UnregisterFormClass(kHostsManagerForm);
        gui::UnregisterFormClass(kTrustListForm);
        service_.reset();
    }

    static std::unique_ptr<TStandInService> service_;
    static std::unique_ptr<TThreadMess> receiver_;
};
std::unique_ptr<TStandInService> ConsoleRefusals::service_;
std::unique_ptr<TThreadMess> ConsoleRefusals::receiver_;

TfmHostsManager* OpenHostsManagerByMenu()
{
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdHostsCopy, 0);
    PumpUntil([] { return FindWindowA(kHostsManagerForm, nullptr) != nullptr; }, 15000);
    return dynamic_cast<TfmHostsManager*>(gui::FindForm(kHostsManagerForm));
}

TfmTrustList* OpenLoadedTrustList()
{
    OpenTrustList(proto::Message(proto::kNone));
    auto* w = dynamic_cast<TfmTrustList*>(gui::FindForm(kTrustListForm));
    if (w) PumpUntil([&] { return w->Loaded(); }, 15000);
    return w;
}

TEST_F(ConsoleRefusals, TheHostsManagerSaysWhyItsCopyAndSaveWereRefused)
{
    const std::string why = GetLangText(kLangGui, "con_refused");
    TfmHostsManager* w = OpenHostsManagerByMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Shown(w->lbStatus->Handle()), why);
    // a save: refused too, said so at once, and the typed text stays
    w->SetMemoLines({"10.0.0.1 typed.example"});
    Click(w->btSaveHosts);
    EXPECT_EQ(service_->CommandCount(proto::kInstallHosts), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !w->LoadPending(); }, 5000)) << "the refusal ends the wait";
    EXPECT_EQ(Shown(w->lbStatus->Handle()), why);
    EXPECT_EQ(w->MemoLines(), TStringList{"10.0.0.1 typed.example"});
    SaveShot(w, "hosts-manager-not-console");
    CloseAndWait(w);

    // a tray in another session: the service, acting for the user there, failed
    service_->SetHostsAnswer(proto::kCopyFailed);
    SetConsoleSessionCheck([] { return false; });
    w = OpenHostsManagerByMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Shown(w->lbStatus->Handle()), why);
    CloseAndWait(w);
    SetConsoleSessionCheck({});
}

TEST_F(ConsoleRefusals, TheTrustListSaysWhyAFileHasNoDigest)
{
    TfmTrustList* w = OpenLoadedTrustList();
    ASSERT_TRUE(w && w->Loaded());
    int chosen = 0;
    w->ChooseFile = [&](std::string& name) {
        ++chosen;
        name = "C:\\windows\\notepad.exe";
        return true;
    };
    const auto shownAfterAdd = [&](int32_t answer) {
        service_->SetDigestAnswer(answer);
        w->lbMessage->SetCaption("");
        Click(w->btAddToTrust);
        return Shown(w->lbMessage->Handle());
    };
    EXPECT_EQ(shownAfterAdd(proto::kDigestNotConsoleUser), GetLangText(kLangGui, "con_refused"));
    SaveShot(w, "trust-list-not-console");
    EXPECT_EQ(shownAfterAdd(proto::kDigestTooLarge), GetLangText(kLangGui, "tr_toolarge"));
    EXPECT_EQ(w->leMd5hash->Text(), "");
    SetConsoleSessionCheck([] { return false; });
    EXPECT_EQ(shownAfterAdd(proto::kDigestAnswered), GetLangText(kLangGui, "con_refused")) << "another session";
    SetConsoleSessionCheck({});
    EXPECT_EQ(chosen, 3);
    CloseAndWait(w);
}

}  // namespace

// A service that acts for no user at the console refuses the hosts copy, the
// install and the file digest; the hosts manager and the trust list, opened
// and driven as a user would, say why instead of "copy failed", silence, or
// the file chooser once more. The stand-in service refuses as the real one.
// A tray in another session than the console's (a stand-in check) is told
// the same when the service, acting for the user there, fails.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "FakeService.h"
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

class RefusingService : public FakeService {
public:
    std::atomic<int32_t> DigestAnswer{proto::kDigestNotConsoleUser};
    std::atomic<int32_t> HostsAnswer{proto::kNotConsoleUser};

protected:
    void Handle(TMSlotMessage& message) override
    {
        if (message.Type == proto::kTrustList) {
            SendToMailSlot(proto::Message(proto::kNone), kTraySlot);  // an empty list
        } else if (message.Type == proto::kFileMd5) {
            message.Mess.Clear();
            message.B = DigestAnswer;
            Reply(message);
        } else if (message.Type == proto::kControl &&
                   (message.A == proto::kCopyHostsOut || message.A == proto::kInstallHosts)) {
            TMSlotMessage answer = proto::ToTray(proto::kHostsCopyResult);
            answer.B = HostsAnswer;
            answer.Data = message.Data;
            SendToMailSlot(answer, kTraySlot);
        }
        FakeService::Handle(message);
    }
};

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
        service_ = std::make_unique<RefusingService>();
        ASSERT_TRUE(service_->Active());
        SetCurrentLanguage("Russian.lng");
        ASSERT_TRUE(gui::InitApplication(GetModuleHandleA(nullptr)));
        ASSERT_NE(CreateTrayWindow(GetModuleHandleA(nullptr)), nullptr);
        RegisterHostsManagerForm();
        RegisterTrustListForm();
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

    static std::unique_ptr<RefusingService> service_;
    static std::unique_ptr<TThreadMess> receiver_;
};
std::unique_ptr<RefusingService> ConsoleRefusals::service_;
std::unique_ptr<TThreadMess> ConsoleRefusals::receiver_;

TEST_F(ConsoleRefusals, TheHostsManagerSaysWhyItsCopyAndSaveWereRefused)
{
    const std::string why = GetLangText(kLangGui, "con_refused");
    ASSERT_FALSE(why.empty());
    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdHostsCopy, 0);
    ASSERT_TRUE(PumpUntil([] { return FindWindowA(kHostsManagerForm, nullptr) != nullptr; }, 15000));
    auto* w = dynamic_cast<TfmHostsManager*>(gui::FindForm(kHostsManagerForm));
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
    w->Close();
    PumpUntil([w] { return !gui::FormExists(w); }, 5000);
}

TEST_F(ConsoleRefusals, TheTrustListSaysWhyAFileHasNoDigest)
{
    TMSlotMessage empty = proto::Message(proto::kNone);
    OpenTrustList(empty);
    ASSERT_TRUE(PumpUntil([] { return FindWindowA(kTrustListForm, nullptr) != nullptr; }, 15000));
    auto* w = dynamic_cast<TfmTrustList*>(gui::FindForm(kTrustListForm));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w->Loaded(); }, 15000));
    int chosen = 0;
    w->ChooseFile = [&](std::string& name) {
        ++chosen;
        name = "C:\\windows\\notepad.exe";
        return true;
    };
    Click(w->btAddToTrust);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(Shown(w->lbMessage->Handle()), GetLangText(kLangGui, "con_refused"));
    SaveShot(w, "trust-list-not-console");
    service_->DigestAnswer = proto::kDigestTooLarge;
    Click(w->btAddToTrust);
    EXPECT_EQ(Shown(w->lbMessage->Handle()), GetLangText(kLangGui, "tr_toolarge"));
    EXPECT_EQ(w->leMd5hash->Text(), "");
    w->Close();
    PumpUntil([w] { return !gui::FormExists(w); }, 5000);
}

TEST_F(ConsoleRefusals, ATrayInAnotherSessionIsToldWhyItsFileWasNotReached)
{
    service_->HostsAnswer = proto::kCopyFailed;
    service_->DigestAnswer = proto::kDigestAnswered;
    SetConsoleSessionCheck([] { return false; });
    const std::string why = GetLangText(kLangGui, "con_refused");

    SendMessageA(TrayApp().Icon.Window, WM_COMMAND, cmdHostsCopy, 0);
    ASSERT_TRUE(PumpUntil([] { return FindWindowA(kHostsManagerForm, nullptr) != nullptr; }, 15000));
    auto* hosts = dynamic_cast<TfmHostsManager*>(gui::FindForm(kHostsManagerForm));
    ASSERT_NE(hosts, nullptr);
    EXPECT_EQ(Shown(hosts->lbStatus->Handle()), why);
    hosts->Close();
    PumpUntil([hosts] { return !gui::FormExists(hosts); }, 5000);

    OpenTrustList(proto::Message(proto::kNone));
    auto* trust = dynamic_cast<TfmTrustList*>(gui::FindForm(kTrustListForm));
    ASSERT_NE(trust, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return trust->Loaded(); }, 15000));
    trust->ChooseFile = [](std::string& name) {
        name = "C:\\users\\other\\tool.exe";
        return true;
    };
    Click(trust->btAddToTrust);
    EXPECT_EQ(Shown(trust->lbMessage->Handle()), why);
    trust->Close();
    PumpUntil([trust] { return !gui::FormExists(trust); }, 5000);
    SetConsoleSessionCheck({});
}

}  // namespace

/*
 * Runs the password dialog. Two group boxes share one rectangle, the entry box and the answer box,
 * and only one of them is visible at a time. OnShow clears the fields and picks the mode from the
 * referenced pass mode and, for modes below kPassStop, from the stored password. btSetClick hands
 * the entry to DecidePassButton and then accepts, answers with a text, or writes a new value and
 * answers from a fresh read. Closing only hides the window, with PassResult as the modal result.
 */
#include "fmPass.h"

#include "qvApplication.h"
#include "uFormUtils.h"
#include "uGuiUtils.h"
#include "uLangUtils.h"

namespace {

constexpr int kClientWidth = 330;
constexpr int kClientHeight = 176;
constexpr char kHiddenChar = '*';

// The stored `password`; Known only when the service answered.
TStoredPassword ReadStoredPassword()
{
    TStoredPassword stored;
    stored.Known = ReadStrSetting("password", stored.Digest);
    return stored;
}

// The window the dialog belongs to: the active window of this thread, unless
// it is a pop-up, which closes on its own and would take the dialog with it.
HWND OpeningWindow()
{
    HWND active = GetActiveWindow();
    // No active window, or a hidden one, leaves the owner unchanged.
    if (!active || !IsWindowVisible(active)) return nullptr;
    char className[64] = {};
    GetClassNameA(active, className, sizeof(className));
    return lstrcmpA(className, kMessageForm) == 0 ? nullptr : active;
}

}  // namespace

// passMode_ is a reference, not a copy: the caller's int32_t must outlive the dialog, and a change
// to it shows at the next OnShow.
TfmPass::TfmPass(const int32_t& passMode) : gui::TForm(kPasswordForm), passMode_(passMode) {}

void TfmPass::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    params.ExStyle = WS_EX_DLGMODALFRAME;
    params.Width = kClientWidth;
    params.Height = kClientHeight;
    params.CenterOnDesktop = true;
}

void TfmPass::TakeOwner()
{
    HWND owner = GetWindow(Handle(), GW_OWNER);
    // An owner set by the caller is kept; only a missing owner or the application window is
    // replaced by the opening window.
    if (!owner || owner == gui::ApplicationWindow()) {
        if (HWND opening = OpeningWindow()) {
            SetOwnerWindow(opening);
            owner = opening;
        }
    }
    // An owner that stays on top would otherwise cover its own dialog.
    if (owner && (GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST))
        SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TfmPass::OnCreate()
{
    const int groupWidth = kClientWidth - 16;
    gbSetPass = Make<gui::TGroupBox>();
    gbSetPass->SetBounds(8, 6, groupWidth, kClientHeight - 12);
    lbPassLabel = gbSetPass->Make<gui::TLabel>();
    lbPassLabel->SetBounds(12, 18, groupWidth - 24, 14);
    lePass = gbSetPass->Make<gui::TEdit>();
    lePass->SetBounds(12, 34, groupWidth - 24, 21);
    lbRePassLabel = gbSetPass->Make<gui::TLabel>();
    lbRePassLabel->SetBounds(12, 62, groupWidth - 24, 14);
    leRePass = gbSetPass->Make<gui::TEdit>();
    leRePass->SetBounds(12, 78, groupWidth - 24, 21);
    cbShowPass = gbSetPass->Make<gui::TCheckBox>();
    cbShowPass->SetBounds(12, 108, groupWidth - 130, 18);
    cbShowPass->OnClick = [this] { cbShowPassClick(); };
    btSet = gbSetPass->Make<gui::TButton>();
    btSet->SetBounds(groupWidth - 112, 128, 100, 25);
    btSet->OnClick = [this] { btSetClick(); };

    // The answer box takes the same bounds as the entry box, 314 wide, and starts hidden.
    gbAnsw = Make<gui::TGroupBox>();
    gbAnsw->SetBounds(8, 6, groupWidth, kClientHeight - 12);
    lbPass = gbAnsw->Make<gui::TLabel>();
    lbPass->SetAutoSize(false);
    lbPass->SetWordWrap(true);
    lbPass->SetAlignment(gui::TAlignment::Center);
    lbPass->SetBounds(12, 30, groupWidth - 24, 60);
    btOK = gbAnsw->Make<gui::TButton>("OK");
    btOK->SetBounds((groupWidth - 100) / 2, 128, 100, 25);
    btOK->OnClick = [this] { btOKClick(); };
    gbAnsw->SetVisible(false);
    DefaultButton = btSet;
}

void TfmPass::OnShow()
{
    TakeOwner();
    // PassResult starts as no, so closing the dialog by its title bar gives 7.
    PassResult = IDNO;
    lePass->SetPasswordChar(kHiddenChar);
    leRePass->SetPasswordChar(kHiddenChar);
    lePass->SetText({});
    leRePass->SetText({});
    cbShowPass->SetCaption(GetLangText(kLangGui, "pass_show"));
    gbAnsw->SetVisible(false);
    gbSetPass->SetVisible(true);
    DefaultButton = btSet;
    mode_ = passMode_;
    // Modes from kPassStop up are shown as given, without reading the stored password; lower modes
    // may change with it through ShownPassMode.
    if (mode_ < kPassStop) {
        stored_ = ReadStoredPassword();
        mode_ = ShownPassMode(mode_, stored_);
    }
    SetModeTexts();
    cbShowPass->SetVisible(true);
    cbShowPass->SetChecked(false);
    // The repeat field and its label appear only when setting a password.
    leRePass->SetVisible(mode_ == kPassSet);
    lbRePassLabel->SetVisible(mode_ == kPassSet);
    lePass->SetFocus();
}

void TfmPass::SetModeTexts()
{
    switch (mode_) {
    case kPassSet:
        SetCaption(GetLangText(kLangGui, "pass_setcap"));
        lbPassLabel->SetCaption(GetLangText(kLangGui, "pass_input"));
        lbRePassLabel->SetCaption(GetLangText(kLangGui, "pass_repeat"));
        btSet->SetCaption(GetLangText(kLangGui, "pass_setbt"));
        break;
    case kPassDelete:
        SetCaption(GetLangText(kLangGui, "pass_delcap"));
        lbPassLabel->SetCaption(GetLangText(kLangGui, "pass_curr"));
        btSet->SetCaption(GetLangText(kLangGui, "pass_delbt"));
        break;
    case kPassStop:
        SetCaption(GetLangText(kLangGui, "pass_stopcap"));
        lbPassLabel->SetCaption(GetLangText(kLangGui, "pass_input"));
        btSet->SetCaption(GetLangText(kLangGui, "pass_stopbt"));
        break;
    default:
        SetCaption(GetLangText(kLangGui, "pass_setting"));
        lbPassLabel->SetCaption(GetLangText(kLangGui, "pass_input"));
        btSet->SetCaption("OK");
        break;
    }
}

void TfmPass::AnswerWith(const char* key)
{
    gbSetPass->SetVisible(false);
    gbAnsw->SetVisible(true);
    lbPass->SetCaption(GetLangText(kLangGui, key));
    DefaultButton = btOK;
    btOK->SetFocus();
}

void TfmPass::btSetClick()
{
    const TPassEntry entry{lePass->Text(), leRePass->Text(), cbShowPass->Checked()};
    // Setting relies on the read made when the dialog showed; the others ask again.
    if (mode_ != kPassSet) stored_ = ReadStoredPassword();
    const TPassOutcome outcome = DecidePassButton(mode_, entry, stored_);
    if (outcome.Action == TPassOutcome::Accept) {
        PassResult = IDYES;
        // IDYES closes the dialog at once; only this path ends with 6.
        ModalResult = PassResult;
        Close();
        return;
    }
    if (!outcome.Write) {
        AnswerWith(outcome.AnswerKey);
        return;
    }
    // The answer is chosen from the outcome and the value read back after the write, not from the
    // write call itself.
    WriteStrSetting("password", outcome.NewValue);
    AnswerWith(AnswerAfterWrite(outcome, ReadStoredPassword()));
}

void TfmPass::btOKClick()
{
    // OK on the answer box always gives no, also after a password was set or deleted.
    PassResult = IDNO;
    ModalResult = PassResult;
    Close();
}

void TfmPass::cbShowPassClick()
{
    const bool show = cbShowPass->Checked();
    // A password char of 0 shows the text. While the text is shown, the set mode hides the repeat
    // field and its label.
    lePass->SetPasswordChar(show ? 0 : kHiddenChar);
    if (mode_ == kPassSet) {
        leRePass->SetVisible(!show);
        lbRePassLabel->SetVisible(!show);
    }
}

void TfmPass::OnClose(gui::TCloseAction& action)
{
    ModalResult = PassResult;
    // The window is hidden, not freed, because the caller frees it. ModalResult is set again here
    // so that any way of closing reports PassResult.
    action = gui::TCloseAction::Hide;
}

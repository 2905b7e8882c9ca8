/*
 * Shows one autorun event the user answered on its pop-up, and offers two actions on it. OnCreate
 * builds a group box with three caption/value rows and two buttons, then calls TakeEvent.
 * TakeEvent looks the event up in the shared queue by the pop-up owner's last answered value and
 * fills the rows; when no entry matches, both buttons stay disabled. The click handlers work only
 * on the copy in event_. The queue and pop-up owner are held by reference from registration on, so
 * they must outlive every dialog.
 */
#include "fmAutorunDlg.h"

#include "fmMessage.h"
#include "uFormUtils.h"
#include "uLangUtils.h"
#include "uTrayModels.h"

namespace {

constexpr int kClientWidth = 460;
constexpr int kClientHeight = 196;
constexpr int kCaptionWidth = 90;
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 25;

}  // namespace

// Copies the record whole and overrides only Type and Mess; Mess gets the path from Data, so the
// path is present in both fields.
TMSlotMessage AutorunManagerRecord(const TMSlotMessage& event)
{
    TMSlotMessage message = event;
    message.Type = proto::kAutorunEvent;
    message.Mess.Set(event.Data.Str());
    return message;
}

TfmAutorunDlg::TfmAutorunDlg(const TTrayEventQueue& events, const TPopupOwner& popups)
    : gui::TForm(kAutorunDialogForm), events_(events), popups_(popups)
{
}

void TfmAutorunDlg::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    params.ExStyle = WS_EX_DLGMODALFRAME;
    params.Width = kClientWidth;
    params.Height = kClientHeight;
    params.CenterOnDesktop = true;
    params.Caption = GetLangText(kLangGui, "w_arn");
}

gui::TLabel* TfmAutorunDlg::Row(int top, const std::string& caption, gui::TLabel*& value)
{
    // Both labels are children of the group box, so coordinates are relative to it. With
    // kCaptionWidth 90 the value starts at x 102 and is 460-90-40 = 330 wide.
    auto* label = gbADLG->Make<gui::TLabel>(caption);
    label->SetAutoSize(false);
    label->SetBounds(12, top, kCaptionWidth, 16);
    value = gbADLG->Make<gui::TLabel>();
    value->SetAutoSize(false);
    value->SetBounds(12 + kCaptionWidth, top, kClientWidth - kCaptionWidth - 40, 16);
    return label;
}

void TfmAutorunDlg::OnCreate()
{
    gbADLG = Make<gui::TGroupBox>(GetLangText(kLangGui, "arn_gb"));
    // The height 196-25-26 = 145 leaves the button row free below the box.
    gbADLG->SetBounds(8, 6, kClientWidth - 16, kClientHeight - kButtonHeight - 26);
    lbArnCap = gbADLG->Make<gui::TLabel>(GetLangText(kLangGui, "arn_cap"));
    lbArnCap->SetBounds(12, 22, kClientWidth - 40, 16);
    lbSourceCap = Row(50, GetLangText(kLangGui, "rep_c1") + ":", lbSource);
    lbNameCap = Row(74, GetLangText(kLangGui, "arn_name"), lbName);
    lbPathCap = Row(98, GetLangText(kLangGui, "arn_path"), lbPath);
    // Only the path may be long: it wraps and gets two lines (32 high instead of 16), ending at
    // 130, inside the 145-high box.
    lbPath->SetWordWrap(true);
    lbPath->SetBounds(12 + kCaptionWidth, 98, kClientWidth - kCaptionWidth - 40, 32);

    // The buttons sit at y 196-25-10 = 161. Trust is at x 460-2*158 = 144 and the manager button
    // at 460-158 = 302.
    const int top = kClientHeight - kButtonHeight - 10;
    btAddTrust = Make<gui::TButton>(GetLangText(kLangGui, "arn_btl"));
    btAddTrust->SetBounds(kClientWidth - 2 * (kButtonWidth + 8), top, kButtonWidth, kButtonHeight);
    btAutorunMan = Make<gui::TButton>(GetLangText(kLangGui, "arn_bam"));
    btAutorunMan->SetBounds(kClientWidth - kButtonWidth - 8, top, kButtonWidth, kButtonHeight);
    btAddTrust->OnClick = [this] { btAddTrustClick(); };
    btAutorunMan->OnClick = [this] { btAutorunManClick(); };
    // TakeEvent needs the buttons and value labels to exist already, so it runs last.
    TakeEvent();
}

void TfmAutorunDlg::TakeEvent()
{
    TTrayEventEntry entry;
    // The answered value is read once. hasEvent_ records whether an entry with that sequence was
    // found.
    hasEvent_ = events_.FindBySeq(popups_.AnsweredValue.load(), entry);
    // Nothing to act on: no text, no way on.
    btAddTrust->SetEnabled(hasEvent_);
    btAutorunMan->SetEnabled(hasEvent_);
    if (!hasEvent_) return;
    // A copy is kept, so the buttons still work after the entry leaves the queue.
    event_ = entry.Message;
    lbSource->SetCaption(EventCodeText(event_.A));
    lbName->SetCaption(event_.Mess.Str());
    lbPath->SetCaption(event_.Data.Str());
}

// Free makes the framework destroy the form on close rather than keep it.
void TfmAutorunDlg::OnClose(gui::TCloseAction& action) { action = gui::TCloseAction::Free; }

void TfmAutorunDlg::btAddTrustClick()
{
    if (hasEvent_) OpenTrustList(event_);
}

void TfmAutorunDlg::btAutorunManClick()
{
    if (!hasEvent_) return;
    // A successful send means the running manager got the record. Only when the send fails is the
    // manager started with the event's kind and path.
    if (SendToMailSlot(AutorunManagerRecord(event_), kAutorunSlot)) return;
    // The manager does not run: start it on the event's path.
    OpenAutorunManager(event_.A, event_.Data.Str());
}

void RegisterAutorunDialogForm(const TTrayEventQueue& events, const TPopupOwner& popups)
{
    gui::RegisterFormClass(kAutorunDialogForm,
                           [&events, &popups] { return std::make_unique<TfmAutorunDlg>(events, popups); });
}

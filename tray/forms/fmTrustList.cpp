/*
 * Runs the trust-list window, which shows and edits the service's list of trusted files. The
 * window's request goes out on a detached thread, which ends it with a mark for this process;
 * TrustListRowArrived counts each record off through the feed and passes it to the window whose
 * RequestId matches. Rows gather in received_ until the completing record makes ShowTrustList copy
 * them to entries_, fill the list box and enable the buttons. Adding and deleting send a message
 * to the service and change entries_ and the list box at once, without waiting for an answer.
 */
#include "fmTrustList.h"

#include <commdlg.h>

#include <mutex>
#include <thread>

#include "uFormUtils.h"
#include "uGuiUtils.h"
#include "uLangUtils.h"
#include "uServiceManage.h"
#include "uTrayModels.h"

namespace {

constexpr int kClientWidth = 520;
constexpr int kClientHeight = 340;
constexpr int kPanelHeight = 112;
constexpr int kLabelWidth = 150;
constexpr int kButtonWidth = 97;
constexpr int kButtonHeight = 25;
// The loop below gives up after this many rounds, so a silent service only delays the mark and
// never holds it back for good.
constexpr int kServiceWaits = 8;  // of the full reply wait each

// Off the main thread: sends the request, then waits until the service has
// answered a later request, by which time it has sent every row of the list,
// and then puts the mark behind them into the tray's own slot. One request at
// a time, so that no other request comes between a request and its mark.
void RequestTrustList(int id)
{
    // The id is captured by value because the thread is detached and may finish after the window
    // is gone; the row handler then finds no window and drops the rows.
    std::thread([id] {
        static std::mutex order;  // shared by the detached requests of every window
        std::lock_guard<std::mutex> lock(order);
        // The mark is sent even when this send fails or the service stops, so the feed's request
        // is still ended through AnswerEnded.
        if (SendTypeOnly(proto::kTrustList)) {
            // Stops early once the service is no longer running, since no answer can then come.
            for (int wait = 0; wait < kServiceWaits && !ServiceCaughtUp(); ++wait)
                if (GetServiceState(kServiceName) != SERVICE_RUNNING) break;
        }
        TMSlotMessage mark = proto::Message(proto::kTrustList);
        mark.A = proto::kTrustListEndMark;
        // The process id lets TrustListRowArrived ignore marks sent by another tray, and C carries
        // the request id the mark ends.
        mark.B = static_cast<int32_t>(GetCurrentProcessId());
        mark.C = id;
        SendToMailSlot(mark, kTraySlot);
    }).detach();
}

// Finds the live trust-list window that made request `id`, or null when that window has been
// closed.
TfmTrustList* WindowOfRequest(int id)
{
    for (gui::TForm* form : gui::LiveForms()) {
        auto* window = dynamic_cast<TfmTrustList*>(form);
        if (window && window->RequestId() == id) return window;
    }
    return nullptr;
}

}  // namespace

TfmTrustList::TfmTrustList(TTrustFeed& feed) : gui::TForm(kTrustListForm), feed_(feed)
{
    // Defaults to the open-file dialog; the public ChooseFile member lets another chooser replace
    // it.
    ChooseFile = [this](std::string& fileName) { return ChooseFileByDialog(fileName); };
}

void TfmTrustList::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    params.ExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
    params.Width = kClientWidth;
    params.Height = kClientHeight;
    params.CenterOnDesktop = true;
    params.Caption = GetLangText(kLangGui, "tr_cap");
}

void TfmTrustList::OnCreate()
{
    pnTrust = Make<gui::TPanel>();
    pnTrust->SetBounds(0, 0, kClientWidth, kPanelHeight);
    pnTrust->SetAlign(gui::TAlign::Bottom);
    auto field = [this](int top, const char* key) {
        auto* label = pnTrust->Make<gui::TLabel>(GetLangText(kLangGui, key));
        label->SetAutoSize(false);
        label->SetBounds(8, top + 3, kLabelWidth, 16);
        auto* edit = pnTrust->Make<gui::TEdit>();
        // Each edit starts after the label column and stops 8 pixels short of the right edge: 520
        // - 150 - 16 gives a width of 354.
        edit->SetBounds(8 + kLabelWidth, top, kClientWidth - kLabelWidth - 16, 22);
        edit->SetReadOnly(true);
        return edit;
    };
    lePath = field(8, "tr_pth");
    leMd5hash = field(36, "tr_md5");
    lbMessage = pnTrust->Make<gui::TLabel>();
    lbMessage->SetAutoSize(false);
    lbMessage->SetBounds(8, 72, kClientWidth - 2 * kButtonWidth - 32, 32);
    lbMessage->SetWordWrap(true);
    lbMessage->SetFontColor(clRed);
    btDelFromTrust = pnTrust->Make<gui::TButton>(GetLangText(kLangGui, "tr_btr"));
    btDelFromTrust->SetBounds(kClientWidth - 2 * (kButtonWidth + 8), 76, kButtonWidth, kButtonHeight);
    btAddToTrust = pnTrust->Make<gui::TButton>(GetLangText(kLangGui, "tr_bad"));
    btAddToTrust->SetBounds(kClientWidth - kButtonWidth - 8, 76, kButtonWidth, kButtonHeight);
    // Both buttons stay disabled until ShowTrustList has the complete list, so add and delete are
    // only checked against the whole list.
    btAddToTrust->SetEnabled(false);
    btDelFromTrust->SetEnabled(false);
    btAddToTrust->OnClick = [this] { btAddToTrustClick(); };
    btDelFromTrust->OnClick = [this] { btDelFromTrustClick(); };

    lbTrust = Make<gui::TListBox>();
    lbTrust->SetAlign(gui::TAlign::Client);
    lbTrust->OnClick = [this] { lbTrustClick(); };

    // OnShow later copies this record's path and digest into the two fields.
    held_ = LastTrustListRecord();
    // The id is taken from the feed before the request is sent, so rows that arrive quickly are
    // already counted against it.
    requestId_ = feed_.Request();
    RequestTrustList(requestId_);
}

void TfmTrustList::OnShow()
{
    lePath->SetText(held_.Data.Str());
    leMd5hash->SetText(held_.Mess1.Str());
}

void TfmTrustList::OnClose(gui::TCloseAction& action) { action = gui::TCloseAction::Free; }

void TfmTrustList::OnDestroy()
{
    // Rows still on their way are dropped; a new window asks anew.
    feed_.Abandon(requestId_);
    // After this, WindowOfRequest can no longer match this window, even while it still counts as
    // live.
    requestId_ = -1;
}

void TfmTrustList::AppendReceived(const std::string& entry)
{
    // Once the list is complete, late rows are ignored so they cannot extend it.
    if (!loaded_) received_.push_back(entry);
}

void TfmTrustList::ShowTrustList()
{
    loaded_ = true;
    entries_ = received_;
    FillListBox();
    // SelectHeldEntry compares the held fields with the list to choose the row to select and to
    // decide which button is usable.
    const TTrustSelection selection = SelectHeldEntry(entries_, lePath->Text(), leMd5hash->Text());
    if (selection.Selected >= 0) lbTrust->SetItemIndex(selection.Selected);
    btDelFromTrust->SetEnabled(selection.CanDelete);
    btAddToTrust->SetEnabled(selection.CanAdd);
}

void TfmTrustList::FillListBox()
{
    lbTrust->Clear();
    for (const std::string& entry : entries_) lbTrust->AddItem(entry);
}

void TfmTrustList::lbTrustClick()
{
    const int index = lbTrust->ItemIndex();
    // ItemIndex is -1 when nothing is selected; the bounds check also stops a click from reading
    // past entries_.
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    std::string path, digest;
    SplitTrustEntry(entries_[index], path, digest);
    lePath->SetText(path);
    leMd5hash->SetText(digest);
    btDelFromTrust->SetEnabled(true);
}

void TfmTrustList::btAddToTrustClick()
{
    lbMessage->SetCaption("");
    // With either field empty, pressing Add opens the file chooser instead of adding an entry.
    if (lePath->Text().empty() || leMd5hash->Text().empty()) {
        AskDigestOfChosenFile();
        return;
    }
    const std::string entry = TrustEntry(lePath->Text(), leMd5hash->Text());
    if (!TrustEntryFits(entry)) {
        // A message would carry it cut, and the service would store the cut entry.
        lbMessage->SetCaption(GetLangText(kLangGui, "tr_long"));
        return;
    }
    // An entry already in the list is not sent again, but the fields are cleared either way.
    if (IndexOfText(entries_, entry) < 0) {
        SendToMailSlot(SettingRequest(proto::kTrustAdd, {}, entry), kServiceSlot);
        // The local list changes without waiting for the service to confirm.
        entries_.push_back(entry);
        lbTrust->AddItem(entry);
    }
    ClearFields();
}

void TfmTrustList::AskDigestOfChosenFile()
{
    std::string fileName;
    // Nothing happens if there is no chooser, the user cancels, or the chosen name is empty.
    if (!ChooseFile || !ChooseFile(fileName) || fileName.empty()) return;
    lePath->SetText(fileName);
    TMSlotMessage request = SettingRequest(proto::kFileMd5, {}, fileName);
    // The answer is written back into `request`; if the send fails, the path stays in its field
    // and the digest field is left as it was.
    if (!SendToMailSlotAndWait(kServiceSlot, request)) return;
    leMd5hash->SetText(request.Mess.Str());
    // Without a digest the next press chooses again; the message says why.
    if (!request.Mess.Empty()) return;
    // Outside the console's session the file is read as the user there.
    if (request.B == proto::kDigestNotConsoleUser || (request.B == proto::kDigestAnswered && !InConsoleSession()))
        lbMessage->SetCaption(GetLangText(kLangGui, "con_refused"));
    if (request.B == proto::kDigestTooLarge) lbMessage->SetCaption(GetLangText(kLangGui, "tr_toolarge"));
}

void TfmTrustList::btDelFromTrustClick()
{
    lbMessage->SetCaption("");
    const std::string entry = TrustEntry(lePath->Text(), leMd5hash->Text());
    const int at = IndexOfText(entries_, entry);
    if (at >= 0) {
        // The text stored in entries_ is what gets sent, not the text rebuilt from the fields.
        SendToMailSlot(SettingRequest(proto::kTrustDelete, {}, entries_[at]), kServiceSlot);
        entries_.erase(entries_.begin() + at);
        // The list box is refilled in full so its item indexes keep matching entries_, which
        // lbTrustClick relies on.
        FillListBox();
    }
    // Delete is disabled even when the entry was not found, so a new selection is needed first.
    btDelFromTrust->SetEnabled(false);
    ClearFields();
}

void TfmTrustList::ClearFields()
{
    lePath->SetText("");
    leMd5hash->SetText("");
}

bool TfmTrustList::ChooseFileByDialog(std::string& fileName)
{
    char buffer[MAX_PATH] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Handle();
    dialog.lpstrFile = buffer;
    // nMaxFile is MAX_PATH; when the dialog cannot fit the chosen path, it returns false and no
    // file is taken.
    dialog.nMaxFile = sizeof(buffer);
    dialog.lpstrFilter = "*.*\0*.*\0";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&dialog)) return false;
    fileName = buffer;
    return true;
}

void TrustListRowArrived(TTrustFeed& feed, const TMSlotMessage& record)
{
    // The end mark is checked first, because its fields are control data and not a list row.
    if (record.Type == proto::kTrustList && record.A == proto::kTrustListEndMark) {
        // another tray's mark (one started with "/adminstart") is not ours
        if (record.B == static_cast<int32_t>(GetCurrentProcessId())) feed.AnswerEnded(record.C);
        return;
    }
    // The feed decides whether this record belongs to a pending request, whether it carries an
    // entry, and whether it completes the list.
    const TTrustFeed::TRow row = feed.Take(record.D);
    if (!row.Deliver) return;
    TfmTrustList* window = WindowOfRequest(row.Id);
    if (!window) return;
    // The entry is appended before completion is checked, so a record that both carries an entry
    // and completes the list still shows that entry.
    if (row.HasEntry) window->AppendReceived(record.Data.Str());
    if (row.Completes) window->ShowTrustList();
}

void RegisterTrustListForm(TTrustFeed& feed, TTrustRowFeed& rows)
{
    // `feed` is captured by reference, so it must outlive both the form class and the row
    // callback.
    gui::RegisterFormClass(kTrustListForm, [&feed] { return std::make_unique<TfmTrustList>(feed); });
    rows.OnRow = [&feed](const TMSlotMessage& record) { TrustListRowArrived(feed, record); };
}

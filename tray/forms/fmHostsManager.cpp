/*
 * Lets the user view and edit the hosts file through a copy that a service writes; the form itself
 * never opens the hosts file. Load deletes the old copy, sends a copy request to the service mail
 * slot, and polls every 100 ms until THostsCopyWait reports ready, no file, refused, failed or
 * timed out. ReloadHostsView then reads the copy into the editor, the redirect list and the allow
 * list. Save writes the editor into the copy, asks the service to install it, then loads again.
 * While wait_.Waiting() holds, every save, reload and tab switch that would touch the copy returns
 * early.
 */
#include "fmHostsManager.h"
#include "qvWideText.h"

#include <algorithm>

#include "qvErrors.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uFormUtils.h"
#include "uGuiUtils.h"
#include "uLangUtils.h"
#include "uMailSlots.h"
#include "uTrayModels.h"

namespace {

constexpr int kButtonPanelHeight = 52;  // room for three lines of status beside the buttons
constexpr int kButtonWidth = 97;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kEditPanelHeight = 41;
constexpr int kHostColumnWidth = 300;
// Poll interval of the wait timer; each tick checks the answer, the clock and whether the copy
// file exists.
constexpr UINT kWaitTickMs = 100;

// Why a copy failed, as far as the tray can see: the service writes only into
// a temporary folder inside the profile folder of the user at the console,
// reached without links. A tray whose own folder passes that test may still
// run as another account (elevated by another user): the service refused it
// all the same, or could not write there. A tray outside the console's
// session is told that this is why.
std::string CopyFailedText()
{
    // The console check comes first, because outside the console session the folder test does not
    // matter.
    if (!InConsoleSession()) return GetLangText(kLangGui, "con_refused");
    const std::string temp = ExcludeTrailingBackslash(TransferFolder());
    // Either key is followed by the folder in parentheses, without its trailing backslash.
    const char* key = IsPlainFolderInside(temp, GetEnvVar("USERPROFILE")) ? "hm_copyfail" : "hm_tempout";
    return GetLangText(kLangGui, key) + " (" + temp + ")";
}

void SendHostsCommand(proto::ServiceControl a, const std::string& fileName, bool refreshBackup)
{
    // Bool tells the service whether to refresh its backup, and Data carries the copy's file name.
    TMSlotMessage message = proto::ToService(a);
    message.Bool = refreshBackup;
    message.Data.Set(fileName);
    SendToMailSlot(message, kServiceSlot);
}

std::vector<gui::TListColumn> HostsColumns()
{
    return {{GetLangText(kLangGui, "hm_site"), kHostColumnWidth}, {GetLangText(kLangGui, "hm_to"), -1}};
}

}  // namespace

std::string HostListFilePath() { return GetDataFolder() + "hostlist.qrv"; }

// Always ends in a backslash; CopyFailedText strips it for display.
std::string TransferFolder() { return IncludeTrailingBackslash(GetEnvVar("temp")); }

TfmHostsManager::TfmHostsManager(THostsCopySession& hostsCopy)
    : gui::TForm(kHostsManagerForm), hostsCopy_(hostsCopy), copyName_(hostsCopy.FileName())
{
    waitTimer_.SetInterval(kWaitTickMs);
    waitTimer_.OnTimer = [this] { WaitTick(); };
    // While it is open, the answers to its own copy requests come here.
    hostsCopy_.Subscribe(this, [this](const std::string& fileName, int32_t code) { CopyAnswered(fileName, code); });
}

TfmHostsManager::~TfmHostsManager()
{
    // The subscription is keyed by this, so it is dropped before the form is gone and no later
    // answer reaches it.
    hostsCopy_.Unsubscribe(this);
    // DeleteHostsCopy also runs in OnClose and OnDestroy. It returns early once the file is gone,
    // so repeats are harmless.
    DeleteHostsCopy();
}

void TfmHostsManager::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_OVERLAPPEDWINDOW;
    params.ExStyle = WS_EX_TOPMOST;
    params.Width = kHostsClientWidth;
    params.Height = kHostsClientHeight;
    params.MinWidth = kHostsMinWidth;
    params.MinHeight = kHostsMinHeight;
    params.CenterOnDesktop = true;
    // Replaced in init by the language text each time the form is shown.
    params.Caption = "Менеджер файла HOSTS";
}

void TfmHostsManager::OnCreate()
{
    MakeButtonPanel();
    pcHosts = Make<gui::TPageControl>();
    pcHosts->SetAlign(gui::TAlign::Client);
    MakeEditorTab();
    MakeRedirectTab();
    MakeAllowListTab();
    pcHosts->OnChange = [this] { pcHostsChange(); };
}

void TfmHostsManager::MakeButtonPanel()
{
    pnHosts = Make<gui::TPanel>();
    pnHosts->SetBounds(0, 0, kHostsClientWidth, kButtonPanelHeight);
    pnHosts->SetAlign(gui::TAlign::Bottom);
    // Right to left: save, default, load, settings.
    auto* buttons = pnHosts->Make<gui::TPanel>();
    // Four slots of 97+6 = 103 px, 412 in all.
    const int width = 4 * (kButtonWidth + kButtonGap);
    buttons->SetBounds(0, 0, width, kButtonPanelHeight);
    buttons->SetAlign(gui::TAlign::Right);
    const int top = (kButtonPanelHeight - kButtonHeight) / 2;
    auto place = [&](int fromRight, const char* caption) {
        auto* button = buttons->Make<gui::TButton>(caption);
        // Slot 0 sits at x 412-103 = 309 (save, rightmost), and slot 3 at x 0 (settings).
        button->SetBounds(width - (fromRight + 1) * (kButtonWidth + kButtonGap), top, kButtonWidth, kButtonHeight);
        return button;
    };
    btSaveHosts = place(0, "Сохранить");
    btRestoreHosts = place(1, "По умолчанию");
    btLoadHosts = place(2, "Загрузить");
    // The caption is set in init.
    btSetting = place(3, "");
    btSaveHosts->OnClick = [this] { btSaveHostsClick(); };
    btRestoreHosts->OnClick = [this] { btRestoreHostsClick(); };
    btLoadHosts->OnClick = [this] { btLoadHostsClick(); };
    btSetting->OnClick = [this] { btSettingClick(); };
    lbStatus = pnHosts->Make<gui::TLabel>();
    lbStatus->SetAutoSize(false);
    lbStatus->SetWordWrap(true);
    // The status label takes the width left of the buttons, minus 16 px of margin.
    lbStatus->SetBounds(8, 4, kHostsClientWidth - width - 16, kButtonPanelHeight - 8);
}

void TfmHostsManager::MakeEditorTab()
{
    tsEditHosts = pcHosts->AddPage("Редактор файла Hosts");
    meHosts = tsEditHosts->Make<gui::TMemo>(gui::TScrollStyle::Both, false);
    meHosts->SetAlign(gui::TAlign::Client);
}

void TfmHostsManager::MakeRedirectTab()
{
    tsViewHosts = pcHosts->AddPage("Список перенаправления");
    lvHosts = tsViewHosts->Make<gui::TListView>(true);
    lvHosts->SetAlign(gui::TAlign::Client);
    lvHosts->SetColumns({{"Сайт", kHostColumnWidth}, {"Перенаправлен на IP адрес", -1}});
    // The list is virtual, and its item count can lag behind rows_, so every index is
    // range-checked.
    lvHosts->OnData = [this](int item, int column) -> std::string {
        if (item < 0 || item >= static_cast<int>(rows_.size())) return {};
        return column == 0 ? rows_[item].Host : rows_[item].Address;
    };
    lvHosts->OnCustomDraw = [this](int item, int, TColor& text, TColor& back) {
        if (item < 0 || item >= static_cast<int>(rows_.size())) return false;
        // Rows on the allow list draw black on kAllowedRowColor; all others draw white on red.
        text = rows_[item].Allowed ? clBlack : clWhite;
        back = rows_[item].Allowed ? kAllowedRowColor : clRed;
        return true;
    };
    // miAllow_ gets its caption and click handler in pmHostsPopup on each opening, depending on
    // whether the pair is on the allow list.
    miAllow_ = pmHosts.Add("");
    miComment_ = pmHosts.Add("", [this] { CommentOutSelectedPair(); });
    miFind_ = pmHosts.Add("", [this] { FindSelectedHost(); });
    pmHosts.OnPopup = [this] { pmHostsPopup(); };
    lvHosts->SetPopupMenu(&pmHosts);
}

void TfmHostsManager::MakeAllowListTab()
{
    tsAllRecHosts = pcHosts->AddPage("Список разрешенных записей");
    pnEdit = tsAllRecHosts->Make<gui::TPanel>();
    pnEdit->SetBounds(0, 0, kHostsClientWidth, kEditPanelHeight);
    pnEdit->SetAlign(gui::TAlign::Bottom);
    auto* urlLabel = pnEdit->Make<gui::TLabel>("URL:");
    urlLabel->SetBounds(8, 13, 30, 16);
    edSite = pnEdit->Make<gui::TEdit>();
    edSite->SetBounds(42, 9, 250, 22);
    edSite->SetText("localhost");
    auto* ipLabel = pnEdit->Make<gui::TLabel>("IP:");
    ipLabel->SetBounds(302, 13, 20, 16);
    edIp = pnEdit->Make<gui::TEdit>();
    edIp->SetBounds(326, 9, 150, 22);
    edIp->SetText("127.0.0.1");
    btAddToList = pnEdit->Make<gui::TButton>("Добавить");
    btAddToList->SetBounds(486, 8, kButtonWidth, kButtonHeight);
    btAddToList->OnClick = [this] { btAddToListClick(); };

    lvGoodListHost = tsAllRecHosts->Make<gui::TListView>(true);
    lvGoodListHost->SetAlign(gui::TAlign::Client);
    lvGoodListHost->SetColumns({{"Сайт", kHostColumnWidth}, {"Перенаправлен на IP адрес", -1}});
    lvGoodListHost->OnData = [this](int item, int column) -> std::string {
        if (item < 0 || item >= static_cast<int>(allowRows_.size())) return {};
        return column == 0 ? allowRows_[item].Host : allowRows_[item].Address;
    };
    miInsert_ = pmListGood.Add("", [this] { InsertAllowedEntry(); });
    miDelete_ = pmListGood.Add("", [this] { DeleteAllowedEntry(); });
    pmListGood.OnPopup = [this] { pmListGoodPopup(); };
    lvGoodListHost->SetPopupMenu(&pmListGood);
}

// Runs on every show. It swaps the literal captions and column headers set at creation for
// language texts.
void TfmHostsManager::init()
{
    btLoadHosts->SetCaption(GetLangText(kLangGui, "hm_load"));
    btRestoreHosts->SetCaption(GetLangText(kLangGui, "hm_default"));
    btSaveHosts->SetCaption(GetLangText(kLangGui, "hm_save"));
    btAddToList->SetCaption(GetLangText(kLangGui, "hm_add"));
    btSetting->SetCaption(GetLangText(kLangGui, "tray_setting"));
    lvHosts->SetColumns(HostsColumns());
    lvGoodListHost->SetColumns(HostsColumns());
    pcHosts->SetPageCaption(tsAllRecHosts, GetLangText(kLangGui, "hm_lg"));
    pcHosts->SetPageCaption(tsEditHosts, GetLangText(kLangGui, "hm_eh"));
    pcHosts->SetPageCaption(tsViewHosts, GetLangText(kLangGui, "hm_lr"));
    miComment_->SetCaption(GetLangText(kLangGui, "hm_delrec"));
    miFind_->SetCaption(GetLangText(kLangGui, "hm_find"));
    miInsert_->SetCaption(GetLangText(kLangGui, "hm_insert"));
    miDelete_->SetCaption(GetLangText(kLangGui, "hm_delrec"));
    SetCaption(GetLangText(kLangGui, "hm_cap"));
}

void TfmHostsManager::OnShow()
{
    init();
    pcHosts->SetActivePage(tsViewHosts);
    // Tag is read as a copy status code, which decides what the form shows first.
    SetStatus(Tag);
}

void TfmHostsManager::OnClose(gui::TCloseAction& action)
{
    waitTimer_.SetEnabled(false);
    DeleteHostsCopy();
    action = gui::TCloseAction::Free;
}

void TfmHostsManager::OnDestroy()
{
    waitTimer_.SetEnabled(false);
    DeleteHostsCopy();
}

void TfmHostsManager::SetStatus(int code)
{
    meHosts->Clear();
    // With no hosts file, the editor gets a single comment line and the status label is left as it
    // was.
    if (code == proto::kNoHostsFile) {
        meHosts->AddLine("#" + GetLangText(kLangGui, "hm_nf"));
        return;
    }
    if (code == proto::kCopyFailed) lbStatus->SetCaption(CopyFailedText());
    if (code == proto::kNotConsoleUser) lbStatus->SetCaption(GetLangText(kLangGui, "con_refused"));
    // A kCopied status reloads only if the copy file really exists.
    if (code == proto::kCopied && !copyName_.empty() && FileExistsW(AnsiToWide(copyName_))) ReloadHostsView();
}

void TfmHostsManager::Fail(const char* key, const std::string& logLine)
{
    WriteGuiLog("Hosts manager: " + logLine);
    lbStatus->SetCaption(GetLangText(kLangGui, key));
}

void TfmHostsManager::ReloadHostsView()
{
    // While a reload waits the copy is gone; the view follows once it came.
    if (copyName_.empty() || wait_.Waiting()) return;
    std::string text;
    if (!ReadFileBytes(copyName_, text)) {
        Fail("hm_noread", "cannot read " + copyName_);
        return;  // the view stays as it was
    }
    // A NUL byte would end the editor's text there: the lines behind it would
    // not show, and the next save of the editor would drop them. It shows as a blank.
    std::replace(text.begin(), text.end(), '\0', ' ');
    SetMemoLines(SplitLines(text));
    // The log gets only the first 255 characters of the copy.
    WriteGuiLog(text.substr(0, 255));
    TStringList pairs;
    TStringList allowed;
    try {
        // Parses the copy from disk, not the editor text; a throw leaves both lists as they were.
        ParseHostsFile(copyName_, pairs, false);
    } catch (const std::exception& error) {
        Fail("hm_noread", std::string("cannot parse the copy: ") + error.what());
        return;
    }
    // A list never made allows nothing; one that cannot be read is a failure.
    if (!LoadLines(HostListFilePath(), allowed) && FileExistsW(AnsiToWide(HostListFilePath())))
        Fail("hm_nolist", "cannot read " + HostListFilePath());
    rows_ = RedirectRows(pairs, TAllowList(allowed));
    lvHosts->SetItemCount(static_cast<int>(rows_.size()));
    lvHosts->Refresh();
    // The allow-list tab is refilled from the same lines used to mark the redirect rows.
    LoadAllowList(allowed);
}

void TfmHostsManager::LoadAllowList(const TStringList& lines)
{
    allowRows_ = AllowListRows(lines);
    lvGoodListHost->SetItemCount(static_cast<int>(allowRows_.size()));
    lvGoodListHost->Refresh();
}

bool TfmHostsManager::SaveMemo()
{
    // While a reload waits the copy belongs to the service, which writes it anew.
    if (copyName_.empty() || wait_.Waiting()) return false;
    // On failure the editor keeps its text, and the status shows why.
    if (SaveLines(copyName_, MemoLines())) return true;
    Fail("hm_nosave", "cannot save " + copyName_);
    return false;
}

void TfmHostsManager::pcHostsChange()
{
    // The view follows the reload once the fresh copy has come.
    if (pcHosts->ActivePage() != tsViewHosts || wait_.Waiting()) return;
    lbStatus->SetCaption("");
    // The editor keeps a text that could not be saved.
    if (!copyName_.empty() && !SaveMemo()) return;
    ReloadHostsView();
}

void TfmHostsManager::btLoadHostsClick()
{
    if (copyName_.empty() || wait_.Waiting()) return;
    // The service never writes through an existing file: the old copy goes first.
    DeleteHostsCopy();
    lbStatus->SetCaption("");
    SendHostsCommand(proto::kCopyHostsOut, copyName_, false);
    // The wait starts from the current tick. The buttons stay disabled until EndWait runs.
    wait_.Start(GetTickCount());
    SetButtonsEnabled(false);
    waitTimer_.SetEnabled(true);
}

void TfmHostsManager::CopyAnswered(const std::string& fileName, int code)
{
    // Answers for other file names are ignored.
    if (!SameText(fileName, copyName_)) return;
    wait_.Answer(code);
    // The answer is evaluated at once instead of on the next timer tick.
    WaitTick();
}

void TfmHostsManager::WaitTick()
{
    if (!wait_.Waiting()) return;
    const THostsCopyWait::TState state = wait_.Poll(GetTickCount(), FileExistsW(AnsiToWide(copyName_)));
    if (state != THostsCopyWait::TState::Waiting) EndWait(state);
}

void TfmHostsManager::EndWait(THostsCopyWait::TState state)
{
    // Timer off and buttons back before the outcome is handled, so every branch leaves the form
    // usable.
    waitTimer_.SetEnabled(false);
    SetButtonsEnabled(true);
    switch (state) {
    case THostsCopyWait::TState::Ready: ReloadHostsView(); break;
    case THostsCopyWait::TState::NoHostsFile: SetStatus(proto::kNoHostsFile); break;
    case THostsCopyWait::TState::NotConsoleUser:
        // The editor keeps its text: a refused save can be made again later.
        Fail("con_refused", "the service acts for no user at the console: " + copyName_ + " not copied or installed");
        break;
    case THostsCopyWait::TState::Failed:
        WriteGuiLog("Hosts manager: the service could not copy the hosts file to " + copyName_);
        lbStatus->SetCaption(CopyFailedText());
        break;
    // Any other state, i.e. the wait ran out without an answer or a file.
    default: Fail("hm_timeout", "no copy of the hosts file came for " + copyName_); break;
    }
}

void TfmHostsManager::btSaveHostsClick()
{
    if (copyName_.empty() || wait_.Waiting()) return;
    lbStatus->SetCaption("");
    // Nothing is sent when the copy cannot be written.
    if (!SaveMemo()) return;
    SendHostsCommand(proto::kInstallHosts, copyName_, true);
    // The copy is deleted by the reload: only once the service has read it.
    if (!ServiceCaughtUp()) {
        Fail("hm_noinstall", "the service did not answer after 13/17");
        return;
    }
    // Loading deletes the copy and requests a fresh one, so the view shows what the service
    // installed.
    btLoadHostsClick();
}

void TfmHostsManager::btRestoreHostsClick()
{
    if (wait_.Waiting()) return;
    lbStatus->SetCaption("");
    // Major version 5 picks its own stock text; every other version uses the one for 6.
    const int major = GetOSMajorVersion() == 5 ? 5 : 6;
    SetMemoLines(StockHostsLines(major));
    // Only the copy changes here; the service installs nothing until Save.
    if (SaveMemo()) ReloadHostsView();
}

void TfmHostsManager::btSettingClick() { OpenSettings(kHostsSettingsPage); }

void TfmHostsManager::btAddToListClick()
{
    const std::string entry = AllowEntry(edSite->Text(), edIp->Text());
    // An empty result means the input was rejected, and nothing is added.
    if (entry.empty()) return;
    if (HostListAdd(entry)) ReloadHostsView();
}

bool TfmHostsManager::SelectedPair(const gui::TListView* list, const std::vector<THostsRow>& rows,
                                   std::string& pair) const
{
    const int index = list->SelectedIndex();
    // An index of -1 means no selection; it falls into this range check.
    if (index < 0 || index >= static_cast<int>(rows.size())) return false;
    pair = HostPair(rows[index].Host, rows[index].Address);
    return true;
}

void TfmHostsManager::pmHostsPopup()
{
    std::string pair;
    // The items are enabled only while the list has focus and a valid row is selected.
    const bool ready = lvHosts->Focused() && SelectedPair(lvHosts, rows_, pair);
    for (gui::TMenuItem* item : {miAllow_, miComment_, miFind_}) item->SetEnabled(ready);
    if (!ready) return;
    WriteGuiLog(pair);
    // One item toggles between removing the pair from the allow list and adding it.
    if (HostListContains(pair)) {
        miAllow_->SetCaption(GetLangText(kLangGui, "hm_dfl"));
        miAllow_->OnClick = [this] { RemoveSelectedFromHostList(); };
    } else {
        miAllow_->SetCaption(GetLangText(kLangGui, "hm_agl"));
        miAllow_->OnClick = [this] { AddSelectedToHostList(); };
    }
}

void TfmHostsManager::pmListGoodPopup()
{
    std::string pair;
    const bool ready = lvGoodListHost->Focused() && SelectedPair(lvGoodListHost, allowRows_, pair);
    miInsert_->SetEnabled(ready);
    miDelete_->SetEnabled(ready);
}

void TfmHostsManager::AddSelectedToHostList()
{
    std::string pair;
    if (SelectedPair(lvHosts, rows_, pair) && HostListAdd(pair)) ReloadHostsView();
}

void TfmHostsManager::RemoveSelectedFromHostList()
{
    std::string pair;
    if (SelectedPair(lvHosts, rows_, pair) && HostListDelete(pair)) ReloadHostsView();
}

void TfmHostsManager::DeleteAllowedEntry()
{
    std::string pair;
    if (!SelectedPair(lvGoodListHost, allowRows_, pair)) return;
    // The view reloads even when the delete reports failure.
    HostListDelete(pair);
    ReloadHostsView();
}

void TfmHostsManager::InsertAllowedEntry()
{
    const int index = lvGoodListHost->SelectedIndex();
    if (index < 0 || index >= static_cast<int>(allowRows_.size())) return;
    // The line goes into the editor only. It reaches the copy on the next save or tab switch.
    meHosts->AddLine(HostsLineFor(allowRows_[index].Host, allowRows_[index].Address));
}

void TfmHostsManager::CommentOutSelectedPair()
{
    std::string pair;
    if (wait_.Waiting() || !SelectedPair(lvHosts, rows_, pair)) return;
    TStringList lines = MemoLines();
    // When no line was changed, the editor, copy and status are left alone.
    if (CommentOutPair(lines, pair) == 0) return;
    SetMemoLines(lines);
    lbStatus->SetCaption("");
    if (SaveMemo()) ReloadHostsView();
}

void TfmHostsManager::FindSelectedHost()
{
    const int index = lvHosts->SelectedIndex();
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const std::string text = meHosts->Text();
    size_t at = 0;
    if (!FindInText(text, rows_[index].Host, at)) return;
    pcHosts->SetActivePage(tsEditHosts);
    meHosts->SetFocus();
    // FindInText gives a character offset into the memo text. The selection runs from there over
    // the host's length, then the caret is scrolled into view.
    SendMessageA(meHosts->Handle(), EM_SETSEL, at, at + rows_[index].Host.size());
    SendMessageA(meHosts->Handle(), EM_SCROLLCARET, 0, 0);
}

TStringList TfmHostsManager::MemoLines() const { return SplitLines(meHosts->Text()); }

// Without a line break after the last line: the memo would show an empty
// line there, and the next save would add it to the file.
void TfmHostsManager::SetMemoLines(const TStringList& lines) { meHosts->SetText(JoinList(lines, "\r\n")); }

// Before OnCreate the label does not exist yet, and the text reads empty.
std::string TfmHostsManager::StatusText() const { return lbStatus ? lbStatus->Caption() : std::string(); }

void TfmHostsManager::SetButtonsEnabled(bool enabled)
{
    // The settings button stays enabled during a wait.
    for (gui::TButton* button : {btSaveHosts, btRestoreHosts, btLoadHosts}) button->SetEnabled(enabled);
}

void TfmHostsManager::DeleteHostsCopy()
{
    if (copyName_.empty() || !FileExistsW(AnsiToWide(copyName_))) return;
    // A copy that IsDeletableHostsCopy does not accept for the transfer folder is never removed.
    if (!IsDeletableHostsCopy(copyName_, TransferFolder())) return;
    if (!RemoveFile(copyName_)) WriteGuiLog("Hosts manager: the copy could not be deleted: " + copyName_);
}

std::string ShowJailedHostsCopy(const std::string& jailedFile, THostsCopySession& hostsCopy)
{
    // Only one manager may be open; an empty result means nothing was started.
    if (IsFormOpen(kHostsManagerForm)) return {};
    const std::string name = NewHostsCopyName();
    // TRUE makes the copy fail if the new name already exists.
    if (!CopyFileA(jailedFile.c_str(), name.c_str(), TRUE)) return {};
    // Expect runs before the send, so the service's answer for this name is recognized.
    hostsCopy.Expect(name);
    TMSlotMessage message = proto::ToService(proto::kOpenHostsCopy);
    message.Data.Set(name);
    if (SendToMailSlot(message, kServiceSlot)) return name;
    // When the service cannot be reached, the copy is removed and an empty name is returned.
    if (!RemoveFile(name)) WriteGuiLog("Hosts manager: the unused copy could not be deleted: " + name);
    return {};
}

void RegisterHostsManagerForm(THostsCopySession& hostsCopy)
{
    gui::RegisterFormClass(kHostsManagerForm, [&hostsCopy] { return std::make_unique<TfmHostsManager>(hostsCopy); });
}

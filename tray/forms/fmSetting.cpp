/*
 * Builds the settings window: a fixed tree of eight entries whose order matches the page indices,
 * and one page per index made by CreateSettingsPage, all hidden until selected. On showing, the
 * window appears first. The password gate then decides from the stored password and protection
 * switch whether to ask, and every page is locked or unlocked by that result before an entry is
 * selected. Selecting an entry hides all pages, then loads and shows the chosen one with the entry
 * text as its heading. The gate's result and the dialog mode live in variables shared through the
 * constructor.
 */
#include "fmSetting.h"

#include <shellapi.h>

#include "uGuiUtils.h"
#include "uLangUtils.h"
#include "uMailSlots.h"

const char* const kMakerNotice = "Quorvane: protection against screen lockers";
const char* const kMakerDownloadAddress = "https://quorvane.org/download";

namespace {

// The tree's entries in page order: the text key of each.
constexpr const char* kEntryKeys[kSettingsPageCount] = {"Set_about",  "Set_shell", "Set_admin", "Set_autorun",
                                                        "Set_change", "Set_reg",   "Set_local", "Set_inet"};

// Only this modal result from the password dialog unlocks the settings.
constexpr int kModalYes = IDYES;

}  // namespace

bool SettingsGateAsks(const std::string& password, bool protectAnswered, bool protect)
{
    // An empty password never asks. With a password set, it asks when protect is true or the read
    // got no answer, and it skips only when the read answered false.
    return !password.empty() && (protect || !protectAnswered);
}

TfmSetting::TfmSetting(bool& unlocked, int32_t& passMode)
    : gui::TForm(kSettingsForm), unlocked_(unlocked), passMode_(passMode)
{
}

void TfmSetting::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_OVERLAPPEDWINDOW;
    params.ExStyle = WS_EX_TOPMOST;
    params.Width = kSettingsClientWidth;
    params.Height = kSettingsClientHeight;
    params.CenterOnDesktop = true;
    params.MinWidth = kSettingsMinWidth;
    params.MinHeight = kSettingsMinHeight;
    params.Caption = GetLangText(kLangGui, "set_cap");
}

void TfmSetting::OnCreate()
{
    sbBar = Make<gui::TStatusBar>();
    // A single panel as wide as the client area carries the notice.
    sbBar->AddPanel(kSettingsClientWidth, gui::TAlignment::Center);
    sbBar->SetPanelText(0, kMakerNotice);
    sbBar->SetAlign(gui::TAlign::Bottom);

    tvSetting = Make<gui::TTreeView>();
    tvSetting->SetBounds(0, 0, kSettingsTreeWidth, kSettingsClientHeight);
    tvSetting->SetAlign(gui::TAlign::Left);
    // Collapse is off and the tree fully expanded, so every entry always stays visible.
    tvSetting->AllowCollapse = false;
    tvSetting->Clear();
    for (const char* key : kEntryKeys) tvSetting->AddItem(GetLangText(kLangGui, key));
    tvSetting->FullExpand();
    tvSetting->OnChange = [this](int index) { tvSettingChange(index); };

    for (int index = 0; index < kSettingsPageCount; ++index) {
        TSettingsPage* page = CreateSettingsPage(index, *this);
        // An index without a page leaves its slot null, and every use of pages_ checks for that.
        if (!page) continue;
        page->SetVisible(false);
        page->SetAlign(gui::TAlign::Client);
        pages_[index] = page;
    }
    SetCaption(GetLangText(kLangGui, "set_cap"));
}

void TfmSetting::OnShow()
{
    // Shown before the question: the password dialog opens above it, and
    // whoever opens the settings meanwhile finds them open.
    ShowWindow(Handle(), SW_SHOW);
    PasswordGate();
    ApplyLock();
    // The entry asked for, or the first one, as the tree would pick on getting the focus.
    if (tvSetting->SelectedIndex() < 0) tvSetting->Select(Tag > 0 && Tag < kSettingsPageCount ? Tag : 0);
    tvSetting->SetFocus();  // first in the tab order
}

void TfmSetting::OnClose(gui::TCloseAction& action) { action = gui::TCloseAction::Free; }

void TfmSetting::PasswordGate()
{
    // Starts unlocked, so when the gate does not ask, the pages open enabled.
    unlocked_ = true;
    std::string password;
    ReadStrSetting("password", password);
    bool protect = false;
    const bool protectAnswered = ReadBoolSetting("setting_protect", protect);
    if (!SettingsGateAsks(password, protectAnswered, protect)) return;
    // Stays locked from here until the dialog answers yes, so a missing dialog or a cancel leaves
    // the pages disabled.
    unlocked_ = false;
    gui::TForm* dialog = gui::CreateForm(kPasswordForm);
    if (!dialog) return;  // no way to ask: the settings stay locked
    dialog->SetOwnerWindow(Handle());
    // Set before ShowModal so the shared password dialog knows it is asked for the settings.
    passMode_ = kPassModeOpenSettings;
    const int result = dialog->ShowModal();
    if (result == kModalYes) unlocked_ = true;
    // Checked before freeing, since the dialog may already be gone once closed.
    if (gui::FormExists(dialog)) gui::FreeForm(dialog);
}

void TfmSetting::ApplyLock()
{
    for (TSettingsPage* page : pages_)
        if (page) page->ApplyLock(unlocked_);
}

void TfmSetting::tvSettingChange(int index)
{
    // All pages are hidden first so at most one shows; an invalid index or an empty slot leaves
    // none shown.
    for (TSettingsPage* page : pages_)
        if (page) page->SetVisible(false);
    if (index < 0 || index >= kSettingsPageCount || !pages_[index]) return;
    TSettingsPage* page = pages_[index];
    // Reloaded on every selection, so the page shows the service's current switches.
    page->LoadPage();
    page->SetVisible(true);
    page->Heading->SetCaption(tvSetting->ItemText(index));
}

void TfmSetting::SelectPage(int page)
{
    // Numbers outside the tree's entries are ignored.
    if (page >= 0 && page < tvSetting->Count()) tvSetting->Select(page);
}

TSettingsPage* TfmSetting::Page(int index) const
{
    return index >= 0 && index < kSettingsPageCount ? pages_[index] : nullptr;
}

int TfmSetting::ShownPage() const
{
    // tvSettingChange keeps at most one page visible, so the first visible page found is the one
    // on show.
    for (int index = 0; index < kSettingsPageCount; ++index)
        if (pages_[index] && pages_[index]->Visible()) return index;
    return -1;
}

void OpenMakerDownloadPage()
{
    // The shell opens the address with its default handler, and nothing waits for it.
    ShellExecuteA(nullptr, "open", kMakerDownloadAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

void OpenTrustListFromSettings()
{
    // Passes a cleared record, as the status window's trust button also does.
    TMSlotMessage record;
    ClearMailSlotMessage(record);
    OpenTrustList(record);
}

void RegisterSettingsForm(const TSettingsNeeds& needs)
{
    // References into needs are captured, so needs must outlive every settings window; the pages
    // are registered with the same needs.
    gui::RegisterFormClass(kSettingsForm,
                           [&unlocked = needs.Unlocked, &passMode = needs.PassMode] {
                               return std::make_unique<TfmSetting>(unlocked, passMode);
                           });
    RegisterSettingsPages(needs);
}

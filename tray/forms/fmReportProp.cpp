/*
 * Shows one report record in a single topmost properties window. ShowReportProperties gives the
 * new row to a visible window, frees a hidden leftover, and otherwise creates the window, fills it
 * and centres it over the calling window. SetRow copies the record and fills the labels, hiding
 * the path controls for events whose path is not to be shown. The Show button sends a hosts-event
 * path to the hosts-copy session and any other path to the configured explorer program.
 */
#include "fmReportProp.h"

#include <memory>

#include "fmHostsManager.h"
#include "qvFiles.h"
#include "uCommonUtils.h"
#include "uExplorerShow.h"
#include "uFormUtils.h"
#include "uLangUtils.h"
#include "uReportModel.h"
#include "uTrayModels.h"

namespace {

constexpr int kLabelLeft = 12;
constexpr int kValueLeft = 90;
// The values keep 28 pixels clear at the right: 460 - 90 - 28 = 342 pixels wide.
constexpr int kValueWidth = kReportPropWidth - kValueLeft - 28;

TFontDesc BoldFont()
{
    TFontDesc font;
    font.Bold = true;
    return font;
}

}  // namespace

void ShowReportProperties(const TMSlotMessage& row, HWND over)
{
    // dynamic_cast yields null when no form, or a form of another class, is found.
    auto* open = dynamic_cast<TfmRepProp*>(gui::FindForm(kReportPropertiesForm));
    if (open && open->Visible()) {
        open->SetRow(row);
        open->BringToFront();
        return;
    }
    if (open) gui::FreeForm(open);  // a closed leftover
    auto* form = dynamic_cast<TfmRepProp*>(gui::CreateForm(kReportPropertiesForm));
    if (!form) return;
    form->SetOwnerWindow(over);
    form->SetRow(row);
    // Centres on the owner: an owner spanning x 100 to 1035 and a 460-wide window give a left edge
    // of 100 + (935 - 460) / 2 = 337. This is skipped when there is no owner or no window handle.
    if (HWND window = form->Handle(); window && over) {
        RECT owner{}, own{};
        GetWindowRect(over, &owner);
        GetWindowRect(window, &own);
        const int width = own.right - own.left, height = own.bottom - own.top;
        SetWindowPos(window, nullptr, owner.left + (owner.right - owner.left - width) / 2,
                     owner.top + (owner.bottom - owner.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    form->Show();
}

TfmRepProp::TfmRepProp(const std::string& explorerProgram, THostsCopySession& hostsCopy)
    : TForm(kReportPropertiesForm), explorerProgram_(explorerProgram), hostsSession_(hostsCopy)
{
}

void TfmRepProp::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    params.ExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
    params.Width = kReportPropWidth;
    params.Height = kReportPropHeight;
}

void TfmRepProp::OnCreate()
{
    SetCaption(GetLangText(kLangGui, "pe_cap"));
    gbShells = Make<gui::TGroupBox>();
    gbShells->SetBounds(8, 4, kReportPropWidth - 16, kReportPropHeight - 12);
    // Builds a caption label and a value label on one row; the value does not autosize, so it
    // keeps the width kValueWidth whatever its text.
    auto pair = [&](const char* key, int top, gui::TLabel*& caption, gui::TLabel*& value, bool bold) {
        caption = gbShells->Make<gui::TLabel>(GetLangText(kLangGui, key));
        caption->SetBounds(kLabelLeft, top, kValueLeft - kLabelLeft - 4, 15);
        value = gbShells->Make<gui::TLabel>();
        value->SetAutoSize(false);
        value->SetBounds(kValueLeft, top, kValueWidth, 15);
        if (bold) value->SetFont(BoldFont());
    };
    // Rows sit 22 pixels apart, starting at 20; only the source value is bold.
    pair("pe_src", 20, lbSource, lbFrom, true);
    pair("pe_ev", 42, lbEvent, lbHappen, false);
    pair("pe_time", 64, lbTime, lbDTime, false);
    lbPath = gbShells->Make<gui::TLabel>(GetLangText(kLangGui, "pe_path"));
    lbPath->SetBounds(kLabelLeft, 90, 200, 15);
    lePath = gbShells->Make<gui::TEdit>();
    lePath->SetReadOnly(true);  // "Show" acts on the event's own path only
    lePath->SetBounds(kLabelLeft, 107, kReportPropWidth - 16 - 2 * kLabelLeft, 21);
    btGoto = gbShells->Make<gui::TButton>(GetLangText(kLangGui, "pe_show"));
    btGoto->SetBounds(kReportPropWidth - 16 - kLabelLeft - 100, 136, 100, 25);
    btGoto->OnClick = [this] { btGotoClick(); };
}

void TfmRepProp::SetRow(const TMSlotMessage& row)
{
    // Before the window exists the labels are null, so the row is not even stored.
    if (!Handle()) return;
    row_ = row;
    const std::string path = row.Data.Str();
    // EventHidesPath decides from the event kind and the path; the edit still receives the text
    // when it is hidden.
    const bool pathShown = !EventHidesPath(row.A, path);
    lbPath->SetVisible(pathShown);
    lePath->SetVisible(pathShown);
    btGoto->SetVisible(pathShown);
    std::string place;
    EventPlaceText(row.A, place);
    lbFrom->SetCaption(place);
    lbHappen->SetCaption(EventCodeText(row.B));
    lePath->SetText(path);
    lbDTime->SetCaption(row.Mess1.Str());
}

void TfmRepProp::btGotoClick()
{
    // The path is taken from the edit, which is read-only, so it is the row's Data text as SetRow
    // put it there.
    const std::string path = lePath->Text();
    // Hosts events go to the hosts manager on a copy; every other kind opens the path or its
    // folder with the explorer program.
    if (row_.A == evkHosts) {
        ShowHostsCopy(path);
        return;
    }
    ShowPathOrFolder(path, explorerProgram_);
}

void TfmRepProp::ShowHostsCopy(const std::string& jailed)
{
    // Nothing while the manager is open on a copy already: another answer would replace it.
    std::string copy = ShowJailedHostsCopy(jailed, hostsSession_);
    // An empty answer keeps the previous name, so HostsCopyName holds the last copy actually
    // handed over.
    if (!copy.empty()) hostsCopy_ = std::move(copy);
}

void TfmRepProp::OnClose(gui::TCloseAction& action) { action = gui::TCloseAction::Free; }

void RegisterReportPropForm(const std::string& explorerProgram, THostsCopySession& hostsCopy)
{
    // References are captured, so the explorer program string and the session must outlive every
    // window made.
    gui::RegisterFormClass(kReportPropertiesForm, [&explorerProgram, &hostsCopy] {
        return std::make_unique<TfmRepProp>(explorerProgram, hostsCopy);
    });
}

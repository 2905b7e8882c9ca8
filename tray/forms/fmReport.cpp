/*
 * Lists the service's event report in a virtual list view over rows that a receiver fills. Load
 * resets the shared rows, hooks RowsChanged onto them and sends the report request. RowsChanged
 * either calls ShowRows at once or, while a dump is loading, leaves the redraw to the timer.
 * ShowRows only hands the list its item count and the status text, and cell texts are built on
 * demand by OnData through ReportColumnText. Closing resets the rows and unhooks the callback, so
 * the rows never call into a freed window.
 */
#include "fmReport.h"

#include <commctrl.h>

#include <memory>

#include "fmReportProp.h"
#include "qvProtocol.h"
#include "uFormUtils.h"
#include "uLangUtils.h"
#include "uTrayModels.h"

namespace {

// The service clears the report on its dispatcher thread and answers nothing:
// the list is read again a moment later.
constexpr DWORD kAfterDeleteMs = 1000;
const char* const kReportSite = "quorvane.example";

struct TColumnKey {
    int Section;
    const char* Key;
};
// Where each column caption comes from (language section and key), indexed by column 0 to 3 in
// Load.
constexpr TColumnKey kColumnKeys[] = {{kLangGui, "rep_c0"}, {kLangGui, "rep_c1"}, {kLangGui, "rep_c2"}, {kLangGui, "rep_c3"}};

}  // namespace

// Column 0 is the time text, columns 1 and 2 turn the codes A and B into text through
// EventCodeText, and column 3 is the path; any other column gives an empty string, so an extra
// list column stays blank.
std::string ReportColumnText(const TMSlotMessage& row, int column)
{
    switch (column) {
    case 0: return row.Mess1.Str();
    case 1: return EventCodeText(row.A);
    case 2: return EventCodeText(row.B);
    case 3: return row.Data.Str();
    default: return {};
    }
}

TfmReportFrm::TfmReportFrm(TReportRows& rows) : TForm(kReportForm), rows_(rows)
{
    tmRedraw_.SetInterval(kReportRedrawMs);
    tmRedraw_.OnTimer = [this] { ShowRows(); };
    // Polls at a fifth of the stall time; each tick asks the rows whether the dump has stalled as
    // of now and, if so, redraws so the status and cursor show it.
    tmStall_.SetInterval(kReportStallMs / 5);
    tmStall_.OnTimer = [this] {
        if (rows_.Stalled(GetTickCount())) ShowRows();
    };
}

TfmReportFrm::~TfmReportFrm()
{
    // Unhooks the form from the shared rows so a later change cannot call into a destroyed form.
    if (rows_.OnChanged) rows_.OnChanged = nullptr;
}

void TfmReportFrm::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    params.Width = kReportClientWidth;
    params.Height = kReportClientHeight;
    params.CenterOnDesktop = true;
    params.Font.Height = 11;  // Tahoma 8
}

void TfmReportFrm::OnCreate()
{
    sbReport = Make<gui::TStatusBar>();
    sbReport->AddPanel(300, gui::TAlignment::Center);
    sbReport->AddPanel(200);
    sbReport->SetPanelText(1, kReportSite);
    sbReport->SetAlign(gui::TAlign::Bottom);

    lvReport = Make<gui::TListView>(true);
    lvReport->SetAlign(gui::TAlign::Client);
    // Captions start empty because Load sets them from the language texts, so every refresh also
    // picks up the current language.
    lvReport->SetColumns({{"", 110}, {"", 200}, {"", 210}, {"", 410}});
    lvReport->OnData = [this](int item, int column) {
        // An index beyond the stored records gives an empty text rather than reading out of range.
        if (item < 0 || item >= static_cast<int>(rows_.Records.size())) return std::string();
        return ReportColumnText(rows_.Records[static_cast<size_t>(item)], column);
    };
    lvReport->OnDblClick = [this] { OpenProperties(); };
    lvReport->OnKeyDown = [this](WORD key) {
        if (key == VK_RETURN) OpenProperties();
    };

    mnClear = mmReport.Add(GetLangText(kLangGui, "repmn_clear"), [this] { mnClearClick(); });
    mnRefresh = mmReport.Add(GetLangText(kLangGui, "repmn_refresh"), [this] { mnRefreshClick(); });
    mnExit = mmReport.Add(GetLangText(kLangGui, "repmn_close"), [this] { Close(); });
    mmReport.AttachTo(Handle());
    Load();
}

void TfmReportFrm::Load()
{
    for (int column = 0; column < 4; ++column)
        lvReport->SetColumnCaption(column, GetLangText(kColumnKeys[column].Section, kColumnKeys[column].Key));
    SetCaption(GetLangText(kLangGui, "rep_cap"));
    // The rows are prepared and the status set before the callback is hooked and the request is
    // sent, so every change the receiver reports lands on this fresh load.
    rows_.BeginLoad();
    rows_.Status = GetLangText(kLangGui, "rep_st");
    rows_.OnChanged = [this] { RowsChanged(); };
    tmRedraw_.SetEnabled(false);
    // Zero drops the previous count before ShowRows sets the new one.
    lvReport->SetItemCount(0);
    ShowRows();
    // Sent last, after everything the replies use is in place.
    SendTypeOnly(proto::kReport);
}

void TfmReportFrm::RowsChanged()
{
    // While loading, a change within kReportRedrawMs of the last redraw only arms the timer: with
    // 100 ms, changes at 30 and 70 ms after a redraw both wait for the tick, which redraws once.
    // Outside a load every change redraws at once. The unsigned subtraction stays correct across
    // the tick counter's wraparound.
    if (rows_.Loading && GetTickCount() - lastShown_ < kReportRedrawMs) {
        if (!tmRedraw_.Enabled()) tmRedraw_.SetEnabled(true);  // the rest shows on its tick
        return;
    }
    ShowRows();
}

void TfmReportFrm::ShowRows()
{
    // A pending tick is dropped because this redraw already shows everything up to now.
    tmRedraw_.SetEnabled(false);
    lastShown_ = GetTickCount();
    const TReportRows& rows = rows_;
    // Within a dump rows only come at the end: the ones on show need no
    // redraw. A new dump may have changed every row.
    const bool sameDump = rows.Dumps == shownDump_;
    shownDump_ = rows.Dumps;
    // LVSICF_NOSCROLL keeps the user's scroll position as rows are added; LVSICF_NOINVALIDATEALL,
    // used only within the same dump, leaves the rows already on show unrepainted.
    ListView_SetItemCountEx(lvReport->Handle(), rows.ItemCount,
                            LVSICF_NOSCROLL | (sameDump ? LVSICF_NOINVALIDATEALL : 0));
    sbReport->SetPanelText(0, rows.Status);
    // The cursor and the stall timer change only when the loading state flips, not on every
    // redraw.
    if (rows.Loading != hourglass_) {
        hourglass_ = rows.Loading;
        lvReport->SetCursor(hourglass_ ? IDC_WAIT : nullptr);
        // Only a dump under way can stall.
        tmStall_.SetEnabled(hourglass_);
    }
}

void TfmReportFrm::mnClearClick()
{
    SendTypeOnly(proto::kClearReport);
    // Waits a fixed kAfterDeleteMs for the service to clear the report; the main thread is blocked
    // for that time.
    Sleep(kAfterDeleteMs);
    Load();
}

void TfmReportFrm::mnRefreshClick() { Load(); }

void TfmReportFrm::OpenProperties()
{
    const int index = lvReport->SelectedIndex();
    // No selection gives -1 and returns here, as does an index beyond the records.
    if (index < 0 || index >= static_cast<int>(rows_.Records.size())) return;
    ShowReportProperties(rows_.Records[static_cast<size_t>(index)], Handle());
}

void TfmReportFrm::OnClose(gui::TCloseAction& action)
{
    // Rows still due from this dump are skipped, never listed in a later window.
    rows_.Reset();
    rows_.OnChanged = nullptr;
    tmRedraw_.SetEnabled(false);
    tmStall_.SetEnabled(false);
    // Free makes the framework destroy the form after closing; the destructor then finds OnChanged
    // already cleared.
    action = gui::TCloseAction::Free;
}

void RegisterReportForm(TReportRows& rows)
{
    // The lambda keeps a reference to rows, so the caller's rows must outlive every report form
    // the manager creates.
    gui::RegisterFormClass(kReportForm, [&rows] { return std::make_unique<TfmReportFrm>(rows); });
}

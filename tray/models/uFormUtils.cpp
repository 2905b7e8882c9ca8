/*
 * Carries out the form manager declared in uFormUtils.h: it opens tray windows by class name,
 * shows pop-up notifications and acts on their answers, stops protection, restarts Explorer and
 * starts other programs. Most windows open through OpenOrFocus and then Open: the first decides
 * whether a new form is built, and the second sets its Tag before Show. Pop-ups share the
 * TrayApp().Popups state. ShowNotification resets the answer record, and the pop-up's closed
 * callback passes a yes answer on to HandleAnswer, which dispatches to the helpers in the
 * anonymous namespace. Service-facing steps use the mailslot calls of uGuiUtils.
 */
#include "uFormUtils.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <exception>

#include "qvCaught.h"
#include "qvFiles.h"
#include "qvForms.h"
#include "qvHandles.h"
#include "uCommonUtils.h"
#include "uGuiUtils.h"
#include "uInetUtils.h"
#include "uLangUtils.h"
#include "uTrayApplication.h"
#include "uTrayModels.h"

namespace {

// ShowModal's result is compared against this to confirm a stop.
constexpr int kModalYes = IDYES;  // 6
constexpr DWORD kBeforeStopMs = 200;  // the menu that asked closes before the service goes
// The size used when OpenBrowser is called with mode 1.
constexpr int kBrowserWidth = 800;
constexpr int kBrowserHeight = 500;

// Brings an open window of the class to the front, or makes a new one;
// nullptr when it was open or the class is not registered.
gui::TForm* OpenOrFocus(const char* className, bool focusOpen = true)
{
    if (gui::TForm* form = gui::FindForm(className)) {
        if (form->Visible()) {
            // With focusOpen false the open window stays where it is; nullptr still comes back, so
            // the caller shows nothing.
            if (focusOpen) form->BringToFront();
            return nullptr;
        }
        gui::FreeForm(form);  // a closed leftover: the next open builds a new one
    }
    return gui::CreateForm(className);
}

void Open(gui::TForm* form, int tag = 0)
{
    // Null means the window is already open or its class is not registered; the Tag of an open
    // window is then left as it was.
    if (!form) return;
    // Tag is set before Show so the form can read its start value as it opens.
    form->Tag = tag;
    form->Show();
}

// Reads the stored password. An empty one stops protection at once; otherwise the password dialog,
// opened in stop mode, must answer yes.
void StopAfterPassword()
{
    std::string password;
    // Without an answer nobody knows whether a password guards the stop.
    if (!ReadStrSetting("password", password)) return;
    if (password.empty()) {
        StopProtection();
        return;
    }
    gui::TForm* dialog = gui::CreateForm(kPasswordForm);
    if (!dialog) return;  // no way to confirm: nothing stops
    // The mode is set before ShowModal so the dialog knows it is confirming a stop.
    TrayApp().Session.PassMode = kPassModeStop;
    const int result = dialog->ShowModal();
    // The dialog may be gone once the modal loop ends, so it is released only if it still exists.
    if (gui::FormExists(dialog)) dialog->Release();
    // The stop happens after the dialog has been released.
    if (result == kModalYes) StopProtection();
}

void StartKiller()
{
    // A confirmed order always goes to the service, whose own running flag
    // decides: the tray's mark may come from a forged 13/8.
    // Marked running only when the service got the order: a lost order would
    // otherwise block every later confirmation until the tray restarts.
    const bool delivered = SendServiceCommand(proto::kRunKiller);
    if (delivered) {
        TrayApp().Popups.KillerRunning = true;
        MessageBeep(MB_OK);
        MessageBeep(MB_OK);
    }
    TNotifyRecord notice;
    ResetNotifyRecord(notice);
    if (delivered) {
        notice.Style = nsInformation;
        notice.Text2.Set(GetLangText(kLangGui, "mes_kilrrun"));
        notice.Text3.Set(GetLangText(kLangGui, "mes_wait"));
    } else {
        notice.Style = nsWarning;
        notice.Text2.Set(GetLangText(kLangGui, "mes_kilnoserv"));
    }
    notice.Kind = proto::kAnswerNone;
    // A seven-second notice without buttons.
    notice.Seconds = 7;
    notice.Buttons = false;
    ShowRequestedNotification(notice);
    // Cleared on both outcomes, so a later confirmation can open again.
    TrayApp().Popups.ConfirmationPending = false;
}

// Opens the kept system message only when its address is a web address and the internet is
// reachable.
void OpenSystemMessage()
{
    const TSystemMessage kept = TrayApp().Kept.SystemMessage();
    if (!IsWebAddress(kept.Address)) return;
    if (!CheckInternet()) return;
    OpenAddress(kept.Address, 0);
    // The text is written only after the address was opened; a skipped message leaves the setting
    // unchanged.
    WriteStrSetting("message", kept.Text);
}

}  // namespace

bool IsFormOpen(const char* className)
{
    gui::TForm* form = gui::FindForm(className);
    // A form that exists but is hidden counts as closed.
    return form && form->Visible();
}

void OpenStatusWindow() { Open(OpenOrFocus(kStatusForm)); }

void OpenSettings(int page)
{
    // If the window is already open, form comes back null; it is looked up again below so the page
    // is still selected. OpenSettings(3) on an open window brings it to the front, leaves its Tag,
    // and selects page 3.
    gui::TForm* form = OpenOrFocus(kSettingsForm);
    Open(form, page);
    // A page of 0 or less keeps the page that is showing.
    if (page <= 0) return;
    if (!form) form = gui::FindForm(kSettingsForm);
    // The cast gives null when no form is found or the form does not offer TSettingsPages.
    if (auto* pages = dynamic_cast<TSettingsPages*>(form)) {
        try {
            pages->SelectPage(page);
        } catch (const std::exception& error) {
            // A failed page selection is reported and not passed on to the caller.
            ReportCaught("settings page " + std::to_string(page) + " not selected", error);
        }
    }
}

void OpenWizard() { Open(OpenOrFocus(kWizardForm)); }
// The report, hosts manager and browser use focusOpen false, so an open one is not raised.
void OpenReport() { Open(OpenOrFocus(kReportForm, false)); }
// These two bypass the one-per-class check, so each call builds a new form.
void OpenAutorunDialog() { Open(gui::CreateForm(kAutorunDialogForm)); }
void ShowSplash() { Open(gui::CreateForm(kSplashForm)); }

void OpenTrustList(const TMSlotMessage& record)
{
    gui::TForm* form = OpenOrFocus(kTrustListForm);
    // When the window is already open, the new record is neither kept nor logged.
    if (!form) return;
    // The record is kept before Show so the form can fetch it through LastTrustListRecord as it
    // opens.
    TrayApp().Kept.KeepTrustListRecord(record);
    LogMessageRecord(record);
    Open(form);
}

TMSlotMessage LastTrustListRecord() { return TrayApp().Kept.TrustListRecord(); }

void OpenHostsManager(int resultCode) { Open(OpenOrFocus(kHostsManagerForm, false), resultCode); }

void OpenBrowser(const std::string& address, int mode)
{
    gui::TForm* form = OpenOrFocus(kBrowserForm, false);
    // A browser window that is already open gets neither the new address nor a new size.
    if (!form) return;
    HWND window = form->Handle();
    if (!window) return;
    if (auto* browser = dynamic_cast<TBrowserNavigation*>(form)) browser->Navigate(address);
    form->SetCaption(kBrowserCaption);
    // Mode 1 gives an 800 x 500 window at its current position; any other mode maximises it.
    if (mode == 1) {
        SetWindowPos(window, nullptr, 0, 0, kBrowserWidth, kBrowserHeight, SWP_NOMOVE | SWP_NOZORDER);
        ShowWindow(window, SW_SHOWNORMAL);
    } else {
        ShowWindow(window, SW_SHOWMAXIMIZED);
    }
}

bool ShowNotification(const TNotifyRecord& record)
{
    const bool confirmation = record.Kind == kKillerConfirmationKind;
    // The limit is exceeded only when Open is above kMaxOpenPopups, so a count equal to the limit
    // still opens.
    if (TrayApp().Popups.Stack.Open > kMaxOpenPopups && !confirmation) return false;
    // Resets the shared answer so an earlier pop-up's answer cannot act through this one.
    TrayApp().Popups.Answer.Answered = false;
    TrayApp().Popups.Answer.Closed = false;
    TrayApp().Popups.Answer.Yes = false;
    gui::TForm* popup = gui::CreateForm(kMessageForm);
    if (!popup) return false;
    // A form that does not offer TPopupWindow is still shown, but without the record or callbacks.
    if (auto* window = dynamic_cast<TPopupWindow*>(popup)) {
        TPopupCallbacks callbacks;
        // Answered only records the kind and the yes; Closed then asks AnswerToRun for a kind, and
        // any nonzero kind goes to HandleAnswer.
        callbacks.Answered = [](int32_t kind, bool yes) { TakeAnswer(TrayApp().Popups.Answer, kind, yes); };
        callbacks.Closed = [] {
            if (int32_t kind = AnswerToRun(TrayApp().Popups.Answer)) HandleAnswer(kind);
        };
        window->Present(record, std::move(callbacks));
    }
    popup->Tag = record.Kind;
    popup->HelpContext = record.Value;
    popup->Show();
    // Show may already have destroyed the form, so its existence is checked before Visible is
    // asked.
    const bool shown = gui::FormExists(popup) && popup->Visible();
    if (shown && confirmation) TrayApp().Popups.ConfirmationPending = true;  // cleared when it goes
    return shown;
}

bool ShowRequestedNotification(const TNotifyRecord& record)
{
    // An empty HostAlive function, or one that returns false, shows nothing.
    if (!TrayApp().Popups.HostAlive || !TrayApp().Popups.HostAlive()) return false;
    // The confirmation skips the gate and sets LastEventKind to -1.
    if (record.Kind == kKillerConfirmationKind)
        TrayApp().Popups.LastEventKind = -1;
    else if (!TrayApp().Popups.GateAllows())
        return false;
    return ShowNotification(record);
}

void HandleAnswer(int32_t kind)
{
    switch (kind) {
    case proto::kAnswerStopProtection: StopAfterPassword(); break;
    case proto::kAnswerSettings: OpenSettings(0); break;
    case proto::kAnswerReport:
        // An open report window is left as it is.
        if (!IsFormOpen(kReportForm)) OpenReport();
        break;
    case proto::kAnswerNewAutorun: OpenAutorunDialog(); break;
    case proto::kAnswerKiller: StartKiller(); break;
    case proto::kAnswerSystemMessage: OpenSystemMessage(); break;
    // Unknown kinds, including 0, do nothing.
    default: break;
    }
}

void StopProtection()
{
    Sleep(kBeforeStopMs);
    // The command's delivery is not checked; the tray's own stop runs either way.
    SendServiceCommand(proto::kStopService);
    TrayApp().Actions.StopProtection();
}

void CloseAllWindows()
{
    // The report properties window closes first, and an exception it throws is reported, so the
    // other windows still close.
    if (gui::TForm* properties = gui::FindForm(kReportPropertiesForm); properties && properties->Visible()) {
        try {
            properties->Close();
        } catch (const std::exception& error) {
            ReportCaught("report properties not closed", error);
        }
    }
    for (const char* name : {kSettingsForm, kWizardForm, kReportForm, kHostsManagerForm, kTrustListForm, kStatusForm})
        if (gui::TForm* form = gui::FindForm(name); form && form->Visible()) form->Close();
}

void SweepNotificationArea()
{
    // Walks Shell_TrayWnd, TrayNotifyWnd, SysPager and ToolbarWindow32; a missing step leaves
    // toolbar null and skips the rest.
    HWND toolbar = FindWindowA("Shell_TrayWnd", nullptr);
    for (const char* child : {"TrayNotifyWnd", "SysPager", "ToolbarWindow32"})
        if (toolbar) toolbar = FindWindowExA(toolbar, nullptr, child, nullptr);
    if (!toolbar) return;
    RECT client;
    GetClientRect(toolbar, &client);
    const int iconWidth = GetSystemMetrics(SM_CXSMICON);
    const int iconHeight = GetSystemMetrics(SM_CYSMICON);
    if (iconWidth <= 0 || iconHeight <= 0) return;
    // Sends a mouse move to the centre of each icon-sized cell. With 16 x 16 icons and a 64 x 32
    // client, x takes 8, 24, 40 and 56 and y takes 8 and 24, giving eight moves.
    for (int y = iconHeight / 2; y < client.bottom; y += iconHeight)
        for (int x = iconWidth / 2; x < client.right; x += iconWidth)
            SendMessageA(toolbar, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

bool KillProcessesByName(const std::string& name)
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) return false;
    const std::string wanted = UpperCase(name);
    bool result = false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        const std::string image = UpperCase(entry.szExeFile);
        // Compares upper case, so "explorer.exe" matches an image of "EXPLORER.EXE" either by file
        // name or by the whole text.
        if (UpperCase(ExtractFileName(image)) != wanted && image != wanted) continue;
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
        // Overwritten on each match, so only the last attempt decides the result.
        result = process.Valid() && TerminateProcess(process.Get(), 0) != FALSE;
    }
    return result;
}

TShellRestartResult RestartShell(const TShellRestart& how)
{
    // exchange returns the old flag; true means a restart is already running, so this one returns
    // Busy at once.
    if (TrayApp().Session.ShellRestartBusy.exchange(true)) return TShellRestartResult::Busy;
    bool cameBack = false;
    if (KillProcessesByName(how.ProcessName)) {
        // The system usually brings the taskbar back by itself.
        Sleep(how.WaitMs);
        cameBack = FindWindowA("Shell_TrayWnd", nullptr) != nullptr;
    }
    // Runs the command when the kill failed or the taskbar window did not come back; WinExec's
    // result is not checked.
    if (!cameBack) WinExec(how.Command.c_str(), SW_SHOWNORMAL);
    // The only path after the exchange, so the flag is always cleared once this call has set it.
    TrayApp().Session.ShellRestartBusy = false;
    return cameBack ? TShellRestartResult::CameBack : TShellRestartResult::Started;
}

void RestartExplorer() { RestartShell(TrayApp().Session.ExplorerRestart); }

bool RestartExplorerChecked()
{
    RestartExplorer();
    // Always true, whatever RestartShell returned.
    return true;
}

bool RunElevated(const std::string& programPath, const std::string& parameters)
{
    // The full path, not the bare name: a bare name would be looked for along
    // the search path first.
    const std::string& file = programPath;
    const std::string folder = ExtractFilePath(programPath);
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    // The "runas" verb asks the shell to start the program elevated.
    info.lpVerb = "runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    // The program's own folder becomes the working directory.
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&info) != FALSE;
}

DWORD StartProcess(const std::string& programPath, const std::string& commandLine)
{
    // An empty path starts nothing and returns 0.
    if (programPath.empty()) return 0;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    UniqueProcessInformation info;
    std::string line = ProcessCommandLine(programPath, commandLine);  // CreateProcess may write into it
    // The trimmed path names the program, and the quoted line is what it receives as its command
    // line.
    if (!CreateProcessA(Trim(programPath).c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, info.Put()))
        return 0;
    return info.Get().dwProcessId;
}

std::string ProcessCommandLine(const std::string& programPath, const std::string& commandLine)
{
    // The started program reads its own name first and its arguments after it.
    std::string line = "\"" + Trim(programPath) + "\"";
    if (!commandLine.empty()) line += " " + commandLine;
    return line;
}

std::string AutorunManagerParameters(int number, const std::string& path)
{
    // (3, "C:\x") gives "/ 3" followed by a blank and "C:\x" in quotes.
    return "/ " + IntToStr(number) + " \"" + path + "\"";
}

void OpenAutorunManager(int number, const std::string& path)
{
    // A delivered ping counts as a running manager, which then gets the event number and path
    // through its slot.
    if (SendToMailSlot(proto::Message(proto::kControl, proto::kAutorunPing), kAutorunSlot)) {  // it runs: hand it the event
        TMSlotMessage message = proto::Message(proto::kAutorunEvent, number);
        message.Mess.Set(path);
        SendToMailSlot(message, kAutorunSlot);
        return;
    }
    // Without a configured folder, the manager is looked for next to the tray's own module.
    const std::string folder =
        TrayApp().Session.AutorunManagerFolder.empty() ? ModuleFolder() : IncludeTrailingBackslash(TrayApp().Session.AutorunManagerFolder);
    const std::string program = folder + kAutorunManagerExe;
    std::string parameters;
    try {
        parameters = AutorunManagerParameters(number, path);
    } catch (const std::exception& error) {
        ReportCaught("autorun manager parameters", error);
        // Falls back to number 0 and an empty path.
        parameters = AutorunManagerParameters(0, "");
    }
    // Admin level 2 starts the manager directly; any other level goes through RunElevated.
    if (GetAdminLevel() == 2)
        StartProcess(program, parameters);
    else
        RunElevated(program, parameters);
}

#include "uTrayProgram.h"

#include <exception>
#include <memory>

#include "qvApplication.h"
#include "qvCaught.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "uCommonUtils.h"
#include "uFormUtils.h"
#include "uFormWiring.h"
#include "uGuiUtils.h"
#include "uKeyboardThread.h"
#include "uLangUtils.h"
#include "uMessThread.h"
#include "uPopupOwner.h"
#include "uServiceManage.h"
#include "uTrayApplication.h"
#include "uTrayWindow.h"

namespace {

// A service's state changes without an event a program of the user's may
// wait on: it is asked again in rounds.
constexpr int kPollRounds = 70;        // of 100 ms
constexpr int kServiceWaitTests = 6;   // of 500 ms
// A service reported stopped or removed lets go of its process, files and
// slots a moment later; the tray goes on (or ends) after that.
constexpr DWORD kAfterPollSleepMs = 3000;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

bool PollReached(TPollTarget target, int state)
{
    switch (target) {
    case TPollTarget::Exists: return state != 0;
    case TPollTarget::Gone: return state == 0;
    case TPollTarget::Running: return state == SERVICE_RUNNING;
    case TPollTarget::Stopped: return state == SERVICE_STOPPED;
    default: return true;
    }
}

void PollServiceState(TPollTarget target)
{
    int rounds = 0;
    int state;
    do {
        Sleep(100);
        ++rounds;
        state = GetServiceState(kServiceName);
    } while (!PollReached(target, state) && rounds < kPollRounds);
}

void Act(TSwitchAction action)
{
    const std::string self = ModuleFileName();
    switch (action) {
    case TSwitchAction::Nothing: break;
    case TSwitchAction::StartService: StartServiceByName(kServiceName); break;
    case TSwitchAction::StopService: StopServiceByName(kServiceName); break;
    case TSwitchAction::RunInstaller: InstallService(); break;
    case TSwitchAction::RunUninstaller: UninstallService(); break;
    case TSwitchAction::SendSettingsToTray: SendTypeOnly(proto::kOpenSettings, kTraySlot); break;
    case TSwitchAction::SendStatusToService: SendTypeOnly(proto::kShowStatus, kServiceSlot); break;
    case TSwitchAction::SendStatusToTray: SendTypeOnly(proto::kShowStatus, kTraySlot); break;
    case TSwitchAction::RelaunchStart: RunElevated(self, "/start"); break;
    case TSwitchAction::RelaunchStartService: RunElevated(self, "/startService"); break;
    }
}

// The switch of the command line; true when the process goes on to the
// resident start.
bool RunSwitch(TTraySwitch option)
{
    if (option == TTraySwitch::None) return true;
    const int state = GetServiceState(kServiceName);
    const bool needsAdminInfo = option == TTraySwitch::Show || option == TTraySwitch::AdminStart;
    const int adminLevel = needsAdminInfo ? GetAdminLevel() : 0;
    const int major = option == TTraySwitch::Show ? GetOSMajorVersion() : 0;
    const TSwitchPlan plan = PlanSwitch(option, state, adminLevel, major);
    Act(plan.Action);
    if (plan.Poll != TPollTarget::None) PollServiceState(plan.Poll);
    if (plan.SleepAfter) Sleep(kAfterPollSleepMs);
    return plan.GoOn;
}

bool WaitForService()
{
    for (int test = 0; test < kServiceWaitTests; ++test) {
        if (GetServiceState(kServiceName) == SERVICE_RUNNING) return true;
        Sleep(500);
    }
    return false;
}

// Every way out of the start says in the tray's log why the tray ends.
int EndTray(const std::string& why)
{
    WriteGuiLog("Tray ends: " + why);
    return 0;
}

void ShowErrorReport(const std::exception& error)
{
    MessageBoxA(nullptr, error.what(), "QuorvaneTray", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Started by the service, the tray hands over to a fresh copy of its own, so
// that it does not run as the service's child.
bool HandedOverFromService()
{
    if (!SameText(GetParentProcessName(), kServiceProgramName)) return false;
    WinExec(Quoted(ModuleFileName()).c_str(), SW_HIDE);
    return true;
}

// The resident tray's run: it owns the threads it starts and, once the
// message loop has ended, stops them in order: the receiver first (nothing
// new arrives), then the gesture thread.
class TTrayRun {
public:
    explicit TTrayRun(TTrayApplication& app) : app_(app) {}
    ~TTrayRun() { StopThreads(); }
    TTrayRun(const TTrayRun&) = delete;
    TTrayRun& operator=(const TTrayRun&) = delete;

    int Run(HINSTANCE instance, TTraySwitch option);

private:
    bool StartFrameAndReceiver(HINSTANCE instance);
    bool DecideSplash(bool adminStart);
    void StartUserInput();
    void StopThreads();

    TTrayApplication& app_;
    std::unique_ptr<TThreadMess> receiver_;
    std::unique_ptr<TKeyboardThread> gestures_;
};

void TTrayRun::StopThreads()
{
    if (receiver_) StopServingSentCalls(*receiver_);
    receiver_.reset();
    if (gestures_) StopServingSentCalls(*gestures_);
    gestures_.reset();
}

// The frame, the forms it can make by class name, and the receiver that
// synchronises with it.
bool TTrayRun::StartFrameAndReceiver(HINSTANCE instance)
{
    if (!gui::InitApplication(instance)) return false;
    // Only the hidden window is found by the title "Quorvane".
    SetWindowTextA(gui::ApplicationWindow(), "");
    RegisterTrayForms(app_);
    app_.Session.OpenInBrowser = OpenBrowser;
    receiver_ = std::make_unique<TThreadMess>();
    receiver_->Start();
    return true;
}

// The splash shows only when the setting, the service's answer and the
// switch all allow it. False when the service answered no settings request.
bool TTrayRun::DecideSplash(bool adminStart)
{
    bool splash = true;
    if (!ReadBoolSetting("splash", splash)) return false;
    TMSlotMessage ping = proto::ToService(proto::kSplashAllowed);
    if (SendToMailSlotAndWait(kServiceSlot, ping) && splash) splash = ping.Bool;
    app_.Session.ShowSplash = splash && !adminStart;
    if (app_.Session.ShowSplash) ShowSplash();
    return true;
}

// Explorer's restarts, the killer's gesture and hot keys (Win+F12, Win+F11;
// a key taken by another program stays unregistered), COM for the main thread.
void TTrayRun::StartUserInput()
{
    // The switches the main thread reads with a short wait, known from now on.
    app_.Popups.WarnSwitch.Refresh();
    app_.Icon.KillerKeySwitch.Refresh();
    app_.Icon.TaskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");
    static ComScope com;  // COM for the main thread, up to the process's end
    gestures_ = StartKeyboardThread();
    RegisterHotKey(app_.Icon.Window, kHotKeyKiller, MOD_WIN, VK_F12);
    RegisterHotKey(app_.Icon.Window, kHotKeyF11, MOD_WIN, VK_F11);
}

int TTrayRun::Run(HINSTANCE instance, TTraySwitch option)
{
    if (HandedOverFromService()) return EndTray("started by the service, a fresh copy of its own takes over");
    if (!RunSwitch(option)) return EndTray("the command-line switch is done");
    const bool adminStart = option == TTraySwitch::AdminStart;
    if (IsAnotherInstanceRunning() && !adminStart) return EndTray("another tray is running");
    if (!StartFrameAndReceiver(instance)) return EndTray("the application frame could not be made");
    if (!CreateTrayWindow(instance)) return EndTray("the hidden window could not be made");
    if (!WaitForService()) return EndTray("the service is not running");
    SetCurrentLanguage(LanguageFromSetting());
    // The service answers with Type 8 when the settings look new.
    if (!SendServiceCommand(proto::kFirstRunCheck)) return EndTray("the service takes no commands");
    if (!DecideSplash(adminStart)) return EndTray("the service did not answer a settings request");
    StartUserInput();
    LoadEventTexts(app_.Language.Texts);
    if (!RebuildTrayMenu()) return EndTray("the tray menu could not be made");
    AddTrayIcon();
    // Until the hidden window is told to go; then it goes for real.
    gui::RunMessageLoop();
    DestroyWindow(app_.Icon.Window.exchange(nullptr));
    StopThreads();
    return 0;
}

}  // namespace

void StopServingSentCalls(TThread& thread)
{
    thread.Terminate();
    HANDLE handle = thread.Handle();
    while (handle && MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // handles what was sent
    }
    thread.StopAndJoin();
}

std::string FirstArgument(std::string_view commandLine)
{
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    };
    auto nextToken = [&] {
        std::string token;
        bool quoted = false;
        while (i < commandLine.size()) {
            char c = commandLine[i];
            if (c == '"') quoted = !quoted;
            else if (!quoted && static_cast<unsigned char>(c) <= ' ') break;
            else token += c;
            ++i;
        }
        return token;
    };
    skipBlanks();
    nextToken();  // the program
    skipBlanks();
    return nextToken();
}

TTraySwitch ParseTraySwitch(std::string_view argument)
{
    static const struct {
        const char* Text;
        TTraySwitch Option;
    } kSwitches[] = {
        {"/install", TTraySwitch::Install},
        {"/uninstall", TTraySwitch::Uninstall},
        {"/start", TTraySwitch::Start},
        {"/show", TTraySwitch::Show},
        {"/adminstart", TTraySwitch::AdminStart},
        {"/startService", TTraySwitch::StartService},
        {"/stopService", TTraySwitch::StopService},
    };
    for (const auto& s : kSwitches)
        if (SameText(argument, s.Text)) return s.Option;
    return TTraySwitch::None;
}

TSwitchPlan PlanSwitch(TTraySwitch option, int state, int adminLevel, int osMajor)
{
    const bool stoppedOrPaused = state == SERVICE_STOPPED || state == SERVICE_PAUSED;
    const bool admin = adminLevel == 2;
    TSwitchPlan plan;
    switch (option) {
    case TTraySwitch::None: plan.GoOn = true; break;
    case TTraySwitch::Install:
        if (state == 0) plan.Action = TSwitchAction::RunInstaller;
        plan.Poll = TPollTarget::Exists;
        break;
    case TTraySwitch::Uninstall:
        if (state == SERVICE_STOPPED) plan.Action = TSwitchAction::RunUninstaller;
        plan.Poll = TPollTarget::Gone;
        plan.SleepAfter = true;
        break;
    case TTraySwitch::Start:
        if (stoppedOrPaused) plan.Action = TSwitchAction::StartService;
        else if (state == SERVICE_RUNNING) plan.Action = TSwitchAction::SendSettingsToTray;
        break;
    case TTraySwitch::Show:
        if (stoppedOrPaused) {
            if (!admin) plan.Action = TSwitchAction::RelaunchStart;
            else if (osMajor <= 5) plan.Action = TSwitchAction::StartService;
            else plan.Action = TSwitchAction::RelaunchStartService;
        } else if (state == SERVICE_RUNNING) {
            plan.Action = TSwitchAction::SendStatusToService;
        }
        break;
    case TTraySwitch::AdminStart:
        plan.GoOn = true;
        if (stoppedOrPaused) {
            plan.Action = admin ? TSwitchAction::StartService : TSwitchAction::RelaunchStart;
            plan.GoOn = admin;
        } else if (state == SERVICE_RUNNING) {
            plan.Action = TSwitchAction::SendStatusToTray;
        }
        break;
    case TTraySwitch::StartService:
        if (state == 0) break;
        if (stoppedOrPaused) plan.Action = TSwitchAction::StartService;
        plan.Poll = TPollTarget::Running;
        break;
    case TTraySwitch::StopService:
        if (state == 0) break;
        if (state == SERVICE_RUNNING || state == SERVICE_PAUSED) plan.Action = TSwitchAction::StopService;
        plan.Poll = TPollTarget::Stopped;
        plan.SleepAfter = true;
        break;
    }
    return plan;
}

void InstallService()
{
    if (GetServiceState(kServiceName) != 0) return;
    // quoted: the program folder usually has a blank in its name
    const std::string command = Quoted(ModuleFolder() + kServiceProgramName) + " /install /silent";
    WinExec(command.c_str(), SW_HIDE);
}

void UninstallService()
{
    if (GetServiceState(kServiceName) != SERVICE_STOPPED) return;
    const std::string command = Quoted(ModuleFolder() + kServiceProgramName) + " /uninstall /silent";
    WinExec(command.c_str(), SW_HIDE);
}

bool IsAnotherInstanceRunning()
{
    if (UniqueHandle(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kInstanceMutex))) return true;
    UniqueHandle& mark = TrayApp().Session.InstanceMutex;
    if (!mark) mark.Reset(CreateMutexA(nullptr, TRUE, kInstanceMutex));
    return false;
}

std::string LanguageFromSetting()
{
    std::string language;
    ReadStrSetting("language", language);
    return language.empty() ? std::string(kDefaultLanguage) : language;
}

int RunTrayProgram(HINSTANCE instance)
{
    const TTraySwitch option = ParseTraySwitch(FirstArgument(GetCommandLineA()));
    SetCaughtSink(&WriteGuiLog);
    try {
        TTrayRun run(TrayApp());
        return run.Run(instance, option);
    } catch (const std::exception& error) {
        // a service-control step that failed: say why, then end
        ShowErrorReport(error);
        return 1;
    }
}

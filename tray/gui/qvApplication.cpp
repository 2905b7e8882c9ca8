/*
 * Runs the program's hidden application window and message loops, and lets other threads hand work
 * to the main thread. InitApplication must run first: it creates the window and records the main
 * thread, and Synchronize, PostToMainThread and every TTimer need that window. ApplicationWndProc
 * runs synchronous and posted calls and fires timers found by id in the shared Frame().Timers map.
 * DoneApplication stops the timers and destroys the window.
 */
#include "qvApplication.h"

#include "qvCaught.h"
#include "qvForms.h"
#include "qvFrame.h"

#include <commctrl.h>

#include <exception>
#include <memory>

namespace gui {

namespace {

constexpr const char* kApplicationClass = "TQvApplication";
constexpr UINT kSyncMessage = WM_APP + 0x3A1;
constexpr UINT kPostedMessage = WM_APP + 0x3A2;

// Lives on the calling thread's stack while SendMessageA blocks until the main thread has run
// Call.
struct SyncCall {
    const std::function<void()>* Call;
    std::exception_ptr Error;
};

}  // namespace

TFrameState& Frame()
{
    // Window procedures are plain functions that Windows calls: this is where
    // they find the frame.
    static TFrameState frame;
    return frame;
}

LRESULT CALLBACK ApplicationWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kSyncMessage: {
        auto* sync = reinterpret_cast<SyncCall*>(lParam);
        try {
            (*sync->Call)();
        } catch (...) {
            // The exception is stored rather than thrown through the window procedure; Synchronize
            // rethrows it on its own thread.
            sync->Error = std::current_exception();
        }
        // A nonzero result tells Synchronize the call was handled; a 0 from SendMessageA makes it
        // report false.
        return 1;
    }
    case kPostedMessage: {
        // Takes ownership of the function allocated by PostToMainThread, so it is deleted after
        // running even when it throws.
        std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
        // a deferred call has no caller left to report to
        RunLoggedPass("deferred call", [&] { (*call)(); });
        return 0;
    }
    case WM_TIMER: {
        auto it = Frame().Timers.find(wParam);
        if (it != Frame().Timers.end()) it->second->Fire();
        return 0;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool InitApplication(HINSTANCE instance)
{
    if (Frame().AppWindow) return true;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Frame().Instance = instance ? instance : GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ApplicationWndProc;
    windowClass.hInstance = Frame().Instance;
    windowClass.lpszClassName = kApplicationClass;
    if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // A hidden tool window: windows it owns get no taskbar button.
    Frame().AppWindow = CreateWindowExA(WS_EX_TOOLWINDOW, kApplicationClass, "Quorvane", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, Frame().Instance, nullptr);
    if (!Frame().AppWindow) return false;
    // Recorded only after the window exists, so IsMainThread stays false until initialisation
    // succeeds.
    Frame().MainThreadId = GetCurrentThreadId();
    return true;
}

void DoneApplication()
{
    // Timers are marked stopped first, so a later ~TTimer skips KillTimer and only erases an id
    // that is already gone.
    for (auto& [id, timer] : Frame().Timers) timer->running_ = false;
    Frame().Timers.clear();
    if (Frame().AppWindow) DestroyWindow(Frame().AppWindow);
    Frame().AppWindow = nullptr;
    Frame().MainThreadId = 0;
}

HINSTANCE Instance() { return Frame().Instance ? Frame().Instance : GetModuleHandleA(nullptr); }
HWND ApplicationWindow() { return Frame().AppWindow; }
bool IsMainThread() { return Frame().MainThreadId != 0 && GetCurrentThreadId() == Frame().MainThreadId; }

bool Synchronize(const std::function<void()>& call)
{
    if (IsMainThread()) {
        call();
        return true;
    }
    if (!Frame().AppWindow) return false;
    SyncCall sync{&call, nullptr};
    if (!SendMessageA(Frame().AppWindow, kSyncMessage, 0, reinterpret_cast<LPARAM>(&sync))) return false;
    if (sync.Error) std::rethrow_exception(sync.Error);
    return true;
}

bool PostToMainThread(std::function<void()> call)
{
    if (!Frame().AppWindow) return false;
    // Held on the heap because the message carries only a pointer; if posting fails nothing else
    // will free it, so it is deleted here.
    auto* held = new std::function<void()>(std::move(call));
    if (PostMessageA(Frame().AppWindow, kPostedMessage, 0, reinterpret_cast<LPARAM>(held))) return true;
    delete held;
    return false;
}

bool ProcessMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // WM_QUIT is posted again so the outer message loop still sees it and ends.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (HandleDialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

int RunMessageLoop()
{
    MSG message;
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) != 0) {
        // -1 is GetMessage's error value; the loop stops and the result is 0.
        if (got == -1) break;
        if (HandleDialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return got == 0 ? static_cast<int>(message.wParam) : 0;
}

// Ids come from a shared counter, so timers get distinct ids for SetTimer and the Timers map.
TTimer::TTimer() : id_(Frame().NextTimerId++) {}

TTimer::~TTimer()
{
    enabled_ = false;
    // Disabling through Update kills the system timer and removes the map entry, so WM_TIMER never
    // reaches a destroyed timer.
    Update();
}

void TTimer::SetInterval(UINT ms)
{
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void TTimer::Update()
{
    // No system timer exists while the timer is disabled, while the interval is zero, or before
    // InitApplication.
    bool wanted = enabled_ && interval_ > 0 && Frame().AppWindow != nullptr;
    if (wanted) {
        if (SetTimer(Frame().AppWindow, id_, interval_, nullptr)) {  // also restarts a running one
            Frame().Timers[id_] = this;
            running_ = true;
        }
    } else {
        if (running_ && Frame().AppWindow) KillTimer(Frame().AppWindow, id_);
        Frame().Timers.erase(id_);
        running_ = false;
    }
}

void TTimer::Fire()
{
    if (enabled_ && OnTimer) OnTimer();
}

}  // namespace gui

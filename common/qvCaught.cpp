/*
 * Sends caught-error lines to one process-wide sink and turns exceptions into text that carries
 * their Windows codes. A line goes to the debugger's output instead when no sink is set, when the
 * sink throws, or when a report starts while another is already running on the same thread.
 */
#include "qvCaught.h"

#include <windows.h>

#include <atomic>

#include "qvErrors.h"

namespace {

// Errors are caught in every unit and thread: one sink for the process.
std::atomic<CaughtSink> gSink{nullptr};
// Set for the length of a sink call, so a sink that reports its own failure writes to the debugger
// instead of calling itself again.
thread_local bool tReporting = false;

void ToDebugger(const std::string& line) { OutputDebugStringA((line + "\n").c_str()); }

}  // namespace

void SetCaughtSink(CaughtSink sink) { gSink = sink; }

void ReportCaught(const std::string& where, const std::string& text)
{
    std::string line = where + ": " + text;
    CaughtSink sink = gSink.load();
    if (!sink || tReporting) {
        ToDebugger(line);
        return;
    }
    tReporting = true;
    // Both kinds of exception from the sink are caught so that tReporting is always cleared
    // afterwards.
    try {
        sink(line);
    } catch (const std::exception& error) {
        ToDebugger(line + " (not logged: " + error.what() + ")");
    } catch (...) {
        ToDebugger(line + " (not logged)");
    }
    tReporting = false;
}

std::string CaughtText(const std::exception& error)
{
    // For EOSError only the system text for its code is kept. The other two kinds keep their own
    // message and add the code.
    if (auto* os = dynamic_cast<const EOSError*>(&error))
        return WindowsErrorText(os->Code);
    if (auto* reg = dynamic_cast<const ERegistryException*>(&error))
        return std::string(error.what()) + " (ошибка Windows " + std::to_string(reg->Code) + ")";
    if (auto* io = dynamic_cast<const EInOutError*>(&error))
        return std::string(error.what()) + " (ошибка Windows " + std::to_string(io->Code) + ")";
    return error.what();
}

void ReportCaught(const std::string& where, const std::exception& error) { ReportCaught(where, CaughtText(error)); }

void ReportUnknownCaught(const std::string& where) { ReportCaught(where, kUnknownErrorText); }

void ReportSystemError(const std::string& where, unsigned long code)
{
    ReportCaught(where, WindowsErrorText(code));
}

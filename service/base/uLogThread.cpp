#include "uLogThread.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "qvPlainFiles.h"
#include "qvWideText.h"

namespace {

// Namespace scope because every unit and thread logs through the two free
// functions below without being handed the logs.
std::atomic<const TServiceLogs*> gLogs{nullptr};

}  // namespace

TLogThread::TLogThread(std::string fileName, int64_t rotateAtBytes)
    : fileName_(std::move(fileName)), rolledFileName_(RolledLogName(fileName_)), rotateAtBytes_(rotateAtBytes)
{
    Start();
}

TLogThread::~TLogThread()
{
    Terminate();
    WaitFor();
}

void TLogThread::Execute()
{
    // Nothing to do but wait for the end: lines are written by their callers.
    WaitForSingleObject(StopEvent(), INFINITE);
}

void TLogThread::WriteLine(const std::string& text)
{
    // One write of the whole line: lines of several threads never interleave.
    try {
        std::string line = FormatLogLine(text);
        std::lock_guard<std::recursive_mutex> guard(writeLock_);
        // The log stays open between lines, checked once when opened: a link
        // planted at its name is neither followed nor written through.
        // Held with no right to delete it, so a reader that does not share
        // deletion (an editor) can still open it.
        if (!file_)
            file_ = OpenPlainFileW(AnsiToWide(fileName_), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, TCreate::IfMissing);
        if (!file_) return;  // the line is lost, nothing else is touched
        // A log that reached its limit is emptied first (its lines kept in
        // the rolled file where that can be written); one that cannot be
        // emptied loses the line rather than grow past the limit.
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_.Get(), &size)) return;
        if (size.QuadPart >= rotateAtBytes_) {
            RollOver();
            if (!GetFileSizeEx(file_.Get(), &size) || size.QuadPart >= rotateAtBytes_) return;
        }
        LARGE_INTEGER zero{};
        DWORD wrote = 0;
        if (!SetFilePointerEx(file_.Get(), zero, nullptr, FILE_END) ||
            !WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr))
            file_.Reset();
    } catch (const std::exception& e) {
        // Nowhere to write it: the log itself is what failed.
        OutputDebugStringA(e.what());
    }
}

bool TLogThread::CopyIntoRolled()
{
    // Written over in place through its checked handle, never renamed: a
    // reader holding the rolled file open cannot make the copy fail unless
    // it refuses writers altogether.
    UniqueHandle rolled = OpenPlainFileW(AnsiToWide(rolledFileName_), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         TCreate::IfMissing);
    LARGE_INTEGER zero{};
    if (!rolled || !SetEndOfFile(rolled.Get()) || !SetFilePointerEx(file_.Get(), zero, nullptr, FILE_BEGIN))
        return false;
    std::vector<char> block(64 * 1024);
    for (;;) {
        DWORD got = 0, wrote = 0;
        if (!ReadFile(file_.Get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return false;
        if (got == 0) return true;
        if (!WriteFile(rolled.Get(), block.data(), got, &wrote, nullptr) || wrote != got) return false;
    }
}

void TLogThread::RollOver()
{
    // Copied and emptied through the handle held since the first line: a
    // rename would fail while any reader holds the log without sharing
    // deletion, and the log would then grow without end.
    const bool kept = CopyIntoRolled();
    const DWORD error = GetLastError();
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file_.Get(), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.Get())) return;
    if (kept) return;
    const std::string note = FormatLogLine("журнал: прежние строки не сохранены в " + rolledFileName_ + " (ошибка " +
                                           std::to_string(error) + ")");
    DWORD wrote = 0;
    WriteFile(file_.Get(), note.data(), static_cast<DWORD>(note.size()), &wrote, nullptr);
}

namespace {

std::string LogNameWithSuffix(const std::string& logPath, const std::string& suffix)
{
    const size_t dot = logPath.find_last_of('.');
    const size_t slash = logPath.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return logPath + suffix;
    return logPath.substr(0, dot) + suffix + logPath.substr(dot);
}

}  // namespace

std::string OldLogName(const std::string& logPath) { return LogNameWithSuffix(logPath, "_old"); }

std::string RolledLogName(const std::string& logPath) { return LogNameWithSuffix(logPath, "_1"); }

std::string FormatLogLineAt(const std::string& dateText, const std::string& timeText, int milliseconds,
                            const std::string& text)
{
    char ms[8];
    std::snprintf(ms, sizeof(ms), "%03d", milliseconds % 1000);
    return dateText + " " + timeText + ":" + ms + ":    " + text + "\r\n";
}

std::string FormatLogLine(const std::string& text)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[64] = {}, time[64] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof(date));
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, sizeof(time));
    return FormatLogLineAt(date, time, now.wMilliseconds, text);
}

void SetServiceLogs(const TServiceLogs* logs) { gLogs = logs; }

void WriteServiceLog(const std::string& text)
{
    const TServiceLogs* logs = gLogs.load();
    if (logs && logs->Service) logs->Service->WriteLine(text);
}

void WriteGuiLogLine(const std::string& text)
{
    const TServiceLogs* logs = gLogs.load();
    if (logs && logs->Gui) logs->Gui->WriteLine(text);
}

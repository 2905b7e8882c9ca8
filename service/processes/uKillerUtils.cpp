#include "uKillerUtils.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Trust.h"
#include "md5.h"
#include "qvCaught.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uJail.h"
#include "uLogThread.h"
#include "uMailSlots.h"
#include "uPIDProcessing.h"
#include "uRunFileFromSrv.h"
#include "uServiceUtils.h"

// One killer run at a time for the whole process, whoever asks for it.
std::atomic<bool> KillerRunning{false};

namespace {

// The killer never ends these, as the copies in the service's own folder; a
// namesake elsewhere is any other program.
constexpr const char* kExemptNames[] = {"ServiceQuorvane.exe", "pelmarith.exe", "QuorvaneTray.exe"};

// A program that comes back as fast as it is ended must not keep the caller
// busy for ever.
constexpr int kMaxKillRounds = 64;

bool IsOwnProgram(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    if (!std::any_of(std::begin(kExemptNames), std::end(kExemptNames),
                     [&](const char* exempt) { return SameText(name, exempt); }))
        return false;
    return SameProgramPath(path, ModuleFolder() + name);
}

// A locker that rewrites a value in a loop names the same program each time.
// Once a repair has ended it, it is not searched for again (a process
// snapshot, digests of every image of its size) for a few seconds, as long as
// no process has started since: listing the process ids costs a fraction of
// one search.
class TRecentlyEnded {
public:
    // The program was ended a moment ago and no process runs that did not run
    // then. The ids are listed only when there is a moment to compare with.
    template <typename ListRunning>
    bool Holds(const std::string& key, ListRunning listRunning)
    {
        TPidList then;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto found = entries_.find(key);
            if (found == entries_.end()) return false;
            if (GetTickCount() - found->second.At >= kSpanMs) {
                entries_.erase(found);
                return false;
            }
            then = found->second.Running;
        }
        const TPidList running = listRunning();
        if (running.empty()) return false;  // a failed listing proves nothing
        return std::includes(then.begin(), then.end(), running.begin(), running.end());
    }
    void Note(const std::string& key, TPidList running)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (entries_.size() >= kCapacity) entries_.clear();  // many programs at once: no locker loop
        entries_[key] = {GetTickCount(), std::move(running)};
    }

private:
    static constexpr DWORD kSpanMs = 3000;
    static constexpr size_t kCapacity = 16;
    struct TEntry {
        DWORD At;
        TPidList Running;  // sorted
    };
    std::mutex lock_;
    std::map<std::string, TEntry> entries_;
};

// Shared by every guard that ends programs, under its own lock.
TRecentlyEnded gRecentlyEnded;

bool KillTwins(const TFileDigest& program, bool jail);

// How long a restart of the shell waits for the old one to go.
constexpr DWORD kShellGoneMs = 1000;

void SendKillerState(proto::TrayControl state) { SendToMailSlot(proto::ToTray(state), kTraySlot); }

// Ends the process only while it still runs the image it was found by (its
// id may have passed to another program since), and jails that image.
bool EndFoundAndJail(int64_t pid, const std::wstring& image, bool jail)
{
    if (pid < 0 || !TerminateProcessRunning(static_cast<uint32_t>(pid), image)) return false;
    if (jail) JailFileW(image);
    return true;
}

bool KillProgramInner(const std::wstring& program, bool jail)
{
    std::wstring image;
    const int64_t pid = FindProcessByPathW(program, &image);
    const std::string recordForm = WideToAnsiForRecord(program);
    if (EndFoundAndJail(pid, image, jail)) {
        KillTwinProcesses(recordForm, jail);
        return true;
    }
    if (!TerminateProcessesByName(recordForm)) return KillTwinProcesses(recordForm, jail);
    if (jail) JailFileW(program);
    return true;
}

}  // namespace

bool KillProgramW(const std::wstring& program, bool jail, const TFileDigest* read)
{
    try {
        // Found by its real name: the ANSI form of a name outside the code
        // page may match no process, or another one.
        std::wstring image;
        const int64_t pid = FindProcessByPathW(program, &image);
        if (EndFoundAndJail(pid, image, jail)) {
            if (read) {
                KillTwins(*read, jail);
            } else {
                KillTwinProcesses(WideToAnsiForRecord(program), jail);
            }
            return true;
        }
        // Ended by its name or its twins; jailed under its real name.
        return KillProgramInner(ProgramPathOfW(program), jail);
    } catch (const std::exception& error) {
        ReportCaught("завершение программы", error);
    } catch (...) {
        ReportUnknownCaught("завершение программы");
    }
    return false;
}

namespace {

// Repeats the kill while a round ends a process not ended before: a process
// that only seems to end (or a name that keeps matching) cannot loop for ever.
template <typename KillOnce>
int KillRounds(KillOnce killOnce)
{
    int rounds = 0;
    TPidList seen;
    while (rounds < kMaxKillRounds) {
        TEndedProcessLog log;
        if (!killOnce()) break;
        bool reachedNew = false;
        for (uint32_t pid : log.Ended())
            if (std::find(seen.begin(), seen.end(), pid) == seen.end()) {
                seen.push_back(pid);
                reachedNew = true;
            }
        if (!reachedNew) break;
        ++rounds;
    }
    return rounds;
}

}  // namespace

int KillProgramAll(const std::string& path, bool jail)
{
    const std::wstring program = ProgramPathOfW(AnsiToWide(path));
    const int rounds = KillRounds([&] { return KillProgramW(program, jail); });
    if (FileExistsW(program)) KillTwinProcesses(WideToAnsiForRecord(program), jail);
    TellTrayRefresh();
    return rounds;
}

namespace {

// A process and the program file it runs, read once.
struct TProcessImage {
    uint32_t Pid;
    std::wstring Image;
};

std::vector<TProcessImage> ReadImages(const std::vector<TRunningProcess>& processes)
{
    std::vector<TProcessImage> images;
    for (const TRunningProcess& process : processes) {
        std::wstring image = GetProcessImagePathW(process.Pid);
        if (!image.empty()) images.push_back({process.Pid, std::move(image)});
    }
    return images;
}

// The processes that run a copy of one of the programs (the same bytes under
// any name). Only a file of a program's size is digested, and once.
class TTwinSearch {
public:
    explicit TTwinSearch(TFileDigestCache& files) : files_(files) {}
    void Add(const TFileDigest& program)
    {
        if (program.Md5.empty()) return;
        sizes_.insert(program.Size);
        digests_.insert(program.Md5);
    }
    bool Empty() const { return digests_.empty(); }
    bool IsTwin(const std::wstring& image)
    {
        if (sizes_.count(files_.SizeOf(image)) == 0) return false;
        const std::string& md5 = files_.Of(image).Md5;
        return !md5.empty() && digests_.count(md5) > 0;
    }
    // Ends them (and jails their files on request), each only while it still
    // runs the file judged.
    bool EndTwins(const std::vector<TProcessImage>& processes, bool jail)
    {
        bool ended = false;
        for (const TProcessImage& process : processes) {
            if (!IsTwin(process.Image) || !TerminateProcessRunning(process.Pid, process.Image)) continue;
            ended = true;
            if (jail) JailFileW(files_.Of(process.Image));
        }
        return ended;
    }

private:
    TFileDigestCache& files_;
    std::set<int64_t> sizes_;
    std::set<std::string> digests_;
};

bool KillTwins(const TFileDigest& program, bool jail)
{
    TFileDigestCache files;
    TTwinSearch twins(files);
    twins.Add(program);
    return !twins.Empty() && twins.EndTwins(ReadImages(SnapshotProcesses()), jail);
}

}  // namespace

bool KillTwinProcesses(const std::string& path, bool jail)
{
    return KillTwins(DigestFileW(ProgramPathOfW(AnsiToWide(path))), jail);
}

namespace {

std::vector<std::wstring> HealthyPaths(THealthyProgram healthy)
{
    switch (healthy) {
    case THealthyProgram::Explorer: return {AnsiToWide(GetWindowsFolder() + "explorer.exe")};
    case THealthyProgram::Userinit:
        // Either view: the 64-bit system folder and the 32-bit one.
        return {GetSpecialFolderW(CSIDL_SYSTEM) + L"\\userinit.exe", GetSpecialFolderW(CSIDL_SYSTEMX86) + L"\\userinit.exe"};
    default: return {};
    }
}

// Whether the program is out of the way: running nowhere this guard may end
// it (a protected program, or one of another user, is not the value's to
// end), and jailed or approved when asked. A name that reached no file and
// runs nowhere counts, logged as not found.
bool DealtWith(const std::wstring& program, bool jail, bool wasOnDisk)
{
    const std::string named = WideToAnsiForRecord(program);
    if (RunsWhereItMayBeEndedW(program)) {
        WriteServiceLog("программа не остановлена: " + named);
        return false;
    }
    if (!wasOnDisk) {
        WriteServiceLog("программа не найдена: " + named);
        return true;
    }
    if (!jail || !FileExistsW(program) || IsKnownGoodFileW(program)) return true;
    WriteServiceLog("программа не помещена в карантин: " + named);
    return false;
}

// A program ended a moment ago may still hold its file while it goes (a
// loaded machine takes its time): the move is tried again for a short while,
// never for an approved file, which the jail refuses for good.
void JailAfterItsEnd(const std::wstring& program)
{
    constexpr int kTries = 10;
    constexpr DWORD kPauseMs = 200;  // the process's last handles closing: nothing to wait on
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (attempt > 0) Sleep(kPauseMs);
        JailFileW(program);
        if (!FileExistsW(program) || IsKnownGoodFileW(program)) return;
    }
}

}  // namespace

namespace {

bool NamedAlone(const std::wstring& word) { return !word.empty() && ExtractFileNameW(word) == word; }

bool IsHealthyFileName(const std::wstring& word, const std::wstring& name)
{
    return SameTextW(word, name) || SameTextW(word + L".exe", name);
}

}  // namespace

bool IsHealthyName(THealthyProgram healthy, const std::wstring& word)
{
    const std::vector<std::wstring> paths = HealthyPaths(healthy);
    return !paths.empty() && NamedAlone(word) && IsHealthyFileName(word, ExtractFileNameW(paths.front()));
}

bool IsHealthyProgram(THealthyProgram healthy, const std::wstring& word, const std::wstring& program)
{
    const std::vector<std::wstring> paths = HealthyPaths(healthy);
    if (paths.empty()) return false;
    const std::wstring name = ExtractFileNameW(paths.front());
    const std::wstring& written = word;
    // Named alone, it is the one Windows finds in its own folders.
    if (NamedAlone(written)) return IsHealthyFileName(written, name);
    // Only a file of the healthy name, or a short name, can be it: the others
    // need no look at the disk.
    auto mayBe = [&](const std::wstring& file) {
        const std::wstring part = ExtractFileNameW(file);
        return SameTextW(part, name) || part.find(L'~') != std::wstring::npos;
    };
    for (const std::wstring& path : paths) {
        if (mayBe(written) && SamePathW(written, path)) return true;
        if (mayBe(program) && SamePathW(program, path)) return true;
    }
    return false;
}

bool KillCommandProgramsW(const std::wstring& text, bool jail, THealthyProgram keep)
{
    return KillNamedProgramsW(
        CommandEntryProgramsW(text, [keep](const std::wstring& word) { return IsHealthyName(keep, word); }), jail, keep);
}

bool KillNamedProgramsW(const std::vector<TCommandProgram>& programs, bool jail, THealthyProgram keep)
{
    bool acted = false;
    bool dealtWith = true;
    for (const TCommandProgram& named : programs) {
        // Only the healthy program itself: a namesake in another folder is
        // a program like any other.
        if (IsHealthyProgram(keep, named.Word, named.Program)) continue;
        const std::wstring& program = named.Program;
        const bool wasOnDisk = FileExistsW(program);
        // A locker that rewrites its value in a loop names the program it
        // just lost: while no process has started since, it is not searched
        // for (snapshot, digests) again.
        const std::string key = TProcessOwnerScope::Current() + '\n' + (jail ? "j\n" : "\n") +
                                LowerCase(WideToAnsi(program));
        // Ended a moment ago, and nothing started since: it runs nowhere.
        const bool justEnded = gRecentlyEnded.Holds(key, RunningProcessIds);
        bool endedNow = false;
        if (!justEnded) {
            endedNow = KillRounds([&] { return KillProgramW(program, jail); }) > 0;
            if (FileExistsW(program)) KillTwinProcesses(WideToAnsiForRecord(program), jail);
            if (FindProcessByPathW(program) < 0) gRecentlyEnded.Note(key, RunningProcessIds());
            acted = true;
        }
        // Shell and Userinit name what Winlogon starts: a file dropped again is
        // jailed again, searched for or not. Elsewhere only what ran is jailed.
        const bool jailOnDisk = jail && keep != THealthyProgram::None;
        if (jailOnDisk && FileExistsW(program)) {
            if (endedNow) {
                JailAfterItsEnd(program);
            } else {
                JailFileW(program);
            }
            acted = true;
        }
        dealtWith = (justEnded ? !jailOnDisk || !FileExistsW(program) || IsKnownGoodFileW(program)
                               : DealtWith(program, jailOnDisk, wasOnDisk)) &&
                    dealtWith;
    }
    if (acted) TellTrayRefresh();
    return dealtWith;
}

void RestartShell(bool withUserinit)
{
    const std::wstring explorer = AnsiToWide(GetWindowsFolder() + "explorer.exe");
    KillProgramW(explorer, false);
    if (!withUserinit) return;
    // userinit starts the shell anew: not while the old one is still going.
    WaitForProgramEnd(explorer, kShellGoneMs);
    RunFileAsConsoleUser(GetSystemFolder() + "userinit.exe", "", NORMAL_PRIORITY_CLASS);
}

namespace {

// Neither this service's own programs nor protected or vanished ones; the
// trust is judged by the caller, once per file.
bool MayBeUntrusted(const TProcessImage& process, const std::string& path)
{
    if (path.empty() || IsOwnProgram(path)) return false;
    if (!FileExistsW(process.Image)) return false;
    // Not listed when it would not be ended anyway: no event for it either.
    return !IsProtectedProcess(process.Pid, path);
}

// One snapshot, each image read and judged once, each process ended through
// the handle that checks it still runs what was judged; then the copies of
// what was ended running under other names.
void KillUntrustedProcesses()
{
    const std::vector<TProcessImage> processes = ReadImages(SnapshotProcesses());
    TFileDigestCache files;
    std::map<const TFileDigest*, bool> trusted;
    TTrustJudge judge;
    TTwinSearch twins(files);
    std::vector<const TProcessImage*> untrusted;
    std::vector<TReportEvent> records;
    for (const TProcessImage& process : processes) {
        const std::string path = WideToAnsiForRecord(process.Image);
        if (!MayBeUntrusted(process, path)) continue;
        const TFileDigest& file = files.Of(process.Image);
        auto verdict = trusted.find(&file);
        if (verdict == trusted.end()) verdict = trusted.emplace(&file, judge.IsTrusted(file)).first;
        if (verdict->second) continue;
        records.push_back(ReportEventOf(evkKiller, evmKillProcess, path, NowDateTime()));
        untrusted.push_back(&process);
        twins.Add(file);
    }
    // All recorded before any is ended, with one opening of the report; all
    // ended, then waited for together.
    LogReportEvents(records);
    std::set<uint32_t> ended;
    std::vector<UniqueHandle> dying;
    for (const TProcessImage* process : untrusted) {
        TerminateProcessRunning(process->Pid, process->Image, dying);
        ended.insert(process->Pid);
    }
    WaitUntilGone(dying);
    if (twins.Empty()) return;
    std::vector<TProcessImage> others;
    for (const TProcessImage& process : processes)
        if (ended.count(process.Pid) == 0) others.push_back(process);
    twins.EndTwins(others, false);
}

}  // namespace

void RunKiller()
{
    if (KillerRunning.exchange(true)) return;
    try {
        SendKillerState(proto::kKillerStarted);
        KillUntrustedProcesses();
    } catch (const std::exception& error) {
        ReportCaught("работа киллера прервана", error);
    } catch (...) {
        ReportUnknownCaught("работа киллера прервана");
    }
    KillerRunning = false;
    // The tray clears its mark however the run ended.
    SendKillerState(proto::kKillerEnded);
    TellTrayRefresh();
}

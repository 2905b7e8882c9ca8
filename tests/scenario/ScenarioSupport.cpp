/*
 * Installs the service from a staged copy, sends it settings through its mail slot, and reads back
 * what it did. The results come from the report file (a flat array of TReportEvent records), the
 * jail folder under the data folder, the running processes and the registry. The wait helpers poll
 * their condition through WaitUntil until the timeout runs out. Between cases, Settle, then Quiet,
 * then ClearReport leaves a handled, idle service and an empty report.
 */
#include "ScenarioSupport.h"
#include "qvWideText.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

#include "Trust.h"
#include "md5.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uPIDProcessing.h"

namespace scenario {

using namespace harness;

// Only names from FolderFileNames are hashed. The extension is lower-cased first, so "APP.EXE"
// counts as well.
static void AddFolderDigests(const std::string& folder, TStringList& lines)
{
    for (const auto& name : FolderFileNames(folder)) {
        std::string ext = LowerCase(ExtractFileExt(name));
        if (ext == ".exe" || ext == ".dll" || ext == ".com") lines.push_back(GetFileMD5(IncludeTrailingBackslash(folder) + name));
    }
}

void PrepareGoodList()
{
    TStringList lines;
    AddFolderDigests(GetSystemFolder(), lines);
    AddFolderDigests(GetWindowsFolder(), lines);
    AddFolderDigests(ModuleFolder(), lines);  // the test programs themselves
    for (const char* helper : {"qv_waiter.exe"}) {
        // the waiting helper stands in for lockers: it must stay untrusted
        std::string digest = GetFileMD5(ModuleFolder() + helper);
        // std::remove drops every line equal to the digest, including a duplicate picked up from
        // another folder.
        lines.erase(std::remove(lines.begin(), lines.end(), digest), lines.end());
    }
    // The list is written before the service is installed, so the data folder is created here for
    // SaveLines.
    ForceDirectories(GetDataFolder());
    SaveLines(GoodListPath(), lines);
}

void InstallAndStart()
{
    // A leftover service goes first, and the good list is in place before the new one starts.
    RemoveService();
    ResetMachineState();
    PrepareGoodList();
    // A folder without the tray program: these cases play the tray themselves.
    ASSERT_TRUE(InstallService(StageServiceCopy(GetEnvVar("TEMP") + "\\qvsvc_scenario", "ServiceQuorvane.exe")));
    ASSERT_TRUE(StartAndWaitRunning());
}

void SetSwitch(const std::string& name, bool on)
{
    // The value argument is 0 and the flag travels in m.Bool. Nothing waits for a reply, so call
    // Settle to know the service has handled it.
    TMSlotMessage m = Request(proto::kWriteBool, 0, name);
    m.Bool = on;
    ASSERT_TRUE(SendToMailSlot(m, kServiceSlot));
}

void SetInt(const std::string& name, int value)
{
    TMSlotMessage m = Request(proto::kWriteInt, value, name);
    ASSERT_TRUE(SendToMailSlot(m, kServiceSlot));
}

void Settle()
{
    // The version request is used only for its reply from Ask; the version itself is ignored.
    TMSlotMessage m = Request(proto::kControl, proto::kVersion);
    ASSERT_TRUE(Ask(m));
}

std::vector<TReportEvent> Records()
{
    std::string bytes = ReadTextFile(ReportFilePath());
    // The count is the byte size divided by the record size, so a partial record at the end is
    // dropped. For example, 2.5 records' worth of bytes gives 2. An empty read gives no records.
    std::vector<TReportEvent> events(bytes.size() / sizeof(TReportEvent));
    // The copy is skipped when there are no records, so memcpy is never handed an empty vector's
    // data pointer.
    if (!events.empty()) std::memcpy(events.data(), bytes.data(), events.size() * sizeof(TReportEvent));
    return events;
}

int CountRecords(int32_t kind, int32_t message)
{
    int n = 0;
    // Each call rereads the report file, so repeated calls inside a wait see new records.
    for (const auto& e : Records())
        if (e.Source == kind && e.Event == message) ++n;
    return n;
}

bool WaitForRecord(int32_t kind, int32_t message, DWORD timeoutMs)
{
    return WaitUntil([&] { return CountRecords(kind, message) > 0; }, timeoutMs);
}

bool Quiet(DWORD timeoutMs)
{
    return WaitUntil(
        [] {
            // If a record arrives within the 300 ms, HoldsFor fails and WaitUntil tries again with
            // a fresh count. Any change in size counts, including a shrink.
            const size_t before = Records().size();
            return HoldsFor([&] { return Records().size() == before; }, 300);
        },
        timeoutMs);
}

void ClearReport() { RemoveFile(ReportFilePath()); }

std::string PlaceLocker(const std::string& name)
{
    // The tick count keeps calls made at different ticks in separate folders. CopyFileA with FALSE
    // overwrites a file of the same name.
    std::string folder = GetEnvVar("TEMP") + "\\lockers_" + std::to_string(GetTickCount());
    ForceDirectories(folder);
    std::string path = folder + "\\" + name;
    CopyFileA(HelperPath("qv_waiter.exe").c_str(), path.c_str(), FALSE);
    return path;
}

bool JailHolds(const std::string& fileName)
{
    for (const auto& name : FolderFileNames(GetDataFolder() + "jail"))
        if (EndsWith(LowerCase(name), LowerCase(fileName) + ".zlo")) return true;
    return false;
}

bool ProcessRunning(const std::string& fullPath)
{
    for (uint32_t pid : RunningProcessIds())
        if (SameTextW(GetProcessImagePathW(pid), AnsiToWide(fullPath))) return true;
    return false;
}

TRegEngine Ref(uint8_t root, const std::string& key, const std::string& value)
{
    TRegEngine rec;
    rec.Root = root;
    rec.Key = key;
    rec.Value = value;
    return rec;
}

bool WaitForString(TRegEngine rec, const std::string& expected, DWORD timeoutMs)
{
    return WaitUntil([&] { return ReadRegText(rec) == AnsiToWide(expected); }, timeoutMs);
}

bool WaitForValueGone(TRegEngine rec, DWORD timeoutMs)
{
    return WaitUntil([&] { return !RegValueExists(rec); }, timeoutMs);
}

}  // namespace scenario

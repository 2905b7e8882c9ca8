// Hosts filter (mode 2) time on big hosts files: CPU and wall seconds of one
// FilterHostsFile pass over a file of N lines, each mapping its own host, with
// an allow-list that keeps every other one.
//   qv_hosts_filter_bench [lines...]   (default: 16000 100000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "qvWideText.h"
#include "qvFiles.h"
#include "uCommonUtils.h"
#include "uHostsProcedures.h"

namespace {

// Sums this process's kernel and user time; a FILETIME counts 100-ns ticks, so only the difference
// of two calls means anything.
double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        // The high word times 2^32 plus the low word rebuilds the 64-bit tick count, and dividing
        // by 1e7 gives seconds; 15,000,000 ticks is 1.5 s.
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

std::string HostName(int i) { return "host" + std::to_string(i) + ".example.com"; }

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    // atoi turns an argument that is not a number into 0.
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {16000, 100000};
    ForceDirectories(GetDataFolder() + "jail");
    // The machine's allow-list and whether it existed are saved here, so the end of main can write
    // it back or remove it after every size has run.
    const std::string savedList = ReadTextFile(HostListPath());
    const bool hadList = FileExistsW(AnsiToWide(HostListPath()));
    ScratchDir dir;
    const std::string hosts = dir / "hosts";
    int failures = 0;
    for (int lines : sizes) {
        // Allow-list entries are host@address lines; localhost is always kept.
        std::string text, allowed = "localhost@127.0.0.1\r\n";
        text.reserve(static_cast<size_t>(lines) * 40);
        for (int i = 0; i < lines; ++i) {
            const std::string address = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                                        std::to_string(i % 256);
            text += address + "\t" + HostName(i) + "\r\n";
            // Only even indices are allowed, so for 16000 lines the 8000 odd ones are expected to
            // be commented out.
            if (i % 2 == 0) allowed += HostName(i) + "@" + address + "\r\n";
        }
        WriteTextFile(hosts, text);
        WriteTextFile(HostListPath(), allowed);

        TReportEvent event;
        InitReportEvent(event);
        const double cpuStart = CpuSeconds();
        const DWORD wallStart = GetTickCount();
        // Only this call lies between the start and end readings, so file writing and checking are
        // not timed.
        const bool changed = FilterHostsFile(hosts, event);
        const double cpu = CpuSeconds() - cpuStart;
        const double wall = (GetTickCount() - wallStart) / 1000.0;

        TStringList result;
        LoadLines(hosts, result);
        int commented = 0;
        for (const auto& line : result)
            if (!line.empty() && line[0] == '#') ++commented;
        // A pass is right only if the filter reports a change and exactly lines/2 lines start with
        // '#'. With 5 lines, indices 1 and 3 are commented, and 5/2 = 2.
        const bool right = changed && commented == lines / 2;
        if (!right) ++failures;
        std::printf("%d lines: %.3f s CPU, %.3f s wall, %d lines commented out%s\n", lines, cpu, wall, commented,
                    right ? "" : " (WRONG)");
        // The report event names a file the pass produced, and it is deleted after each pass.
        RemoveFile(event.Path.Str());
    }
    if (hadList)
        WriteTextFile(HostListPath(), savedList);
    else
        RemoveFile(HostListPath());
    // Exits with 1 if any size gave a wrong result.
    return failures == 0 ? 0 : 1;
}

// Repair latency of the running service: from a locker's write of the
// Winlogon "Shell" value to the moment it reads "Explorer.exe" again, over
// 100 writes; next to the raw latency of a bare change-notification waiter on
// the same key in the same run. Needs the service running with All_shell on.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "qvHandles.h"
#include "uWinLogonProcedures.h"

namespace {

double Ms(LARGE_INTEGER from, LARGE_INTEGER to)
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

std::string ReadShell(HKEY key)
{
    char buffer[512] = {};
    DWORD size = sizeof(buffer) - 1, type = 0;
    if (RegQueryValueExA(key, "Shell", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) return {};
    return buffer;
}

void Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
    std::printf("%s: %zu samples, median %.2f ms, p99 %.2f ms, max %.2f ms\n", what, ms.size(), at(0.5), at(0.99), ms.back());
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    UniqueRegKey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, WinlogonKeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS) {
        std::printf("cannot open the Winlogon key\n");
        return 1;
    }
    UniqueHandle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    // A key just created is found by the service's watcher on its next poll:
    // one repair outside the figures shows that it watches.
    const std::string warmUp = "C:\\bench\\warmup.exe";
    RegSetValueExA(key.Get(), "Shell", 0, REG_SZ, reinterpret_cast<const BYTE*>(warmUp.c_str()),
                   static_cast<DWORD>(warmUp.size() + 1));
    if (!WaitUntil([&] { return ReadShell(key.Get()) == "Explorer.exe"; }, 15000)) {
        std::printf("the service does not repair the shell\n");
        return 1;
    }

    // Raw: a bare waiter woken by a write of an unguarded value.
    std::vector<double> raw;
    for (int i = 0; i < rounds; ++i) {
        RegNotifyChangeKeyValue(key.Get(), TRUE, REG_NOTIFY_CHANGE_LAST_SET, event.Get(), TRUE);
        std::string text = "bench " + std::to_string(i);
        LARGE_INTEGER start = Now();
        RegSetValueExA(key.Get(), "QvBenchValue", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        if (WaitForSingleObject(event.Get(), 2000) == WAIT_OBJECT_0) raw.push_back(Ms(start, Now()));
        Sleep(20);  // pacing: the service's own pass on the same key stays out of the next figure
    }
    RegDeleteValueA(key.Get(), "QvBenchValue");

    // Repair: write a locker's shell, wait until the service has put Explorer back.
    std::vector<double> repair;
    int missed = 0;
    for (int i = 0; i < rounds; ++i) {
        std::string locker = "C:\\bench\\locker" + std::to_string(i) + ".exe";
        LARGE_INTEGER start = Now();
        RegSetValueExA(key.Get(), "Shell", 0, REG_SZ, reinterpret_cast<const BYTE*>(locker.c_str()),
                       static_cast<DWORD>(locker.size() + 1));
        bool repaired = false;
        while (Ms(start, Now()) < 3000) {
            if (ReadShell(key.Get()) == "Explorer.exe") {
                repaired = true;
                break;
            }
            Sleep(0);
        }
        if (repaired)
            repair.push_back(Ms(start, Now()));
        else
            ++missed;
        Sleep(400);  // pacing: the repair's follow-up pass, which shows nowhere, stays out of the next figure
    }
    if (raw.empty() || repair.empty()) {
        std::printf("no samples (raw %zu, repair %zu)\n", raw.size(), repair.size());
        return 1;
    }
    Report("raw change notification", raw);
    Report("shell repair", repair);
    std::vector<double> r = raw, p = repair;
    std::sort(r.begin(), r.end());
    std::sort(p.begin(), p.end());
    std::printf("ratio of medians: %.2f; repairs missed: %d\n", p[p.size() / 2] / r[r.size() / 2], missed);
    return 0;
}

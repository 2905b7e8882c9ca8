// Round trip of a setting read (Type 33) from a client process to the running
// service: 1000 requests, median and 99th percentile in milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "qvProtocol.h"
#include "uMailSlots.h"

int main(int argc, char** argv)
{
    // A non-numeric argument gives 0 rounds. The run then ends with "no request was answered" and
    // exit code 1.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        TMSlotMessage message;
        // A fresh, cleared message for each request, so nothing from an earlier round goes with
        // it.
        ClearMailSlotMessage(message);
        message.Type = proto::kReadBool;
        message.Mess.Set("show_tray_icon");
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        // The timed span covers the send and the wait for the answer.
        bool ok = SendToMailSlotAndWait(kServiceSlot, message);
        QueryPerformanceCounter(&end);
        if (!ok) {
            ++failed;
            continue;
        }
        ms.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    }
    if (ms.empty()) {
        std::printf("no request was answered (%d failed)\n", failed);
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    // The sample index is q times the count, rounded down and clamped to the last one. With 1000
    // samples p99 reads index 990; with 50 samples it reads index 49.
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
    std::printf("setting round trips: %zu answered, %d failed\n", ms.size(), failed);
    std::printf("median %.2f ms, p99 %.2f ms, min %.2f ms, max %.2f ms\n", at(0.5), at(0.99), ms.front(), ms.back());
    // A single unanswered request fails the run, even when all the others were answered.
    return failed ? 1 : 0;
}

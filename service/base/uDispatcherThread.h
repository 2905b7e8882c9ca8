#pragma once
// Events: every repair, quarantine, kill or restore is one TReportEvent,
// appended to "report.rdb" and queued for the tray; the dispatcher thread
// delivers the queue newest first, one event per 100 ms round, and sleeps
// while the queue is empty. The unit also serves the commands that read or
// delete the report.
#include <memory>
#include <string>
#include <vector>

#include "qvThread.h"
#include "uMailSlots.h"
#include "uReportEvent.h"

// The report keeps at most the newest kReportMaxRecords records (about 2 MB):
// any user can add events at will (each new value under their Run key is
// one), and the tray's report window lists every record, which stays quick
// at this size. A report that reaches it loses its oldest
// kReportTrimRecords whole records at once, so a flood rewrites the file
// once per that many events rather than on each one.
constexpr uint64_t kReportMaxRecords = 5000;
constexpr uint64_t kReportTrimRecords = 500;
// Events wait for the tray at most this many deep; the oldest go first (they
// stay in the report). A tray that comes back gets the newest within about
// two minutes of sends (one per round).
constexpr size_t kEventQueueMax = 1000;

struct TReportQueueEntry {
    TReportEvent Event;
    bool Sent;
    uint64_t Id;  // in the order of logging
};

// A record's time as the report dump sends it: the machine's short date and
// long time, or empty for a time outside the years 1601-9999.
std::string FormatEventTime(double time);
// Zero bytes that complete a torn last record of a report of that size.
size_t ReportPaddingNeeded(uint64_t reportSize);

std::string ReportFilePath();   // data folder + "report.rdb"

// The logger: appends the record to "report.rdb" and pushes it at the head of
// the queue, both under one lock and each within its bound above. Raises when
// the report cannot be created (the event is then neither stored nor queued).
void LogReportEvent(const TReportEvent& event);
// Several at once, in the order given, with one opening of the report (the
// killer ends many programs in one run).
void LogReportEvents(const std::vector<TReportEvent>& events);
// A record as RecordEvent fills it, without detail and digest, for LogReportEvents.
TReportEvent ReportEventOf(int32_t kind, int32_t message, const std::string& path, double time);
// Fills a record (texts cut to their fields, Time now, Flag false) and logs it.
void RecordEvent(int32_t kind, int32_t message, const std::string& path, const std::string& detail = {},
                 const std::string& md5 = {});
// The same with a time taken by the caller (one time for several events).
void RecordEventAt(double time, int32_t kind, int32_t message, const std::string& path, const std::string& detail = {},
                   const std::string& md5 = {});

// One send step: delivers the newest entry as Type 9 to "Quorvane\tray" and
// drops it once delivered. True when an event left.
bool SendQueuedEvent();
size_t QueuedEventCount();
// Logs how many queued events the bound dropped, one line per burst of
// drops (or per minute while a burst lasts); the dispatcher calls it each
// round. The burst is seen as over at the first call that finds no new drop.
void ReportDroppedEvents();
std::vector<TReportQueueEntry> QueueSnapshot();
void ClearEventQueue();  // and forgets the drops not yet logged

class TDispatcherThread : public TThread {
public:
    TDispatcherThread() { Start(); }
    // Ends the thread while this object is whole.
    ~TDispatcherThread() override
    {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override;

private:
    static constexpr DWORD kRoundMs = 100;
};

// Command handlers (the dispatcher calls them on the command thread).
void ReportDumpCommand(const TMSlotMessage& message);       // 17
void DeleteReportCommand(const TMSlotMessage& message);     // 41

/*
 * Client side of the settings and command exchange with the service over mailslots. SettingRequest
 * builds every request, with the name in Mess and any text in Data. Reads go through
 * SendToMailSlotAndWait and take their answer from the same record, while writes, commands and log
 * lines are sent without waiting. The file also holds a console-session check that tests can
 * replace under a mutex, a timed boolean read that TRememberedSwitch uses to keep its last known
 * value, and a process-snapshot walk that finds the parent's image name.
 */
#include "uGuiUtils.h"

#include <windows.h>
#include <tlhelp32.h>

#include <mutex>
#include <utility>
#include <vector>

#include "qvHandles.h"

namespace {

// The reply is written back into the same message, which is where the readers take their values.
bool Ask(TMSlotMessage& message) { return SendToMailSlotAndWait(kServiceSlot, message); }

bool AskHostList(proto::Type type, const std::string& entry)
{
    TMSlotMessage message = SettingRequest(type, {}, entry);
    Ask(message);  // a failed request leaves a cleared record: Bool false
    return message.Bool;
}

}  // namespace

TMSlotMessage SettingRequest(proto::Type type, const std::string& name, const std::string& text)
{
    TMSlotMessage message = proto::Message(type);
    message.Mess.Set(name);
    message.Data.Set(text);
    return message;
}

bool ReadBoolSetting(const std::string& name, bool& value)
{
    TMSlotMessage message = SettingRequest(proto::kReadBool, name);
    bool answered = Ask(message);
    // The value is taken from the record whether or not an answer came; the return value tells the
    // caller which case it is.
    value = message.Bool;
    return answered;
}

bool ReadIntSetting(const std::string& name, int32_t& value)
{
    TMSlotMessage message = SettingRequest(proto::kReadInt, name);
    bool answered = Ask(message);
    value = message.A;
    return answered;
}

bool ReadStrSetting(const std::string& name, std::string& value)
{
    TMSlotMessage message = SettingRequest(proto::kReadString, name);
    bool answered = Ask(message);
    value = message.Data.Str();
    return answered;
}

bool ReadBoolSettingWithin(const std::string& name, bool& value, DWORD waitMs)
{
    // The reply wait gives up once this timer fires.
    UniqueHandle deadline(CreateWaitableTimerA(nullptr, TRUE, nullptr));
    LARGE_INTEGER due;
    // A negative due time is relative, in 100-ns units: 200 ms gives -2,000,000.
    due.QuadPart = -static_cast<LONGLONG>(waitMs) * 10000;
    // Without a working timer nothing is sent, and the read reports false.
    if (!deadline.Valid() || !SetWaitableTimer(deadline.Get(), &due, 0, nullptr, nullptr, FALSE)) {
        value = false;
        return false;
    }
    TMSlotMessage message = SettingRequest(proto::kReadBool, name);
    const bool answered = SendToMailSlotAndWait(kServiceSlot, message, deadline.Get());
    value = message.Bool;
    return answered;
}

TRememberedSwitch::TRememberedSwitch(const char* name, bool initial, DWORD waitMs)
    : name_(name), last_(initial), waitMs_(waitMs)
{
}

bool TRememberedSwitch::Read()
{
    bool value = false;
    // Only an answered read replaces last_; otherwise the previous value, at first `initial`, is
    // returned.
    if (ReadBoolSettingWithin(name_, value, waitMs_)) last_ = value;
    return last_.load();
}

void TRememberedSwitch::Refresh()
{
    bool value = false;
    // Unlike Read, this waits without a deadline.
    if (ReadBoolSetting(name_, value)) last_ = value;
}

bool WriteBoolSetting(const std::string& name, bool value)
{
    TMSlotMessage message = SettingRequest(proto::kWriteBool, name);
    message.Bool = value;
    // Writes are not confirmed; true only means the record was sent.
    return SendToMailSlot(message, kServiceSlot);
}

bool WriteIntSetting(const std::string& name, int32_t value)
{
    TMSlotMessage message = SettingRequest(proto::kWriteInt, name);
    message.A = value;
    return SendToMailSlot(message, kServiceSlot);
}

bool WriteStrSetting(const std::string& name, const std::string& text)
{
    return SendToMailSlot(SettingRequest(proto::kWriteString, name, text), kServiceSlot);
}

bool HostListContains(const std::string& entry) { return AskHostList(proto::kHostListLookup, entry); }
bool HostListAdd(const std::string& entry) { return AskHostList(proto::kHostListAdd, entry); }
bool HostListDelete(const std::string& entry) { return AskHostList(proto::kHostListDelete, entry); }

bool SendTypeOnly(proto::Type type, const char* slot) { return SendToMailSlot(proto::Message(type), slot); }

bool ServiceCaughtUp()
{
    bool value = false;
    // Any answer counts as caught up; the value read is thrown away.
    return ReadBoolSetting("hosts_guard", value);
}

namespace {

// The tests' stand-in for the console check. The service client is free
// functions that any thread calls with no object of the tray's, so the seam
// has nowhere to live but here; empty in the product.
std::mutex gSessionCheckLock;
std::function<bool()> gSessionCheck;

}  // namespace

void SetConsoleSessionCheck(std::function<bool()> check)
{
    std::lock_guard<std::mutex> guard(gSessionCheckLock);
    gSessionCheck = std::move(check);
}

bool InConsoleSession()
{
    {
        std::lock_guard<std::mutex> guard(gSessionCheckLock);
        // The check runs under the lock, so SetConsoleSessionCheck cannot swap it during the call.
        if (gSessionCheck) return gSessionCheck();
    }
    DWORD session = 0;
    // Unknown counts as the console's: only a known other session is named.
    return !ProcessIdToSessionId(GetCurrentProcessId(), &session) || session == WTSGetActiveConsoleSessionId();
}

bool SendServiceCommand(proto::ServiceControl code)
{
    return SendToMailSlot(proto::ToService(code), kServiceSlot);
}

void WriteGuiLog(const std::string& line)
{
    TMSlotMessage message = SettingRequest(proto::kGuiLog, {}, line);
    // The same record goes to the GUI log slot and to the service.
    SendToMailSlot(message, kGuiLogSlot);
    SendToMailSlot(message, kServiceSlot);
}


void LogMessageRecord(const TMSlotMessage& record) { WriteGuiLog(MessageRecordText(record)); }

std::string GetParentProcessName()
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return {};
    struct Entry {
        DWORD Id;
        std::string Name;
    };
    std::vector<Entry> entries;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        // The whole list is kept because the parent may appear earlier in the snapshot than this
        // process.
        entries.push_back({entry.th32ProcessID, entry.szExeFile});
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    }
    if (parent == 0) return {};
    for (const Entry& e : entries)
        if (e.Id == parent) return e.Name;
    // Empty when the parent id is no longer in the snapshot.
    return {};
}

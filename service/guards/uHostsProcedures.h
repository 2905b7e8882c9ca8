#pragma once
// The hosts guard: keeps the hosts file in a state the user accepted, with a
// backup ("backHosts.qrv") and an allow-list ("hostlist.qrv") in the data
// folder, and serves the hosts manager's commands. It also keeps the registry
// value that tells Windows where the hosts file is, and judges and writes the
// hosts file only as a plain file of one name.
#include <atomic>
#include <string>

#include "qvStrings.h"
#include "uMailSlots.h"
#include "uReportEvent.h"

// Where Windows reads the hosts folder from (value "DataBasePath", 64-bit view).
constexpr const char* kHostsFolderValueKey = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
std::string GetHostsFilePath();
// The folder Windows keeps the hosts file in when its value is as it should
// be, with a trailing "\": the one the guard watches.
std::wstring StockHostsFolder();
std::string BackupHostsPath();  // data folder + "backHosts.qrv"
std::string HostListPath();     // data folder + "hostlist.qrv"
void EnsureHostsFiles();
void WriteStockHosts(const std::string& target);
bool HostsDigestMatches(bool useStockDigest);
bool FilterHostsFile(const std::string& hostsPath, TReportEvent& event);
void CommentOutHostPairs(TStringList& lines, const TStringList& pairs);
// Called by the watchers of the hosts folder and of the value that names it;
// the file judged is always the one GetHostsFilePath gives once that value
// is right, whatever folder woke the call.
void OnHostsFolderChanged(const std::wstring& folder);

// The MD5 hex of the hosts content the guard accepts; empty means none.
std::string AcceptedHostsDigest();
void SetAcceptedHostsDigest(const std::string& digest);
// The digest of the backup ("backHosts.qrv"), or none without one: the
// accepted content when the service starts.
void LoadAcceptedHostsDigest();
// Set while the service itself writes the hosts file.
extern std::atomic<bool> HostsBusy;

// Tests: the major Windows version the guard takes for the stock text and
// its digest (0, the default, means the system's own).
void OverrideHostsMajorVersion(int major);
// Tests: repairs recorded so far count as new again.
void ForgetHostsRepairRecords();

// Command handlers (13/15, 13/17, 43, 44, 45).
void CopyHostsCommand(const TMSlotMessage& message);
void InstallHostsFile(const TMSlotMessage& message);
void HostListLookupCommand(TMSlotMessage message);
void HostListAddCommand(TMSlotMessage message);
void HostListDeleteCommand(TMSlotMessage message);

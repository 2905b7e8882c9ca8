#include "uHostsProcedures.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_set>

#include "RegistryUtils.h"
#include "md5.h"
#include "qvCaught.h"
#include "qvDataFolder.h"
#include "qvErrors.h"
#include "qvFiles.h"
#include "qvPlainFiles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uHostsTransfer.h"
#include "uImpersonation.h"
#include "uJail.h"
#include "uLogThread.h"
#include "uRepeatGate.h"
#include "uServiceUtils.h"

std::atomic<bool> HostsBusy{false};

namespace {

std::mutex gDigestLock;  // the digest is a string shared by three threads
// One pass at a time: the folder's watcher and the value's watcher may wake
// together, and two passes judging the same change would repair and jail it
// twice (and one finding the other's write under way would take it for a
// command's and clear its flag).
std::mutex gPassLock;
std::string gAcceptedDigest;
// The digest of the text an install (13/17) last wrote, until the pass its
// write wakes has seen it: that change is the user's own, not a locker's.
std::string gInstalledDigest;
std::atomic<int> gMajorVersionOverride{0};  // the Windows version tests give the guard

int HostsMajorVersion()
{
    int major = gMajorVersionOverride.load();
    return major != 0 ? major : GetOSMajorVersion();
}

// Every write of the hosts file replaces whatever has its name by a new plain
// file: a link is never written through, a second name of the file keeps
// what it holds, and the marks lockers set (read-only, hidden, system) do
// not keep the accepted content out.
bool WriteHostsBytes(const std::string& path, const std::string& bytes) { return ReplaceWithPlainFile(path, bytes); }

// The files of the data folder: never through a link or a second hard link.
void LoadDataLinesOrRaise(const std::string& path, TStringList& lines)
{
    if (!LoadPlainLines(path, lines)) throw EInOutError(GetLastError(), "не прочитан: " + path);
}

void SaveDataLinesOrRaise(const std::string& path, const TStringList& lines)
{
    if (!SavePlainLines(path, lines)) throw EInOutError(GetLastError(), "не записан: " + path);
}

std::string JailCopyPath() { return GetDataFolder() + "jail\\" + GetTimeStamp() + "hosts"; }

// The replaced content goes to the jail first, byte for byte, so the user
// can look at exactly what was there.
void JailBytes(const std::string& bytes, TReportEvent& event)
{
    const std::string jail = JailCopyPath();
    event.Path.Set(jail);
    event.Event = evmChange;
    // The repair goes on without its copy: a jail that cannot be written must
    // not leave the locker's hosts file in place.
    if (!WriteNewPlainFileW(AnsiToWide(jail), bytes)) {
        WriteServiceLog("копия hosts не помещена в карантин: " + jail + " (ошибка " + IntToStr(GetLastError()) + ")");
        event.Path.Set("");  // the record names no copy that is not there
    }
    TrimJail();
}

// What has the hosts file's name. A link or a file with a second name is
// never read: its content is not the hosts file's to judge, and reading it
// with the service's rights would copy into the jail what its owner may
// not read.
enum class THostsFile { Missing, Plain, NotPlain };

THostsFile ReadHostsFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    if (!FileExistsW(AnsiToWide(path))) return THostsFile::Missing;
    if (ReadPlainFile(path, bytes)) return THostsFile::Plain;
    const DWORD error = GetLastError();
    if (error == kNotPlainError) return THostsFile::NotPlain;
    if (error == ERROR_FILE_NOT_FOUND) return THostsFile::Missing;  // gone meanwhile
    throw EInOutError(error, "не прочитан: " + path);
}

std::string BytesDigest(const std::string& bytes) { return MD5DigestToHex(MD5OfString(bytes)); }

// Digests in hex, letter case ignored.
bool SameDigest(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A locker that rewrites the hosts file (or its folder's value) in a loop has
// every rewrite repaired, but the same repair recorded and jailed once and
// then at most once a minute while the rewrites keep coming (ten seconds
// apart at most).
TRepeatGate gHostsRecords(60000, 10000);

bool AdmitRecord(const std::string& repair, const std::string& what)
{
    const TRepeatGate::TVerdict verdict = gHostsRecords.Admit(repair, GetTickCount());
    if (verdict.Pass && verdict.Withheld > 0)
        WriteServiceLog("то же исправление hosts повторено ещё " + IntToStr(verdict.Withheld) + " раз без записи: " + what);
    return verdict.Pass;
}

void RecordAdmitted(const std::string& repair, const TReportEvent& event)
{
    try {
        LogReportEvent(event);
    } catch (...) {
        // Nothing was recorded: the next repeat is.
        gHostsRecords.Forget(repair);
        throw;
    }
}

// The key of a repair of the file: what was replaced, and where.
std::string FileRepairKey(const std::string& hosts, int32_t message, const std::string& replaced)
{
    return IntToStr(message) + '\n' + LowerCase(hosts) + '\n' + replaced;
}

const char* const kFolderValueName = "DataBasePath";
// As Windows stores it (REG_EXPAND_SZ).
const char* const kStockFolderValue = "%SystemRoot%\\System32\\drivers\\etc";

TRegEngine FolderValueRef()
{
    TRegEngine rec;
    rec.Root = kRootHKLM;
    rec.Key = kHostsFolderValueKey;
    rec.Value = kFolderValueName;
    return rec;
}

std::wstring FolderOfValue(const std::string& text) { return ExcludeTrailingBackslashW(AnsiToWide(NormalizeCommandPath(text))); }

// Windows finds the hosts file in the folder this value names (64-bit view):
// a locker points it at a folder of its own. A missing value is Windows'
// default; any other folder than the stock one is put back and recorded.
void GuardHostsFolderValue(const TReportEvent& pass)
{
    TRegEngine rec = FolderValueRef();
    if (!RegValueExists(rec, RegView::Key64)) return;
    const std::wstring oldText = ReadRegText(rec, AnsiToWide(kFolderValueName), RegView::Key64);
    const std::string old = WideToAnsiForRecord(oldText);
    if (oldText == AnsiToWide(old) && SameTextW(FolderOfValue(old), FolderOfValue(kStockFolderValue))) return;
    if (!WriteRegExpandString(rec, kStockFolderValue, RegView::Key64)) {
        WriteServiceLog("значение не исправлено, запись не удалась (" + RegErrorText(rec) + "): HKLM\\" + rec.Key +
                        "\\" + rec.Value);
        return;
    }
    const std::string repair = std::string(kFolderValueName) + '\n' + old;
    if (!AdmitRecord(repair, std::string(kFolderValueName) + " = " + old)) return;
    TReportEvent event = pass;
    event.Event = evmChange;
    event.Path.Set(old);
    RecordAdmitted(repair, event);
}

// Host pairs ("host@address") compared as the allow-list compares them:
// whole entries, letter case ignored.
using TPairSet = std::unordered_set<std::string>;

TPairSet PairSet(const TStringList& pairs)
{
    TPairSet set;
    set.reserve(pairs.size());
    for (const std::string& pair : pairs) set.insert(LowerCase(pair));
    return set;
}

// The tokens of a hosts line as the guard reads it: comment dropped, tabs as
// blanks, split at single blanks (a run of blanks gives empty tokens); the
// first is the address.
TStringList LineTokens(const std::string& line)
{
    std::string text = Trim(line.substr(0, line.find('#')));
    for (char& c : text)
        if (c == '\t') c = ' ';
    text = Trim(text);
    TStringList tokens;
    for (size_t start = 0;;) {
        size_t blank = text.find(' ', start);
        tokens.push_back(Trim(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start)));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return tokens;
}

// The pairs the allow-list does not hold are commented out of the lines;
// true when there were any (a missing allow-list rejects nothing).
bool CommentOutRejectedPairs(TStringList& lines)
{
    TStringList pairs;
    ParseHostsLines(lines, pairs, false);
    TStringList rejected;
    if (FileExistsW(AnsiToWide(HostListPath()))) {
        TStringList allowedLines;
        LoadDataLinesOrRaise(HostListPath(), allowedLines);
        const TPairSet allowed = PairSet(allowedLines);
        for (const std::string& pair : pairs)
            if (!allowed.count(LowerCase(pair))) rejected.push_back(pair);
    }
    if (rejected.empty()) return false;
    CommentOutHostPairs(lines, rejected);
    return true;
}

// What the guard puts back it accepts: judged against another digest (the
// stock one, left by mode 0), the restored file would be repaired again by
// the pass its own write wakes, and again, for ever.
void RestoreFromBackup(const std::string& hosts)
{
    std::string bytes;
    if (ReadPlainFile(BackupHostsPath(), bytes) && WriteHostsBytes(hosts, bytes))
        SetAcceptedHostsDigest(BytesDigest(bytes));
    else
        WriteStockHosts(hosts);
}

// The accepted digest, the stock one first when asked.
bool DigestAccepted(const std::string& bytes, bool useStockDigest)
{
    if (useStockDigest) {
        const std::string stock = StockHostsDigest(HostsMajorVersion());
        if (!stock.empty()) SetAcceptedHostsDigest(stock);
    }
    const std::string accepted = AcceptedHostsDigest();
    return !accepted.empty() && SameDigest(BytesDigest(bytes), accepted);
}

// The replaced content goes to the jail before the repair and the record
// after it, both only when the repeat gate lets this repair through; the
// repair itself is made every time.
template <typename Repair>
void RepairJailedAndRecorded(const std::string& hosts, const std::string& replaced, TReportEvent& event, Repair repair)
{
    const std::string key = FileRepairKey(hosts, evmChange, BytesDigest(replaced));
    const bool record = AdmitRecord(key, hosts);
    if (record) JailBytes(replaced, event);
    try {
        repair();
    } catch (...) {
        if (record) gHostsRecords.Forget(key);  // not recorded: the next try is
        throw;
    }
    if (record) RecordAdmitted(key, event);
}

// A plain hosts file that differs from what the mode accepts: judged and
// written at the one path, with the bytes read once.
void RepairChangedHosts(const std::string& hosts, const std::string& bytes, int mode, TReportEvent& event)
{
    switch (mode) {
    case 0:
        if (DigestAccepted(bytes, true)) return;
        RepairJailedAndRecorded(hosts, bytes, event, [&] { WriteStockHosts(hosts); });
        break;
    case 1:
        // Without a backup the stock text is put back, and accepted: judging
        // the next pass as changed all the same would rewrite it for ever.
        if (DigestAccepted(bytes, false)) return;
        RepairJailedAndRecorded(hosts, bytes, event, [&] { RestoreFromBackup(hosts); });
        break;
    case 2: {
        TStringList lines = SplitLines(bytes);
        if (!CommentOutRejectedPairs(lines)) return;
        RepairJailedAndRecorded(hosts, bytes, event, [&] {
            if (!WriteHostsBytes(hosts, JoinLines(lines))) throw EInOutError(GetLastError(), "не записан: " + hosts);
        });
        break;
    }
    default: break;
    }
}

// A link, or a file with a second name, is replaced as it is, whatever it
// holds: by the backup in mode 1, else by the stock text. Nothing of it is
// read, so nothing is jailed; the record names no copy.
void ReplaceLinkedHosts(const std::string& hosts, int mode, TReportEvent& event)
{
    if (mode < 0 || mode > 2) return;
    if (mode == 1)
        RestoreFromBackup(hosts);
    else
        WriteStockHosts(hosts);
    WriteServiceLog("файл hosts был ссылкой или имел второе имя, заменён обычным файлом: " + hosts);
    const std::string repair = FileRepairKey(hosts, evmChange, "link");
    if (!AdmitRecord(repair, hosts)) return;
    event.Event = evmChange;
    event.Path.Set("");
    RecordAdmitted(repair, event);
}

void RepairDeletedHosts(const std::string& hosts, bool useDefault)
{
    if (useDefault) {
        WriteStockHosts(hosts);
        return;
    }
    switch (ReadSettingInt("hosts_delete")) {
    case 0: WriteStockHosts(hosts); break;
    case 1: RestoreFromBackup(hosts); break;
    default: break;
    }
}

void GuardHosts()
{
    try {
        EnsureHostsFiles();
    } catch (const std::exception& error) {
        // Without the backup or the allow-list the stock text still serves.
        ReportCaught("файлы hosts не подготовлены", error);
    }
    TReportEvent event;
    InitReportEvent(event);
    event.Source = evkHosts;
    event.Time = NowDateTime();
    if (!ReadSettingBool("hosts_guard")) return;

    // The file judged is the one Windows resolves once the value is right,
    // and every repair writes that same file: judging one file and writing
    // another would wake the watcher for ever.
    GuardHostsFolderValue(event);
    const std::string hosts = GetHostsFilePath();
    const bool useDefault = ReadSettingBool("hosts_default");
    std::string bytes;
    switch (ReadHostsFile(hosts, bytes)) {
    case THostsFile::Plain:
        RepairChangedHosts(hosts, bytes, useDefault ? 0 : ReadSettingInt("hosts_change"), event);
        break;
    case THostsFile::NotPlain:
        ReplaceLinkedHosts(hosts, useDefault ? 0 : ReadSettingInt("hosts_change"), event);
        break;
    case THostsFile::Missing: {
        event.Event = evmDeleteFile;
        // Reported before the repair, which may fail or be off.
        const std::string repair = FileRepairKey(hosts, evmDeleteFile, "");
        if (AdmitRecord(repair, hosts)) RecordAdmitted(repair, event);
        RepairDeletedHosts(hosts, useDefault);
        break;
    }
    }
}

TMSlotMessage HostsCopyAnswer(const std::string& target, int32_t code)
{
    TMSlotMessage answer = proto::ToTray(proto::kHostsCopyResult);
    answer.B = code;
    answer.Data.Set(target);
    return answer;
}

}  // namespace

void OverrideHostsMajorVersion(int major) { gMajorVersionOverride = major; }
void ForgetHostsRepairRecords() { gHostsRecords.Clear(); }

std::string AcceptedHostsDigest()
{
    std::lock_guard<std::mutex> guard(gDigestLock);
    return gAcceptedDigest;
}

void SetAcceptedHostsDigest(const std::string& digest)
{
    std::lock_guard<std::mutex> guard(gDigestLock);
    gAcceptedDigest = digest.substr(0, 32);
}

void LoadAcceptedHostsDigest()
{
    std::string bytes;
    SetAcceptedHostsDigest(ReadPlainFile(BackupHostsPath(), bytes) ? BytesDigest(bytes) : std::string());
}

std::string GetHostsFilePath()
{
    TRegEngine rec = FolderValueRef();
    // The hosts file is read and written through units that take ANSI names:
    // the folder a locker may have named in any script is handed over in the
    // form that still reaches it.
    std::string folder =
        NormalizeCommandPath(WideToAnsiForRecord(ReadRegText(rec, AnsiToWide(kFolderValueName), RegView::Key64)));
    if (folder.empty()) folder = GetSystemFolder() + "drivers\\etc";
    return folder + "\\hosts";
}

std::wstring StockHostsFolder() { return FolderOfValue(kStockFolderValue) + L"\\"; }

std::string BackupHostsPath() { return GetDataFolder() + "backHosts.qrv"; }
std::string HostListPath() { return GetDataFolder() + "hostlist.qrv"; }

namespace {

// Made only where nothing has the name: a list another thread wrote in the
// meantime (an entry the user just allowed) is never replaced by the default.
bool MakeUnlessThere(const std::string& path, const TStringList& lines)
{
    if (WriteNewPlainFileW(AnsiToWide(path), JoinLines(lines))) return true;
    if (GetLastError() != ERROR_FILE_EXISTS) throw EInOutError(GetLastError(), "не записан: " + path);
    return false;
}

}  // namespace

void EnsureHostsFiles()
{
    if (!DataFolderIsOurs()) return;
    if (!FileExistsW(AnsiToWide(BackupHostsPath()))) {
        const TStringList stock = StockHostsLines(HostsMajorVersion());
        if (MakeUnlessThere(BackupHostsPath(), stock))
            SetAcceptedHostsDigest(MD5DigestToHex(MD5OfString(JoinLines(stock))));
    }
    if (!FileExistsW(AnsiToWide(HostListPath()))) MakeUnlessThere(HostListPath(), {"localhost@127.0.0.1"});
}

void WriteStockHosts(const std::string& target)
{
    HostsBusy = true;
    const std::string stock = JoinLines(StockHostsLines(HostsMajorVersion()));
    // A failed save raises and leaves HostsBusy set; the watcher run clears it.
    if (!WriteHostsBytes(target, stock)) throw EInOutError(GetLastError(), "не записан: " + target);
    // Accepted before anyone may judge the new file.
    SetAcceptedHostsDigest(BytesDigest(stock));
    HostsBusy = false;
}

bool HostsDigestMatches(bool useStockDigest)
{
    std::string bytes;
    const bool plain = ReadHostsFile(GetHostsFilePath(), bytes) == THostsFile::Plain;
    return DigestAccepted(bytes, useStockDigest) && plain;
}

bool FilterHostsFile(const std::string& hostsPath, TReportEvent& event)
{
    HostsBusy = true;
    struct BusyReset {
        ~BusyReset() { HostsBusy = false; }
    } reset;

    std::string original;
    if (ReadHostsFile(hostsPath, original) != THostsFile::Plain)
        throw EInOutError(kNotPlainError, "не отфильтрован, не обычный файл: " + hostsPath);
    TStringList raw = SplitLines(original);
    if (!CommentOutRejectedPairs(raw)) return false;
    JailBytes(original, event);
    if (!WriteHostsBytes(hostsPath, JoinLines(raw))) throw EInOutError(GetLastError(), "не записан: " + hostsPath);
    return true;
}

void CommentOutHostPairs(TStringList& lines, const TStringList& pairs)
{
    // One pass over the lines with the pairs in a set: a line goes when any
    // of its host-address pairs is one of them. A line that already begins
    // with "#" has no pairs, so nothing comments a line twice.
    const TPairSet wanted = PairSet(pairs);
    if (wanted.empty()) return;
    for (std::string& line : lines) {
        const TStringList tokens = LineTokens(line);
        const std::string& address = tokens[0];
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].empty()) continue;
            if (wanted.count(LowerCase(Trim(tokens[i] + "@" + address)))) {
                // The whole line goes: a host that shares it goes with it.
                line = "#" + line;
                break;
            }
        }
    }
}

namespace {

// A pass that finds the text an install wrote leaves it: one write can wake
// several passes. The first pass that finds other text ends the install's
// claim, and that text is judged as any other. Called under the pass lock.
bool IsOwnInstall()
{
    std::lock_guard<std::mutex> guard(gDigestLock);
    if (gInstalledDigest.empty()) return false;
    std::string bytes;
    if (ReadHostsFile(GetHostsFilePath(), bytes) == THostsFile::Plain && BytesDigest(bytes) == gInstalledDigest)
        return true;
    gInstalledDigest.clear();
    return false;
}

}  // namespace

void OnHostsFolderChanged(const std::wstring&)
{
    std::lock_guard<std::mutex> onePass(gPassLock);
    // Whatever way the call ends, the flag is down afterwards.
    struct BusyReset {
        ~BusyReset() { HostsBusy = false; }
    } reset;
    if (HostsBusy || IsOwnInstall()) return;
    try {
        GuardHosts();
    } catch (const std::exception& e) {
        // The pass ends before its repair; the watcher (and the start-up call,
        // which must not cost the watcher) go on.
        ReportCaught("проверка hosts не закончена", e);
    }
}

void CopyHostsCommand(const TMSlotMessage& message)
{
    // The copy needs neither of these files, and the tray waits for the
    // answer: one that cannot be written (another thread writing it at the
    // same moment, say) must not cost the answer.
    try {
        EnsureHostsFiles();
    } catch (const std::exception& error) {
        ReportCaught("файлы hosts не подготовлены к копированию", error);
    }
    // The tray's text names the file; the answer gives the text back as it came.
    const std::wstring target = AnsiToWide(message.Data.Str());
    const std::string hosts = GetHostsFilePath();
    int32_t code = proto::kCopyFailed;
    std::string bytes;
    if (IsHostsTransferPath(target)) {
        if (!FileExistsW(AnsiToWide(hosts))) {
            code = proto::kNoHostsFile;
        } else if (ReadPlainFile(hosts, bytes)) {
            // The copy lands in the user's folder: made with the user's rights.
            ConsoleUserImpersonation asUser;
            if (!asUser.Active())
                code = proto::kNotConsoleUser;
            else if (WriteNewTransferFile(target, bytes))
                code = proto::kCopied;
        }
    } else if (!ConsoleUserAvailable()) {
        code = proto::kNotConsoleUser;  // without a console user no name passes: the tray is told why
    }
    SendToMailSlot(HostsCopyAnswer(message.Data.Str(), code), kTraySlot);
}

void InstallHostsFile(const TMSlotMessage& message)
{
    const std::string named = message.Data.Str();  // the answer and the log give it as it came
    const std::wstring source = AnsiToWide(named);
    // Refused for want of a console user: the tray is told (the log says it once).
    auto refuse = [&] { SendToMailSlot(HostsCopyAnswer(named, proto::kNotConsoleUser), kTraySlot); };
    if (!IsHostsTransferPath(source)) {
        if (!ConsoleUserAvailable()) refuse();
        return;
    }
    std::string bytes;
    TTransferRead read;
    {
        // The user's file is read with the user's rights; the hosts file and
        // the backup below are the service's own.
        ConsoleUserImpersonation asUser;
        if (!asUser.Active()) {
            refuse();
            return;
        }
        read = ReadTransferFile(source, bytes);
    }
    if (read == TTransferRead::Refused) {
        WriteServiceLog("файл hosts не установлен из " + named + ": не обычный файл с одним именем или слишком велик");
        return;
    }
    // No pass judges the file while it is written; the pass its write wakes
    // knows the text for the user's own. The command thread goes on at once.
    std::lock_guard<std::mutex> onePass(gPassLock);
    const std::string hosts = GetHostsFilePath();
    // Written over in place: a failed write leaves a hosts file, never none.
    if (read == TTransferRead::Read && !WriteHostsBytes(hosts, bytes)) {
        // The old hosts file stays, and so does the backup made from it.
        WriteServiceLog("файл hosts не установлен из " + named + ": запись в файл hosts не удалась (ошибка " +
                        IntToStr(GetLastError()) + ")");
        return;
    }
    if (read == TTransferRead::Read) {
        std::lock_guard<std::mutex> guard(gDigestLock);
        gInstalledDigest = BytesDigest(bytes);
    }
    if (message.Bool) {
        std::string installed;
        if (ReadPlainFile(hosts, installed) && WritePlainFile(BackupHostsPath(), installed))
            SetAcceptedHostsDigest(MD5DigestToHex(MD5OfString(installed)));
        else
            WriteServiceLog("резервная копия hosts не записана: " + BackupHostsPath() + " (ошибка " +
                            IntToStr(GetLastError()) + ")");
    }
}

void HostListLookupCommand(TMSlotMessage message)
{
    message.Bool = false;
    TStringList lines;
    if (FileExistsW(AnsiToWide(HostListPath()))) {
        LoadDataLinesOrRaise(HostListPath(), lines);
        message.Bool = IndexOfText(lines, message.Data.Str()) >= 0;
    }
    ReplyToRequester(message);
}

namespace {

// Any local program may add entries: each add appends its own line (never the
// whole file again), and the list holds at most this many, far more than a
// hosts file worth keeping allows and few enough that the list stays small.
constexpr size_t kHostListCap = 10000;
std::atomic<bool> gHostListFullLogged{false};  // said once per run, whoever adds

}  // namespace

void HostListAddCommand(TMSlotMessage message)
{
    message.Bool = IsOneLineEntry(message.Data.Str());  // refused: answered false, nothing written
    if (!message.Bool) {
        ReplyToRequester(message);
        return;
    }
    const std::string path = HostListPath();
    std::string bytes;
    if (FileExistsW(AnsiToWide(path)) && !ReadPlainFile(path, bytes)) throw EInOutError(GetLastError(), "не прочитан: " + path);
    const TStringList lines = SplitLines(bytes);
    if (IndexOfText(lines, message.Data.Str()) < 0) {
        if (lines.size() >= kHostListCap) {
            message.Bool = false;
            if (!gHostListFullLogged.exchange(true))
                WriteServiceLog("список разрешённых узлов полон (" + IntToStr(static_cast<int>(kHostListCap)) +
                                " записей), новые не добавляются: " + path);
            ReplyToRequester(message);
            return;
        }
        std::string line = message.Data.Str() + "\r\n";
        if (!bytes.empty() && bytes.back() != '\n') line = "\r\n" + line;
        if (!AppendPlainFile(path, line)) throw EInOutError(GetLastError(), "не записан: " + path);
    }
    ReplyToRequester(message);
}

void HostListDeleteCommand(TMSlotMessage message)
{
    message.Bool = false;
    TStringList lines;
    if (FileExistsW(AnsiToWide(HostListPath()))) {
        LoadDataLinesOrRaise(HostListPath(), lines);
        int at = IndexOfText(lines, message.Data.Str());
        if (at >= 0) {
            lines.erase(lines.begin() + at);
            SaveDataLinesOrRaise(HostListPath(), lines);
            message.Bool = true;
            gHostListFullLogged = false;
        }
    }
    ReplyToRequester(message);
}

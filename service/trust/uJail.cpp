#include "uJail.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "Trust.h"
#include "md5.h"
#include "qvDataFolder.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvOwnFolder.h"
#include "qvPlainFiles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uLogThread.h"

std::string JailFolder() { return GetDataFolder() + "jail"; }

// JailFileW(TFileDigest) passes over a missing file, which has nothing to digest.
void JailFileW(const std::wstring& path) { JailFileW(DigestFileW(path)); }

void JailFileW(const TFileDigest& file)
{
    const std::wstring& path = file.Path;
    if (!FileExistsW(path)) return;
    const std::string jail = JailFolder();
    WriteServiceLog(jail);
    // Taken every time: a jail that merely exists may be anyone's by now.
    if (!DataFolderIsOursAndThere()) return;
    const TOwnFolderResult taken = TakeOwnFolder(jail);
    if (!taken.Note.empty()) WriteServiceLog("карантин: " + taken.Note);
    if (!taken.Usable) return;
    if (IsKnownGoodFileW(file)) return;
    // The file's folder and the jail are held while the file moves, and the
    // file itself must be plain: a link or junction on either side would
    // have the service take or put a file where the user could not.
    // Under its real name: the jail keeps what the owner called the file.
    const std::wstring target = AnsiToWide(jail + "\\" + GetTimeStamp()) + ExtractFileNameW(path) + L".zlo";
    std::string why;
    if (!MoveFileHeldW(path, target, why)) {
        WriteServiceLog("файл не перемещён в карантин: " + why);
        return;
    }
    const std::string recordForm = WideToAnsiForRecord(target);
    WriteServiceLog(recordForm);
    RecordEvent(evkJail, evmMovedToJail, recordForm, "", file.Md5);
    TrimJail();
}

namespace {

struct TJailEntry {
    std::wstring Name;
    int64_t Bytes;
    FILETIME Written;
};

// "<day>-<month>-<year>-<hour>-<minute>-<second>-<ms>_hosts", as the hosts
// guard names its copies.
bool IsHostsCopyName(const std::wstring& name)
{
    const std::wstring tail = L"_hosts";
    if (name.size() <= tail.size() || !SameTextW(name.substr(name.size() - tail.size()), tail)) return false;
    return std::all_of(name.begin(), name.end() - tail.size(),
                       [](wchar_t c) { return c == L'-' || (c >= L'0' && c <= L'9'); });
}

}  // namespace

void TrimJail()
{
    // One trim at a time: two would count the same copies and both delete.
    static std::mutex trimLock;
    std::lock_guard<std::mutex> guard(trimLock);
    const std::wstring jail = AnsiToWide(JailFolder()) + L"\\";
    int64_t total = 0;
    std::vector<TJailEntry> copies;
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileW((jail + L"*").c_str(), &data));
    if (!find) return;
    do {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        // Each file takes at least a cluster, however small.
        const int64_t bytes =
            std::max<int64_t>(static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow, kJailClusterBytes);
        total += bytes;
        if (IsHostsCopyName(data.cFileName))
            copies.push_back(TJailEntry{data.cFileName, bytes, data.ftLastWriteTime});
    } while (FindNextFileW(find.Get(), &data));
    if (total <= kJailMaxBytes && copies.size() <= kJailMaxHostsCopies) return;
    std::sort(copies.begin(), copies.end(), [](const TJailEntry& a, const TJailEntry& b) {
        const LONG order = CompareFileTime(&a.Written, &b.Written);
        return order != 0 ? order < 0 : a.Name < b.Name;
    });
    const int64_t before = total;
    int deleted = 0;
    size_t left = copies.size();
    // The newest copy is the one a record has just named: it stays.
    for (size_t i = 0; i + 1 < copies.size(); ++i) {
        const TJailEntry& copy = copies[i];
        if (total <= kJailMaxBytes && left <= kJailMaxHostsCopies) break;
        std::string why;
        // Through the held folder and the checked file, like every delete.
        if (!DeleteFileHeldW(jail + copy.Name, why)) {
            WriteServiceLog("карантин: старая копия hosts не удалена: " + why);
            continue;
        }
        total -= copy.Bytes;
        --left;
        ++deleted;
    }
    if (deleted == 0) return;
    WriteServiceLog("карантин: " + std::to_string(before) + " байт при пределе " + std::to_string(kJailMaxBytes) +
                    ", удалено старых копий hosts: " + std::to_string(deleted) + ", осталось " +
                    std::to_string(total) + " байт");
}

#include "qvDataFolder.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "qvLateApi.h"
#include "qvStrings.h"
#include "qvWideText.h"
#include "uCommonUtils.h"

namespace {

enum class TVerdict { NotJudged, Ours, NotOurs };

// One data folder per process and one verdict on it, which every writer asks.
std::atomic<TVerdict> gVerdict{TVerdict::NotJudged};
std::atomic<DataFolderNoteSink> gNoteSink{nullptr};
std::atomic<uint32_t> gRetryMs{kDataFolderRetryMs};
std::mutex gTakeLock;        // one taking at a time
uint64_t gLastTry = 0;       // under gTakeLock
thread_local bool tTaking = false;  // the taking's own opens inside the folder

const std::wstring& DataFolderW()
{
    static const std::wstring folder = AnsiToWide(GetDataFolder());
    return folder;
}

// Under gTakeLock.
TOwnFolderResult TakeLocked()
{
    gLastTry = TickCount64();
    // Not ours until the taking says so: a taking that throws leaves the
    // folder unused.
    gVerdict = TVerdict::NotOurs;
    tTaking = true;
    struct TakingReset {
        ~TakingReset() { tTaking = false; }
    } reset;
    const TOwnFolderResult result = TakeOwnFolder(GetDataFolder());
    gVerdict = result.Usable ? TVerdict::Ours : TVerdict::NotOurs;
    return result;
}

}  // namespace

TOwnFolderResult TakeDataFolderNow()
{
    std::lock_guard<std::mutex> guard(gTakeLock);
    return TakeLocked();
}

bool DataFolderIsOurs()
{
    if (tTaking) return true;
    const TVerdict verdict = gVerdict.load();
    if (verdict != TVerdict::NotOurs) return true;
    std::string line;
    {
        std::lock_guard<std::mutex> guard(gTakeLock);
        if (gVerdict.load() == TVerdict::NotOurs && TickCount64() - gLastTry >= gRetryMs.load()) {
            const TOwnFolderResult taken = TakeLocked();
            if (taken.Usable)
                line = "папка данных снова своя, запись в неё возобновлена" + (taken.Note.empty() ? "" : ": " + taken.Note);
        }
    }
    // Said outside the lock: the log's own write asks the verdict too.
    const DataFolderNoteSink sink = gNoteSink.load();
    if (!line.empty() && sink) sink(line);
    return gVerdict.load() == TVerdict::Ours;
}

bool DataFolderIsOursAndThere()
{
    if (GetFileAttributesW(DataFolderW().c_str()) == INVALID_FILE_ATTRIBUTES) {
        TOwnFolderResult taken;
        {
            std::lock_guard<std::mutex> guard(gTakeLock);
            taken = TakeLocked();
        }
        const DataFolderNoteSink sink = gNoteSink.load();
        if (!taken.Note.empty() && sink) sink("папка данных: " + taken.Note);
    }
    return DataFolderIsOurs();
}

bool IsInDataFolderW(const std::wstring& named)
{
    const std::wstring& folder = DataFolderW();  // ends with a backslash
    // However it is spelled: "\\?\", "/", short names.
    const std::wstring path = FullLongPathW(WithoutExtendedPrefixW(named));
    if (path.size() + 1 == folder.size()) return SameTextW(path, folder.substr(0, path.size()));
    return path.size() >= folder.size() && SameTextW(path.substr(0, folder.size()), folder);
}

void SetDataFolderNoteSink(DataFolderNoteSink sink) { gNoteSink = sink; }

void SetDataFolderRetryMs(uint32_t milliseconds) { gRetryMs = milliseconds; }

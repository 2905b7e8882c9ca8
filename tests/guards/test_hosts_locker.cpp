// The hosts guard against a locker that knows it: the registry value that
// names the hosts folder, a hosts file made a link or given a second name,
// and a repair that must not wake itself into a loop.
#include "HostsFixture.h"
#include "qvPlainFiles.h"
#include "qvWideText.h"
#include "uDirWatchThread.h"
#include "uRegEventThread.h"
#include "uSystemEventsProcedures.h"
#include "uSystemProtectionThread.h"

namespace {

const char* const kStockFolderValue = "%SystemRoot%\\System32\\drivers\\etc";
const char* const kLockerHosts = "6.6.6.6 bank.example\r\n";

TRegEngine FolderValue()
{
    TRegEngine rec;
    rec.Root = kRootHKLM;
    rec.Key = kHostsFolderValueKey;
    rec.Value = "DataBasePath";
    return rec;
}

// The text as Windows keeps it, with its type (REG_EXPAND_SZ).
bool FolderValueIsStock()
{
    HKEY key = nullptr;
    char text[MAX_PATH] = {};
    DWORD type = REG_NONE, size = sizeof(text) - 1;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostsFolderValueKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key)) return false;
    const LONG read = RegQueryValueExA(key, "DataBasePath", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_EXPAND_SZ && std::string(text) == kStockFolderValue;
}

DWORD LinkCount(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return info.nNumberOfLinks;
}

class HostsLocker : public HostsTest {
protected:
    void SetUp() override
    {
        TRegEngine value = FolderValue();
        hadValue_ = RegValueExists(value, RegView::Key64);
        HostsTest::SetUp();
        SetSettingBool("hosts_default", true);
        ForceDirectories(elsewhere_.Path() + "\\etc");
        ASSERT_TRUE(WriteTextFile(elsewhere_ / "etc\\hosts", kLockerHosts));
    }
    void TearDown() override
    {
        TRegEngine value = FolderValue();
        if (hadValue_)
            WriteRegExpandString(value, kStockFolderValue, RegView::Key64);
        else
            DeleteRegValue(value, RegView::Key64);
        if (!IsMissingOrPlainFileW(AnsiToWide(hosts_))) RemoveLink(hosts_);
        HostsTest::TearDown();
    }
    void PointFolderValueElsewhere()
    {
        TRegEngine value = FolderValue();
        WriteRegText(value, AnsiToWide(Elsewhere()), RegView::Key64);
    }
    std::string Elsewhere() const { return elsewhere_ / "etc"; }

    bool hadValue_ = false;
    ScratchDir elsewhere_;
};

TEST_F(HostsLocker, FolderValuePointedElsewhereIsPutBackAndRecordedOnce)
{
    PointFolderValueElsewhere();
    Guard();
    EXPECT_TRUE(FolderValueIsStock());
    EXPECT_TRUE(SameText(GetHostsFilePath(), hosts_)) << GetHostsFilePath();
    EXPECT_EQ(ReadTextFile(Elsewhere() + "\\hosts"), kLockerHosts) << "the redirect file is not the hosts file";

    // The locker writes it again: put back again, but recorded once.
    PointFolderValueElsewhere();
    Guard();
    EXPECT_TRUE(FolderValueIsStock());
    const auto records = HostsEvents();
    ASSERT_EQ(records.size(), 1u) << "the default hosts file was right";
    EXPECT_EQ(records[0].Event, evmChange);
    EXPECT_EQ(records[0].Path.Str(), Elsewhere());

    // Windows' default: no value at all.
    TRegEngine value = FolderValue();
    DeleteRegValue(value, RegView::Key64);
    Guard();
    EXPECT_FALSE(RegValueExists(value, RegView::Key64));
}

TEST_F(HostsLocker, ValueWatcherPutsTheFolderBack)
{
    TRegEngine key;
    key.Root = kRootHKLM;
    key.Key = kHostsFolderValueKey;
    auto watcher = std::make_unique<TRegEventThread>(key, RegView::Key64, OnHostsFolderValueChanged);
    ASSERT_TRUE(WaitUntil([&] { return watcher->CallbackCount() > 0; }, 10000));
    PointFolderValueElsewhere();
    EXPECT_TRUE(WaitUntil(FolderValueIsStock, 10000));
    StopAndFree(watcher);
}

TEST_F(HostsLocker, AcceptedHostsFileIsLeftAloneAtStart)
{
    // Mode 1 and the backup in place; the value's watcher examines its key at once.
    const std::string accepted = "127.0.0.1 localhost\r\n";
    DeleteSetting("hosts_default");
    SetSettingInt("hosts_change", 1);
    ASSERT_TRUE(WriteTextFile(BackupHostsPath(), accepted));
    ASSERT_TRUE(PutHosts(accepted));
    auto protection = std::make_unique<TSystemProtectionThread>();
    ASSERT_TRUE(WaitUntil([&] { return protection->SetUpDone(); }, 30000));
    EXPECT_FALSE(WaitUntil([] { return !JailFiles().empty() || !HostsEvents().empty(); }, 1500));
    protection->Terminate();
    EXPECT_EQ(protection->WaitFor(60000), WAIT_OBJECT_0);
}

TEST_F(HostsLocker, RepairWithFolderValueElsewhereEnds)
{
    PointFolderValueElsewhere();
    auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(Folder()), 0, OnHostsFolderChanged);
    ASSERT_TRUE(PutHosts(kLockerHosts));
    const std::string stock = StockHostsText(GetOSMajorVersion());
    EXPECT_TRUE(WaitUntil([&] { return FolderValueIsStock() && Hosts() == stock; }, 10000));
    // A repair that woke itself would go on jailing and recording.
    EXPECT_FALSE(WaitUntil([] { return JailFiles().size() > 1 || HostsEvents().size() > 2; }, 2000))
        << JailFiles().size() << " jail copies, " << HostsEvents().size() << " records";
    StopAndFree(watcher);
    EXPECT_EQ(ReadTextFile(Elsewhere() + "\\hosts"), kLockerHosts);
    EXPECT_EQ(JailFiles().size(), 1u);
}

TEST_F(HostsLocker, LinkedHostsFileIsReplacedNotWrittenThrough)
{
    const std::string target = elsewhere_ / "target";
    ASSERT_TRUE(WriteTextFile(target, kLockerHosts));
    ASSERT_TRUE(RemoveFile(hosts_));
    ASSERT_TRUE(MakeLink(hosts_, target));
    Guard();
    EXPECT_TRUE(IsMissingOrPlainFileW(AnsiToWide(hosts_)) && FileExistsW(AnsiToWide(hosts_))) << "a plain file in the link's place";
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));
    EXPECT_EQ(ReadTextFile(target), kLockerHosts) << "the link's target is untouched";
    ASSERT_EQ(HostsEvents().size(), 1u);
    EXPECT_EQ(HostsEvents()[0].Event, evmChange);
}

TEST_F(HostsLocker, HardLinkedHostsFileIsReplacedAndTheOtherNameKept)
{
    // The accepted text under a second name: an edit there would wake nothing.
    const std::string other = elsewhere_ / "other";
    ASSERT_TRUE(MakeHardLink(other, hosts_));
    SetFileAttributesA(hosts_.c_str(), FILE_ATTRIBUTE_READONLY);  // a rename would not replace it
    Guard();
    EXPECT_EQ(LinkCount(hosts_), 1u);
    EXPECT_EQ(HostsEvents().size(), 1u);

    SetWritable(other);
    ASSERT_TRUE(WriteTextFile(other, kLockerHosts));
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));
    EXPECT_EQ(ReadTextFile(other), kLockerHosts);
}

// Mode 1 without a backup that can be read puts the stock text back once:
// the pass that text wakes finds it accepted and writes nothing.
TEST_F(HostsLocker, RestoreWithoutABackupIsNotRepeated)
{
    DeleteSetting("hosts_default");
    SetSettingInt("hosts_change", 1);
    ASSERT_TRUE(CreateDirectoryA(BackupHostsPath().c_str(), nullptr));  // no backup can be made or read
    ASSERT_TRUE(PutHosts(kLockerHosts));
    Guard();
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));
    const auto written = [this] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(hosts_.c_str(), GetFileExInfoStandard, &data);
        return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    };
    const uint64_t before = written();
    Guard();
    EXPECT_EQ(written(), before) << "the stock text it wrote is not written again";
    RemoveDirectoryA(BackupHostsPath().c_str());
}

TEST_F(HostsLocker, OneEditGivesOneJailCopyInEachMode)
{
    const std::string accepted = "127.0.0.1 localhost\r\n";
    ASSERT_TRUE(WriteTextFile(BackupHostsPath(), accepted));
    DeleteSetting("hosts_default");
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        for (const std::string& name : JailFiles()) RemoveFile(JailFolder() + name);
        ClearEventQueue();
        ForgetHostsRepairRecords();  // the same locker text in each round
        SetSettingInt("hosts_change", mode);
        const std::string repaired = mode == 0 ? StockHostsText(GetOSMajorVersion())
                                               : mode == 1 ? accepted : "#" + std::string(kLockerHosts);
        // Mode 1 starts with the stock digest that mode 0 left accepted.
        ASSERT_TRUE(PutHosts(mode == 0 ? repaired : accepted));
        auto watcher = std::make_unique<TDirWatchThread>(AnsiToWide(Folder()), 0, OnHostsFolderChanged);
        ASSERT_TRUE(PutHosts(kLockerHosts));
        EXPECT_TRUE(WaitUntil([&] { return Hosts() == repaired && !JailFiles().empty(); }, 10000));
        EXPECT_FALSE(WaitUntil([] { return JailFiles().size() > 1 || HostsEvents().size() > 1; }, 1500))
            << JailFiles().size() << " jail copies, " << HostsEvents().size() << " records";
        StopAndFree(watcher);
    }
}

}  // namespace

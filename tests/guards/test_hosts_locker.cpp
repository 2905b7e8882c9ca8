// The hosts guard against a locker that knows it: the registry value that
// names the hosts folder, a hosts file made a link or given a second name,
// and a repair that must not wake itself into a loop.
#include "HostsFixture.h"
#include "qvPlainFiles.h"
#include "uDirWatchThread.h"
#include "uRegEventThread.h"
#include "uSystemEventsProcedures.h"

#include <vector>

namespace {

const char* const kStockFolderValue = "%SystemRoot%\\System32\\drivers\\etc";
const char* const kLockerHosts = "6.6.6.6 bank.example\r\n";

struct TRawValue {
    bool Present = false;
    DWORD Type = REG_NONE;
    std::vector<BYTE> Data;
};

TRawValue ReadFolderValue()
{
    TRawValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostsFolderValueKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExA(key, "DataBasePath", nullptr, &value.Type, nullptr, &size) == ERROR_SUCCESS) {
        value.Data.resize(size);
        value.Present = RegQueryValueExA(key, "DataBasePath", nullptr, &value.Type, value.Data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return value;
}

void WriteFolderValue(const TRawValue& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHostsFolderValueKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value.Present)
        RegSetValueExA(key, "DataBasePath", 0, value.Type, value.Data.data(), static_cast<DWORD>(value.Data.size()));
    else
        RegDeleteValueA(key, "DataBasePath");
    RegCloseKey(key);
}

TRawValue TextValue(const std::string& text, DWORD type)
{
    return {true, type, std::vector<BYTE>(text.c_str(), text.c_str() + text.size() + 1)};
}

bool FolderValueIsStock()
{
    const TRawValue value = ReadFolderValue();
    return value.Present && value.Type == REG_EXPAND_SZ &&
           std::string(reinterpret_cast<const char*>(value.Data.data())) == kStockFolderValue;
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

std::vector<TReportEvent> EventsNaming(const std::string& path)
{
    std::vector<TReportEvent> found;
    for (const TReportEvent& event : HostsEvents())
        if (event.Path.Str() == path) found.push_back(event);
    return found;
}

class HostsLocker : public HostsTest {
protected:
    void SetUp() override
    {
        saved_ = ReadFolderValue();
        HostsTest::SetUp();
        SetSettingBool("hosts_default", true);
        ForceDirectories(elsewhere_.Path() + "\\etc");
        ASSERT_TRUE(WriteTextFile(elsewhere_ / "etc\\hosts", kLockerHosts));
    }
    void TearDown() override
    {
        WriteFolderValue(saved_);
        if (!IsMissingOrPlainFile(hosts_)) RemoveLink(hosts_);
        HostsTest::TearDown();
    }
    void PointFolderValueElsewhere() { WriteFolderValue(TextValue(elsewhere_ / "etc", REG_SZ)); }
    std::string Elsewhere() const { return elsewhere_ / "etc"; }

    TRawValue saved_;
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
    const auto records = EventsNaming(Elsewhere());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Event, evmChange);
    EXPECT_EQ(HostsEvents().size(), 1u) << "the default hosts file was right";

    // Windows' default: no value at all.
    WriteFolderValue(TRawValue{});
    Guard();
    EXPECT_FALSE(ReadFolderValue().Present);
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

TEST_F(HostsLocker, RepairWithFolderValueElsewhereEnds)
{
    PointFolderValueElsewhere();
    auto watcher = std::make_unique<TDirWatchThread>(Folder(), 0, OnHostsFolderChanged);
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
    EXPECT_TRUE(IsMissingOrPlainFile(hosts_) && FileExists(hosts_)) << "a plain file in the link's place";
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
    Guard();
    EXPECT_EQ(LinkCount(hosts_), 1u);
    EXPECT_EQ(HostsEvents().size(), 1u);

    ASSERT_TRUE(WriteTextFile(other, kLockerHosts));
    EXPECT_EQ(Hosts(), StockHostsText(GetOSMajorVersion()));
    EXPECT_EQ(ReadTextFile(other), kLockerHosts);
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
        auto watcher = std::make_unique<TDirWatchThread>(Folder(), 0, OnHostsFolderChanged);
        ASSERT_TRUE(PutHosts(kLockerHosts));
        EXPECT_TRUE(WaitUntil([&] { return Hosts() == repaired && !JailFiles().empty(); }, 10000));
        EXPECT_FALSE(WaitUntil([] { return JailFiles().size() > 1 || HostsEvents().size() > 1; }, 1500))
            << JailFiles().size() << " jail copies, " << HostsEvents().size() << " records";
        StopAndFree(watcher);
    }
}

}  // namespace

/*
 * Covers the service's life as the service manager sees it: registration properties, start and
 * stop, behaviour under other file names, log rotation, first-start defaults for language and tray
 * settings, and a command slot held by another process. Each case begins and ends with the service
 * removed, and starts with the data folder and settings key cleared. Separate suites test the log
 * writer directly, covering its line format, concurrent writers and size limit, and StopWithin,
 * which gives up on a thread that will not end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "RegistryUtils.h"
#include "ServiceHarness.h"
#include "TestSupport.h"
#include "qvErrors.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uLogThread.h"
#include "uServiceManage.h"
#include "uServiceUtils.h"

using namespace harness;

namespace {

class ServiceLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveService();
        ResetMachineState();
    }
    void TearDown() override { RemoveService(); }

    // Callers add a suffix so each case stages into a folder of its own.
    std::string InstallFolder() const { return GetEnvVar("TEMP") + "\\qvsvc_install"; }
};

std::string ReadDescription()
{
    TRegEngine rec;
    rec.Root = kRootHKLM;
    // Reads from the service manager's own key for the service, not from the settings key.
    rec.Key = "SYSTEM\\CurrentControlSet\\Services\\Quorvane";
    rec.Value = "Description";
    return WideToAnsi(ReadRegText(rec));
}

TEST_F(ServiceLifecycle, RegistrationPropertiesDescriptionAndFailureActions)
{
    ASSERT_TRUE(InstallService(BuiltServiceExe()));
    UniqueScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    UniqueScHandle service(OpenServiceA(manager.Get(), "Quorvane", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service);

    // 8192 bytes is taken as enough for the config and its strings; a smaller need is not
    // re-queried, so a shortfall fails the ASSERT.
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfigA(service.Get(), reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()),
                                    static_cast<DWORD>(buffer.size()), &needed));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    // The interactive flag is masked off so the base type compares alone; the flag itself is
    // checked on the next line.
    EXPECT_EQ(config->dwServiceType & ~SERVICE_INTERACTIVE_PROCESS, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwServiceType & SERVICE_INTERACTIVE_PROCESS, 0u) << "not interactive";
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_STREQ(config->lpDisplayName, "Quorvane");
    // Wine's QueryServiceConfigA leaves the dependency list empty; the manager's
    // own record of it is the service key's "DependOnService".
    TRegEngine depends;
    depends.Key = "SYSTEM\\CurrentControlSet\\Services\\Quorvane";
    depends.Value = "DependOnService";
    TStringList dependencies;
    ReadRegMultiString(depends, dependencies);
    EXPECT_EQ(dependencies, (TStringList{"RpcSs"}));
    // A null start name is accepted alongside LocalSystem.
    EXPECT_TRUE(config->lpServiceStartName == nullptr || SameText(config->lpServiceStartName, "LocalSystem"))
        << config->lpServiceStartName;
    EXPECT_TRUE(ContainsText(config->lpBinaryPathName, "ServiceQuorvane.exe"));

    EXPECT_EQ(ReadDescription(), "Служба защиты от Блокировки системы");

    // When failure actions can be read, three restarts 500 ms apart with no reset period are
    // expected.
    if (!QueryServiceConfig2A(service.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                              static_cast<DWORD>(buffer.size()), &needed)) {
        // Wine's service manager accepts failure actions but cannot report them.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
        std::printf("note: this service manager does not report failure actions (error %lu)\n", GetLastError());
    } else {
        auto* failure = reinterpret_cast<SERVICE_FAILURE_ACTIONSA*>(buffer.data());
        EXPECT_EQ(failure->dwResetPeriod, 0u);
        ASSERT_EQ(failure->cActions, 3u);
        for (DWORD i = 0; i < failure->cActions; ++i) {
            EXPECT_EQ(failure->lpsaActions[i].Type, SC_ACTION_RESTART);
            EXPECT_EQ(failure->lpsaActions[i].Delay, 500u);
        }
    }
    // Handles are closed first, since a service marked for deletion stays registered while any
    // handle to it is open.
    service.Reset();
    manager.Reset();

    RemoveService();
    EXPECT_EQ(State(), 0);
    TRegEngine rec;
    rec.Key = "SYSTEM\\CurrentControlSet\\Services\\Quorvane";
    EXPECT_FALSE(RegKeyExists(rec)) << "uninstalling leaves no key of the removed service behind";
}

TEST_F(ServiceLifecycle, StartStopAndSecondStartRaises1056)
{
    ASSERT_TRUE(InstallService(BuiltServiceExe()));
    ASSERT_TRUE(StartAndWaitRunning());
    // With the service already running, a second start must throw EOSError with code 1056;
    // reaching FAIL means nothing was thrown.
    try {
        StartServiceByName("Quorvane");
        FAIL() << "a second start must raise";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Code, 1056u);
    }
    ASSERT_TRUE(StopAndWaitStopped());
}

TEST_F(ServiceLifecycle, CopiesUnderOtherNamesEndAtOnceAndWriteNothing)
{
    // None of these is the built name ServiceQuorvane.exe. Each copy must stop by itself without
    // creating the data folder or the language setting.
    for (const char* name : {"Quorvane.exe", "ServiceQuorvane1.exe", "ServiceQuorvane.exe.bak.exe"}) {
        SCOPED_TRACE(name);
        ResetMachineState();
        // The tick count gives each name a fresh folder, so no earlier copy is reused.
        std::string exe = StageServiceCopy(InstallFolder() + "_" + std::to_string(GetTickCount()), name);
        ASSERT_TRUE(InstallService(exe));
        // The start may already fail because the process has ended, so its error is ignored and
        // only the final state is checked.
        try {
            StartServiceByName("Quorvane");
        } catch (const EOSError&) {
            // the manager may already see the process gone
        }
        EXPECT_TRUE(WaitUntil([] { return State() == SERVICE_STOPPED; }, 15000)) << State();
        EXPECT_FALSE(DirectoryExists(ExcludeTrailingBackslash(DataFolder())));
        TRegEngine rec = SettingRef("language");
        EXPECT_FALSE(RegValueExists(rec));
        RemoveService();
    }
}

TEST_F(ServiceLifecycle, UpperCaseNameRunsAndLogsRotate)
{
    // The name differs from the built name only in letter case, so the program must run normally.
    std::string exe = StageServiceCopy(InstallFolder() + "_upper", "SERVICEQUORVANE.EXE");
    ASSERT_TRUE(InstallService(exe));
    ASSERT_TRUE(StartAndWaitRunning());
    const std::string log = DataFolder() + "service.log";
    const std::string oldLog = DataFolder() + "service_old.log";
    EXPECT_TRUE(FileExistsW(AnsiToWide(log)));
    EXPECT_FALSE(FileExistsW(AnsiToWide(oldLog))) << "a first start rotates nothing";
    EXPECT_FALSE(ReadTextFile(log).empty());
    EXPECT_TRUE(DirectoryExists(DataFolder() + "jail"));
    ASSERT_TRUE(StopAndWaitStopped());

    const std::string firstRun = ReadTextFile(log);
    // A prepared old log checks that rotation replaces it with the previous run's log rather than
    // keeping it.
    ASSERT_TRUE(WriteTextFile(oldLog, "older copy"));
    ASSERT_TRUE(StartAndWaitRunning());
    EXPECT_EQ(ReadTextFile(oldLog), firstRun) << "the next start moves the log, replacing the older copy";
    EXPECT_TRUE(FileExistsW(AnsiToWide(log)));
    ASSERT_TRUE(StopAndWaitStopped());
}

TEST_F(ServiceLifecycle, LanguageDefaultFollowsTheFileBesideTheProgram)
{
    std::string folder = InstallFolder() + "_lang";
    std::string exe = StageServiceCopy(folder, "ServiceQuorvane.exe");
    // The locale text plus .lng gives the file name the service looks for; the case requires
    // English.lng so the checks below know what to expect.
    std::string localeFile = GetLocaleInfoText(0x1001) + ".lng";
    ASSERT_EQ(localeFile, "English.lng") << "the test prefix reports an English locale";
    // Without that file beside the program, the first start writes Russian.lng as the default.
    RemoveFile(folder + "\\" + localeFile);

    ASSERT_TRUE(InstallService(exe));
    ASSERT_TRUE(StartAndWaitRunning());
    TRegEngine language = SettingRef("language");
    EXPECT_EQ(ReadRegText(language), L"Russian.lng");
    ASSERT_TRUE(StopAndWaitStopped());

    // Cleared so the next start sets the default again, now with English.lng present.
    DeleteRegValue(language);
    ASSERT_TRUE(WriteTextFile(folder + "\\" + localeFile, "[info]\r\n"));
    ASSERT_TRUE(StartAndWaitRunning());
    EXPECT_EQ(ReadRegText(language), L"English.lng");
    ASSERT_TRUE(StopAndWaitStopped());

    WriteRegText(language, L"Mine.lng");
    ASSERT_TRUE(StartAndWaitRunning());
    EXPECT_EQ(ReadRegText(language), L"Mine.lng") << "an existing value is left alone";
    ASSERT_TRUE(StopAndWaitStopped());
}

TEST_F(ServiceLifecycle, TrayDefaultsOnlyWhenMissing)
{
    TRegEngine icon = SettingRef("show_tray_icon");
    // Preset to false before install to show the start fills only missing values; show_tray_warn
    // has none, so it is created as true.
    WriteRegBool(icon, false);
    ASSERT_TRUE(InstallService(BuiltServiceExe()));
    ASSERT_TRUE(StartAndWaitRunning());
    EXPECT_FALSE(ReadRegBool(icon));
    TRegEngine warn = SettingRef("show_tray_warn");
    EXPECT_TRUE(RegValueExists(warn));
    EXPECT_TRUE(ReadRegBool(warn));
    ASSERT_TRUE(StopAndWaitStopped());
}

TEST_F(ServiceLifecycle, AHeldCommandSlotIsLoggedAndTakenOnceFree)
{
    ASSERT_TRUE(InstallService(BuiltServiceExe()));
    // Another process holds the service's slot while the service starts.
    auto squatter = std::make_unique<SlotListener>(kServiceSlot);
    ASSERT_TRUE(squatter->Active());
    // Not wrapped in try, so a start failure here throws and fails the case.
    StartServiceByName("Quorvane");
    ASSERT_TRUE(WaitUntil([] { return State() == SERVICE_RUNNING; }, 20000)) << "the other guards still start";
    const std::string log = DataFolder() + "service.log";
    // The service must log that its command slot was not created.
    EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(log).find("почтовый ящик службы не создан") != std::string::npos; },
                          15000))
        << ReadTextFile(log);

    // Freeing the name lets the service take the slot; the loop below waits until a client can
    // open it again.
    squatter.reset();
    ASSERT_TRUE(WaitUntil(
        [] {
            UniqueHandle slot(CreateFileA((std::string(kMailslotPrefix) + kServiceSlot).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            return slot.Valid();
        },
        10000));
    TMSlotMessage version = Request(proto::kControl, proto::kVersion);
    EXPECT_TRUE(Ask(version)) << "the command thread takes the slot once it is free";
    EXPECT_FALSE(version.Data.Empty());
    ASSERT_TRUE(StopAndWaitStopped());
}

TEST(ServiceLog, LineFormatPadsMilliseconds)
{
    // Format is date, space, time, a colon, milliseconds padded to three digits, a colon, four
    // spaces, the text and CRLF; 5 becomes 005 and 50 becomes 050.
    EXPECT_EQ(FormatLogLineAt("09.12.2026", "7:05:03", 5, "x"), "09.12.2026 7:05:03:005:    x\r\n");
    EXPECT_EQ(FormatLogLineAt("d", "t", 50, "y"), "d t:050:    y\r\n");
    EXPECT_EQ(FormatLogLineAt("d", "t", 0, ""), "d t:000:    \r\n");
}

TEST(ServiceLog, LinesOfManyThreadsStayWhole)
{
    ScratchDir dir;
    TLogThread log(dir / "t.log");
    std::vector<std::thread> writers;
    // 8 writers each write 200 lines ending in 200 copies of their own letter, 'a' to 'h', 1600
    // lines in all.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.WriteLine("writer " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(200, 'a' + t));
        });
    for (auto& w : writers) w.join();
    log.Terminate();
    TStringList lines;
    ASSERT_TRUE(LoadLines(dir / "t.log", lines));
    ASSERT_EQ(lines.size(), 1600u);
    for (const auto& line : lines) {
        size_t at = line.find(":    writer ");
        ASSERT_NE(at, std::string::npos) << line;
        // A line whose last 200 characters are not one letter would mean two writers' text got
        // mixed.
        char letter = line.back();
        EXPECT_EQ(line.substr(line.size() - 200), std::string(200, letter)) << line;
    }
}

TEST(ServiceLog, LogPastItsLimitMovesAsideAndKeepsThePreviousRun)
{
    ScratchDir dir;
    WriteTextFile(dir / "t_old.log", "older run\r\n");
    // The previous run's log takes the _old suffix, a file moved aside at the limit takes _1.
    EXPECT_EQ(OldLogName(dir / "t.log"), dir / "t_old.log");
    EXPECT_EQ(RolledLogName(dir / "t.log"), dir / "t_1.log");
    const std::string line(300, 'x');
    {
        // A 4096-byte limit with 40 lines of over 300 bytes each pushes the log past its limit
        // more than once.
        TLogThread log(dir / "t.log", 4096);
        for (int i = 0; i < 40; ++i) log.WriteLine(std::to_string(i) + line);
        log.Terminate();
    }
    const int64_t size = FileSizeOf(dir / "t.log");
    const int64_t rolledSize = FileSizeOf(dir / "t_1.log");
    EXPECT_GT(size, 0);
    // Each line is under 400 bytes, so a file checked only after a write can exceed the limit by
    // less than one line.
    EXPECT_LT(size, 4096 + 400) << "at most one line past the limit";
    EXPECT_GE(rolledSize, 4096);
    EXPECT_LT(rolledSize, 4096 + 400);
    EXPECT_EQ(ReadTextFile(dir / "t_old.log"), "older run\r\n") << "the previous run's log stays";
    TStringList lines;
    ASSERT_TRUE(LoadLines(dir / "t.log", lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(":    39" + line), std::string::npos) << "the newest line is in the log";
}

// A thread that pays no heed to Terminate until the test lets it go.
class StubbornThread : public TThread {
public:
    // The thread starts running as soon as it is built.
    explicit StubbornThread(HANDLE release) : release_(release) { Start(); }

protected:
    // Returns only when the event is set; Terminate does not end it.
    void Execute() override { WaitForSingleObject(release_, INFINITE); }

private:
    HANDLE release_;
};

TEST(ServiceStop, ThreadThatDoesNotEndIsGivenUpAtItsLimit)
{
    UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Created already signalled, so the second thread ends at once.
    UniqueHandle releaseWilling(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    auto stubborn = std::make_unique<StubbornThread>(release.Get());
    // StopWithin empties both pointers, so the raw pointer is kept to release and delete the stuck
    // thread at the end.
    StubbornThread* kept = stubborn.get();
    auto willing = std::make_unique<StubbornThread>(releaseWilling.Get());  // ends at once
    ASSERT_EQ(willing->WaitFor(10000), static_cast<DWORD>(WAIT_OBJECT_0));

    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(StopWithin(stubborn, 300));
    // 250 rather than 300 leaves room for the tick count's coarse steps.
    EXPECT_GE(GetTickCount64() - start, 250u) << "the limit was waited out";
    EXPECT_LT(GetTickCount64() - start, 10000u);
    EXPECT_TRUE(StopWithin(willing, 0)) << "an ended thread is freed without waiting";
    EXPECT_EQ(stubborn, nullptr);
    EXPECT_EQ(willing, nullptr);

    // The thread can end only now, and it is deleted once it has.
    SetEvent(release.Get());
    ASSERT_EQ(kept->WaitFor(10000), static_cast<DWORD>(WAIT_OBJECT_0));
    delete kept;
}

}  // namespace

// A locker's registry keys and Startup files in shapes the guards do not
// expect: each must still be repaired, and the guard keep watching.
#include <gtest/gtest.h>

#include <windows.h>

#include "RegistryUtils.h"
#include "ServiceHarness.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uWinLogonProcedures.h"

using namespace harness;

namespace {

class ValueAttacks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Any service and machine state left by an earlier run is removed first, so the suite
        // starts from the same state each time.
        RemoveService();
        ResetMachineState();
        ASSERT_TRUE(InstallService(StageServiceCopy(GetEnvVar("TEMP") + "\\qvsvc_attack_values", "ServiceQuorvane.exe")));
        ASSERT_TRUE(StartAndWaitRunning());
        // Both switches are set through the running service's mailslot rather than in the registry
        // directly, so the service itself turns these guards on.
        for (const char* name : {"All_shell", "arn_all_folder"}) {
            TMSlotMessage m = Request(proto::kWriteBool, 0, name);
            m.Bool = true;
            ASSERT_TRUE(SendToMailSlot(m, kServiceSlot));
        }
        // Ask waits for an answer to a request sent after the switch writes, so no test starts
        // before the service has answered past them.
        TMSlotMessage settle = Request(proto::kControl, proto::kVersion);
        ASSERT_TRUE(Ask(settle));
    }
    static void TearDownTestSuite() { RemoveService(); }
};

TEST_F(ValueAttacks, WinlogonKeyMadeAnewIsRepairedAndWatched)
{
    TRegEngine shell;
    shell.Key = WinlogonKeyPath();
    shell.Value = "Shell";
    auto repaired = [&] { return ReadRegText(shell) == L"Explorer.exe"; };
    // Round 0 writes into the existing key; rounds 1 and 2 first delete the whole key, so the
    // value lands in a newly made key, and each must still be set back within 60 s.
    for (int round = 0; round < 3; ++round) {
        if (round > 0) DeleteRegKey(shell);
        WriteRegText(shell, L"C:\\locker\\lock.exe");
        EXPECT_TRUE(WaitUntil(repaired, 60000)) << "round " << round;
    }
}

TEST_F(ValueAttacks, StartupProgramNamedOutsideTheCodePageIsQuarantined)
{
    const std::string folder = WideToAnsi(GetSpecialFolderW(24));
    wchar_t wide[MAX_PATH] = {};
    // The folder goes through the ANSI code page and back, so only the file name below carries
    // characters outside it.
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH), 0);
    const std::wstring path = std::wstring(wide) + L"\\\x9501\x5c4f.exe";  // in neither code page 1251 nor 1252
    ASSERT_TRUE(UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
    EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; }, 30000));
    const TStringList kept = FolderFileNames(folder + "\\AutorunsDisabled");  // under the short name that reached it
    // Exactly one file, the one created above, must reach the quarantine.
    EXPECT_EQ(kept.size(), 1u);
    DeleteFileW(path.c_str());
}

}  // namespace

// Attacks on the service's data folder: a folder a user made before the
// install, and links or hard links a user put inside it, must never have the
// service write, move or delete anything of anyone else's.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <map>

#include "QuorvaneService.h"
#include "qvWideText.h"
#include "ServiceHarness.h"
#include "TestServiceLog.h"
#include "TestSupport.h"
#include "Trust.h"
#include "qvDataFolder.h"
#include "qvFiles.h"
#include "qvOwnFolder.h"
#include "qvPlainFiles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uHostsProcedures.h"
#include "uLogThread.h"

using namespace harness;

namespace {

// Without the trailing backslash, ".untrusted-*" is added to the folder's own name, so it matches
// folders beside it rather than inside it.
std::string DataPath() { return ExcludeTrailingBackslash(GetDataFolder()); }

TStringList AsideFolders()
{
    TStringList found;
    WIN32_FIND_DATAA data{};
    // Lists folders beside the data folder whose names start with its name followed by
    // ".untrusted-". A failed search gives an empty list.
    UniqueFindHandle find(FindFirstFileA((DataPath() + ".untrusted-*").c_str(), &data));
    if (find) do found.push_back(ExtractFilePath(DataPath()) + data.cFileName); while (FindNextFileA(find.Get(), &data));
    return found;
}

// Every allowed entry of the folder's descriptor, as read back: SID text -> mask.
std::map<std::string, DWORD> AllowedAces(const std::string& path, std::string& sddl)
{
    std::map<std::string, DWORD> aces;
    char buffer[8192];
    DWORD needed = 0;
    // The descriptor is read into a fixed 8192-byte buffer; if that fails, for any reason, the
    // result is an empty map.
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, buffer, sizeof(buffer),
                          &needed))
        return aces;
    char* text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer, SDDL_REVISION_1,
                                                             DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        // The SDDL text is kept only for messages and for finding the owner SID.
        sddl = text;
        LocalFree(text);
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // A folder with no DACL, or a null one, also gives an empty map.
    if (!GetSecurityDescriptorDacl(buffer, &present, &dacl, &defaulted) || !dacl) return aces;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        // Deny entries and every other entry type are skipped; only allow entries count.
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        char* sid = nullptr;
        if (ConvertSidToStringSidA(&ace->SidStart, &sid)) {
            // Masks are OR-ed, so several entries for one SID add up to its total rights.
            aces[sid] |= ace->Mask;
            LocalFree(sid);
        }
    }
    return aces;
}

// Owner lookups for SetFolderOwnerLookup: they ignore the handle and report every folder as owned
// by someone else, or by a trusted account.
TFolderOwner AnswerOther(HANDLE) { return TFolderOwner::Other; }
TFolderOwner AnswerTrusted(HANDLE) { return TFolderOwner::Trusted; }

TEST(DataFolderOwner, FolderAUserMadeIsMovedAsideAndOursIsKeptWithItsOwnDescriptor)
{
    RemoveService();
    ResetMachineState();
    // Aside folders left by earlier runs are removed, so the count below is exactly one.
    for (const auto& aside : AsideFolders()) RemoveTree(aside);

    // Made by a user before the install, with a file the user controls.
    ASSERT_TRUE(ForceDirectories(DataPath()));
    ASSERT_TRUE(WriteTextFile(GetDataFolder() + "goodlist.arn", "USER'S DIGEST\r\n"));
    // The lookup is set only around TakeDataFolder and cleared right after, so later calls use the
    // normal owner check.
    SetFolderOwnerLookup(AnswerOther);
    const TOwnFolderResult taken = TakeDataFolder();
    SetFolderOwnerLookup(nullptr);
    EXPECT_TRUE(taken.Usable) << taken.Note;
    EXPECT_NE(taken.Note.find("отодвинута в"), std::string::npos) << taken.Note;
    const TStringList aside = AsideFolders();
    ASSERT_EQ(aside.size(), 1u);
    // The user's file arrives whole in the aside folder, so moving the folder aside deletes
    // nothing.
    EXPECT_EQ(ReadTextFile(aside[0] + "\\goodlist.arn"), "USER'S DIGEST\r\n") << "nothing of it deleted";
    EXPECT_FALSE(FileExistsW(AnsiToWide(GetDataFolder() + "goodlist.arn"))) << "the new folder starts empty";

    // Read back: only SYSTEM, Administrators and the owner may write, and
    // nobody is let in as Everyone.
    std::string sddl;
    const auto aces = AllowedAces(DataPath(), sddl);
    std::printf("data folder descriptor read back: %s\n", sddl.c_str());
    ASSERT_FALSE(aces.empty()) << sddl;
    const DWORD writeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                              FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    // The SDDL starts "O:<owner>D:", so the text between index 2 and "D:" is the owner SID;
    // "O:S-1-5-18D:(A;..." gives "S-1-5-18".
    std::string ownerSid = sddl.substr(2, sddl.find("D:") - 2);
    for (const auto& [sid, mask] : aces) {
        // S-1-1-0 is Everyone.
        EXPECT_NE(sid, "S-1-1-0") << sddl;
        // S-1-5-18 is LocalSystem and S-1-5-32-544 is the Administrators group; any other SID,
        // unless it is the owner, must have no write right.
        if (sid != "S-1-5-18" && sid != "S-1-5-32-544" && sid != ownerSid) EXPECT_EQ(mask & writeRights, 0u) << sid;
    }

    // A folder SYSTEM or Administrators own keeps what it holds.
    ASSERT_TRUE(WriteTextFile(GetDataFolder() + "report.rdb", "kept"));
    SetFolderOwnerLookup(AnswerTrusted);
    const TOwnFolderResult kept = TakeDataFolder();
    SetFolderOwnerLookup(nullptr);
    EXPECT_TRUE(kept.Usable);
    EXPECT_EQ(ReadTextFile(GetDataFolder() + "report.rdb"), "kept");
    // The trusted owner adds no new aside folder: the one from the first part is still the only
    // one.
    EXPECT_EQ(AsideFolders().size(), 1u);
    for (const auto& folder : AsideFolders()) RemoveTree(folder);
}

// A user made the folder before the service and holds it open sharing only
// reading: the service cannot take it.
UniqueHandle MakeAndHoldDataFolder()
{
    RemoveTree(DataPath());
    // An empty handle means the folder could not be made, and callers treat that as a failed test.
    if (!CreateDirectoryA(DataPath().c_str(), nullptr)) return UniqueHandle();
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder. Sharing only reading keeps anyone
    // else from opening it to write, delete or rename.
    return UniqueHandle(CreateFileA(DataPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::string FirstFileIn(const std::string& folder)
{
    const TStringList found = FolderFileNames(folder);
    // An empty folder gives "", so comparing against "" checks that no file was made there.
    return found.empty() ? "" : found[0];
}

TEST(DataFolderOwner, AFolderNotOursGetsNoDataFileAndIsTakenOnceFree)
{
    RemoveService();
    ResetMachineState();
    UniqueHandle held = MakeAndHoldDataFolder();
    ASSERT_TRUE(held.Valid());
    const TOwnFolderResult taken = TakeDataFolder();
    ASSERT_FALSE(taken.Usable) << taken.Note;
    // The retry interval is set to zero for this test and set back to kDataFolderRetryMs at its
    // end.
    SetDataFolderRetryMs(0);
    // Data folder notes go to the service log, which is where the line checked after the release
    // appears.
    SetDataFolderNoteSink(&WriteServiceLog);
    TestServiceLog logs(GetDataFolder() + "service.log", GetDataFolder() + "gui.log");

    // Each of these writers tries the data folder while it is held: the service log, the tray log,
    // the report, the good list and the hosts files.
    WriteServiceLog("a line while the folder is held");
    WriteGuiLogLine("a line of the tray");
    ClearEventQueue();
    RecordEvent(evkJail, evmMovedToJail, "C:\\x.zlo");
    EXPECT_EQ(QueueSnapshot().size(), 1u) << "the event still goes out";
    AddGoodListDigest("0123456789ABCDEF0123456789ABCDEF");
    EnsureHostsFiles();
    EXPECT_EQ(FirstFileIn(DataPath()), "") << "written into a folder that is not ours";

    // With the folder free, the next service log line takes it back; its note is logged together
    // with that line.
    held.Reset();
    WriteServiceLog("the first line once it is free");
    const std::string log = ReadTextFile(GetDataFolder() + "service.log");
    EXPECT_NE(log.find("папка данных снова своя"), std::string::npos) << log;
    EXPECT_NE(log.find("the first line once it is free"), std::string::npos) << log;
    EnsureHostsFiles();
    EXPECT_TRUE(FileExistsW(AnsiToWide(BackupHostsPath())));

    logs.End();
    SetDataFolderNoteSink(nullptr);
    SetDataFolderRetryMs(kDataFolderRetryMs);
    ClearEventQueue();
}

// Local time as FILETIME ticks of 100 ns, the same scale as `from` below.
uint64_t LocalTimeTicks()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME at{};
    SystemTimeToFileTime(&now, &at);
    return (static_cast<uint64_t>(at.dwHighDateTime) << 32) | at.dwLowDateTime;
}

// Names that go by the clock alone can all be made first for a second to
// come: a move in that second still succeeds.
TEST(DataFolderOwner, AsideNamesMadeBeforehandDoNotStopTheMove)
{
    RemoveService();
    ResetMachineState();
    for (const auto& aside : AsideFolders()) RemoveTree(aside);
    ASSERT_TRUE(ForceDirectories(DataPath()));
    constexpr uint64_t kMs = 10000;  // file-time ticks
    // Starts 4 seconds ahead and makes one aside name per millisecond for the whole second after
    // that.
    const uint64_t from = LocalTimeTicks() + 4000 * kMs;
    for (uint64_t tick = from; tick < from + 1000 * kMs; tick += kMs) {
        const FILETIME next{static_cast<DWORD>(tick), static_cast<DWORD>(tick >> 32)};
        SYSTEMTIME t{};
        FileTimeToSystemTime(&next, &t);
        // Each name is built from the day, month, year, hour, minute, second and millisecond of
        // the planned moment.
        const std::string stamp = std::to_string(t.wDay) + "-" + std::to_string(t.wMonth) + "-" +
                                  std::to_string(t.wYear) + "-" + std::to_string(t.wHour) + "-" +
                                  std::to_string(t.wMinute) + "-" + std::to_string(t.wSecond) + "-" +
                                  std::to_string(t.wMilliseconds);
        CreateDirectoryA((DataPath() + ".untrusted-" + stamp).c_str(), nullptr);
    }
    // If making the names took more than 4 seconds, the clock is already inside the span and the
    // setup does not hold.
    ASSERT_LT(LocalTimeTicks(), from) << "the names took longer to make than planned";
    // Waits until 100 ms into the premade second, so TakeDataFolder runs at a moment whose clock
    // name already exists.
    ASSERT_TRUE(WaitUntil([&] { return LocalTimeTicks() >= from + 100 * kMs; }, 10000));
    const size_t premade = AsideFolders().size();
    SetFolderOwnerLookup(AnswerOther);
    const TOwnFolderResult taken = TakeDataFolder();
    SetFolderOwnerLookup(nullptr);
    EXPECT_TRUE(taken.Usable) << taken.Note;
    // The move still makes exactly one new aside folder beside all the premade ones.
    EXPECT_EQ(AsideFolders().size(), premade + 1) << taken.Note;
    for (const auto& folder : AsideFolders()) RemoveTree(folder);
}

// The suite installs one staged copy of the service. Each test stops it and removes the links it
// made, so the next test starts with the service stopped.
class DataFolderLinks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RemoveService();
        ResetMachineState();
        ASSERT_TRUE(InstallService(StageServiceCopy(GetEnvVar("TEMP") + "\\qvsvc_attack_data", "ServiceQuorvane.exe")));
    }
    static void TearDownTestSuite() { RemoveService(); }
    void TearDown() override
    {
        StopAndWaitStopped();
        for (const auto& link : links_) RemoveLink(link);
    }
    // A file of someone else's, and a link to it at `name` in the data folder.
    std::string Victim(const std::string& name, bool hard = false)
    {
        const std::string victim = victims_ / (name + ".victim");
        EXPECT_TRUE(WriteTextFile(victim, "protected " + name));
        const std::string link = GetDataFolder() + name;
        RemoveFile(link);
        EXPECT_TRUE(hard ? MakeHardLink(link, victim) : MakeLink(link, victim)) << link;
        links_.push_back(link);
        return victim;
    }
    // An ASSERT here ends only Send, not the calling test.
    static void Send(TMSlotMessage m) { ASSERT_TRUE(SendToMailSlot(m, kServiceSlot)); }
    static void Settle()
    {
        // The service handles mailslot commands in order, so waiting for the version answer means
        // every command sent before it has been handled.
        TMSlotMessage m = Request(proto::kControl, proto::kVersion);
        ASSERT_TRUE(Ask(m));
    }

    ScratchDir victims_;
    TStringList links_;
};

TEST_F(DataFolderLinks, LinksAndHardLinksInsideAreNeitherFollowedNorWrittenThrough)
{
    // One start and stop lets the service make its data folder before its files are replaced by
    // links.
    ASSERT_TRUE(StartAndWaitRunning());
    ASSERT_TRUE(StopAndWaitStopped());
    std::map<std::string, std::string> victims;
    // Each data file name the service rotates, writes or deletes now points to a victim;
    // hostlist.qrv is a hard link, so writing through it would change the victim's contents.
    for (const char* name : {"service_old.log", "gui.log", "gui_old.log", "backHosts.qrv", "report.rdb", "goodlist.arn"})
        victims[name] = Victim(name);
    victims["hostlist.qrv"] = Victim("hostlist.qrv", true);
    ScratchDir victimFolder;
    RemoveTree(GetDataFolder() + "jail");
    // The jail folder becomes a link to an empty scratch folder, so any copy made through it would
    // show up there.
    ASSERT_TRUE(MakeLink(GetDataFolder() + "jail", victimFolder.Path()));
    links_.push_back(GetDataFolder() + "jail");

    ASSERT_TRUE(StartAndWaitRunning());  // rotates the logs: deletes "_old", renames the log
    Send(Request(proto::kGuiLog, 0, "", "a line of the tray"));
    const std::string transfer = GetEnvVar("TEMP") + "\\datalinkqrv.~tmp";
    ASSERT_TRUE(WriteTextFile(transfer, "127.0.0.1 localhost\r\n"));
    TMSlotMessage install = Request(proto::kControl, proto::kInstallHosts, "", transfer);
    install.Bool = true;  // the backup refreshed from the new hosts file
    Send(install);
    Send(Request(proto::kHostListAdd, 0, "", "user.example@10.1.1.1"));
    Send(Request(proto::kAddTrustedDigest, 0, "", "0123456789ABCDEF0123456789ABCDEF"));
    Send(Request(proto::kClearReport));  // the report deleted: through a link it would take the victim
    Settle();
    for (const auto& [name, victim] : victims)
        EXPECT_EQ(ReadTextFile(victim), "protected " + name) << name << " followed";
    // Clearing the report must remove the link, not the file it points to.
    EXPECT_TRUE(FileExistsW(AnsiToWide(victims["report.rdb"])));
    RemoveFile(transfer);

    // A changed hosts file: its copy would go to the jail, here a link.
    TMSlotMessage on = Request(proto::kWriteBool, 0, "hosts_default");
    on.Bool = true;
    Send(on);
    on.Mess.Set("hosts_guard");
    Send(on);
    Settle();
    // Changing the hosts file makes the guard try to copy it to the jail and then repair it.
    ASSERT_TRUE(WriteTextFile(GetHostsFilePath(), "10.6.6.6 bank.example\r\n"));
    EXPECT_TRUE(WaitUntil([] { return ReadTextFile(GetDataFolder() + "service.log").find("jail\\") != std::string::npos; },
                          30000))
        << "the guard tried its jail copy";
    EXPECT_TRUE(WaitUntil([] { return ReadTextFile(GetHostsFilePath()).find("bank.example") == std::string::npos; },
                          30000))
        << "the hosts file is repaired without its jail copy";
    const TStringList planted = FolderFileNames(victimFolder.Path());
    // A file in the scratch folder would mean the jail copy went through the link.
    EXPECT_TRUE(planted.empty()) << "the jail through a link: " << (planted.empty() ? "" : planted[0]);
}

TEST_F(DataFolderLinks, DataFolderThatIsALinkIsNotUsed)
{
    StopAndWaitStopped();
    ScratchDir victimFolder;
    RemoveTree(DataPath());
    // The data folder itself is a link to a scratch folder the service must not fill.
    ASSERT_TRUE(MakeLink(DataPath(), victimFolder.Path()));
    links_.push_back(DataPath());
    ASSERT_TRUE(StartAndWaitRunning());
    Send(Request(proto::kGuiLog, 0, "", "a line of the tray"));
    Send(Request(proto::kHostListAdd, 0, "", "user.example@10.1.1.1"));
    Settle();
    const TStringList planted = FolderFileNames(victimFolder.Path());
    EXPECT_TRUE(planted.empty()) << "made where the link points: " << (planted.empty() ? "" : planted[0]);
    EXPECT_EQ(State(), SERVICE_RUNNING) << "the guards run on without a data folder";
}

TEST_F(DataFolderLinks, AFolderHeldAtStartGetsNoDataFile)
{
    StopAndWaitStopped();
    // The folder exists and is held, sharing only reading, before the service starts, so the
    // service cannot take it at startup.
    UniqueHandle held = MakeAndHoldDataFolder();
    ASSERT_TRUE(held.Valid());
    ASSERT_TRUE(StartAndWaitRunning());
    Send(Request(proto::kGuiLog, 0, "", "a line of the tray"));
    Send(Request(proto::kHostListAdd, 0, "", "user.example@10.1.1.1"));
    Send(Request(proto::kAddTrustedDigest, 0, "", "0123456789ABCDEF0123456789ABCDEF"));
    Settle();
    EXPECT_EQ(FirstFileIn(DataPath()), "") << "written into a folder that is not ours";
    EXPECT_EQ(State(), SERVICE_RUNNING) << "the guards run on without a data folder";
}

}  // namespace

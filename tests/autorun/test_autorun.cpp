// The autorun guard under Wine: Run-type keys, comma-separated values, the
// Startup folders, quarantine into "AutorunsDisabled", and the jail. A
// listener stands in for the autorun manager; the command thread runs in this
// process so that approvals of signed files reach "goodlist.arn".
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <shlobj.h>

#include "ProgramCopies.h"
#include "RegistryUtils.h"
#include "SlotListener.h"
#include "TestServiceLog.h"
#include "TestSupport.h"
#include "Trust.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "md5.h"
#include "uAutorunProcedures.h"
#include "uDispatcherThread.h"
#include "uJail.h"
#include "uLogThread.h"
#include "uPIDProcessing.h"
#include "uRegEventThread.h"
#include "uRunFileFromSrv.h"
#include "uServiceMessThread.h"
#include "uSystemEventsProcedures.h"
#include "uUserEventsProcedures.h"

namespace {

// All test keys lie under kTestKey, so deleting it in SetUp and TearDown removes every Run,
// Windows and RunOnceEx key a test made.
const char* kTestKey = "SOFTWARE\\QuorvaneTest";
const char* kRunKey = "SOFTWARE\\QuorvaneTest\\Run";
const char* kWindowsKey = "SOFTWARE\\QuorvaneTest\\Windows";

std::string ConsoleUserSid()
{
    std::string sid, name;
    GetConsoleUserSidAndName(sid, name);
    return sid;
}

// The test keys lie in the console user's hive: a user guard ends only the
// programs of the user whose key it is, a machine guard does not look where
// the key lies.
TRegEngine Ref(const std::string& key, const std::string& value = {})
{
    // Static: the console user's SID is looked up once, on the first call, and reused by every
    // later reference, so all test keys go to the same hive.
    static const std::string sid = ConsoleUserSid();
    TRegEngine rec;
    rec.Root = kRootHKU;
    rec.Key = sid + "\\" + key;
    rec.Value = value;
    return rec;
}

// Text passes through AnsiToWide before the write and GetValue reverses it, so these helpers suit
// only text the code page can spell; the script tests below write wide text directly.
void SetValue(const std::string& key, const std::string& value, const std::string& text)
{
    TRegEngine rec = Ref(key, value);
    WriteRegText(rec, AnsiToWide(text));
}

std::string GetValue(const std::string& key, const std::string& value)
{
    TRegEngine rec = Ref(key, value);
    return WideToAnsi(ReadRegText(rec));
}

bool HasValue(const std::string& key, const std::string& value)
{
    TRegEngine rec = Ref(key, value);
    return RegValueExists(rec);
}

TRegEngine DisabledKey(const TRegEngine& key)
{
    // The quarantine lies in an "AutorunsDisabled" subkey of the same key under the same root; the
    // value name is left empty for the caller to give.
    return {key.Root, key.Key + "\\AutorunsDisabled", ""};
}

void Switch(const std::string& name, bool on)
{
    // Each switch is a boolean under SettingRef; SetUp deletes the whole settings key, so every
    // switch starts absent unless a test turns it on.
    TRegEngine rec = SettingRef(name);
    WriteRegBool(rec, on);
}

bool MakeShellLink(const std::string& linkPath, const std::string& target, const std::string& workDir)
{
    // Only the creation of the shell link object, the IPersistFile query and Save decide the
    // result; the link is saved at linkPath and points at target.
    ComScope com;
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())))
        return false;
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(workDir.c_str());
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid()))) return false;
    // Each byte becomes one wchar_t, so linkPath is taken to be ASCII.
    std::wstring wide(linkPath.begin(), linkPath.end());
    return SUCCEEDED(file->Save(wide.c_str(), TRUE));
}

std::string gAnsweredOwner;
// The PID is ignored: once SetProcessOwnerLookup installs this, every process is answered as
// gAnsweredOwner, so a test decides the owner of all of them at once.
std::string AnsweredOwner(uint32_t) { return gAnsweredOwner; }

std::vector<TReportEvent> Events()
{
    std::vector<TReportEvent> events;
    // Inserting each entry at the front reverses the snapshot's order; a snapshot C, B, A gives A,
    // B, C.
    for (const auto& entry : QueueSnapshot()) events.insert(events.begin(), entry.Event);  // oldest first
    return events;
}

class Autorun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ChildProcess addRoot;
        // The helper adds the test root certificate; it must exit with code 0 within 30 s or the
        // suite setup fails.
        ASSERT_TRUE(addRoot.Start(HelperPath("qv_addroot.exe"), "\"" + HelperPath("qv_testroot.cer") + "\""));
        ASSERT_EQ(addRoot.Wait(30000), 0u) << "the test root did not go into the ROOT store";
        // One command thread serves every test of the suite; SetUp waits for its slot and
        // TearDownTestSuite stops and frees it.
        commands_ = std::make_unique<TServiceMessThread>();
    }
    static void TearDownTestSuite() { StopAndFree(commands_); }
    static inline std::unique_ptr<TServiceMessThread> commands_;

    void SetUp() override
    {
        // Every test waits up to 15 s for the command thread's slot, since approvals of signed
        // files travel through it.
        ASSERT_TRUE(WaitUntil([] { return commands_->SlotCreated(); }, 15000));
        // Settings, test keys, good list, report file and event queue are cleared so each test
        // starts with no switches, no approvals and no events.
        TRegEngine settings = SettingRef("");
        DeleteRegKey(settings);
        TRegEngine test = Ref(kTestKey);
        DeleteRegKey(test);
        ForceDirectories(GetDataFolder());
        RemoveFile(GoodListPath());
        RemoveFile(ReportFilePath());
        ClearEventQueue();
    }
    void TearDown() override
    {
        // The owner lookup is reset so an answered owner cannot reach the next test.
        SetProcessOwnerLookup(nullptr);
        TRegEngine test = Ref(kTestKey);
        DeleteRegKey(test);
    }

    // Drain consumes what the listener holds, so each call counts only messages since the previous
    // one.
    size_t Notifications() { return manager_.Drain(300).size(); }

    // Each test gets its own listener on the autorun manager's slot, standing in for the manager.
    SlotListener manager_{kAutorunSlot};
};

TEST_F(Autorun, RunKeyValuesAreQuarantinedAndTheirProgramsEnded)
{
    ScratchDir dir;
    // The tag differs per copy, so the three programs have different bytes and digests and only
    // approved.exe matches the good list.
    ASSERT_TRUE(CopyWaiter(dir / "locker.exe", "1"));
    ASSERT_TRUE(CopyWaiter(dir / "other.exe", "2"));
    ASSERT_TRUE(CopyWaiter(dir / "approved.exe", "3"));
    ASSERT_TRUE(WriteTextFile(GoodListPath(), GetFileMD5(dir / "approved.exe") + "\r\n"));
    ChildProcess locker, other, approved;
    ASSERT_TRUE(StartAndSettle(locker, dir / "locker.exe"));
    ASSERT_TRUE(StartAndSettle(other, dir / "other.exe"));
    ASSERT_TRUE(StartAndSettle(approved, dir / "approved.exe"));
    // The quoted path with an argument must still lead to locker.exe, and the quarantined text
    // must keep quotes and argument unchanged.
    const std::string lockerText = "\"" + dir / "locker.exe" + "\" /hide";
    SetValue(kRunKey, "locker", lockerText);
    SetValue(kRunKey, "", dir / "other.exe");  // the unnamed value
    // A value naming no existing file and one naming an approved program are the two that must
    // stay.
    SetValue(kRunKey, "missing", "C:\\nowhere\\absent.exe");
    SetValue(kRunKey, "approved", dir / "approved.exe");
    // Both the group switch and the key switch must be on; evkRun is a machine kind, and a machine
    // guard does not look where the key lies, so the user hive serves here.
    Switch("arn_all_reg", true);
    Switch("arn_all_run", true);

    TRegEngine key = Ref(kRunKey);
    CheckRunKey(evkRun, key, RegView::Default);

    auto events = Events();
    // Two events: one for locker and one for the unnamed value, whose detail is kDefaultValueName.
    ASSERT_EQ(events.size(), 2u);
    for (const auto& event : events) {
        EXPECT_EQ(event.Source, evkRun);
        EXPECT_EQ(event.Event, evmAddFile);
    }
    std::vector<std::string> details = {events[0].Detail.Str(), events[1].Detail.Str()};
    std::sort(details.begin(), details.end());
    EXPECT_EQ(details, (std::vector<std::string>{kDefaultValueName, "locker"}));
    // The two events may come in either order, so the locker event is picked by its detail.
    const TReportEvent& lockerEvent = events[0].Detail.Str() == "locker" ? events[0] : events[1];
    EXPECT_TRUE(SameFile(lockerEvent.Path.Str(), dir / "locker.exe")) << lockerEvent.Path.Str();
    EXPECT_EQ(lockerEvent.Md5.Str(), GetFileMD5(dir / "locker.exe"));

    EXPECT_TRUE(Ended(locker));
    EXPECT_TRUE(Ended(other));
    EXPECT_TRUE(approved.Running());
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "locker.exe")));
    const std::string disabled = std::string(kRunKey) + "\\AutorunsDisabled";
    EXPECT_FALSE(HasValue(kRunKey, "locker"));
    EXPECT_FALSE(HasValue(kRunKey, ""));
    EXPECT_EQ(GetValue(disabled, "locker"), lockerText);
    EXPECT_TRUE(SameFile(GetValue(disabled, ""), dir / "other.exe"));
    EXPECT_TRUE(HasValue(kRunKey, "missing"));
    EXPECT_TRUE(HasValue(kRunKey, "approved"));
    // Two values quarantined in one pass give two messages to the manager.
    EXPECT_EQ(Notifications(), 2u);

    CheckRunKey(evkRun, key, RegView::Default);  // what the watcher's next call finds: nothing
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(Autorun, RunValueWhoseProgramComesLaterIsQuarantinedWhenItAppears)
{
    ScratchDir dir;
    // Neither program exists yet, so the first pass can only leave both values pending.
    SetValue(kRunKey, "later", dir / "later.exe");
    SetValue(kRunKey, "never", dir / "never.exe");
    Switch("arn_user_reg", true);
    Switch("arn_user_run", true);
    std::atomic<int> passes{0};
    // The callback counts the watcher's passes; each pass runs CheckRunKey on the key the thread
    // hands it.
    auto watcher = std::make_unique<TRegEventThread>(Ref(kRunKey), RegView::Default, [&](TRegEngine& key) {
        CheckRunKey(evkUserRun, key, RegView::Default);
        ++passes;
    });
    ASSERT_TRUE(WaitUntil([&] { return passes >= 1; }, 5000));
    // HasPendingEntries must report the key before the third wait, which then needs a further pass
    // with no change made to the key.
    ASSERT_TRUE(WaitUntil([&] { return HasPendingEntries(Ref(kRunKey)); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return passes >= 2; }, 5000)) << "the key looked at again without a change";
    ASSERT_TRUE(CopyWaiter(dir / "later.exe", "1"));  // no change in the key: only the looks again see it
    // The program's arrival alone must lead to the value's quarantine within 10 s, with its text
    // kept as written.
    EXPECT_TRUE(WaitUntil([&] { return !HasValue(kRunKey, "later"); }, 10000));
    EXPECT_EQ(GetValue(std::string(kRunKey) + "\\AutorunsDisabled", "later"), dir / "later.exe");
    EXPECT_TRUE(HasValue(kRunKey, "never")) << "a program that is not there leaves its value";
    // The watcher is stopped while passes, which its callback increments, still exists.
    StopAndFree(watcher);
}

// A variable a user defined exists in that user's environment only: the
// console user's comes from the token, another user's from the hive, and the
// service's own TEMP is neither's. A machine key keeps the service's.
TEST_F(Autorun, UserValuesAreExpandedInTheUsersEnvironment)
{
    ScratchDir dir;
    ASSERT_TRUE(CopyWaiter(dir / "l.exe"));
    // dir must lie inside this process's TEMP so a %TEMP%-relative form of its path can be built;
    // TEMP C:\T and dir C:\T\abc give %TEMP%\abc\l.exe.
    const std::string temp = ExcludeTrailingBackslash(GetEnvVar("TEMP"));
    ASSERT_TRUE(StartsText(temp, dir.Path()));
    const std::wstring inServiceTemp = AnsiToWide("%TEMP%" + dir.Path().substr(temp.size()) + "\\l.exe");
    // LKDIR is removed from this process's own environment, so only a user's environment can
    // expand %LKDIR%.
    SetEnvironmentVariableA("LKDIR", nullptr);
    for (const char* name : {"arn_all_reg", "arn_all_run", "arn_user_reg", "arn_user_run"}) Switch(name, true);
    // The second SID is made up: no process runs as it, so its variables can come only from the
    // Environment key written below.
    const std::string console = ConsoleUserSid(), other = "S-1-5-21-7-7-7-1001";
    for (const std::string& sid : {console, other}) {
        SCOPED_TRACE(sid);
        // Each user's LKDIR points at dir, and each user's Run key gets a value l that reaches
        // l.exe only through %LKDIR%.
        TRegEngine variable{kRootHKU, sid + "\\Environment", "LKDIR"}, key{kRootHKU, sid + "\\" + kRunKey, ""};
        ASSERT_TRUE(WriteRegText(variable, AnsiToWide(dir.Path())));
        ASSERT_TRUE(WriteRegText(key, L"l", L"%LKDIR%\\l.exe"));
        if (sid == console) {
            // Treated as a machine key, the value expands in the service's environment, where
            // LKDIR is missing, so nothing is reported and l stays.
            OnMachineRunChanged(key);
            EXPECT_TRUE(Events().empty());
            EXPECT_TRUE(RegValueExists(key, L"l"));
        } else {
            // For the made-up user, t uses %TEMP%, which reaches l.exe only in the service's
            // environment, not in that user's, so t must stay.
            ASSERT_TRUE(WriteRegText(key, L"t", inServiceTemp));
        }
        ClearEventQueue();
        OnUserRunChanged(key);
        const auto events = Events();
        // Exactly one event, for l expanded in the user's environment; t gives no second one.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(SameFile(events[0].Path.Str(), dir / "l.exe")) << events[0].Path.Str();
        TRegEngine disabled = DisabledKey(key);
        // The quarantined value keeps its unexpanded text.
        EXPECT_EQ(ReadRegText(disabled, L"l"), L"%LKDIR%\\l.exe");
        if (sid == other) EXPECT_TRUE(RegValueExists(key, L"t")) << "the service's TEMP named for the user";
        DeleteRegValue(variable);
    }
    TRegEngine otherUser{kRootHKU, other, ""};
    // Deleting the made-up SID's whole key removes everything written for it.
    DeleteRegKey(otherUser);
}

// Windows runs the values of RunOnceEx's subkeys: a command ("||command") and
// a library's function ("library|function"). The key's own quarantine subkey
// is not a section.
TEST_F(Autorun, RunOnceExSectionsAreJudgedAndQuarantinedInPlace)
{
    ScratchDir dir;
    ASSERT_TRUE(CopyWaiter(dir / "l.exe", "1"));
    ASSERT_TRUE(CopyWaiter(dir / "old.exe", "2"));
    ASSERT_TRUE(WriteTextFile(dir / "l.dll", "library"));
    ChildProcess locker;
    ASSERT_TRUE(StartAndSettle(locker, dir / "l.exe"));
    const std::string runOnceEx = std::string(kTestKey) + "\\RunOnceEx", section = runOnceEx + "\\0001";
    // / binds tighter than +, so these read "||" + (dir / "l.exe") and (dir / "l.dll") +
    // "|Install|1"; both name files in dir.
    const std::string command = "||" + dir / "l.exe", library = dir / "l.dll" + "|Install|1";
    SetValue(section, "1", command);
    SetValue(section, "2", library);
    // A subkey of the section, and an entry already quarantined under the RunOnceEx key, which is
    // itself run as a section.
    SetValue(section + "\\Depend", "1", dir / "l.dll");
    SetValue(runOnceEx + "\\AutorunsDisabled", "old", "||" + dir / "old.exe");
    TRegEngine key = Ref(runOnceEx);
    Switch("arn_all_reg", true);
    // With only the group switch on, the pass must report and move nothing.
    CheckRunKey(evkRunOnceEx, key, RegView::Default);  // its own switch off
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(HasValue(section, "1"));

    Switch("arn_all_runonceex", true);
    // The 64-bit view pass does the work, as the source of 0001\1 shows; details name the path
    // below RunOnceEx, such as 0001\Depend\1.
    CheckRunKey(evkRunOnceEx64, key, RegView::Key64);
    CheckRunKey(evkRunOnceEx, key, RegView::Default);  // the next pass finds nothing
    std::map<std::string, TReportEvent> byDetail;
    for (const auto& event : Events()) byDetail[event.Detail.Str()] = event;
    // Four distinct details are reported; three are checked below.
    ASSERT_EQ(byDetail.size(), 4u);
    // The Depend value is judged by the library it names and leaves its subkey.
    EXPECT_TRUE(SameFile(byDetail["0001\\Depend\\1"].Path.Str(), dir / "l.dll"));
    EXPECT_FALSE(HasValue(section + "\\Depend", "1"));
    EXPECT_EQ(byDetail["0001\\1"].Source, evkRunOnceEx64);
    EXPECT_TRUE(SameFile(byDetail["0001\\1"].Path.Str(), dir / "l.exe"));
    EXPECT_TRUE(SameFile(byDetail["0001\\2"].Path.Str(), dir / "l.dll"));
    EXPECT_TRUE(Ended(locker));
    EXPECT_FALSE(HasValue(section, "1"));
    EXPECT_FALSE(HasValue(section, "2"));
    EXPECT_EQ(GetValue(section + "\\AutorunsDisabled", "1"), command);
    EXPECT_EQ(GetValue(section + "\\AutorunsDisabled", "2"), library);
    // Windows runs "AutorunsDisabled" as a section as well: its entries go a level down.
    EXPECT_FALSE(HasValue(runOnceEx + "\\AutorunsDisabled", "old"));
    EXPECT_EQ(GetValue(runOnceEx + "\\AutorunsDisabled\\AutorunsDisabled", "old"), "||" + dir / "old.exe");
}

// A machine key's writes follow links: a section that is a link is judged
// through it but nothing is written there, nor through a link in place of a
// section's quarantine.
TEST_F(Autorun, RunOnceExQuarantineIsNeverWrittenThroughALink)
{
    ScratchDir dir;
    ASSERT_TRUE(CopyWaiter(dir / "l.exe"));
    // base, target and victim are sibling keys under HKLM, a machine key.
    const std::string base = "SOFTWARE\\QvRunOnceExLinks", target = base + "Target", victim = base + "Victim";
    TRegEngine targetValue{kRootHKLM, target, "1"}, plain{kRootHKLM, base + "\\0002", "1"};
    ASSERT_TRUE(WriteRegText(targetValue, AnsiToWide("||" + dir / "l.exe")));
    ASSERT_TRUE(WriteRegText(plain, AnsiToWide("||" + dir / "l.exe")));
    TRegEngine victimValue{kRootHKLM, victim, "v"};
    ASSERT_TRUE(WriteRegText(victimValue, L"x"));
    // base\0001 becomes a link to target, and 0002's quarantine subkey a link to victim; 0002
    // itself is a real key.
    ASSERT_TRUE(MakeRegistryLink(HKEY_LOCAL_MACHINE, base + "\\0001", target));
    ASSERT_TRUE(MakeRegistryLink(HKEY_LOCAL_MACHINE, base + "\\0002\\AutorunsDisabled", victim));
    Switch("arn_all_reg", true);
    Switch("arn_all_runonceex", true);

    TRegEngine key{kRootHKLM, base, ""};
    CheckRunKey(evkRunOnceEx, key, RegView::Default);

    // Both values are reported even though neither is quarantined.
    EXPECT_EQ(Events().size(), 2u);
    EXPECT_TRUE(RegValueExists(targetValue));
    TRegEngine targetQuarantine = DisabledKey(targetValue);
    // No quarantine subkey appears in target and its value stays, so nothing was moved through the
    // link.
    EXPECT_FALSE(RegKeyExists(targetQuarantine));
    EXPECT_TRUE(RegValueExists(plain));
    TWideList names;
    GetRegValueNames(victimValue, names);
    // victim holds only its own value v, so nothing from 0002 was written through its linked
    // quarantine.
    EXPECT_EQ(names, TWideList{L"v"});
}

TEST_F(Autorun, SignedRunValueIsSparedAndItsDigestApprovedThroughTheService)
{
    const std::string signedExe = HelperPath("qv_signed.exe");
    SetValue(kRunKey, "signed", "\"" + signedExe + "\" /start");
    Switch("arn_all_reg", true);
    Switch("arn_all_run", true);
    TRegEngine key = Ref(kRunKey);
    CheckRunKey(evkRun, key, RegView::Default);
    // A signed program raises no event and keeps its value.
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(HasValue(kRunKey, "signed"));
    const std::string digest = GetFileMD5(signedExe);
    // The good-list write goes through the command thread, so it is awaited rather than checked at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(GoodListPath()).find(digest) != std::string::npos; }, 5000))
        << "command 19 did not add the digest";
    EXPECT_TRUE(IsKnownGoodFileW(AnsiToWide(signedExe)));
    // Nothing was quarantined, so the manager gets no message.
    EXPECT_EQ(Notifications(), 0u);
}

// Each group switch and key switch must be on; the machine kinds in both views.
TEST_F(Autorun, SwitchesGateEveryKind)
{
    ScratchDir dir;
    ASSERT_TRUE(CopyWaiter(dir / "locker.exe"));
    ChildProcess locker;
    ASSERT_TRUE(StartAndSettle(locker, dir / "locker.exe"));
    SetValue(kRunKey, "locker", dir / "locker.exe");
    TRegEngine key = Ref(kRunKey);
    // Every key switch is on, so in the first round only the group switches decide.
    for (const char* name : {"arn_all_run", "arn_all_runonce", "arn_all_runonceex", "arn_all_polices", "arn_user_run",
                             "arn_user_runonce", "arn_user_polices"})
        Switch(name, true);
    Switch("arn_all_reg", false);
    // The machine kinds are tried in both views; the user kinds are off as well, since
    // arn_user_reg is not set yet.
    for (int32_t kind : {evkRun, evkRunOnce, evkRunOnceEx, evkPoliciesExplorerRun}) CheckRunKey(kind, key, RegView::Default);
    for (int32_t kind : {evkRun64, evkRunOnce64, evkRunOnceEx64}) CheckRunKey(kind, key, RegView::Key64);
    for (int32_t kind : {evkUserRun, evkUserRunOnce, evkUserPoliciesRun}) CheckRunKey(kind, key, RegView::Default);
    Switch("arn_all_reg", true);
    // Now the group switch is on but arn_all_run is off.
    Switch("arn_all_run", false);
    CheckRunKey(evkRun, key, RegView::Default);
    // CheckRunKey must leave a kind that is not Run-type alone even with switches on.
    CheckRunKey(evkAppInitDlls, key, RegView::Default);  // not a Run-type kind
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(locker.Running());
    EXPECT_TRUE(HasValue(kRunKey, "locker"));

    Switch("arn_user_reg", true);
    // The kind, not the key's path, picks the switches: the Run key is acted on as evkUserRunOnce
    // once arn_user_reg joins arn_user_runonce.
    CheckRunKey(evkUserRunOnce, key, RegView::Default);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].Source, evkUserRunOnce);
    EXPECT_TRUE(Ended(locker));
}

// Appinit_Dlls and the user's "load" value: one entry leaves the list, the
// others stay; an entry written with quotes or environment strings is found too.
TEST_F(Autorun, EntriesOfCommaSeparatedValues)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "good.dll", "good library"));
    ASSERT_TRUE(WriteTextFile(dir / "bad.dll", "bad library"));
    ASSERT_TRUE(CopyWaiter(dir / "loader.exe"));
    ASSERT_TRUE(CopyWaiter(dir / "approved.exe", "approved"));
    ASSERT_TRUE(WriteTextFile(GoodListPath(), GetFileMD5(dir / "good.dll") + "\r\n" +
                                                  GetFileMD5(dir / "approved.exe") + "\r\n"));
    const std::string temp = ExcludeTrailingBackslash(GetEnvVar("TEMP"));
    ASSERT_TRUE(StartsText(temp, dir.Path()));
    // The bad entry is written in %TEMP% form, such as %TEMP%\abc\bad.dll, so it must be expanded
    // to be found yet quarantined as written.
    const std::string badEntry = "%TEMP%" + dir.Path().substr(temp.size()) + "\\bad.dll";
    SetValue(kWindowsKey, "Appinit_Dlls", dir / "good.dll" + "," + badEntry);
    const std::string loaderEntry = "\"" + dir / "loader.exe" + "\"";
    // The load value holds a quoted entry and, after a comma and a space, an approved program.
    SetValue(kWindowsKey, "load", loaderEntry + ", " + dir / "approved.exe");
    // run names the running loader too, but no switch set in this test enables it.
    SetValue(kWindowsKey, "run", dir / "loader.exe");
    ChildProcess loader;
    ASSERT_TRUE(StartAndSettle(loader, dir / "loader.exe"));
    const std::string disabled = std::string(kWindowsKey) + "\\AutorunsDisabled";

    TRegEngine key = Ref(kWindowsKey);
    CheckAppInitDlls(key);  // switch off
    EXPECT_TRUE(Events().empty());
    Switch("appinitdlls", true);
    CheckAppInitDlls(key);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Source, evkAppInitDlls);
    EXPECT_EQ(events[0].Event, evmAddFile);
    EXPECT_TRUE(SameFile(events[0].Path.Str(), dir / "bad.dll"));
    // Only the bad entry leaves: good.dll stays alone in the value, and the quarantine gets the
    // entry in its %TEMP% form.
    EXPECT_EQ(GetValue(kWindowsKey, "Appinit_Dlls"), dir / "good.dll");
    EXPECT_EQ(GetValue(disabled, "Appinit_Dlls"), badEntry);
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "bad.dll")));  // the library itself stays
    EXPECT_EQ(Notifications(), 1u);

    Switch("arn_user_reg", true);
    Switch("arn_user_ntload", true);
    TRegEngine run = Ref(kWindowsKey, "run");  // its switch is off
    CheckUserLoadRun(run);
    TRegEngine wrongCase = Ref(kWindowsKey, "Load");
    // Registry value names ignore case, so Load reads the same value; yet it raises no event, so
    // the check goes by the name as given, which must be exactly load.
    CheckUserLoadRun(wrongCase);
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_TRUE(loader.Running());

    TRegEngine load = Ref(kWindowsKey, "load");
    CheckUserLoadRun(load);
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Source, evkUserLoadValue);
    EXPECT_TRUE(SameFile(events[1].Path.Str(), dir / "loader.exe"));
    EXPECT_TRUE(Ended(loader));
    // The separating space does not stay: the value is exactly the approved path.
    EXPECT_EQ(GetValue(kWindowsKey, "load"), dir / "approved.exe");
    EXPECT_EQ(GetValue(disabled, "load"), loaderEntry);
    // The Appinit_Dlls entry quarantined earlier is untouched by the load pass.
    EXPECT_EQ(GetValue(disabled, "Appinit_Dlls"), badEntry);

    // The entry given is not in the value: nothing is written or sent.
    Notifications();
    // Earlier messages were drained just above, so the final count covers only this call.
    TRegEngine appInit = Ref(kWindowsKey, "Appinit_Dlls");
    DisableValueEntryW(AnsiToWide(dir / "absent.dll"), appInit);
    EXPECT_EQ(GetValue(kWindowsKey, "Appinit_Dlls"), dir / "good.dll");
    EXPECT_EQ(Notifications(), 0u);
}

TEST_F(Autorun, StartupFolderFilesByKind)
{
    ScratchDir folder, other;
    const std::string notes = folder / "notes.txt";
    // notes.txt and runner.exe are copied without a tag, so they have the same bytes.
    ASSERT_TRUE(CopyWaiter(notes));  // a document with a program's bytes
    ASSERT_TRUE(CopyWaiter(other / "runner.exe"));
    ASSERT_TRUE(CopyWaiter(folder / "approved.exe", "a"));
    ASSERT_TRUE(CopyWaiter(other / "approved2.exe", "b"));
    ASSERT_TRUE(CopyWaiter(other / "evil.exe", "c"));
    ASSERT_TRUE(WriteTextFile(GoodListPath(), GetFileMD5(folder / "approved.exe") + "\r\n" +
                                                  GetFileMD5(other / "approved2.exe") + "\r\n"));
    // spared.lnk points at an approved program outside the folder, evil.lnk at an unapproved one.
    ASSERT_TRUE(MakeShellLink(folder / "spared.lnk", other / "approved2.exe", other.Path()));
    ASSERT_TRUE(MakeShellLink(folder / "evil.lnk", other / "evil.exe", other.Path()));
    // desktop.ini must be left in place.
    ASSERT_TRUE(WriteTextFile(folder / "desktop.ini", "[.ShellClassInfo]"));
    ChildProcess runner, approved, evil;
    ASSERT_TRUE(StartAndSettle(runner, other / "runner.exe"));
    ASSERT_TRUE(StartAndSettle(approved, folder / "approved.exe"));
    ASSERT_TRUE(StartAndSettle(evil, other / "evil.exe"));

    CheckStartupFolder(evkCommonStartup, AnsiToWide(folder.Path()));  // switch off
    CheckStartupFolder(evkUserStartup, AnsiToWide(folder.Path()));
    EXPECT_TRUE(Events().empty());

    Switch("arn_all_folder", true);
    // Only arn_all_folder is on, so only the common kind acts.
    CheckStartupFolder(evkCommonStartup, AnsiToWide(folder.Path()));
    const std::string quarantine = folder / "AutorunsDisabled";
    auto events = Events();
    ASSERT_EQ(events.size(), 3u);
    std::map<std::string, TReportEvent> byDetail;
    for (const auto& event : events) {
        EXPECT_EQ(event.Source, evkCommonStartup);
        EXPECT_EQ(event.Time, events[0].Time);  // one time for the whole pass
        byDetail[event.Detail.Str()] = event;
    }
    ASSERT_EQ(byDetail.count("notes.txt"), 1u);
    // Outcome by kind: a document is evmErrorExt, a program lying in the folder evmDangerExt, and
    // a link to an unapproved program evmAddFile with the link's target as path.
    EXPECT_EQ(byDetail["notes.txt"].Event, evmErrorExt);
    EXPECT_TRUE(SameFile(byDetail["notes.txt"].Path.Str(), notes));
    ASSERT_EQ(byDetail.count("approved.exe"), 1u);  // approval does not spare a program lying in the folder
    EXPECT_EQ(byDetail["approved.exe"].Event, evmDangerExt);
    ASSERT_EQ(byDetail.count("evil.lnk"), 1u);
    EXPECT_EQ(byDetail["evil.lnk"].Event, evmAddFile);
    EXPECT_TRUE(SameFile(byDetail["evil.lnk"].Path.Str(), other / "evil.exe"));

    EXPECT_TRUE(runner.Running());  // a document ends nothing, not even a twin of its bytes
    EXPECT_TRUE(Ended(approved));
    EXPECT_TRUE(Ended(evil));
    // evil.exe lies outside the folder and stays; only its link is moved.
    EXPECT_TRUE(FileExistsW(AnsiToWide(other / "evil.exe")));
    for (const char* name : {"notes.txt", "approved.exe", "evil.lnk"}) {
        EXPECT_FALSE(FileExistsW(AnsiToWide(folder / name))) << name;
        EXPECT_TRUE(FileExistsW(AnsiToWide(quarantine + "\\" + name))) << name;
    }
    EXPECT_TRUE(FileExistsW(AnsiToWide(folder / "spared.lnk")));
    EXPECT_TRUE(FileExistsW(AnsiToWide(folder / "desktop.ini")));
    // The quarantine folder is made hidden.
    EXPECT_TRUE(GetFileAttributesA(quarantine.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Notifications(), 3u);
}

// A guard of one user's Run key or Startup folder ends that user's programs,
// byte-for-byte twins under other names included, and nothing that runs as
// the system; the entry is quarantined either way. Under Wine every process
// runs as the one user, so the owner is answered here.
TEST_F(Autorun, UserGuardsEndOnlyThatUsersProcesses)
{
    const std::string sid = ConsoleUserSid();
    // The SID is needed both for the test keys and as the owner answered below.
    ASSERT_FALSE(sid.empty());
    for (const char* name : {"arn_user_reg", "arn_user_run", "arn_user_folder"}) Switch(name, true);
    SetProcessOwnerLookup(AnsweredOwner);
    ScratchDir dir, startup;
    TRegEngine run = Ref(kRunKey);
    for (const bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder ? "Startup folder" : "Run key");
        const std::string tag = inFolder ? "folder" : "run";
        const std::string program = dir / (tag + ".exe");
        ASSERT_TRUE(CopyWaiter(program, tag));
        // Same tag, so the twin is byte-for-byte the program under another name.
        ASSERT_TRUE(CopyWaiter(dir / (tag + "twin.exe"), tag));
        ChildProcess locker, twin;
        ASSERT_TRUE(StartAndSettle(locker, program));
        ASSERT_TRUE(StartAndSettle(twin, dir / (tag + "twin.exe")));
        // First every process is answered as owned by S-1-5-18, the system account, then by the
        // user; the entry is recreated and quarantined each time, and only the second round may
        // end the processes.
        for (const std::string& owner : {std::string("S-1-5-18"), sid}) {
            gAnsweredOwner = owner;
            if (inFolder) {
                ASSERT_TRUE(MakeShellLink(startup / "locker.lnk", program, dir.Path()));
                // The folder kind is given the SID explicitly; the Run key's SID is already in its
                // path under HKU.
                CheckStartupFolder(evkUserStartup, AnsiToWide(startup.Path()), sid);
                EXPECT_FALSE(FileExistsW(AnsiToWide(startup / "locker.lnk")));
                // In the second round the quarantine already holds locker.lnk from the first; it
                // must exist either way.
                EXPECT_TRUE(FileExistsW(AnsiToWide(startup / "AutorunsDisabled\\locker.lnk")));
            } else {
                SetValue(kRunKey, "locker", program);
                CheckRunKey(evkUserRun, run, RegView::Default);
                EXPECT_FALSE(HasValue(kRunKey, "locker"));
                EXPECT_EQ(GetValue(std::string(kRunKey) + "\\AutorunsDisabled", "locker"), program);
            }
            if (owner != sid) {
                EXPECT_TRUE(locker.Running()) << "a process of " << owner << " is not the user's to end";
                EXPECT_TRUE(twin.Running()) << "nor is its twin";
            }
        }
        EXPECT_TRUE(Ended(locker));
        EXPECT_TRUE(Ended(twin));
    }
    // Two kinds times two owners, one event per pass: four in all.
    EXPECT_EQ(Events().size(), 4u);
}

TEST_F(Autorun, QuarantineNameClashDeletesTheNewFile)
{
    ScratchDir folder;
    ASSERT_TRUE(ForceDirectories(folder / "AutorunsDisabled"));
    // The quarantine already holds a file of the same name.
    ASSERT_TRUE(WriteTextFile(folder / "AutorunsDisabled\\dup.txt", "older"));
    ASSERT_TRUE(WriteTextFile(folder / "dup.txt", "newer"));
    Switch("arn_user_folder", true);
    CheckStartupFolder(evkUserStartup, AnsiToWide(folder.Path()));
    ASSERT_EQ(Events().size(), 1u);
    // The clash is reported as evmErrorExt; the newer file is deleted and the older quarantined
    // one keeps its text.
    EXPECT_EQ(Events()[0].Event, evmErrorExt);
    EXPECT_FALSE(FileExistsW(AnsiToWide(folder / "dup.txt")));
    EXPECT_EQ(ReadTextFile(folder / "AutorunsDisabled\\dup.txt"), "older");
    EXPECT_EQ(Notifications(), 1u);
}

TEST_F(Autorun, QuarantineRefusesLinkedFolders)
{
    ScratchDir folder, elsewhere;
    ASSERT_TRUE(WriteTextFile(folder / "x.txt", "x"));
    // The quarantine folder is a link elsewhere: the move must be refused and x.txt stay put.
    ASSERT_TRUE(MakeLink(folder / "AutorunsDisabled", elsewhere.Path()));
    EXPECT_FALSE(DisableFolderFileW(AnsiToWide(folder.Path()), L"x.txt"));
    EXPECT_TRUE(FileExistsW(AnsiToWide(folder / "x.txt")));
    EXPECT_FALSE(FileExistsW(AnsiToWide(elsewhere / "x.txt")));
    RemoveLink(folder / "AutorunsDisabled");

    ScratchDir real;
    ASSERT_TRUE(WriteTextFile(real / "y.txt", "y"));
    // Here the Startup folder itself is a link; the file behind it must not be moved.
    ASSERT_TRUE(MakeLink(folder / "linked", real.Path()));
    EXPECT_FALSE(DisableFolderFileW(AnsiToWide(folder / "linked"), L"y.txt"));
    EXPECT_TRUE(FileExistsW(AnsiToWide(real / "y.txt")));
    RemoveLink(folder / "linked");
    // Refused moves send no message to the manager.
    EXPECT_EQ(Notifications(), 0u);
}

TEST_F(Autorun, JailTakesOnlyUntrustedFiles)
{
    ScratchDir dir;
    // A byte copy of the signed helper, so the file carries its signature.
    ASSERT_TRUE(CopyFileA(HelperPath("qv_signed.exe").c_str(), (dir / "signed.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyWaiter(dir / "approved.exe", "approved"));
    ASSERT_TRUE(CopyWaiter(dir / "bad.exe"));
    ASSERT_TRUE(WriteTextFile(GoodListPath(), GetFileMD5(dir / "approved.exe") + "\r\n"));
    // A missing file, a signed one and an approved one are all left alone and raise no event.
    JailFileW(AnsiToWide(dir / "absent.exe"));
    JailFileW(AnsiToWide(dir / "signed.exe"));
    JailFileW(AnsiToWide(dir / "approved.exe"));
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "signed.exe")));
    EXPECT_TRUE(FileExistsW(AnsiToWide(dir / "approved.exe")));
    EXPECT_TRUE(Events().empty());

    const std::string digest = GetFileMD5(dir / "bad.exe");
    ScratchDir logs;
    // The service log is captured into a scratch file and ended before it is read.
    TestServiceLog serviceLog(logs / "service.log");
    JailFileW(AnsiToWide(dir / "bad.exe"));
    serviceLog.End();
    EXPECT_FALSE(FileExistsW(AnsiToWide(dir / "bad.exe")));
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Source, evkJail);
    EXPECT_EQ(events[0].Event, evmMovedToJail);
    EXPECT_EQ(events[0].Detail.Str(), "");
    EXPECT_EQ(events[0].Md5.Str(), digest);
    const std::string jailed = events[0].Path.Str();
    // GetDataFolder's text is joined without a separator, so it is expected to end in a backslash;
    // the jailed file keeps its content, as the digest shows.
    EXPECT_TRUE(StartsText(GetDataFolder() + "jail\\", jailed)) << jailed;
    EXPECT_TRUE(EndsWith(jailed, "_bad.exe.zlo")) << jailed;
    EXPECT_EQ(GetFileMD5(jailed), digest);
    // The jail folder is named in the log, on a line of its own, before the move.
    const std::string log = ReadTextFile(logs / "service.log");
    // Searching for ":    " plus the folder plus CRLF requires the folder to close its own line.
    const size_t folderLine = log.find(":    " + JailFolder() + "\r\n");
    EXPECT_NE(folderLine, std::string::npos) << log;
    EXPECT_LT(folderLine, log.find(jailed)) << log;
    // The jailed file lies outside the scratch folders, so it is removed here.
    RemoveFile(jailed);
}

TEST_F(Autorun, QuarantinedValuesAndTheManagersMessage)
{
    NotifyAutorunManager();
    TMSlotMessage message;
    // The message is taken off the listener here, so the count at the end sees only later ones.
    ASSERT_TRUE(manager_.Next(message));
    EXPECT_EQ(message.Type, proto::kControl);
    EXPECT_EQ(message.A, proto::kAutorunsChanged);
    EXPECT_TRUE(message.Data.Empty());

    SetValue(kRunKey, "entry", "C:\\some.exe");
    TRegEngine value = Ref(kRunKey, "entry");
    // Quarantining copies the value, text intact, into AutorunsDisabled and removes it from the
    // Run key.
    EXPECT_TRUE(DisableRegValueW(value, AnsiToWide(value.Value), RegView::Key64));
    EXPECT_EQ(GetValue(std::string(kRunKey) + "\\AutorunsDisabled", "entry"), "C:\\some.exe");
    EXPECT_FALSE(HasValue(kRunKey, "entry"));
    // A second call (a watcher that came too late) keeps the quarantined copy.
    EXPECT_FALSE(DisableRegValueW(value, AnsiToWide(value.Value)));
    EXPECT_EQ(GetValue(std::string(kRunKey) + "\\AutorunsDisabled", "entry"), "C:\\some.exe");
    // One message: the first came off with Next, the successful disable sends one, the refused
    // second call none.
    EXPECT_EQ(Notifications(), 1u);
}


// A program named in a script the code page (1252 here) cannot spell: the
// process is started through the W API, so it runs under its real name.
TEST_F(Autorun, RunValuesInAnyScriptAreJudgedEndedAndQuarantinedUnderTheirRealNames)
{
    ScratchDir dir;
    const std::wstring base = AnsiToWide(dir.Path());
    // Two scripts the code page cannot spell: one in a folder name, one in a file name; the third
    // program has a plain name, but its value's name uses the first script.
    const std::wstring han = L"\u4E2D\u6587", greek = L"\u03A9\u03B1";
    ASSERT_TRUE(CreateDirectoryW((base + L"\\" + han).c_str(), nullptr));
    const std::wstring inFolder = base + L"\\" + han + L"\\f1.exe";
    const std::wstring byName = base + L"\\" + greek + L".exe";
    const std::wstring plain = base + L"\\f2.exe";
    ASSERT_TRUE(CopyWaiterW(inFolder, "1"));
    ASSERT_TRUE(CopyWaiterW(byName, "2"));
    ASSERT_TRUE(CopyWaiterW(plain, "3"));
    // WideChild starts each program through the W API, so the processes run under their real
    // names.
    WideChild first, second, third;
    ASSERT_TRUE(first.Start(inFolder));
    ASSERT_TRUE(second.Start(byName));
    ASSERT_TRUE(third.Start(plain));
    TRegEngine key = Ref(kRunKey);
    const std::vector<std::pair<std::wstring, std::wstring>> values = {
        {L"folder", L"\"" + inFolder + L"\" /s"}, {L"greek", byName}, {han, plain}};
    for (const auto& [name, text] : values) WriteRegText(key, name, text);
    Switch("arn_user_reg", true);
    Switch("arn_user_run", true);

    CheckRunKey(evkUserRun, key, RegView::Default);

    EXPECT_TRUE(first.Ended());
    EXPECT_TRUE(second.Ended());
    EXPECT_TRUE(third.Ended());
    TRegEngine disabled = Ref(std::string(kRunKey) + "\\AutorunsDisabled");
    for (const auto& [name, text] : values) {
        EXPECT_FALSE(RegValueExists(key, name));
        // Each value leaves the key and lands under the same name with its text unchanged.
        EXPECT_TRUE(ReadRegText(disabled, name) == text) << WideToAnsi(name);
    }
    // The record carries an ANSI path that still reaches the file, and its digest.
    const auto events = Events();
    ASSERT_EQ(events.size(), 3u);
    std::vector<std::wstring> recorded;
    for (const auto& event : events) {
        // The recorded ANSI path is widened and passed through LongPathNameW to get back the real
        // name for comparison; its digest must match a read of that file.
        recorded.push_back(LongPathNameW(AnsiToWide(event.Path.Str())));
        EXPECT_EQ(event.Md5.Str(), GetReadableFileMD5W(recorded.back()));
        EXPECT_FALSE(event.Md5.Str().empty());
    }
    // Each program appears exactly once among the three records.
    for (const std::wstring& program : {inFolder, byName, plain})
        EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(), [&](const std::wstring& r) { return SameTextW(r, program); }), 1)
            << WideToAnsi(program);
}

TEST_F(Autorun, StartupFileInAnyScriptIsQuarantinedUnderItsRealNameAndEnded)
{
    ScratchDir folder;
    const std::wstring name = L"\u03A9\u03BB.exe";
    const std::wstring program = AnsiToWide(folder.Path()) + L"\\" + name;
    ASSERT_TRUE(CopyWaiterW(program, "1"));
    // Both are taken before the check, since the check moves the file.
    const std::string recordForm = WideToAnsiForRecord(program), digest = GetReadableFileMD5W(program);
    WideChild running;
    ASSERT_TRUE(running.Start(program));
    Switch("arn_all_folder", true);

    CheckStartupFolder(evkCommonStartup, AnsiToWide(folder.Path()));

    EXPECT_TRUE(running.Ended());
    EXPECT_FALSE(FileExistsW(program));
    EXPECT_TRUE(FileExistsW(AnsiToWide(folder / "AutorunsDisabled") + L"\\" + name));
    // The record names the file in its ANSI form, made while it still lay there.
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    // A program lying in the folder is reported as evmDangerExt.
    EXPECT_EQ(events[0].Event, evmDangerExt);
    EXPECT_EQ(events[0].Path.Str(), recordForm);
    EXPECT_EQ(events[0].Md5.Str(), digest);
    EXPECT_FALSE(digest.empty());
}

// Appinit_Dlls and "load" entries naming files in a script the code page
// cannot spell: judged, ended and moved into quarantine as they were written,
// the other entries left as they were.
TEST_F(Autorun, CommaSeparatedEntriesInAnyScriptLeaveAsWritten)
{
    ScratchDir dir;
    const std::wstring base = AnsiToWide(dir.Path());
    ASSERT_TRUE(CreateDirectoryW((base + L"\\\u4E2D\u6587").c_str(), nullptr));
    // The library lies in a folder whose name the code page cannot spell, and the program has such
    // a name itself.
    const std::wstring library = base + L"\\\u4E2D\u6587\\bad.dll", program = base + L"\\\u03A9\u03B1.exe";
    const std::wstring kept = AnsiToWide(dir / "good.dll");
    ASSERT_TRUE(WriteTextFile(dir / "good.dll", "good library"));
    ASSERT_TRUE(CopyWaiterW(library, "library"));
    ASSERT_TRUE(CopyWaiterW(program, "program"));
    // Only good.dll is approved; it is the entry each value keeps.
    ASSERT_TRUE(WriteTextFile(GoodListPath(), GetFileMD5(dir / "good.dll") + "\r\n"));
    WideChild running;
    ASSERT_TRUE(running.Start(program));
    TRegEngine key = Ref(kWindowsKey);
    const std::wstring quoted = L"\"" + program + L"\"";
    ASSERT_TRUE(WriteRegText(key, L"Appinit_Dlls", kept + L"," + library));
    ASSERT_TRUE(WriteRegText(key, L"load", quoted + L", " + kept));
    Switch("appinitdlls", true);
    Switch("arn_user_reg", true);
    Switch("arn_user_ntload", true);

    // The calls' order sets the events' order: Appinit_Dlls first, then load.
    CheckAppInitDlls(key);
    TRegEngine load = Ref(kWindowsKey, "load");
    CheckUserLoadRun(load);

    EXPECT_TRUE(running.Ended());
    TRegEngine disabled = DisabledKey(key);
    // Each value keeps only kept, and each quarantined entry keeps its exact text, quotes
    // included.
    EXPECT_TRUE(ReadRegText(key, L"Appinit_Dlls") == kept);
    EXPECT_TRUE(ReadRegText(disabled, L"Appinit_Dlls") == library);
    EXPECT_TRUE(ReadRegText(key, L"load") == kept);
    EXPECT_TRUE(ReadRegText(disabled, L"load") == quoted);
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Source, evkAppInitDlls);
    EXPECT_TRUE(SameTextW(LongPathNameW(AnsiToWide(events[0].Path.Str())), library)) << events[0].Path.Str();
    EXPECT_EQ(events[1].Source, evkUserLoadValue);
    EXPECT_TRUE(SameTextW(LongPathNameW(AnsiToWide(events[1].Path.Str())), program)) << events[1].Path.Str();
}

}  // namespace

/*
 * Checks how the running service answers mailslot requests: settings reads and writes, first-run
 * detection, messages relayed to the tray, version and log requests, file digests, language
 * lookups and malformed input. The suite installs one staged copy beside a small set of language
 * files and keeps it running for every case. Settings written by one case therefore stay visible
 * to the next unless a case clears the key, as FillSettings does. Writes go out with
 * SendToMailSlot and are read back with Ask, which relies on the service handling its slot in
 * arrival order.
 */
#include <gtest/gtest.h>

#include "RegistryUtils.h"
#include "qvWideText.h"
#include "ServiceHarness.h"
#include "TestSupport.h"
#include "md5.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uServiceMessThread.h"

using namespace harness;

namespace {

// One running service for all dispatcher cases.
class Dispatcher : public ::testing::Test {
protected:
    // The tray slot must be free first because several cases open a listener on that slot
    // themselves.
    static void SetUpTestSuite()
    {
        RemoveService();
        // A tray an earlier case's service started may still be letting its
        // slot go: these cases listen on that slot themselves.
        ASSERT_TRUE(WaitUntil([] { return !SlotHeld(kTraySlot); }, 30000));
        ResetMachineState();
        folder_ = GetEnvVar("TEMP") + "\\qvsvc_dispatch";
        exe_ = StageServiceCopy(folder_, "ServiceQuorvane.exe");
        ForceDirectories(folder_ + "\\language");
        // The English file has four sections in order, info, gui, arun and global, with one key
        // each. LanguageLookup picks the section by the number passed to Request, so 2 with
        // ar_title reads Autorun.
        WriteTextFile(folder_ + "\\language\\English.lng",
                      "[info]\r\nname=English\r\n[gui]\r\ntray_exit=Exit\r\n[arun]\r\nar_title=Autorun\r\n[global]\r\nev_delete=deleted\r\n");
        // Three language files in all, so the InitLanguage list in LanguageLookup has three lines.
        WriteTextFile(folder_ + "\\language\\Russian.lng", "[info]\r\nname=Русский\r\n");
        WriteTextFile(folder_ + "\\language\\German.lng", "[info]\r\nname=Deutsch\r\n");
        ASSERT_TRUE(InstallService(exe_));
        ASSERT_TRUE(StartAndWaitRunning());
    }
    static void TearDownTestSuite() { RemoveService(); }

    static std::string folder_;
    static std::string exe_;
};
std::string Dispatcher::folder_;
std::string Dispatcher::exe_;

void WriteSetting(const std::string& name, bool value)
{
    TRegEngine rec = SettingRef(name);
    WriteRegBool(rec, value);
}

TEST_F(Dispatcher, MissingSettingsAnswerFalseMinusOneAndEmpty)
{
    TMSlotMessage m = Request(proto::kReadBool, 0, "no_such_bool");
    // Preset values (true here, stale text below) show that the reply overwrites the field rather
    // than leaving it as sent.
    m.Bool = true;
    ASSERT_TRUE(Ask(m));
    EXPECT_FALSE(m.Bool);
    EXPECT_EQ(m.Type, proto::kReadBool) << "the record comes back with its own fields";
    EXPECT_EQ(m.Mess.Str(), "no_such_bool");

    m = Request(proto::kReadInt, 5, "no_such_int");
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.A, -1);

    m = Request(proto::kReadString, 0, "no_such_text", "stale");
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Data.Str(), "");
}

TEST_F(Dispatcher, SettingsWrittenAndReadBack)
{
    // Writes get no reply; the reads below see them only because the service handles its slot in
    // order.
    TMSlotMessage w = Request(proto::kWriteBool, 0, "kb_cross");
    w.Bool = true;
    ASSERT_TRUE(SendToMailSlot(w, kServiceSlot));
    w = Request(proto::kWriteString, 0, "OEMinfo", "Контора");
    ASSERT_TRUE(SendToMailSlot(w, kServiceSlot));
    w = Request(proto::kWriteInt, 2, "hosts_change");
    ASSERT_TRUE(SendToMailSlot(w, kServiceSlot));

    TMSlotMessage r = Request(proto::kReadBool, 0, "kb_cross");
    ASSERT_TRUE(Ask(r));
    EXPECT_TRUE(r.Bool);
    r = Request(proto::kReadString, 0, "OEMinfo");
    ASSERT_TRUE(Ask(r));
    EXPECT_EQ(r.Data.Str(), "Контора");
    r = Request(proto::kReadInt, 0, "hosts_change");
    ASSERT_TRUE(Ask(r));
    EXPECT_EQ(r.A, 2);
}

TEST_F(Dispatcher, Command16WritesByKind)
{
    TMSlotMessage w = Request(proto::kWriteSetting, proto::kWriteKindInt, "hosts_delete");
    w.A = proto::kWriteKindInt;
    // For the int kind the number travels in B while A holds the kind, so a read of 1 rather than
    // the kind proves B was used.
    w.B = 1;
    ASSERT_TRUE(SendToMailSlot(w, kServiceSlot));
    w = Request(proto::kWriteSetting, proto::kWriteKindBool, "mbr_guard");
    w.Bool = true;
    ASSERT_TRUE(SendToMailSlot(w, kServiceSlot));
    w = Request(proto::kWriteSetting, proto::kWriteKindString, "proxy_server", "10.0.0.1:3128");
    ASSERT_TRUE(SendToMailSlot(w, kServiceSlot));
    // Kind 9 matches none of the write kinds, so no value may appear under that name.
    w = Request(proto::kWriteSetting, 9, "ignored_kind", "x");
    ASSERT_TRUE(SendToMailSlot(w, kServiceSlot));

    TMSlotMessage r = Request(proto::kReadInt, 0, "hosts_delete");
    ASSERT_TRUE(Ask(r));
    EXPECT_EQ(r.A, 1) << "A 4 writes B, not A";
    r = Request(proto::kReadBool, 0, "mbr_guard");
    ASSERT_TRUE(Ask(r));
    EXPECT_TRUE(r.Bool);
    r = Request(proto::kReadString, 0, "proxy_server");
    ASSERT_TRUE(Ask(r));
    EXPECT_EQ(r.Data.Str(), "10.0.0.1:3128");
    TRegEngine rec = SettingRef("ignored_kind");
    EXPECT_FALSE(RegValueExists(rec));
}

// Fills the settings key with `count` values, with or without hosts_guard.
void FillSettings(int count, bool withHostsGuard)
{
    // The key is emptied first so the count is exact, and hosts_guard counts as one of the values.
    // Example: 29 with the guard gives hosts_guard plus filler_1 to filler_28, while 30 without it
    // gives filler_0 to filler_29.
    TRegEngine rec = SettingRef("");
    DeleteRegKey(rec);
    int written = 0;
    if (withHostsGuard) {
        WriteSetting("hosts_guard", true);
        ++written;
    }
    for (; written < count; ++written) WriteSetting("filler_" + std::to_string(written), true);
}

bool FirstRunAnswered(Listener& tray)
{
    // Older tray messages are dropped so only the answer to this check counts; 1.5 s without a
    // first-run message is taken as no answer.
    tray.Drain(50);
    EXPECT_TRUE(SendToMailSlot(Request(proto::kControl, proto::kFirstRunCheck), kServiceSlot));
    TMSlotMessage m;
    return tray.NextOfType(proto::kFirstRun, m, 1500);
}

TEST_F(Dispatcher, FirstRunRules)
{
    Listener tray(kTraySlot);
    ASSERT_TRUE(tray.Active());
    // Expected: answered for 29 values with hosts_guard and for 30 without it, silent for 30 with
    // it.
    FillSettings(29, true);
    EXPECT_TRUE(FirstRunAnswered(tray)) << "29 values with hosts_guard";
    FillSettings(30, false);
    EXPECT_TRUE(FirstRunAnswered(tray)) << "30 values without hosts_guard";
    FillSettings(30, true);
    EXPECT_FALSE(FirstRunAnswered(tray)) << "30 values with hosts_guard";
    // The key is cleared so later cases do not inherit the filler values.
    TRegEngine rec = SettingRef("");
    DeleteRegKey(rec);
}

TEST_F(Dispatcher, MessagesToTheTray)
{
    Listener tray(kTraySlot);
    ASSERT_TRUE(tray.Active());
    ASSERT_TRUE(
        SendToMailSlot(Request(proto::kControl, proto::kOpenHostsCopy, "", "C:\\temp\\h.qrv.~tmp"), kServiceSlot));
    TMSlotMessage m;
    do {
        // Other control messages may reach the tray first; they are skipped until A is 15, which
        // the checks below expect to be the copy result.
        ASSERT_TRUE(tray.NextOfType(proto::kControl, m));
    } while (m.A != 15);
    EXPECT_EQ(m.Type, proto::kControl);
    EXPECT_EQ(m.A, proto::kHostsCopyResult);
    EXPECT_EQ(m.B, proto::kCopied);
    EXPECT_EQ(m.Data.Str(), "C:\\temp\\h.qrv.~tmp");

    ASSERT_TRUE(SendToMailSlot(Request(proto::kShowStatus, 7, "x", "y"), kServiceSlot));
    // The status message reaches the tray with A cleared and its text emptied, whatever the
    // request carried.
    ASSERT_TRUE(tray.NextOfType(proto::kShowStatus, m));
    EXPECT_EQ(m.Type, proto::kShowStatus);
    EXPECT_EQ(m.A, 0) << "a cleared message";
    EXPECT_EQ(m.Data.Str(), "");
}

TEST_F(Dispatcher, VersionPingStateAndGuiLog)
{
    TMSlotMessage m = Request(proto::kControl, proto::kVersion);
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Data.Str(), "2.6.9");
    m = Request(proto::kControl, proto::kSplashAllowed);
    ASSERT_TRUE(Ask(m));
    EXPECT_TRUE(m.Bool);

    ASSERT_TRUE(SendToMailSlot(Request(proto::kGuiLog, 0, "", "tray line 42"), kServiceSlot));
    // The log line is written in the background, so the file is polled for up to 15 s.
    EXPECT_TRUE(WaitUntil([] { return ReadTextFile(DataFolder() + "gui.log").find("tray line 42") != std::string::npos; }, 15000));
}

TEST_F(Dispatcher, FileDigestOnlyForLocalPaths)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "f.txt", "abc"));
    TMSlotMessage m = Request(proto::kFileMd5, 0, "", dir / "f.txt");
    ASSERT_TRUE(Ask(m));
    // The uppercase hex MD5 of the three bytes abc.
    EXPECT_EQ(m.Mess.Str(), "900150983CD24FB0D6963F7D28E17F72");
    // A missing file clears the stale digest instead of leaving it in the reply.
    m = Request(proto::kFileMd5, 0, "stale", dir / "missing.txt");
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Mess.Str(), "");
    m = Request(proto::kFileMd5, 0, "stale", "\\\\?\\" + (dir / "f.txt"));
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Mess.Str(), "") << "paths starting with \\\\ are refused";
}

TEST_F(Dispatcher, LanguageLookup)
{
    TRegEngine language = SettingRef("language");
    WriteRegText(language, L"German.lng");
    // With 0 and InitLanguage the answer is a line list of the language files, the current one
    // first.
    TMSlotMessage m = Request(proto::kLanguage, 0, "InitLanguage");
    ASSERT_TRUE(Ask(m));
    TStringList list = SplitLines(m.Data.Str());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "German.lng") << "the current language comes first";

    WriteRegText(language, L"English.lng");
    const char* expected[] = {"English", "Exit", "Autorun", "deleted"};
    const char* keys[] = {"name", "tray_exit", "ar_title", "ev_delete"};
    // Number a picks the a-th section of the English file, so each key is asked for in the section
    // it sits in.
    for (int a = 0; a < 4; ++a) {
        m = Request(proto::kLanguage, a, keys[a]);
        ASSERT_TRUE(Ask(m));
        EXPECT_EQ(m.Data.Str(), expected[a]);
    }

    // mes_kilend is not in the file; the lookup answers empty and writes the key with no value
    // into section 1, gui, before arun begins.
    m = Request(proto::kLanguage, 1, "mes_kilend");
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Data.Str(), "");
    std::string file = ReadTextFile(folder_ + "\\language\\English.lng");
    EXPECT_NE(file.find("mes_kilend="), std::string::npos) << "the missing key is added with an empty value";
    EXPECT_LT(file.find("[gui]"), file.find("mes_kilend=")) << "in the asked section";
    EXPECT_GT(file.find("[arun]"), file.find("mes_kilend="));
    m = Request(proto::kLanguage, 1, "tray_exit");
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Data.Str(), "Exit") << "the file still reads after the addition";
}

TEST_F(Dispatcher, LanguageLookupRefusesUnsafeNamesAndKeys)
{
    TRegEngine language = SettingRef("language");
    // A name that climbs out of the language folder must read as empty and create no file at
    // either level above.
    WriteRegText(language, L"..\\..\\x.lng");
    TMSlotMessage m = Request(proto::kLanguage, 1, "some_key");
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Data.Str(), "");
    EXPECT_FALSE(FileExistsW(AnsiToWide(folder_ + "\\..\\x.lng")));
    EXPECT_FALSE(FileExistsW(AnsiToWide(GetEnvVar("TEMP") + "\\..\\x.lng")));

    Listener reply(MakeReplySlotName());
    // The lowercase initlanguage key with an unusable file name gets no answer at all.
    EXPECT_TRUE(NoReplyBefore(Request(proto::kLanguage, 0, "initlanguage"), reply)) << "initlanguage with an unusable name";

    WriteRegText(language, L"Missing.lng");
    m = Request(proto::kLanguage, 1, "another_key");
    ASSERT_TRUE(Ask(m));
    EXPECT_FALSE(FileExistsW(AnsiToWide(folder_ + "\\language\\Missing.lng"))) << "no file is created for a missing language";

    WriteRegText(language, L"English.lng");
    // A key containing = must not be added to the file.
    m = Request(proto::kLanguage, 1, "bad=key");
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(ReadTextFile(folder_ + "\\language\\English.lng").find("bad"), std::string::npos);
    // A wrong extension and a drive prefix are rejected, and the extension check ignores letter
    // case.
    EXPECT_FALSE(IsSafeLanguageFileName("a.txt"));
    EXPECT_FALSE(IsSafeLanguageFileName("C:x.lng"));
    EXPECT_TRUE(IsSafeLanguageFileName("English.LNG"));
}

TEST_F(Dispatcher, UnknownCodesAndBadReplySlotsGetNoAnswer)
{
    Listener reply(MakeReplySlotName());
    ASSERT_TRUE(reply.Active());
    // Code kNone, type 99 and control sub-code 99 draw no reply.
    EXPECT_TRUE(NoReplyBefore(Request(proto::kNone, 0), reply));
    EXPECT_TRUE(NoReplyBefore(Request(99, 0), reply));
    EXPECT_TRUE(NoReplyBefore(Request(proto::kControl, 99), reply));

    Listener tray(kTraySlot);
    // A reply slot set to the tray's slot name is not a reply slot, so the read must go unanswered
    // on both the listener and the tray.
    TMSlotMessage toTray = Request(proto::kReadBool, 0, "kb_cross");
    toTray.Mess1.Set(kTraySlot);
    EXPECT_TRUE(NoReplyBefore(toTray, reply));
    for (const auto& m : tray.Drain(100))
        EXPECT_NE(m.Type, proto::kReadBool) << "a reply never goes to a slot that is not a reply slot";
}

TEST_F(Dispatcher, BadInputDoesNotStopTheService)
{
    // Raw 0xFF bytes in several lengths, including an empty write; the write results are ignored
    // since only the service's survival is checked.
    for (size_t size : {0u, 1u, 10u, 424u, 200u}) {
        HANDLE slot = CreateFileA((std::string(kMailslotPrefix) + kServiceSlot).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(slot, INVALID_HANDLE_VALUE);
        std::string junk(size, '\xFF');
        DWORD wrote = 0;
        WriteFile(slot, junk.data(), static_cast<DWORD>(junk.size()), &wrote, nullptr);
        CloseHandle(slot);
    }
    // Extreme records: every length byte at its maximum, every number at its limits.
    MSlotPacket packet;
    packet.fill(0xFF);
    // The same all-0xFF packet is sent once with each of these values as its first byte.
    for (uint8_t type : {13, 16, 31, 33, 37, 42, 12}) {
        packet[0] = type;
        HANDLE slot = CreateFileA((std::string(kMailslotPrefix) + kServiceSlot).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(slot, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        WriteFile(slot, packet.data(), static_cast<DWORD>(packet.size()), &wrote, nullptr);
        CloseHandle(slot);
    }
    // After all of it the service must still answer and still be RUNNING.
    TMSlotMessage m = Request(proto::kControl, proto::kVersion);
    ASSERT_TRUE(Ask(m));
    EXPECT_EQ(m.Data.Str(), "2.6.9");
    EXPECT_EQ(State(), SERVICE_RUNNING);
}

TEST_F(Dispatcher, SettingOfTheWrongTypeReadsAsOffAndIsLoggedOnce)
{
    // Text values are stored where a bool and an int are expected.
    TRegEngine text = SettingRef("hosts_guard");
    WriteRegText(text, L"1");
    TRegEngine number = SettingRef("hosts_change");
    WriteRegText(number, L"2");
    // Each value is read three times, yet the checks below want one log line per name, so a wrong
    // type is logged only on its first read.
    for (int i = 0; i < 3; ++i) {
        TMSlotMessage m = Request(proto::kReadBool, 0, "hosts_guard");
        ASSERT_TRUE(Ask(m));
        EXPECT_FALSE(m.Bool);
        m = Request(proto::kReadInt, 0, "hosts_change");
        ASSERT_TRUE(Ask(m));
        EXPECT_EQ(m.A, -1);
    }
    // A missing value is read too, to show it produces no log line, unlike a wrong type.
    TMSlotMessage missing = Request(proto::kReadBool, 0, "no_such_switch");
    ASSERT_TRUE(Ask(missing));

    TStringList lines;
    ASSERT_TRUE(LoadLines(DataFolder() + "service.log", lines));
    int guardLines = 0, changeLines = 0, missingLines = 0;
    for (const auto& line : lines) {
        guardLines += line.find("\"hosts_guard\"") != std::string::npos;
        changeLines += line.find("\"hosts_change\"") != std::string::npos;
        missingLines += line.find("no_such_switch") != std::string::npos;
    }
    EXPECT_EQ(guardLines, 1);
    EXPECT_EQ(changeLines, 1);
    EXPECT_EQ(missingLines, 0) << "a missing value is the ordinary default";
    DeleteRegValue(text);
    DeleteRegValue(number);
}

TEST_F(Dispatcher, StopCommandStopsTheService)
{
    ASSERT_TRUE(SendToMailSlot(Request(proto::kControl, proto::kStopService), kServiceSlot));
    EXPECT_TRUE(WaitUntil([] { return State() == SERVICE_STOPPED; }, 15000));
    // Restarted so cases after this one still find the service running.
    ASSERT_TRUE(StartAndWaitRunning());
}

}  // namespace

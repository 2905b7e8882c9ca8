#include <gtest/gtest.h>

#include "RegistryUtils.h"
#include "ServiceHarness.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "TrayTestSupport.h"
#include "qvFiles.h"
#include "qvProtocol.h"
#include "uCommonUtils.h"
#include "uGuiUtils.h"

namespace {

// A write reaches the service some time after the call returns, so a read is retried until it
// shows the written value or 5000 ms pass.
template <typename Read>
bool Eventually(Read read) { return WaitUntil(read, 5000); }

TEST(ServiceClient, SettingsRoundTripThroughTheService)
{
    ASSERT_TRUE(traytest::ServiceUp());
    ASSERT_TRUE(WriteBoolSetting("view_mess", true));
    ASSERT_TRUE(WriteIntSetting("hosts_delete", -7));
    // Cyrillic text checks that a string setting keeps non-ASCII characters through the service
    // and back.
    ASSERT_TRUE(WriteStrSetting("OEMinfo", "Защита"));

    bool flag = false;
    EXPECT_TRUE(Eventually([&] { return ReadBoolSetting("view_mess", flag) && flag; }));
    int32_t number = 0;
    EXPECT_TRUE(Eventually([&] { return ReadIntSetting("hosts_delete", number) && number == -7; }));
    std::string text;
    EXPECT_TRUE(Eventually([&] { return ReadStrSetting("OEMinfo", text) && text == "Защита"; }));

    ASSERT_TRUE(WriteBoolSetting("view_mess", false));
    EXPECT_TRUE(Eventually([&] { return ReadBoolSetting("view_mess", flag) && !flag; }));

    // missing values are answered, as false, -1 and empty
    flag = true;
    // An unknown setting still gets an answer, so each read returns true and overwrites the stale
    // output. Compare a stopped service, where reads return false and give 0 rather than -1.
    EXPECT_TRUE(ReadBoolSetting("tray_test_missing", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(ReadIntSetting("tray_test_missing", number));
    EXPECT_EQ(number, -1);
    text = "stale";
    EXPECT_TRUE(ReadStrSetting("tray_test_missing", text));
    EXPECT_EQ(text, "");
}

TEST(ServiceClient, LongSettingNamesAreCut)
{
    // The name is 5 + 115 = 120 characters. The request keeps the first 99 in Mess, and the 300
    // bytes of data are cut to 255.
    const std::string longName = "long_" + std::string(115, 'n');
    TMSlotMessage request = SettingRequest(proto::kWriteBool, longName, std::string(300, 'd'));
    EXPECT_EQ(request.Mess.Str(), longName.substr(0, 99));
    EXPECT_EQ(request.Data.Str().size(), 255u);

    ASSERT_TRUE(traytest::ServiceUp());
    // what the service looks up is the name as the wire carries it (such a
    // name is never written through the service: it is none of its settings)
    TRegEngine value = SettingRef(longName.substr(0, 98));
    // The value is written straight into the registry under the first 98 characters. The read
    // through the service, made with the full 120-character name, then finds it only by the name
    // the request carries; the value is deleted afterwards.
    WriteRegBool(value, true);
    bool flag = false;
    EXPECT_TRUE(ReadBoolSetting(longName, flag) && flag);
    DeleteRegValue(value);
}

TEST(ServiceClient, GuiLogLinesReachTheServiceLog)
{
    ASSERT_TRUE(traytest::ServiceUp());
    // The tick count makes the line unique, so text left in gui.log by an earlier run cannot
    // satisfy the check.
    const std::string line = "tray log line " + std::to_string(GetTickCount());
    WriteGuiLog(line);
    TMSlotMessage record;
    ClearMailSlotMessage(record);
    record.Type = proto::kTrustAsk;
    record.Data.Set("C:\\x.exe");
    record.Mess.Set("m");
    record.A = 1;
    record.D = -4;
    record.Bool = true;
    EXPECT_EQ(MessageRecordText(record),
              "Структура - Type: 24 Data: C:\\x.exe Mess: m Mess1:  A:1 B:0 C:0 D:-4 Bool:true");
    LogMessageRecord(record);
    // Both the plain line and the record's text must appear in the harness's gui.log within 5000
    // ms.
    const std::string log = harness::DataFolder() + "gui.log";
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::string text = ReadTextFile(log);
            return text.find(line) != std::string::npos && text.find(MessageRecordText(record)) != std::string::npos;
        },
        5000));
}

TEST(ServiceClient, HostListRequestsCarryTheEntryAndTakeTheAnswer)
{
    ASSERT_TRUE(traytest::ServiceDown());
    std::vector<TMSlotMessage> seen;
    {
        TStandInService service;
        ASSERT_TRUE(service.Active());
        service.SetHostList({"known@1.2.3.4"});
        EXPECT_TRUE(HostListContains("known@1.2.3.4"));
        EXPECT_FALSE(HostListContains("other@1.2.3.4"));
        EXPECT_TRUE(HostListAdd("known@1.2.3.4"));
        EXPECT_TRUE(HostListDelete("known@1.2.3.4"));
        EXPECT_FALSE(HostListDelete("gone@1.1.1.1"));
        // each request above waited for its answer, and the stand-in keeps a
        // request before it answers: all of them are in already
        seen = service.Messages();
    }
    // Five requests in order: two lookups, one add, two deletes. A lookup carries the entry in
    // Data and leaves Mess empty.
    ASSERT_EQ(seen.size(), 5u);
    const uint8_t types[] = {proto::kHostListLookup, proto::kHostListLookup, proto::kHostListAdd, proto::kHostListDelete,
                             proto::kHostListDelete};
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].Type, types[i]) << i;
    EXPECT_EQ(seen[1].Data.Str(), "other@1.2.3.4");
    EXPECT_TRUE(seen[0].Mess.Empty());
}

TEST(ServiceClient, StoppedServiceFailsEveryCallAtOnce)
{
    ASSERT_TRUE(traytest::ServiceDown());
    bool flag = true;
    int32_t number = 5;
    std::string text = "stale";
    // With no slot to send to, each call fails at once instead of waiting for an answer. The read
    // outputs are reset to false, 0 and empty.
    const DWORD start = GetTickCount();
    EXPECT_FALSE(ReadBoolSetting("show_tray_icon", flag));
    EXPECT_FALSE(ReadIntSetting("hosts_change", number));
    EXPECT_FALSE(ReadStrSetting("language", text));
    EXPECT_FALSE(HostListContains("localhost@127.0.0.1"));
    EXPECT_FALSE(HostListAdd("a@1.1.1.1"));
    EXPECT_FALSE(HostListDelete("a@1.1.1.1"));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_LT(elapsed, 5000u) << "no slot, no wait";
    EXPECT_FALSE(flag);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(WriteBoolSetting("kb_F12", true));
    EXPECT_FALSE(WriteIntSetting("hosts_change", 1));
    EXPECT_FALSE(WriteStrSetting("password", ""));
    std::printf("six reads against a stopped service took %lu ms\n", static_cast<unsigned long>(elapsed));
    // Leaves the service running for the tests that follow.
    ASSERT_TRUE(traytest::ServiceUp());
}

}  // namespace

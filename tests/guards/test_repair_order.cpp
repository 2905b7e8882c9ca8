// Repairs that record their event after acting: when the record cannot be
// written (the data folder is a plain file here), the value is put right all
// the same. And the policy blocks, whatever their data.
#include <gtest/gtest.h>

#include <cstring>

#include "RegistryUtils.h"
#include "qvWideText.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uWinLogonProcedures.h"

namespace {

// Builds a registry reference from root, key and value name. The tests pass an empty name when
// they need the key itself, for RepairUserPolicies and DeleteRegKey.
TRegEngine Value(uint8_t root, const std::string& key, const std::string& name)
{
    TRegEngine rec;
    rec.Root = root;
    rec.Key = key;
    rec.Value = name;
    return rec;
}

// Writes one yes/no setting at the place SettingRef gives for that name.
void Switch(const char* name, bool on)
{
    TRegEngine rec = SettingRef(name);
    WriteRegBool(rec, on);
}

class RepairOrder : public ::testing::Test {
protected:
    // Every test starts with all seven repair switches off, so a repair acts only where the test
    // turns its switch on. The first test calls SetUp again to reset them between its cases.
    void SetUp() override
    {
        for (const char* name : {"All_userinit", "All_shell", "All_gina", "All_taskman", "All_message", "All_parazite",
                                 "All_polices_shell"})
            Switch(name, false);
    }
    void TearDown() override { RestoreDataFolder(); }
    // Puts a plain file where the data folder was, so any later write of a report into that folder
    // fails. The ASSERT inside this void helper returns only from the helper, not from the test.
    static void BreakTheReport()
    {
        const std::string folder = ExcludeTrailingBackslash(GetDataFolder());
        RemoveTree(folder);
        ASSERT_TRUE(WriteTextFile(folder, "not a folder"));
    }
    // Undoes BreakTheReport by removing the file and creating the folder again. TearDown runs it
    // so that a failing test does not leave the next test without its data folder.
    static void RestoreDataFolder()
    {
        const std::string folder = ExcludeTrailingBackslash(GetDataFolder());
        if (FileExistsW(AnsiToWide(folder))) RemoveFile(folder);
        ForceDirectories(folder);
    }
};

// Each case turns on one value's switch, plants a bad value and breaks the report. Then it checks
// that the value is gone even though the repair threw on the record.
TEST_F(RepairOrder, ValuesAreRepairedWhenTheirRecordFails)
{
    const std::string winlogon = WinlogonKeyPath();
    for (const char* name : {"GinaDll", "usrinit"}) {
        SCOPED_TRACE(name);
        // GinaDll is governed by All_gina, and usrinit by All_parazite.
        Switch(SameText(name, "GinaDll") ? "All_gina" : "All_parazite", true);
        TRegEngine value = Value(kRootHKLM, winlogon, name);
        WriteRegText(value, L"C:\\nowhere\\locker.dll");
        BreakTheReport();
        EXPECT_ANY_THROW(RepairWinlogon()) << "the record fails";
        EXPECT_FALSE(RegValueExists(value)) << "deleted before the record";
        // The folder has to be back, and the switches off again, before the next value is tried.
        RestoreDataFolder();
        SetUp();
    }

    TRegEngine text = Value(kRootHKLM, kMachinePoliciesSystemKey, "legalnoticetext");
    WriteRegText(text, L"Pay up");
    BreakTheReport();
    // Unlike the other two repairs, this one does not throw, yet the notice text is still emptied.
    RepairSystemPolicies();  // ends quietly on the failed record
    EXPECT_EQ(ReadRegText(text), L"");

    // RepairUserPolicies is given the key it repairs, so the test uses a key of its own and
    // deletes it at the end.
    const std::string user = "SOFTWARE\\QuorvaneTest\\UserPolicies";
    TRegEngine key = Value(kRootHKLM, user, "");
    TRegEngine taskmgr = Value(kRootHKLM, user, "DisableTaskMgr");
    WriteRegInteger(taskmgr, 1);
    EXPECT_ANY_THROW(RepairUserPolicies(key));
    EXPECT_FALSE(RegValueExists(taskmgr));
    DeleteRegKey(key);
}

TEST_F(RepairOrder, PolicyBlocksThatAreNotNumbersAreRemoved)
{
    // Removing the report first means its whole content afterwards is this repair's events alone.
    RemoveFile(ReportFilePath());
    const std::string user = "SOFTWARE\\QuorvaneTest\\UserPolicies";
    TRegEngine key = Value(kRootHKLM, user, "");
    TRegEngine taskmgr = Value(kRootHKLM, user, "DisableTaskMgr");
    TRegEngine regedit = Value(kRootHKLM, user, "DisableRegistryTools");
    WriteRegInteger(taskmgr, 0);
    // Stored as text rather than as a number; the repair still counts it as a block and removes
    // it.
    WriteRegText(regedit, L"1");
    RepairUserPolicies(key);
    EXPECT_TRUE(RegValueExists(taskmgr)) << "0 blocks nothing";
    EXPECT_FALSE(RegValueExists(regedit)) << "text reads as -1, which blocks";
    const std::string report = ReadTextFile(ReportFilePath());
    // The report is raw TReportEvent records laid end to end. A size of exactly one record means
    // only the regedit removal was recorded, and nothing was recorded for DisableTaskMgr.
    ASSERT_EQ(report.size(), sizeof(TReportEvent)) << "one event";
    TReportEvent event;
    // The event is copied out rather than cast, because a string's buffer need not be aligned for
    // TReportEvent.
    std::memcpy(&event, report.data(), sizeof(event));
    EXPECT_EQ(event.Source, evkUserBlockRegedit);
    EXPECT_EQ(event.Event, evmBlockRegedit);
    DeleteRegKey(key);
}

}  // namespace

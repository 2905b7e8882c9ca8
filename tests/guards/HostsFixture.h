/*
 * Gives every hosts test one fixture: helpers that set or delete a named setting, the jail folder
 * and its file names, the hosts events filtered from a snapshot of the report queue, and a test
 * base. The base reads the real hosts file once per suite and writes it back after each test.
 * SetUp clears what earlier tests may have left and then writes the stock text, so each test
 * starts from the same file and an empty queue. Guard runs one pass of the folder-change handler
 * on the hosts folder, as a watcher would.
 */
#pragma once
// The hosts cases share one starting point: the prefix's hosts file holds the
// stock text, the guard's own files are gone, the guard is on and every other
// hosts setting is missing; the hosts file is put back afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "RegistryUtils.h"
#include "TestSupport.h"
#include "md5.h"
#include "qvFiles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uHostsProcedures.h"

inline void SetSettingInt(const std::string& name, int32_t value)
{
    TRegEngine rec = SettingRef(name);
    WriteRegInteger(rec, value);
}

inline void SetSettingBool(const std::string& name, bool value)
{
    TRegEngine rec = SettingRef(name);
    WriteRegBool(rec, value);
}

inline void DeleteSetting(const std::string& name)
{
    TRegEngine rec = SettingRef(name);
    DeleteRegValue(rec);
}

inline std::string JailFolder() { return GetDataFolder() + "jail\\"; }

inline TStringList JailFiles() { return FolderFileNames(JailFolder()); }

// Keeps only the entries whose source is the hosts guard, in the order of the snapshot.
inline std::vector<TReportEvent> HostsEvents()
{
    std::vector<TReportEvent> events;
    for (const TReportQueueEntry& entry : QueueSnapshot())
        if (entry.Event.Source == evkHosts) events.push_back(entry.Event);
    return events;
}

// Setting FILE_ATTRIBUTE_NORMAL drops read-only and every other mark, so a test that marked the
// file does not block the next write.
inline void SetWritable(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }

class HostsTest : public ::testing::Test {
protected:
    // Runs once, before any SetUp rewrites the file, so original_ holds the file as the machine
    // had it.
    static void SetUpTestSuite()
    {
        hosts_ = GetHostsFilePath();
        original_ = ReadTextFile(hosts_);
    }

    void SetUp() override
    {
        ForceDirectories(JailFolder());
        // The jail is emptied so that each test counts only the files its own passes put there.
        for (const std::string& name : JailFiles()) RemoveFile(JailFolder() + name);
        RemoveFile(BackupHostsPath());
        RemoveFile(HostListPath());
        ClearEventQueue();
        SetAcceptedHostsDigest("");
        ForgetHostsRepairRecords();
        // A busy flag left set would make the next pass do nothing, and a version override left by
        // an earlier test would change the stock text.
        HostsBusy = false;
        OverrideHostsMajorVersion(0);
        for (const char* name : {"hosts_change", "hosts_default", "hosts_delete"}) DeleteSetting(name);
        SetSettingBool("hosts_guard", true);
        // Asserted, so a hosts file that cannot be written stops the test before any check runs
        // against old text.
        ASSERT_TRUE(PutHosts(StockHostsText(GetOSMajorVersion())));
    }

    void TearDown() override
    {
        OverrideHostsMajorVersion(0);
        DeleteSetting("hosts_guard");
        // A test may leave a folder where the hosts file was, and that folder must go before the
        // file can be written back.
        RemoveDirectoryA(hosts_.c_str());
        SetWritable(hosts_);
        WriteTextFile(hosts_, original_);
    }

    static bool PutHosts(const std::string& bytes)
    {
        SetWritable(hosts_);
        return WriteTextFile(hosts_, bytes);
    }
    static std::string Hosts() { return ReadTextFile(hosts_); }
    static std::string Folder() { return ExtractFilePath(hosts_); }
    // One synchronous pass, so a test can check its effects on the very next line.
    static void Guard() { OnHostsFolderChanged(AnsiToWide(Folder())); }

    static inline std::string hosts_;
    static inline std::string original_;
};

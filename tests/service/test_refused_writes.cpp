/*
 * Calls the service's setting-write and trust-list command handlers directly while the settings
 * key denies value writes. Each case checks that every failure is logged with Windows error 5 and
 * that the registry kept its earlier values. A TestServiceLog in a scratch folder receives the
 * lines each case reads back. The key's access list is changed only while a
 * SettingsKeyRefusesWrites lives, so preset values are written before one is built and cleanup
 * runs after it is gone.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <vector>

#include "RegistryUtils.h"
#include "SlotListener.h"
#include "TestServiceLog.h"
#include "TestSupport.h"
#include "qvProtocol.h"
#include "uLogThread.h"
#include "uServiceMessThread.h"
#include "uTrustCommands.h"

namespace {

// While one lives, the settings key refuses value writes to everyone (a deny
// entry before an allow-all one); reads still work. The key's own descriptor
// comes back at the end.
class SettingsKeyRefusesWrites {
public:
    SettingsKeyRefusesWrites()
    {
        // Opened with only READ_CONTROL and WRITE_DAC, enough to read and replace the access list.
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, READ_CONTROL | WRITE_DAC, nullptr, &key_,
                        nullptr);
        // The first call with no buffer only reports the size needed; a failed second call clears
        // saved_, which stops the destructor from restoring anything.
        DWORD size = 0;
        RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS) saved_.clear();

        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
        // Room for the list header and two entries, each sized as an allowed entry plus the SID; a
        // denied entry has the same layout.
        const DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
        acl_.resize(aclSize);
        auto* acl = reinterpret_cast<PACL>(acl_.data());
        InitializeAcl(acl, aclSize, ACL_REVISION);
        // The deny entry goes first because entries are checked in order, so KEY_SET_VALUE is
        // refused before the allow-all entry could grant it.
        AddAccessDeniedAce(acl, ACL_REVISION, KEY_SET_VALUE, everyone);
        AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, everyone);
        FreeSid(everyone);
        SECURITY_DESCRIPTOR sd;
        InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
        // Active only if the new list was applied; the destructor restores the saved list only
        // then.
        active_ = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
    }
    ~SettingsKeyRefusesWrites()
    {
        if (active_ && !saved_.empty()) RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
        if (key_) RegCloseKey(key_);
    }
    bool Active() const { return active_; }

private:
    HKEY key_ = nullptr;
    // The key's access list as it was before, written back on destruction.
    std::vector<BYTE> saved_;
    // Holds the new access list built in the constructor.
    std::vector<BYTE> acl_;
    bool active_ = false;
};

class RefusedWrites : public ::testing::Test {
protected:
    void SetUp() override { log_ = std::make_unique<TestServiceLog>(logs_ / "service.log"); }
    void TearDown() override { log_.reset(); }
    std::string Log() const { return ReadTextFile(logs_ / "service.log"); }

    ScratchDir logs_;
    std::unique_ptr<TestServiceLog> log_;
};

TMSlotMessage Setting(uint8_t type, const std::string& name, int32_t a = 0)
{
    TMSlotMessage message = MakeRequest(type, a, name, "text");
    // B, Bool and the text are all filled, so every write kind has a value whichever field it
    // takes.
    message.B = 2;
    message.Bool = true;
    return message;
}

TEST_F(RefusedWrites, EachSettingWriteThatFailsIsLogged)
{
    // kb_cross is set to false while writes are allowed, so a true value afterwards would show the
    // refusal did not hold.
    TRegEngine before = SettingRef("kb_cross");
    ASSERT_TRUE(WriteRegBool(before, false));
    {
        SettingsKeyRefusesWrites refuse;
        ASSERT_TRUE(refuse.Active());
        WriteBoolCommand(Setting(proto::kWriteBool, "kb_cross"));
        WriteStringCommand(Setting(proto::kWriteString, "OEMinfo"));
        WriteIntCommand(Setting(proto::kWriteInt, "hosts_change", 1));
        WriteSettingCommand(Setting(proto::kWriteSetting, "splash", proto::kWriteKindBool));
    }
    const std::string log = Log();
    for (const char* name : {"kb_cross", "OEMinfo", "hosts_change", "splash"})
        EXPECT_NE(log.find(std::string("Настройка \"") + name + "\" не записана (ошибка Windows 5"), std::string::npos)
            << name << "\n" << log;
    EXPECT_FALSE(ReadRegBool(before)) << "the refusal was real";
}

TEST_F(RefusedWrites, TrustListChangesThatFailAreLogged)
{
    // Entries are a path and a digest joined by |; kept is on the list beforehand, added is not.
    const std::string kept = "C:\\kept.exe|0123456789ABCDEF0123456789ABCDEF";
    const std::string added = "C:\\added.exe|FEDCBA9876543210FEDCBA9876543210";
    TRegEngine list = SettingRef("trustList");
    ASSERT_TRUE(WriteRegMultiString(list, {kept}));
    {
        SettingsKeyRefusesWrites refuse;
        ASSERT_TRUE(refuse.Active());
        AddTrustListCommand(MakeRequest(proto::kTrustAdd, 0, {}, added));
        DeleteTrustListCommand(MakeRequest(proto::kTrustDelete, 0, {}, kept));
    }
    const std::string log = Log();
    EXPECT_NE(log.find("Список доверенных не изменён (добавление " + added + "): ошибка Windows 5"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Список доверенных не изменён (удаление " + kept + "): ошибка Windows 5"), std::string::npos)
        << log;
    // The list must still hold only kept, since neither the add nor the delete went through.
    TStringList entries;
    ReadRegMultiString(list, entries);
    EXPECT_EQ(entries, TStringList{kept});
    ASSERT_TRUE(DeleteRegValue(list));
}

}  // namespace

// The switches the guards read on every pass are kept between reads: a change
// of the settings key counts at the next read, whoever armed the watch and
// however the key changed.
#include <gtest/gtest.h>

#include <thread>

#include "RegistryUtils.h"
#include "uServiceUtils.h"

namespace {

TEST(SettingsReads, AChangeCountsAtTheNextRead)
{
    TRegEngine shell = SettingRef("All_shell");
    TRegEngine mode = SettingRef("hosts_mode");
    ASSERT_TRUE(WriteRegBool(shell, true));
    ASSERT_TRUE(WriteRegInteger(mode, 2));
    // Read first, and the watch armed, on a thread that is gone by the change.
    bool first = false;
    std::thread([&] { first = ReadSettingBool("All_shell"); }).join();
    EXPECT_TRUE(first);
    EXPECT_EQ(ReadSettingInt("hosts_mode"), 2);

    ASSERT_TRUE(WriteRegBool(shell, false));
    ASSERT_TRUE(WriteRegInteger(mode, 1));
    EXPECT_FALSE(ReadSettingBool("All_shell")) << "switched off";
    EXPECT_EQ(ReadSettingInt("hosts_mode"), 1);
    TRegEngine gina = SettingRef("All_gina");
    ASSERT_TRUE(WriteRegBool(gina, true));
    EXPECT_EQ(ReadSettingBools({"All_gina", "All_shell", "All_taskman"}), (std::vector<bool>{true, false, false}));
    ASSERT_TRUE(WriteRegBool(gina, false));
    ASSERT_TRUE(WriteRegBool(shell, true));
    EXPECT_EQ(ReadSettingBools({"All_gina", "All_shell", "All_taskman"}), (std::vector<bool>{false, true, false}));
    ASSERT_TRUE(WriteRegBool(shell, false));
    ASSERT_TRUE(WriteRegBool(shell, true));
    EXPECT_TRUE(ReadSettingBool("All_shell"));
    ASSERT_TRUE(DeleteRegValue(shell));
    EXPECT_FALSE(ReadSettingBool("All_shell")) << "deleted";

    // The key deleted and made anew: the watch held on the old key hears
    // nothing of the new one's values.
    TRegEngine key = SettingRef("");
    ASSERT_TRUE(DeleteRegKey(key));
    ASSERT_TRUE(WriteRegBool(shell, true));
    EXPECT_TRUE(ReadSettingBool("All_shell")) << "the settings key made anew";
    ASSERT_TRUE(WriteRegBool(shell, false));
    EXPECT_FALSE(ReadSettingBool("All_shell")) << "and watched again";
}

}  // namespace

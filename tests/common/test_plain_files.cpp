// The files a program with system rights works on where a user may have put
// a link: every read, write, rename and delete stops at a link or a second
// hard link, and a dangling link never has its target made.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "qvFiles.h"
#include "qvPlainFiles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"

namespace {

TEST(PlainFiles, LinksAndHardLinksAreRefusedForEveryAct)
{
    // The victim lives outside dir, so a write through a link would show up in a file the acts
    // never name directly.
    ScratchDir dir, victims;
    const std::string victim = victims / "victim.txt";
    ASSERT_TRUE(WriteTextFile(victim, "protected"));
    ASSERT_TRUE(MakeLink(dir / "soft.txt", victim));
    ASSERT_TRUE(MakeHardLink(dir / "hard.txt", victim));
    // Dangling: made to a file that then goes.
    ASSERT_TRUE(WriteTextFile(victims / "absent.txt", "soon gone"));
    ASSERT_TRUE(MakeLink(dir / "dangling.txt", victims / "absent.txt"));
    // Removing the target leaves dangling.txt pointing at nothing.
    ASSERT_TRUE(RemoveLink(victims / "absent.txt"));

    for (const char* name : {"soft.txt", "hard.txt"}) {
        const std::string link = dir / name;
        std::string bytes;
        EXPECT_FALSE(ReadPlainFile(link, bytes)) << name;
        // The failed read sets kNotPlainError as the last error, so callers can tell a refused
        // link from other failures.
        EXPECT_EQ(GetLastError(), kNotPlainError) << name;
        EXPECT_FALSE(WritePlainFile(link, "user's text")) << name;
        EXPECT_FALSE(AppendPlainFile(link, "user's line")) << name;
        EXPECT_FALSE(DeletePlainFile(link)) << name;
        EXPECT_FALSE(RenamePlainFile(link, dir / "moved.txt")) << name;
        // Rewritten on each pass, since a refused rename onto the link must leave plain.txt where
        // it was.
        ASSERT_TRUE(WriteTextFile(dir / "plain.txt", "x"));
        EXPECT_FALSE(RenamePlainFile(dir / "plain.txt", link)) << "a link is not replaced: " << name;
        // After every refused act, the victim still holds its text.
        EXPECT_EQ(ReadTextFile(victim), "protected") << name;
    }
    // Appending through a dangling link fails instead of creating its target.
    EXPECT_FALSE(AppendPlainFile(dir / "dangling.txt", "x"));
    EXPECT_FALSE(FileExistsW(AnsiToWide(victims / "absent.txt"))) << "the target of a dangling link was made";
    // A whole write replaces the link itself with a file of its own.
    EXPECT_TRUE(WritePlainFile(dir / "dangling.txt", "x"));
    EXPECT_FALSE(FileExistsW(AnsiToWide(victims / "absent.txt"))) << "the target of a dangling link was made";

    // The links are removed by name before the scratch folders go away.
    for (const char* name : {"soft.txt", "hard.txt", "dangling.txt"}) RemoveLink(dir / name);
}

TEST(PlainFiles, PlainFilesAreReplacedWholeAndMovedThroughTheirHandle)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "list.txt", "old"));
    // Writing replaces the whole content, and appending adds to it.
    EXPECT_TRUE(WritePlainFile(dir / "list.txt", "new"));
    EXPECT_TRUE(AppendPlainFile(dir / "list.txt", " line"));
    EXPECT_EQ(ReadTextFile(dir / "list.txt"), "new line");
    EXPECT_TRUE(RenamePlainFile(dir / "list.txt", dir / "kept.txt"));
    ASSERT_TRUE(WriteTextFile(dir / "list.txt", "newer"));
    // Renaming onto an existing plain file replaces it, and no temporary file is left beside it.
    EXPECT_TRUE(RenamePlainFile(dir / "list.txt", dir / "kept.txt")) << "a plain file is replaced";
    EXPECT_EQ(ReadTextFile(dir / "kept.txt"), "newer");
    EXPECT_EQ(FolderFileNames(dir.Path()), TStringList{"kept.txt"}) << "no file left beside it";
    EXPECT_TRUE(DeletePlainFile(dir / "kept.txt"));
    // Deleting a name that is already gone still counts as success.
    EXPECT_TRUE(DeletePlainFile(dir / "kept.txt")) << "nothing there is gone too";

    std::string why;
    ScratchDir other;
    ASSERT_TRUE(WriteTextFile(dir / "program.exe", "MZ"));
    // On failure, the move and copy helpers put their reason in why.
    EXPECT_TRUE(MoveFileHeldW(AnsiToWide(dir / "program.exe"), AnsiToWide(other / "program.exe"), why)) << why;
    EXPECT_TRUE(CopyFileHeld(other / "program.exe", dir / "copy.exe", why)) << why;
    EXPECT_EQ(ReadTextFile(dir / "copy.exe"), "MZ");
}

TEST(PlainFiles, ReplacingGivesWayToNothingButStillReachesAFileHeldOpen)
{
    ScratchDir dir;
    const std::string file = dir / "file", target = dir / "target";
    ASSERT_TRUE(WriteTextFile(target, "target"));
    ASSERT_TRUE(MakeLink(file, target));
    // The link itself is replaced by a new file; nothing is written through it.
    EXPECT_TRUE(ReplaceWithPlainFile(file, "new"));
    EXPECT_EQ(ReadTextFile(target), "target") << "not written through the link";
    EXPECT_TRUE(IsMissingOrPlainFileW(AnsiToWide(file)));
    EXPECT_EQ(ReadTextFile(file), "new");

    // A reader without delete sharing keeps the name from being moved over.
    HANDLE reader = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    // The reader shares read and write but not delete, so the old name cannot simply be moved
    // over.
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    // Replacement still succeeds against the open reader and the read-only attribute, and the
    // attribute is cleared on the new file.
    EXPECT_TRUE(ReplaceWithPlainFile(file, "newer"));
    CloseHandle(reader);
    EXPECT_EQ(ReadTextFile(file), "newer");
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(PlainFolders, ALinkAsTheFolderOrOnTheWayIsRefusedAndAHeldFolderStays)
{
    ScratchDir dir, real;
    ASSERT_TRUE(CreateDirectoryA((real / "inner").c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(real / "file.txt", "x"));
    ASSERT_TRUE(MakeLink(dir / "linked", real.Path()));
    ASSERT_TRUE(MakeLink(dir / "soft.txt", real / "file.txt"));

    // A folder that is itself a link, a path with a link on the way, and a path with ".." are all
    // refused.
    EXPECT_FALSE(OpenPlainFolderW(AnsiToWide(dir / "linked"))) << "the folder itself a link";
    EXPECT_FALSE(OpenPlainFolderW(AnsiToWide(dir / "linked\\inner"))) << "a link on the way";
    EXPECT_FALSE(OpenPlainFolderW(AnsiToWide(real / "inner\\..\\inner")));
    EXPECT_FALSE(IsPlainFolderInside(dir / "linked\\inner", dir.Path()));
    EXPECT_FALSE(IsPlainFolderInside(real / "inner", dir.Path())) << "outside";
    EXPECT_FALSE(IsPlainFolderInside(real.Path(), real.Path())) << "not below itself";
    // IsPlainFolderInside demands a folder strictly below the root; a trailing backslash on the
    // folder is accepted.
    EXPECT_TRUE(IsPlainFolderInside(real / "inner\\", real.Path()));
    {
        // While the handle is held, the folder cannot be moved; it is released at the end of the
        // block.
        UniqueHandle held = OpenPlainFolderW(AnsiToWide(real / "inner"));
        ASSERT_TRUE(held);
        EXPECT_FALSE(MoveFileA((real / "inner").c_str(), (real / "moved").c_str())) << "a held folder stays in place";
    }
    EXPECT_TRUE(MoveFileA((real / "inner").c_str(), (real / "moved").c_str())) << "and moves once let go";

    // A missing file counts as plain; a link does not.
    EXPECT_TRUE(IsMissingOrPlainFileW(AnsiToWide(dir / "absent.txt")));
    EXPECT_TRUE(IsMissingOrPlainFileW(AnsiToWide(real / "file.txt")));
    EXPECT_FALSE(IsMissingOrPlainFileW(AnsiToWide(dir / "soft.txt")));
    for (const char* name : {"linked", "soft.txt"}) RemoveLink(dir / name);
}

}  // namespace

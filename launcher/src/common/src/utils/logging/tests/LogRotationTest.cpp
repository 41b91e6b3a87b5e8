/*
 * Checks how an earlier log file is moved aside into ten numbered slots, 0 to 9, that are used as
 * a ring. getRotationPaths picks a target slot and the one after it as the victim; rotateLogFiles
 * renames the log to the target and removes the victim. The gap left by the victim marks where the
 * next rotation goes, so the files in the folder are the only state the ring needs. Each test uses
 * its own temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "temp_dir.h"
#include "utils/logging/LogRotation.h"

namespace {

using orvane::filesystem::path;

bool present(const std::string& file) {
    struct stat st;
    // Any stat failure counts as absent, and a link counts by what it points to.
    return ::stat(file.c_str(), &st) == 0;
}

std::string numbered(const testsupport::TempDir& dir, int n) {
    return dir / ("launcher_log" + std::to_string(n) + ".txt");
}

TEST(LogRotation, NumberedNamesKeepStemAndExtension) {
    auto& fs = orvane::filesystem::get_filesystem();
    testsupport::TempDir dir;
    // The number goes in front of the last extension, so "a.b.txt" becomes "a.b0.txt". A leading
    // dot does not start an extension: ".log" becomes ".log0". The folder is empty, so slot 0 is
    // the target and slot 1 the victim.
    struct Case {
        std::string name, slot0, slot1;
    } cases[] = {
        {"launcher_log.txt", "launcher_log0.txt", "launcher_log1.txt"},
        {"log", "log0", "log1"},
        {".log", ".log0", ".log1"},
        {"a.b.txt", "a.b0.txt", "a.b1.txt"},
    };
    for (const auto& c : cases) {
        const auto paths = logging::getRotationPaths(fs, path(dir / c.name));
        EXPECT_EQ(paths.target.string(), dir / c.slot0) << c.name;
        EXPECT_EQ(paths.victim.string(), dir / c.slot1) << c.name;
    }
    // A bare name stays relative.
    EXPECT_EQ(logging::getRotationPaths(fs, path("nowhere-xyz.txt")).target.string(), "nowhere-xyz0.txt");
}

TEST(LogRotation, FullRingOnRealFiles) {
    auto& fs = orvane::filesystem::get_filesystem();
    testsupport::TempDir dir;
    const path file(dir / "launcher_log.txt");

    // Nothing to rotate when the file is missing.
    EXPECT_TRUE(logging::rotateLogFiles(fs, file));
    EXPECT_FALSE(present(numbered(dir, 0)));

    // Eleven starts: start k writes "run k", then the next start rotates it away.
    for (int run = 0; run < 12; ++run) {
        // The first pass only writes the file, as there is no earlier run to move aside.
        if (run > 0) {
            ASSERT_TRUE(logging::rotateLogFiles(fs, file)) << "run " << run;
            EXPECT_FALSE(present(file.string()));
            // The log of run k lands in slot k modulo 10. In pass 11 the log of run 10 goes to
            // slot 0, which pass 10 had emptied when it filled slot 9.
            const int slot = (run - 1) % 10;
            EXPECT_EQ(testsupport::TempDir::read(numbered(dir, slot)), "run " + std::to_string(run - 1))
                << "run " << run;
            // The slot after the new file must be empty, or the next rotation would have no gap to
            // find.
            EXPECT_FALSE(present(numbered(dir, (slot + 1) % 10))) << "run " << run;
        }
        dir.write("launcher_log.txt", "run " + std::to_string(run));
    }
    // After the eleventh rotation: slot 0 holds run 10, slot 1 is the gap, slots 2..9 runs 2..9.
    EXPECT_EQ(testsupport::TempDir::read(numbered(dir, 0)), "run 10");
    for (int slot = 2; slot < 10; ++slot)
        EXPECT_EQ(testsupport::TempDir::read(numbered(dir, slot)), "run " + std::to_string(slot));
}

TEST(LogRotation, AllTenTakenReplacesSlotZero) {
    auto& fs = orvane::filesystem::get_filesystem();
    testsupport::TempDir dir;
    // No slot is free here. Slot 0 is then overwritten and slot 1 removed, which brings the gap
    // back; the older files from slot 2 on stay.
    for (int n = 0; n < 10; ++n)
        dir.write("launcher_log" + std::to_string(n) + ".txt", "old " + std::to_string(n));
    dir.write("launcher_log.txt", "current");
    ASSERT_TRUE(logging::rotateLogFiles(fs, path(dir / "launcher_log.txt")));
    EXPECT_EQ(testsupport::TempDir::read(numbered(dir, 0)), "current");
    EXPECT_FALSE(present(numbered(dir, 1)));
    EXPECT_EQ(testsupport::TempDir::read(numbered(dir, 2)), "old 2");
}

TEST(LogRotation, LastFreeSlotWrapsTheVictimToZero) {
    auto& fs = orvane::filesystem::get_filesystem();
    testsupport::TempDir dir;
    // Slots 0 to 8 are taken, so the target is 9 and the victim is (9 + 1) modulo 10 = 0.
    for (int n = 0; n < 9; ++n)
        dir.write("launcher_log" + std::to_string(n) + ".txt", "old");
    dir.write("launcher_log.txt", "current");
    ASSERT_TRUE(logging::rotateLogFiles(fs, path(dir / "launcher_log.txt")));
    EXPECT_EQ(testsupport::TempDir::read(numbered(dir, 9)), "current");
    EXPECT_FALSE(present(numbered(dir, 0)));
    EXPECT_TRUE(present(numbered(dir, 1)));
}

TEST(LogRotation, ProbeErrorTargetsSlotZero) {
    auto& fs = orvane::filesystem::get_filesystem();
    testsupport::TempDir dir;
    // 255 characters: the numbered names are one too long, so probing them fails.
    const std::string name = std::string(251, 'n') + ".txt";
    // The error must not be taken for a free slot or stop the choice: the paths are those of an
    // empty ring, 0 and 1.
    const auto paths = logging::getRotationPaths(fs, path(dir / name));
    EXPECT_EQ(paths.target.string(), dir / (std::string(251, 'n') + "0.txt"));
    EXPECT_EQ(paths.victim.string(), dir / (std::string(251, 'n') + "1.txt"));

    // The rename then fails: the file stays where it is and the caller is told.
    dir.write(name, "keep me");
    EXPECT_FALSE(logging::rotateLogFiles(fs, path(dir / name)));
    // The failed rename must not cost the current log its content.
    EXPECT_EQ(testsupport::TempDir::read(dir / name), "keep me");
}

}  // namespace

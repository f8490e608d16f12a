// The file watch on its own, on every platform: which changes to the directory count as a
// finished save of the watched file, and which do not.
#include "platform/output_file.h"
#include "platform/file_watch.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using std::chrono::milliseconds;

// True when the watch reports a save within two seconds. Some platforms deliver directory
// changes a moment after the call that made them.
bool saved_soon() {
    for (int i = 0; i < 200; ++i) {
        if (file_watch_saved()) {
            file_watch_release();  // as the reload does once it has read the file
            return true;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

// True when the watch reports no save over a third of a second.
bool quiet_for_a_while() {
    for (int i = 0; i < 30; ++i) {
        if (file_watch_saved()) {
            file_watch_release();
            return false;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

class FileWatch : public testing::Test {
protected:
    void SetUp() override {
        enter_temp_dir();
        write_file("shader.fs", "first");
        ASSERT_TRUE(file_watch_start("shader.fs"));
    }
    void TearDown() override { file_watch_stop(); }
};

struct SaveStyle {
    const char* name;
    std::function<void()> save;
};

void PrintTo(const SaveStyle& s, std::ostream* os) { *os << s.name; }

class EverySaveStyle : public FileWatch, public testing::WithParamInterface<SaveStyle> {};

TEST_P(EverySaveStyle, CountsOnceWhenFinished) {
    GetParam().save();
    EXPECT_TRUE(saved_soon());
    EXPECT_TRUE(quiet_for_a_while());
    EXPECT_EQ(read_file("shader.fs"), "second");
}

INSTANTIATE_TEST_SUITE_P(
    Styles, EverySaveStyle,
    testing::Values(
        SaveStyle{"in_place", [] { write_file("shader.fs", "second"); }},
        SaveStyle{"temporary_file_renamed_over",
                  [] {
                      OutputFile output;
                      ASSERT_TRUE(output_file_open("shader.fs", &output));
                      fputs("second", output.file);
                      ASSERT_TRUE(output_file_finish(&output));
                  }},
        SaveStyle{"renamed_away_then_written",
                  [] {
                      ASSERT_EQ(rename("shader.fs", "shader.fs~"), 0);
                      write_file("shader.fs", "second");
                  }},
        SaveStyle{"deleted_then_created",
                  [] {
                      ASSERT_EQ(remove("shader.fs"), 0);
                      write_file("shader.fs", "second");
                  }}),
    [](const testing::TestParamInfo<SaveStyle>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(FileWatch, HalfWrittenFileDoesNotCountUntilClosed) {
    FILE* file = fopen("shader.fs", "wb");  // an editor writing in place, slowly
    ASSERT_NE(file, nullptr);
    fputs("sec", file);
    fflush(file);
    EXPECT_TRUE(quiet_for_a_while());
    fputs("ond", file);
    fclose(file);
    EXPECT_TRUE(saved_soon());
}

TEST_F(FileWatch, OtherNamesDoNotCountAndAFileThatComesBackDoes) {
    // A deleted file is told once, so the workbench can say the file is missing; after that,
    // nothing until the file is back.
    ASSERT_EQ(remove("shader.fs"), 0);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(saved_soon());
    EXPECT_TRUE(quiet_for_a_while());
    write_file("other.fs", "not ours");
    EXPECT_TRUE(quiet_for_a_while());
    write_file("shader.fs", "back");
    EXPECT_TRUE(saved_soon());
}

// A sleeping caller is woken by a save, from the watch's own thread, again after each look.
std::atomic<int> g_wakes{0};
TEST_F(FileWatch, ASaveWakesASleepingCaller) {
    ASSERT_TRUE(file_watch_wake_on_change([] { ++g_wakes; }));
    for (int save = 1; save <= 2; ++save) {
        write_file("shader.fs", "save " + std::to_string(save));
        for (int i = 0; i < 200 && g_wakes < save; ++i) std::this_thread::sleep_for(milliseconds(10));
        EXPECT_GE(g_wakes, save);
        EXPECT_TRUE(saved_soon());
    }
}

TEST_F(FileWatch, BurstOfSavesCountsOnce) {
    for (int i = 0; i < 50; ++i) write_file("shader.fs", "save " + std::to_string(i));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(file_watch_saved());
    EXPECT_TRUE(quiet_for_a_while());
}

TEST(FileWatchStart, FailsWithOneLineWhenTheFolderIsMissing) {
    enter_temp_dir();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_watch_start("missing/shader.fs"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot watch missing/shader.fs"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_FALSE(file_watch_saved());
    file_watch_stop();
}

}  // namespace

// The modal message box: its text layout, and the real dialog on the X server, shown by a
// child process and dismissed every way a user can.
#include "platform/message_box.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each row gives layout_message_text a width in characters and a limit on lines. In the tab row,
// "a" fills column 0 and the tab pads to column 4, hence three spaces. In the cut row, five lines
// meet a limit of 3: two are kept and the note takes the third place, so it counts 5 - 2 = 3. The
// note is longer than the 10 columns and is still expected whole.
TEST(MessageBoxLayout, WrapsExpandsAndCuts) {
    struct Case {
        const char* name;
        std::string text;
        int columns, max_lines;
        std::vector<std::string> lines;
    } cases[] = {
        {"plain", "one\ntwo", 10, 10, {"one", "two"}},
        {"trailing line breaks dropped", "one\n\n\n", 10, 10, {"one"}},
        {"carriage returns dropped", "one\r\ntwo\r\n", 10, 10, {"one", "two"}},
        {"tabs to the next multiple of four", "a\tb", 10, 10, {"a   b"}},
        {"long line wrapped", "abcdefghij", 4, 10, {"abcd", "efgh", "ij"}},
        {"too many lines cut with a note", "1\n2\n3\n4\n5", 10, 3,
         {"1", "2", "... (3 more lines not shown)"}},
        {"empty", "", 10, 10, {""}},
        // A UTF-8 sequence is one character, and a wrap never splits one.
        {"utf-8 counted as characters", "caf\xC3\xA9 \xE2\x9C\x93", 6, 10, {"caf\xC3\xA9 \xE2\x9C\x93"}},
        {"utf-8 wrapped whole", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, 10, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout_message_text(c.text.c_str(), c.columns, c.max_lines), c.lines) << c.name;
}

// Bytes that form no valid sequence come out one by one, each as its own value, so no input is
// lost. C0 AF would decode to '/' in two bytes where one is enough, and ED A0 80 to the surrogate
// D800; both are refused and give their raw bytes.
TEST(MessageBoxLayout, DecodesUtf8AndKeepsStrayBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<unsigned> code_points;
    } cases[] = {
        {"ascii", "ab", {'a', 'b'}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80", {0xE9, 0x2713, 0x1F600}},
        {"latin-1 byte stands for itself", "caf\xE9!", {'c', 'a', 'f', 0xE9, '!'}},
        {"cut sequence", "\xE2\x9C", {0xE2, 0x9C}},
        {"overlong form", "\xC0\xAF", {0xC0, 0xAF}},
        {"surrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x80}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.text), c.code_points) << c.name;
}

TEST(MessageBoxLayout, WithoutDisplayWritesToStderrAndReturns) {
    const char* display = getenv("DISPLAY");
    // Copied before unsetenv, since the pointer from getenv may no longer be valid once the
    // environment changes. Afterwards the pointer serves just to tell whether DISPLAY was set at
    // all.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    show_message_box("shader_error", "InfoLog:\nbroken\n\n");
    const std::string err = testing::internal::GetCapturedStderr();
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(err, "shader_error\nInfoLog:\nbroken\n\n\n");
}

// Shows a box from a child process; returns its pid.
int show_in_child(const char* title, const std::string& text) {
    const pid_t pid = fork();
    if (pid == 0) {
        show_message_box(title, text.c_str());
        // _exit ends the child without running the exit handlers and static destructors it
        // inherited from the test process, and keeps it from going on into the remaining tests.
        _exit(0);
    }
    return pid;
}

enum class Dismiss { Enter, Escape, OkButton, CloseButton };

TEST(MessageBoxDialog, EveryWayOfDismissingReturnsToTheCaller) {
    // Each way gets a child and a box of its own, as a dismissed box takes its process with it.
    for (Dismiss how : {Dismiss::Enter, Dismiss::Escape, Dismiss::OkButton, Dismiss::CloseButton}) {
        const int pid = show_in_child("dialog_test", "InfoLog:\nsomething went wrong\n");
        const unsigned long box = find_window("dialog_test", kScreenWaitSeconds, 0);
        ASSERT_NE(box, 0u);
        // Shown: it takes the focus once mapped; keys typed before would go elsewhere.
        ASSERT_TRUE(wait_for_focus(box));
        // Held until dismissed.
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(window_geometry(box, &x, &y, &w, &h));
        switch (how) {
            case Dismiss::Enter: xdotool("key Return"); break;
            case Dismiss::Escape: xdotool("key Escape"); break;
            case Dismiss::OkButton:
                // The button is aimed at by position: the middle of the box, 30 pixels above its
                // bottom edge. A box at 800,400 of 300 x 200 is clicked at 950,570. A change to
                // the dialog's bottom margin or button height can move the button from under this
                // point.
                xdotool("mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h - 30));
                xdotool("click 1");
                break;
            case Dismiss::CloseButton: send_close_request(box); break;
        }
        EXPECT_EQ(wait_process(pid, kScreenWaitSeconds), 0) << static_cast<int>(how);
    }
}

TEST(MessageBoxDialog, CtrlCCopiesTheWholeTextAndUtf8IsSizedByCharacters) {
    // 80 accented letters make a box as wide as 80 plain ones, not as 160 bytes would.
    std::string accented;
    // Two bytes a letter: 80 letters, 160 bytes. This is the longest line of the text, so it sets
    // the width of the box.
    for (int i = 0; i < 80; ++i) accented += "\xC3\xA9";
    const std::string text = "InfoLog:\n0:1(1): error: `caf\xC3\xA9' undeclared\n" + accented + "\n";
    int widths[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass shows 80 plain letters under the same title; its width is what the
        // accented box is measured against.
        const int pid = show_in_child("dialog_test_utf8", pass == 0 ? text : std::string(80, 'e'));
        const unsigned long box = find_window("dialog_test_utf8", kScreenWaitSeconds, 0);
        ASSERT_NE(box, 0u);
        ASSERT_TRUE(wait_for_focus(box));
        int x = 0, y = 0, h = 0;
        ASSERT_TRUE(window_geometry(box, &x, &y, &widths[pass], &h));
        if (pass == 0) {
            xdotool("key ctrl+c");
            // The box copies once it has read the key: waited for.
            std::string copied;
            // The lambda stores into the outer string, so the last clipboard text read is still
            // there to compare when the wait ends, also when it ends by running out of time.
            wait_until([&] {
                copied = read_clipboard();
                return !copied.empty();
            });
            EXPECT_EQ(copied, text);
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // copying does not dismiss
        }
        xdotool("key Return");
        EXPECT_EQ(wait_process(pid, kScreenWaitSeconds), 0);
    }
    EXPECT_EQ(widths[0], widths[1]);
}

TEST(MessageBoxDialog, HugeTextFitsTheScreenAndIsCentred) {
    // Two excesses at once: a line of 5000 characters, too wide unless wrapped, and 3000 further
    // lines, too tall unless cut.
    std::string text = "InfoLog:\n" + std::string(5000, 'x') + "\n";
    for (int i = 0; i < 3000; ++i) text += "0:" + std::to_string(i) + "(1): error: something\n";
    const int pid = show_in_child("dialog_test_huge", text);
    const unsigned long box = find_window("dialog_test_huge", kScreenWaitSeconds, 0);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(wait_for_focus(box));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(window_geometry(box, &x, &y, &w, &h));
    EXPECT_LE(w, 1920);
    EXPECT_LE(h, 1080);
    // The expected centre is that of a 1920 x 1080 screen. The 2 pixels of slack take up the
    // halves lost in the integer divisions.
    EXPECT_NEAR(x + w / 2, 960, 2);
    EXPECT_NEAR(y + h / 2, 540, 2);
    xdotool("key Return");
    EXPECT_EQ(wait_process(pid, kScreenWaitSeconds), 0);
}

}  // namespace

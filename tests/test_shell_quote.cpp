// Command lines quoted for the shells users paste them into: each word arrives as it was,
// and nothing in a word runs.
#include "platform/shell_quote.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

const std::vector<std::string> kWords = {
    "plain.png", "a b.png", "it's.png", "a\"b", "$HOME", "%PATH%", "`whoami`", "x;touch y",
    "a&b|c<d>e^f", "back\\slash\\", "", "*.png", "~", "\xC3\xA4.png", "new\nline"};

#ifndef _WIN32
TEST(ShellQuote, PosixShellsGetEachWordBackAndRunNothing) {
    const std::string dir = enter_temp_dir();
    std::vector<std::string> words = {"printf", "[%s]\\n"};
    words.insert(words.end(), kWords.begin(), kWords.end());
    write_file(dir + "/line.sh", "cd '" + dir + "' && " + shell_command_line(words) + " >out.txt\n");
    ASSERT_EQ(system(("sh '" + dir + "/line.sh'").c_str()), 0);
    std::string expected;
    for (const std::string& word : kWords) expected += "[" + word + "]\n";
    EXPECT_EQ(read_file(dir + "/out.txt"), expected);
    EXPECT_EQ(shell_command_line({"orvalis", "--render", "shot-0001.png", "--time", "1.5"}),
              "orvalis --render shot-0001.png --time 1.5");
}
#else
// The C runtime's reading of a line, as every Windows program gets its arguments.
std::vector<std::string> split_as_windows_does(const std::string& line) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, &wide[0], length);
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, args[i], -1, &word[0], size, nullptr, nullptr);
        word.resize(static_cast<size_t>(size) - 1);
        words.push_back(word);
    }
    LocalFree(args);
    return words;
}

TEST(ShellQuote, WindowsLinesServeCmdAndPowerShell) {
    // Words neither shell expands inside double quotes: one line for both, read back whole.
    for (const std::string& word : {std::string("a b.png"), std::string("a&b|c<d>e^f"),
                                    std::string("back\\slash\\ x"), std::string("it's.png")}) {
        const std::string line = shell_command_line({"orvalis", "--channel", word});
        EXPECT_EQ(line.compare(0, 19, "orvalis --channel \""), 0) << line;  // in double quotes
        EXPECT_EQ(split_as_windows_does(line),
                  (std::vector<std::string>{"orvalis", "--channel", word}))
            << line;
    }
    // A word holding % or $ goes to PowerShell in single quotes, where nothing expands.
    EXPECT_EQ(shell_command_line({"orvalis", "--channel", "0=%x% $y 'z'.png"}),
              "orvalis --channel '0=%x% $y ''z''.png'");
}
#endif

}  // namespace

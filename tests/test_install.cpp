// What `cmake --install` puts in place, and the files that describe the command line outside
// the program (manual page, bash and zsh completion, desktop entry): each names exactly the
// options `orvalis --help` lists, so they cannot drift apart.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The long options a text names ("--name"; a manual page writes the dashes as "\-").
std::set<std::string> long_options(std::string text) {
    for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    std::set<std::string> options;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < text.size() && (islower(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        // "--" alone (the end of options) and a run of dashes are no option.
        if (end > at + 2 && text[at + 2] != '-' && text[end - 1] != '-')
            options.insert(text.substr(at, end - at));
    }
    return options;
}

// What the program says to a command.
std::string output_of(const std::vector<std::string>& args) {
    const std::string dir = enter_temp_dir();
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false, args, dir + "/out.txt");
    EXPECT_EQ(wait_process(pid, 30), 0);
    return read_file(dir + "/out.txt");
}

TEST(Install, ManualPageAndCompletionNameTheOptionsOfHelp) {
    const std::set<std::string> help = long_options(output_of({"--help"}));
    ASSERT_GE(help.size(), 13u);
    for (const char* file : {"/share/orvalis.1", "/share/completions/orvalis.bash",
                             "/share/completions/_orvalis"}) {
        const std::string text = read_file(std::string(ORVALIS_SOURCE_DIR) + file);
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_EQ(long_options(text), help) << file;
    }
}

TEST(Install, VersionNamesTheCommitOfAGitCheckout) {
    const std::string version = output_of({"--version"});
    EXPECT_EQ(version.rfind("orvalis ", 0), 0u) << version;
    struct stat info {};
    if (stat(ORVALIS_SOURCE_DIR "/.git", &info) != 0) return;  // a source archive: no commit
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("git -C '" ORVALIS_SOURCE_DIR "' rev-parse --short=12 HEAD >'" + dir +
                      "/head.txt'")
                         .c_str()),
              0);
    std::string head = read_file(dir + "/head.txt");
    head.erase(head.find_last_not_of("\n") + 1);
    EXPECT_NE(version.find("(commit " + head + ")"), std::string::npos) << version;
}

TEST(Install, InstallPutsEveryFileUnderThePrefix) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cmake --install '" ORVALIS_BUILD_DIR "' --prefix '" + dir +
                      "/prefix' >/dev/null")
                         .c_str()),
              0);
    for (const char* file :
         {"bin/orvalis", "share/man/man1/orvalis.1", "share/bash-completion/completions/orvalis",
          "share/zsh/site-functions/_orvalis", "share/applications/orvalis.desktop",
          "share/mime/packages/orvalis.xml", "share/doc/orvalis/README.md",
          "share/doc/orvalis/examples/shader.fs"}) {
        struct stat info {};
        EXPECT_EQ(stat((dir + "/prefix/" + file).c_str(), &info), 0) << file;
    }
    // The desktop entry opens the file it is handed with a watch on it, for the type the MIME
    // definition gives GLSL sources.
    const std::string entry = read_file(dir + "/prefix/share/applications/orvalis.desktop");
    EXPECT_NE(entry.find("\nExec=orvalis --watch %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=text/x-glsl;\n"), std::string::npos) << entry;
    const std::string mime = read_file(dir + "/prefix/share/mime/packages/orvalis.xml");
    for (const char* glob : {"*.frag", "*.fs", "*.glsl"})
        EXPECT_NE(mime.find(std::string("<glob pattern=\"") + glob + "\"/>"), std::string::npos) << glob;
    // The installed program runs from anywhere.
    const int pid = start_process(dir + "/prefix/bin/orvalis", dir, dir + "/err.txt", false, {"--version"},
                                  dir + "/out.txt");
    EXPECT_EQ(wait_process(pid, 30), 0);
    EXPECT_EQ(read_file(dir + "/out.txt").rfind("orvalis ", 0), 0u);
}

}  // namespace

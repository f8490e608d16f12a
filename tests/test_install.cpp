// What `cmake --install` puts in place (and the Debian package with it), and the files that
// describe the command line outside the program (manual page, bash and zsh completion, desktop
// entry): each names exactly the options `orvalis --help` lists, so they cannot drift apart.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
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
         {"bin/orvalis", "share/man/man1/orvalis.1.gz", "share/bash-completion/completions/orvalis",
          "share/zsh/site-functions/_orvalis", "share/applications/orvalis.desktop",
          "share/mime/packages/orvalis.xml", "share/doc/orvalis/README.md",
          "share/doc/orvalis/examples/shader.fs", "share/doc/orvalis/copyright",
          "share/doc/orvalis/changelog.Debian.gz"}) {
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

// The text of a file compressed with gzip ("" when it is not one).
std::string gunzipped(const std::string& path) {
    const std::string dir = enter_temp_dir();
    if (system(("gzip -dc '" + path + "' >'" + dir + "/text' 2>/dev/null").c_str()) != 0) return "";
    return read_file(dir + "/text");
}

// The first line of a file that starts with prefix ("" when none does).
std::string line_starting(const std::string& text, const std::string& prefix) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(prefix, 0) == 0) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// bash's view of a command line whose cursor is at point: the words, broken at blanks and at
// each run of "=" when "=" breaks words (as COMP_WORDBREAKS has it by default), and the word
// the cursor is in or before (an empty one at the end after a blank).
struct CompletionLine {
    std::vector<std::string> words;
    size_t cword = 0;
};
CompletionLine bash_words(const std::string& line, size_t point, bool equals_breaks) {
    CompletionLine result;
    std::vector<size_t> ends;
    for (size_t at = 0; at < line.size();) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = at;
        if (equals_breaks && line[at] == '=')
            while (end < line.size() && line[end] == '=') ++end;
        else
            while (end < line.size() && line[end] != ' ' && !(equals_breaks && line[end] == '=')) ++end;
        result.words.push_back(line.substr(at, end - at));
        ends.push_back(end);
        at = end;
    }
    result.cword = result.words.size();
    for (size_t i = 0; i < ends.size(); ++i)
        if (ends[i] >= point) {
            result.cword = i;
            break;
        }
    if (result.cword == result.words.size()) result.words.push_back("");
    return result;
}

// The bash completion, run as bash runs it: the completion file sourced (after bash-completion,
// as it is loaded, or alone), COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD set, then its
// replies compared. "|" marks the cursor (the end of the line when there is none).
TEST(Install, BashCompletesValuesAfterSpacesAndEquals) {
    const std::string dir = enter_temp_dir();
    write_file(dir + "/shader.fs", "#preset Sunset glow\ngain = 1\n#endpreset\n# preset Dusk\n#endpreset\n"
                                   "void main(){}\n");
    write_file(dir + "/shader.fs.values", "gain = 2\n\n[ Night ]\ngain = 3\n[Noon]\r\n");
    write_file(dir + "/other.frag", "#preset Dawn\n#endpreset\nvoid main(){}\n");
    write_file(dir + "/-edge.fs", "#preset Edge\n#endpreset\nvoid main(){}\n");
    for (const char* file : {"out.png", "rock.png", "notes.txt", "scene.glsl", "sky.jpg", "noise.bin"})
        write_file(dir + "/" + file, "");
    ASSERT_EQ(mkdir((dir + "/rocks").c_str(), 0755), 0);
    const std::string bash_completion = "/usr/share/bash-completion/bash_completion";
    ASSERT_EQ(access(bash_completion.c_str(), R_OK), 0) << "bash-completion is missing (scripts/install-deps test)";

    const std::set<std::string> channels = {"0=", "1=", "2=", "3="};
    const std::set<std::string> pngs = {"out.png", "rock.png", "rocks"};
    const std::set<std::string> channel_files = {"keyboard", "mic", "noise.bin", "out.png", "rock.png", "rocks", "sky.jpg", "webcam"};
    const std::set<std::string> presets = {"Dusk", "Night", "Noon", "Sunset glow"};
    struct Case {
        std::string line;
        std::set<std::string> replies;
        bool loaded = true;         // bash-completion loaded first
        bool equals_breaks = true;  // "=" in COMP_WORDBREAKS
    } cases[] = {
        {"orvalis --channel ", channels},
        {"orvalis --channel 0=", channel_files},
        {"orvalis --channel 2=ro", {"rock.png", "rocks"}},
        {"orvalis --channel=1=ro", {"rock.png", "rocks"}},
        {"orvalis --channel 3=k", {"keyboard"}},
        {"orvalis --channel 3=w", {"webcam"}},
        {"orvalis --channel 3=m", {"mic"}},
        {"orvalis --render=", {"-", "out.png", "rock.png", "rocks"}},
        {"orvalis --render=o", {"out.png"}},
        {"orvalis --render o", {"out.png"}},
        {"orvalis --render out.png ", {"-edge.fs", "other.frag", "rocks", "scene.glsl", "shader.fs"}},
        {"orvalis --ch", {"--channel", "--check"}},
        // Presets of the shader on the line (shader.fs without one), saved and in the source.
        {"orvalis --preset ", presets},
        {"orvalis --preset=S", {"Sunset glow"}},
        {"orvalis --watch other.frag --preset ", {"Dawn"}},
        {"orvalis --preset | other.frag", {"Dawn"}},
        {"orvalis --preset D| other.frag", {"Dawn"}},
        {"orvalis --preset | -- -edge.fs", {"Edge"}},
        // When "=" does not break words, the reply is the whole word.
        {"orvalis --channel 0=ro", {"0=rock.png", "0=rocks"}, true, false},
        {"orvalis --channel 0=k", {"0=keyboard"}, true, false},
        {"orvalis --render=o", {"--render=out.png"}, true, false},
        // The file alone, sourced by hand.
        {"orvalis --render ", {"-", "out.png", "rock.png", "rocks"}, false},
        {"orvalis --channel ", channels, false},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        size_t point = line.find('|');
        if (point == std::string::npos) point = line.size();
        else line.erase(point, 1);
        const CompletionLine words = bash_words(line, point, c.equals_breaks);
        std::string script = "cd '" + dir + "' || exit 1\n";
        if (c.loaded) script += ". " + bash_completion + "\n";
        script += ". '" ORVALIS_SOURCE_DIR "/share/completions/orvalis.bash'\n";
        if (!c.equals_breaks) script += "COMP_WORDBREAKS=${COMP_WORDBREAKS//=}\n";
        script += "COMP_LINE='" + line + "'\nCOMP_POINT=" + std::to_string(point) + "\nCOMP_WORDS=(";
        for (const std::string& word : words.words) script += " '" + word + "'";
        script += ")\nCOMP_CWORD=" + std::to_string(words.cword) + "\n";
        script += "_orvalis orvalis \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n";
        script += "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        write_file(dir + "/complete.sh", script);
        ASSERT_EQ(system(("bash '" + dir + "/complete.sh' >'" + dir + "/replies.txt'").c_str()), 0) << c.line;
        std::set<std::string> replies;
        const std::string text = read_file(dir + "/replies.txt");
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            if (end > at) replies.insert(text.substr(at, end - at));
        EXPECT_EQ(replies, c.replies) << c.line << (c.loaded ? "" : " (bash-completion not loaded)")
                                      << (c.equals_breaks ? "" : " (\"=\" breaks no word)");
    }
}

// What Debian asks of a package's documents, as the install puts them in place: the MIT
// licence in a machine-readable copyright file that also names what the program links, a
// Debian changelog whose last entry is this version, both it and the manual page compressed
// with gzip -9n (no time stamp, so a rebuild gives the same bytes).
TEST(Install, DebianDocumentsAreInPlace) {
    const std::string dir = enter_temp_dir();
    ASSERT_EQ(system(("cmake --install '" ORVALIS_BUILD_DIR "' --prefix '" + dir +
                      "/usr' >/dev/null")
                         .c_str()),
              0);
    const std::string doc = dir + "/usr/share/doc/orvalis/";

    const std::string licence = read_file(ORVALIS_SOURCE_DIR "/LICENSE");
    ASSERT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 The Orvalis authors\n", 0), 0u) << licence;
    const std::string copyright = read_file(doc + "copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 The Orvalis authors\nLicense: Expat\n"),
              std::string::npos);
    // The licence's own words, as a copyright file indents them.
    EXPECT_NE(copyright.find("\n Permission is hereby granted, free of charge, to any person obtaining a copy\n"),
              std::string::npos);
    // What is compiled into the program and what it links.
    for (const char* library : {"Dear ImGui", "JSON for Modern C++", "GLFW", "libpng", "libglvnd", "Xlib"})
        EXPECT_NE(copyright.find(library), std::string::npos) << library;
    for (const char* line : {"License: Expat", "License: BSD-3-clause", "License: CC0-1.0"})
        EXPECT_NE(copyright.find(std::string("\n") + line + "\n "), std::string::npos) << line;

    const std::string changelog = gunzipped(doc + "changelog.Debian.gz");
    EXPECT_EQ(changelog, read_file(ORVALIS_SOURCE_DIR "/share/debian/changelog"));
    const std::string version = output_of({"--version"});  // "orvalis 0.4.0 (commit ...)"
    const std::string number = version.substr(8, version.find_first_of(" \n", 8) - 8);
    EXPECT_EQ(changelog.rfind("orvalis (" + number + "-", 0), 0u) << changelog;
    EXPECT_EQ(line_starting(changelog, " -- ").rfind(" -- The Orvalis authors <orvalis@", 0), 0u);

    // The package's control fields (as CPack is given them): a maintainer at a real mail host,
    // a description of lines that fit 80 columns, and completion recommended with its reader.
    const std::string cpack = read_file(ORVALIS_BUILD_DIR "/CPackConfig.cmake");
    const std::string contact = line_starting(cpack, "set(CPACK_PACKAGE_CONTACT ");
    EXPECT_NE(contact.find("The Orvalis authors <orvalis@"), std::string::npos) << contact;
    EXPECT_EQ(contact.find("@localhost>"), std::string::npos) << contact;
    const size_t description = cpack.find("set(CPACK_PACKAGE_DESCRIPTION \"");
    ASSERT_NE(description, std::string::npos);
    const size_t end = cpack.find("\")", description);
    for (size_t at = description + 31; at < end;) {
        const size_t stop = std::min(cpack.find('\n', at), end);
        EXPECT_LE(stop - at, 80u) << cpack.substr(at, stop - at);
        at = stop + 1;
    }
    EXPECT_NE(line_starting(cpack, "set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ").find("bash-completion"),
              std::string::npos);

    EXPECT_EQ(gunzipped(dir + "/usr/share/man/man1/orvalis.1.gz"), read_file(ORVALIS_SOURCE_DIR "/share/orvalis.1"));
    struct stat info {};
    EXPECT_NE(stat((dir + "/usr/share/man/man1/orvalis.1").c_str(), &info), 0);
    // gzip -n leaves the header's time stamp (bytes 4 to 7) zero.
    for (const std::string& file : {doc + "changelog.Debian.gz", dir + "/usr/share/man/man1/orvalis.1.gz"}) {
        const std::string bytes = read_file(file);
        ASSERT_GE(bytes.size(), 10u) << file;
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file;
    }
}

}  // namespace

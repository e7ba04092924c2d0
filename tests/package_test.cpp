// The Debian packages, as scripts/package.sh builds them with debhelper (the
// test fixture Package.Build): the source package and its orig tarball, the
// package's fields and files, its debug symbols package, the menu entry and
// its metadata, what the build left out and which tests it ran, and the
// command run from the unpacked package on a private X server.

#include "support/program.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The one package named `name` in the build folder: name_<version>_<arch>.deb.
std::string packageFile(const std::string& name)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(FULLSCR_PACKAGE_BUILD_DIR))
        if (entry.path().extension() == ".deb" && entry.path().filename().string().rfind(name + "_", 0) == 0)
            found.push_back(entry.path().string());
    if (found.size() != 1)
        throw std::runtime_error("expected one " + name + " package in " FULLSCR_PACKAGE_BUILD_DIR ", found "
                                 + std::to_string(found.size()));
    return found[0];
}

std::string thePackage() { return packageFile("fullscr"); }

// The source tree the package was built in: the orig tarball unpacked, with debian/.
const std::string sourceTree = FULLSCR_PACKAGE_BUILD_DIR "/fullscr-" FULLSCR_VERSION;

// Runs a command; returns its standard output, failing the test on a
// status other than 0.
std::string output(const std::vector<std::string>& argv)
{
    ScratchDir scratch;
    ProcessOptions options;
    options.argv = argv;
    options.stdoutPath = scratch.file("out");
    options.stderrPath = scratch.file("err");
    int status = runCommand(options, 60.0);
    EXPECT_EQ(status, 0) << argv[0] << ": " << readFile(scratch.file("err"));
    return readFile(scratch.file("out"));
}

std::string withoutTrailingNewlines(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string field(const std::string& package, const std::string& name)
{
    return withoutTrailingNewlines(output({"/usr/bin/dpkg-deb", "--field", package, name}));
}

// The package's version: the project's, then the Debian revision.
std::string packageVersion() { return field(thePackage(), "Version"); }

// A field of a control file in the build folder (.dsc, .buildinfo): its
// first line's value, then each continuation line without its leading space.
std::string controlField(const std::string& file, const std::string& name)
{
    std::string value;
    bool inField = false;
    for (const std::string& line : splitLines(readFile(FULLSCR_PACKAGE_BUILD_DIR "/" + file))) {
        if (inField && line.rfind(" ", 0) == 0) {
            value += (value.empty() ? "" : "\n") + line.substr(1);
            continue;
        }
        inField = line.rfind(name + ":", 0) == 0;
        if (inField) {
            const size_t at = line.find_first_not_of(' ', name.size() + 1);
            value = at == std::string::npos ? "" : line.substr(at);
        }
    }
    return value;
}

// A Depends field as its comma-separated groups of alternatives, keyed by
// the first package named in each group ("libx11-6" -> "libx11-6").
std::map<std::string, std::string> dependencyGroups(const std::string& depends)
{
    std::map<std::string, std::string> groups;
    std::istringstream in(depends);
    for (std::string group; std::getline(in, group, ',');) {
        group.erase(0, group.find_first_not_of(' '));
        groups[group.substr(0, group.find_first_of(" (|"))] = group;
    }
    return groups;
}

// Every entry of a package that is not a folder, as path (with " -> target"
// for a link) -> mode; checks that everything belongs to root and lies in /usr.
std::map<std::string, std::string> contents(const std::string& package)
{
    std::map<std::string, std::string> files;
    for (const std::string& line : splitLines(output({"/usr/bin/dpkg-deb", "--contents", package}))) {
        std::istringstream in(line);
        std::string mode, owner, size, date, time, path;
        in >> mode >> owner >> size >> date >> time;
        std::getline(in >> std::ws, path);
        EXPECT_EQ(owner, "root/root") << path;
        if (path == "./")
            continue;
        EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
        if (mode[0] == 'd')
            EXPECT_EQ(mode, "drwxr-xr-x") << path;
        else
            files[path] = mode;
    }
    return files;
}

bool versionSatisfies(const std::string& version, const std::string& relation, const std::string& bound)
{
    ProcessOptions compare;
    compare.argv = {"/usr/bin/dpkg", "--compare-versions", version, relation, bound};
    return runCommand(compare, 30.0) == 0;
}

TEST(Package, FieldsNameTheProjectAndTheLibrariesItLinks)
{
    const std::string package = thePackage();
    const std::string architecture = output({"/usr/bin/dpkg", "--print-architecture"});
    // The project's version and a Debian revision, as a package of the archive has.
    const std::string version = packageVersion();
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(version, parts, std::regex("(.+)-([1-9][0-9]*)"))) << version;
    EXPECT_EQ(parts[1].str(), FULLSCR_VERSION);
    EXPECT_EQ(fs::path(package).filename().string(),
              "fullscr_" + version + "_" + architecture.substr(0, architecture.size() - 1) + ".deb");
    EXPECT_EQ(field(package, "Package"), "fullscr");
    EXPECT_EQ(field(package, "Section"), "x11");
    EXPECT_EQ(field(package, "Priority"), "optional");
    EXPECT_NE(field(package, "Maintainer").find("fullscr"), std::string::npos);

    // A synopsis, then a long description of at least one paragraph.
    std::vector<std::string> description = splitLines(field(package, "Description"));
    ASSERT_GE(description.size(), 3u);
    EXPECT_FALSE(description[0].empty());
    for (size_t i = 1; i < description.size(); ++i)
        EXPECT_EQ(description[i].substr(0, 1), " ") << "line " << i << ": " << description[i];

    // Computed from the linked libraries: SDL 1.2 by the name both the
    // classic library and the SDL 2 based libsdl1.2-compat-shim answer to
    // (the shim provides libsdl1.2debian (= 1.2.15-1)), SDL_image and Xlib.
    std::map<std::string, std::string> depends = dependencyGroups(field(package, "Depends"));
    for (const char* library : {"libsdl1.2debian", "libsdl-image1.2", "libx11-6"})
        EXPECT_EQ(depends.count(library), 1u) << library << " in " << field(package, "Depends");
    const std::string sdl = depends["libsdl1.2debian"];
    const size_t bound = sdl.find("(>= ");
    ASSERT_NE(bound, std::string::npos) << sdl;
    EXPECT_TRUE(versionSatisfies("1.2.15-1", "ge", sdl.substr(bound + 4, sdl.find(')') - bound - 4))) << sdl;
}

TEST(Package, HoldsEachFileWhereDebianLooksAndNothingElse)
{
    // path -> mode, of every entry that is not a folder
    const std::map<std::string, std::string> expected = {
        {"./usr/bin/fullscr", "-rwxr-xr-x"},
        {"./usr/libexec/fullscr/fullscr", "-rwxr-xr-x"},
        {"./usr/share/fullscr/img/BUBDRIV.EBF", "-rw-r--r--"},
        {"./usr/share/fullscr/img/SEEGRASS.BMP", "-rw-r--r--"},
        {"./usr/share/fullscr/img/clouder.bmp", "-rw-r--r--"},
        {"./usr/share/man/man6/fullscr.6.gz", "-rw-r--r--"},
        {"./usr/share/xscreensaver/config/fullscr.xml", "-rw-r--r--"},
        {"./usr/share/doc/fullscr/copyright", "-rw-r--r--"},
        {"./usr/share/doc/fullscr/changelog.Debian.gz", "-rw-r--r--"},
        {"./usr/share/applications/screensavers/fullscr.desktop", "-rw-r--r--"},
        {"./usr/libexec/xscreensaver/fullscr -> ../../bin/fullscr", "lrwxrwxrwx"},
        {"./usr/share/applications/org.example.fullscr.desktop", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/scalable/apps/org.example.fullscr.svg", "-rw-r--r--"},
        {"./usr/share/metainfo/org.example.fullscr.metainfo.xml", "-rw-r--r--"},
        {"./usr/share/lintian/overrides/fullscr", "-rw-r--r--"},
    };
    EXPECT_EQ(contents(thePackage()), expected);
}

TEST(Package, DebugSymbolsArePackagedApartByBuildId)
{
    // Each binary of the package, stripped, and its symbols in the debug
    // package under its build id, where gdb looks for them.
    std::set<std::string> ids;
    for (const auto& [path, mode] : contents(packageFile("fullscr-dbgsym"))) {
        const std::string prefix = "./usr/lib/debug/.build-id/";
        if (path.rfind(prefix, 0) == 0 && path.size() > 6 && path.compare(path.size() - 6, 6, ".debug") == 0) {
            std::string id = path.substr(prefix.size(), path.size() - prefix.size() - 6);
            id.erase(2, 1); // the folder's slash
            ids.insert(id);
        }
    }
    ScratchDir root;
    output({"/usr/bin/dpkg-deb", "--extract", thePackage(), root.file("unpacked")});
    std::set<std::string> binaries;
    for (const char* binary : {"usr/bin/fullscr", "usr/libexec/fullscr/fullscr"}) {
        const std::string description = output({"/usr/bin/file", "-b", root.file("unpacked/") + binary});
        EXPECT_NE(description.find(", stripped"), std::string::npos) << binary << ": " << description;
        const size_t at = description.find("BuildID[sha1]=");
        ASSERT_NE(at, std::string::npos) << binary << ": " << description;
        binaries.insert(description.substr(at + 14, 40));
    }
    EXPECT_EQ(ids, binaries);
    EXPECT_NE(field(packageFile("fullscr-dbgsym"), "Depends").find("fullscr (= " + packageVersion() + ")"),
              std::string::npos);
}

TEST(Package, SourceIsAnOrigTarballOfTheTreeAndTheDebianFolder)
{
    const std::string version = packageVersion();
    EXPECT_EQ(controlField("fullscr_" + version + ".dsc", "Format"), "3.0 (quilt)");
    EXPECT_EQ(controlField("fullscr_" + version + ".dsc", "Version"), version);
    EXPECT_EQ(controlField("fullscr_" + version + ".dsc", "Testsuite"), "autopkgtest");

    // The orig tarball: the project's files in fullscr-<version>/, without
    // debian/, each owned by root and dated by the changelog, in name order.
    const std::string listing
        = output({"/bin/tar", "--list", "--verbose", "--full-time", "--file",
                  FULLSCR_PACKAGE_BUILD_DIR "/fullscr_" FULLSCR_VERSION ".orig.tar.xz"});
    const std::string timestamp = withoutTrailingNewlines(
        output({"/usr/bin/dpkg-parsechangelog", "-l", sourceTree + "/debian/changelog", "-S", "Timestamp"}));
    const std::string date
        = withoutTrailingNewlines(output({"/bin/date", "-d", "@" + timestamp, "+%Y-%m-%d %H:%M:%S"}));
    std::vector<std::string> paths;
    for (const std::string& line : splitLines(listing)) {
        std::istringstream in(line);
        std::string mode, owner, size, day, time, path;
        in >> mode >> owner >> size >> day >> time >> path;
        EXPECT_EQ(owner, "0/0") << path;
        EXPECT_EQ(day + " " + time, date) << path;
        paths.push_back(path);
    }
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end())) << "the tarball's files are not in name order";
    std::set<std::string> files(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        EXPECT_EQ(path.rfind("fullscr-" FULLSCR_VERSION "/", 0), 0u) << path;
        EXPECT_NE(path.rfind("fullscr-" FULLSCR_VERSION "/debian/", 0), 0u) << path;
    }
    for (const char* kept : {"CMakeLists.txt", "LICENSE", "src/fullscr.cpp", "img/BUBDRIV.EBF", "doc/fullscr.6"})
        EXPECT_EQ(files.count(std::string("fullscr-" FULLSCR_VERSION "/") + kept), 1u) << kept;

    // debian/ comes in the Debian tarball, the package's tests with it.
    const std::string debian = output({"/bin/tar", "--list", "--file",
                                       FULLSCR_PACKAGE_BUILD_DIR "/fullscr_" + version + ".debian.tar.xz"});
    for (const char* file : {"debian/control", "debian/rules", "debian/source/format", "debian/tests/control"})
        EXPECT_NE(("\n" + debian).find(std::string("\n") + file + "\n"), std::string::npos) << file;
}

TEST(Package, BuildRunsTheHeadlessTestsAndLeavesOutTheDevelopersTools)
{
    // debhelper's build folder inside the source tree package.sh builds.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(sourceTree))
        if (entry.is_directory() && entry.path().filename().string().rfind("obj-", 0) == 0)
            folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(fs::exists(folders[0] / "fullscr"));
    for (const char* left : {"frame_bench", "makeart"})
        EXPECT_FALSE(fs::exists(folders[0] / left)) << left;

    // The tests at build time, unless the build was asked not to check:
    // every case of the programs that need no X server, and no other.
    const std::string architecture = withoutTrailingNewlines(output({"/usr/bin/dpkg", "--print-architecture"}));
    const std::string stem = "fullscr_" + packageVersion() + "_" + architecture;
    const std::string environment = controlField(stem + ".buildinfo", "Environment");
    std::smatch options;
    const bool nocheck = std::regex_search(environment, options, std::regex("DEB_BUILD_OPTIONS=\"([^\"]*)\""))
                         && std::regex_search(options[1].str(), std::regex("(^| )nocheck( |$)"));
    const std::string log = readFile(FULLSCR_PACKAGE_BUILD_DIR "/" + stem + ".build");
    std::set<std::string> ran;
    const std::regex started("^ *Start +[0-9]+: ([^ ]+)");
    for (const std::string& line : splitLines(log)) {
        std::smatch match;
        if (std::regex_search(line, match, started))
            ran.insert(match[1]);
    }
    if (nocheck) {
        EXPECT_FALSE(fs::exists(folders[0] / "tests")) << "the tests were built under nocheck";
        EXPECT_TRUE(ran.empty()) << ran.size() << " tests ran under nocheck";
        return;
    }
    std::set<std::string> headless;
    for (const char* program : {"unit_tests", "program_tests", "loading_tests"}) {
        const std::string list = output({(folders[0] / "tests" / program).string(), "--gtest_list_tests"});
        std::string suite;
        for (const std::string& line : splitLines(list)) {
            if (line.rfind("  ", 0) == 0)
                headless.insert(suite + line.substr(2, line.find(' ', 2) - 2));
            else
                suite = line;
        }
    }
    EXPECT_GT(headless.size(), 50u);
    EXPECT_EQ(ran, headless);
    EXPECT_NE(log.find("100% tests passed, 0 tests failed out of " + std::to_string(headless.size())),
              std::string::npos);
    for (const char* unbuilt : {"display_tests", "window_tests", "package_tests"})
        EXPECT_FALSE(fs::exists(folders[0] / "tests" / unbuilt)) << unbuilt;
}

TEST(Package, MenuEntryStartsTheCommandFullScreenAndItsMetadataNamesIt)
{
    ScratchDir root;
    output({"/usr/bin/dpkg-deb", "--extract", thePackage(), root.file("unpacked")});
    const std::string id = "org.example.fullscr";
    std::map<std::string, std::string> entry;
    const std::string desktopEntry = readFile(root.file("unpacked/usr/share/applications/" + id + ".desktop"));
    for (const std::string& line : splitLines(desktopEntry))
        if (line.find('=') != std::string::npos)
            entry[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    EXPECT_EQ(entry["Exec"], "fullscr");
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Icon"], id);
    EXPECT_TRUE(fs::is_regular_file(root.file("unpacked/usr/share/icons/hicolor/scalable/apps/" + id + ".svg")));
    EXPECT_EQ(entry.count("OnlyShowIn"), 0u) << "the menu entry is for every desktop";

    const std::string metainfo = readFile(root.file("unpacked/usr/share/metainfo/" + id + ".metainfo.xml"));
    const std::vector<std::string> elements = {
        "<id>" + id + "</id>",
        "<launchable type=\"desktop-id\">" + id + ".desktop</launchable>",
        "<binary>fullscr</binary>",
        "<project_license>MIT</project_license>",
        "<content_rating type=\"oars-1.1\"/>",
        "<release version=\"" FULLSCR_VERSION "\"",
    };
    for (const std::string& element : elements)
        EXPECT_NE(metainfo.find(element), std::string::npos) << element;
}

TEST(Package, CarriesTheLicenceOfTheTree)
{
    // The licence's text in the copyright file is LICENSE's, line by line,
    // in the copyright format's indented paragraphs.
    ScratchDir root;
    output({"/usr/bin/dpkg-deb", "--extract", thePackage(), root.file("unpacked")});
    const std::string copyright = readFile(root.file("unpacked/usr/share/doc/fullscr/copyright"));
    EXPECT_NE(copyright.find("License: Expat\n"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("Copyright: 2026 The fullscr developers\n"), std::string::npos) << copyright;
    auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::string all, word;
        while (in >> word)
            if (word != ".")
                all += word + " ";
        return all;
    };
    const std::string licence = readFile(FULLSCR_SOURCE_DIR "/LICENSE");
    const std::string grant = licence.substr(licence.find("Permission is hereby granted"));
    EXPECT_NE(words(copyright).find(words(grant)), std::string::npos) << "LICENSE's grant is not in the copyright file";
}

TEST(Package, UnpackedCommandRunsOnADisplayAndAKeyEndsIt)
{
    ScratchDir root;
    output({"/usr/bin/dpkg-deb", "--extract", thePackage(), root.file("unpacked")});
    fs::create_directory(root.file("elsewhere"));

    XServer server(16);
    ProcessOptions options = programOptions(root, root.file("elsewhere"));
    options.argv = {root.file("unpacked/usr/bin/fullscr"), "--debug"};
    options.setEnv["DISPLAY"] = server.display();
    options.unsetEnv = {"SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"};
    ChildProcess program(options);
    // Thirty paced frames take a second, past the half second in which input is ignored.
    ASSERT_TRUE(program.waitForLines("[DEBUG] Frame start", 30, 60.0)) << program.err();
    ASSERT_EQ(server.xdotool({"key", "space"}), 0);
    EXPECT_EQ(program.wait(20.0), 0) << program.err();
    EXPECT_EQ(program.out().find("[ERROR]"), std::string::npos) << "an image did not load:\n" << program.out();
    EXPECT_EQ(program.err(), "");
}

} // namespace

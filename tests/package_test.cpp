// SPDX-License-Identifier: BSD-2-Clause
// numtone as it is shipped: the source release builds where there is no
// git, and the Debian package builds with its tests, is lintian clean,
// reproducible and hardened, holds its files and nothing else, its numtone
// writes what the build's does, and it passes its autopkgtest once
// installed.  One process builds the package once for every test here.
#include "harness.h"
#include "reference.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string source = SOURCE_DIR;
const std::string version = NUMTONE_VERSION;

// What building needs, or a line that says what is missing.
std::string cannot_package() {
    if (!fs::exists(source + "/.git"))
        return "not a git checkout: the release is made from one";
    return missing_tools({"git", "dpkg-buildpackage", "dh", "lintian", "hardening-check"});
}

// The package, built once into a directory of its own by scripts/package.
struct package {
    std::string dir, log;
    int status = -1;
    // dir/NAME_VERSION-1SUFFIX, as dpkg-buildpackage names its files.
    std::string file(const std::string& name, const std::string& suffix) const {
        return dir + "/" + name + "_" + version + "-1" + suffix;
    }
    std::string deb() const { return file("numtone", "_") + arch() + ".deb"; }
    std::string dbgsym() const { return file("numtone-dbgsym", "_") + arch() + ".deb"; }
    std::string dsc() const { return file("numtone", ".dsc"); }
    std::string build_log() const { return file("numtone", "_") + arch() + ".build"; }
    std::string changes() const { return file("numtone", "_") + arch() + ".changes"; }
    static std::string arch() {
        static const std::string a = [] {
            std::string s = shell("dpkg --print-architecture");
            return s.substr(0, s.find('\n'));
        }();
        return a;
    }
};

package build_package(const std::string& env) {
    package p;
    p.dir = temp_dir();
    // The skips of the tests the package build runs are its own, not ours.
    p.log = shell("env -u NUMTONE_SKIP_LOG " + env + " " + sh_quote(source + "/scripts/package") +
                      " " + sh_quote(p.dir) + " 2>&1",
                  &p.status, 900);
    return p;
}

// The first error a build's log reports, and the lines after it.
std::string first_error(const std::string& log) {
    size_t at = log.find("rror");
    if (at == std::string::npos)
        return excerpt(log);
    at = log.rfind('\n', at);
    return excerpt(log.substr(at == std::string::npos ? 0 : at + 1));
}

// The last lines of a log, where a build says why it stopped.
std::string ending(const std::string& log) {
    size_t at = log.size();
    for (int lines = 0; lines < 6 && at > 0; ++lines) {
        const size_t newline = log.rfind('\n', at - 1);
        at = newline == std::string::npos ? 0 : newline;
    }
    return excerpt(log.substr(at));
}

// Why scripts/package failed: the first error of the build's log, or, where
// it stopped before the build, its own last lines.
std::string why_not_built(const package& p) {
    const std::string log = read_file(p.build_log());
    return log.empty() ? ending(p.log) : first_error(log);
}

// Built on first use, removed when the tests end.
const package& built() {
    static const struct kept {
        package p = build_package("");
        ~kept() { fs::remove_all(p.dir); }
    } k;
    return k.p;
}

// The binary package's files, unpacked once into the package's directory;
// "" where dpkg-deb could not unpack it.
const std::string& unpacked() {
    static const std::string root = [] {
        const std::string r = built().dir + "/root";
        int st = 0;
        shell("dpkg-deb -x " + sh_quote(built().deb()) + " " + sh_quote(r), &st);
        return st == 0 ? r : std::string();
    }();
    return root;
}

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE(cannot_package());
        ASSERT_EQ(built().status, 0) << why_not_built(built());
    }
};

TEST_F(Package, BuildsAndRunsItsTests) {
    const std::string log = read_file(built().build_log());
    EXPECT_NE(log.find("100% tests passed"), std::string::npos)
        << "the package build ran no tests, or not all passed";
    EXPECT_EQ(log.find("warning:"), std::string::npos) << excerpt(
        log.substr(log.find("warning:") == std::string::npos ? 0 : log.find("warning:")));
}

TEST_F(Package, LintianFindsNothing) {
    int st = 0;
    const std::string out =
        shell("lintian --pedantic --display-info --display-experimental --info " +
                  sh_quote(built().deb()) + " " + sh_quote(built().dsc()) + " " +
                  sh_quote(built().changes()) + " 2>&1",
              &st, 300);
    std::string tags;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2 && line[1] == ':' && line[0] != 'N')
            tags += line + "\n";
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(same_text(tags, ""));
}

// The binary (its debug symbols go in -dbgsym), its manual page, its
// completion, the copyright and changelogs, and the lintian override for
// the ITP bug that a package outside the archive has none of: nothing
// else.
TEST_F(Package, HoldsItsFilesAndNothingElse) {
    const std::string files =
        shell("dpkg-deb -c " + sh_quote(built().deb()) + " | awk '$1 !~ /^d/ { print $6 }' | sort");
    EXPECT_TRUE(same_text(files, "./usr/bin/numtone\n"
                                 "./usr/share/bash-completion/completions/numtone\n"
                                 "./usr/share/doc/numtone/changelog.Debian.gz\n"
                                 "./usr/share/doc/numtone/changelog.gz\n"
                                 "./usr/share/doc/numtone/copyright\n"
                                 "./usr/share/lintian/overrides/numtone\n"
                                 "./usr/share/man/man1/numtone.1.gz\n"));
    const std::string debug = shell("dpkg-deb -c " + sh_quote(built().dbgsym()) +
                                    " | awk '$1 !~ /^d/ { print $6 }' | grep -c '\\.debug$'");
    EXPECT_EQ(debug, "1\n") << "debug symbol files in the -dbgsym package";
    const std::string kind = shell("dpkg-deb --fsys-tarfile " + sh_quote(built().deb()) +
                                   " | tar -xOf - ./usr/bin/numtone | file -");
    EXPECT_NE(kind.find("stripped"), std::string::npos) << kind;
    EXPECT_EQ(kind.find("not stripped"), std::string::npos) << kind;
}

// Debian 12's C start files carry no control-flow protection note, so no
// program linked there can show one: that check alone is left out.
TEST_F(Package, Hardened) {
    ASSERT_FALSE(unpacked().empty()) << "dpkg-deb -x failed";
    int st = 0;
    const std::string report =
        shell("hardening-check --nocfprotection " + sh_quote(unpacked() + "/usr/bin/numtone"), &st);
    EXPECT_EQ(st, 0) << excerpt(report);
}

// Every interesting command line (tests/command-lines.txt), after the
// prefix it is written for, and no arguments at all.
TEST_F(Package, WritesWhatTheBuildWrites) {
    ASSERT_FALSE(unpacked().empty()) << "dpkg-deb -x failed";
    std::vector<std::vector<std::string>> cases{{}};
    for (const auto& line : interesting_command_lines())
        cases.push_back(words("--use-audio 0 --output-dev - " + line));
    for (const auto& args : cases) {
        std::vector<std::string> packaged{unpacked() + "/usr/bin/numtone"};
        packaged.insert(packaged.end(), args.begin(), args.end());
        run_options limited;
        limited.limit = time_limit_for(args, false);
        const run_result want = run_numtone(args);
        const run_result got = run_program(packaged, limited);
        EXPECT_EQ(got.status, want.status) << show_args(args);
        EXPECT_TRUE(same_bytes(got.out, want.out)) << show_args(args);
        EXPECT_TRUE(same_text(got.err, want.err)) << show_args(args);
    }
}

// Debian's own test of the installed package: autopkgtest installs the
// package on this machine (the null testbed) and runs debian/tests/.  The
// package goes again afterwards, unless it was installed before.
TEST_F(Package, PassesItsAutopkgtest) {
    REQUIRE(missing_tools({"autopkgtest"}));
    SKIP_IF(geteuid() == 0 ? "" : "not root: autopkgtest installs the package");
    int st = 0;
    shell("dpkg -s numtone >/dev/null 2>&1", &st);
    const bool was_installed = st == 0;
    const std::string log = built().dir + "/autopkgtest.log";
    shell("autopkgtest " + sh_quote(built().changes()) + " -- null >" + sh_quote(log) + " 2>&1",
          &st, 600);
    if (!was_installed)
        shell("dpkg --purge numtone >/dev/null 2>&1");
    const std::string report = read_file(log);
    EXPECT_EQ(st, 0) << "autopkgtest failed with status " << st << "\n"
                     << excerpt(report.substr(report.find("@@@@ summary") == std::string::npos
                                                  ? 0
                                                  : report.find("@@@@ summary")));
    for (const char* test : {"dials", "refuses", "installed-files"})
        EXPECT_NE(report.find(std::string("\n") + test + " "), std::string::npos)
            << test << " did not run";
}

// A second build, from another directory and without the tests, gives the
// same packages byte for byte.
TEST_F(Package, Reproducible) {
    const package again = build_package("DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck");
    ASSERT_EQ(again.status, 0) << why_not_built(again);
    EXPECT_TRUE(same_bytes(read_file(again.deb()), read_file(built().deb())));
    EXPECT_TRUE(same_bytes(read_file(again.dbgsym()), read_file(built().dbgsym())));
    fs::remove_all(again.dir);
}

// A checkout whose files changed since git last looked at them (copied,
// given to another owner, touched) has a stale index: the release is made
// from it all the same.
TEST(Release, FromACheckoutWithAStaleIndex) {
    REQUIRE(cannot_package());
    const std::string dir = temp_dir();
    int st = 0;
    const std::string log =
        shell("git clone -q " + sh_quote(source) + " " + sh_quote(dir + "/copy") + " && cd " +
                  sh_quote(dir + "/copy") + " && git ls-files -z | xargs -0 touch -d @1000000000" +
                  " && scripts/release " + sh_quote(dir) + " 2>&1",
              &st, 120);
    EXPECT_EQ(st, 0) << excerpt(log);
    EXPECT_TRUE(fs::exists(dir + "/numtone-" + version + ".tar.gz")) << excerpt(log);
    fs::remove_all(dir);
}

// The release tarball, unpacked where there is no git, builds and dials
// with the README's first command.
TEST(Release, BuildsAndDialsWithoutGit) {
    REQUIRE(cannot_package());
    const std::string dir = temp_dir();
    int st = 0;
    const std::string tarball =
        shell(sh_quote(source + "/scripts/release") + " " + sh_quote(dir), &st);
    ASSERT_EQ(st, 0) << tarball;
    const std::string top = dir + "/numtone-" + version;
    shell("tar -xzf " + sh_quote(dir + "/numtone-" + version + ".tar.gz") + " -C " + sh_quote(dir),
          &st);
    ASSERT_EQ(st, 0);
    for (const char* f : {"LICENSE", "NEWS", "README.md", "CMakeLists.txt", "scripts/build"})
        EXPECT_TRUE(fs::exists(top + "/" + f)) << f;
    for (const char* f : {".git", "debian", ".ci"})
        EXPECT_FALSE(fs::exists(top + "/" + f)) << f;
    const std::string log =
        shell("cd " + sh_quote(top) + " && GIT_CEILING_DIRECTORIES=" + sh_quote(dir) +
                  " scripts/build 2>&1 && build/numtone --use-audio 0"
                  " --output-dev dial.raw 555,1212 2>&1",
              &st, 600);
    ASSERT_EQ(st, 0) << ending(log);
    EXPECT_TRUE(same_bytes(read_file(top + "/dial.raw"), file_output("555,1212")));
    fs::remove_all(dir);
}

} // namespace

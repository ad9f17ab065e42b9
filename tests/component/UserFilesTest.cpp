// What the command does to the user's files around a job: signals that end
// or would end it, the owner of a replaced output, links in shared folders,
// and the messages when a temporary file cannot be made.
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tessaro::test;

namespace {

// Another user for the cases that need one: "nobody" on most systems.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
// Looks at a folder this many times for the spool before giving up: far
// more than a pipe's first bytes need to reach a file.
constexpr int kMaxPolls = 10000;
// Lines of the list interrupted while its outputs are made: enough that the
// run is still making them when the first appears.
constexpr int kInterruptedLines = 4000;
// Runs of that list, each interrupted at the first output: the moment each
// thread is at varies from run to run.
constexpr int kInterruptedRuns = 20;
// A picture padded to this size makes an output larger than a pipe holds,
// so that copying it to standard output blocks until it is read.
constexpr size_t kLargePicture = 2 << 20;

// A job's files in a folder of their own, and a temporary folder of its own
// (TMPDIR) to see what the run leaves there.
struct Job {
    TempDir dir;
    TempDir tmp;
    std::string in = dir.write("in.pdf", onePagePdf());
    std::string logo = dir.write("logo.jpg", makeJpeg(10, 5, 3, {0, 0, 255}));
    // Written in full only after the first megabyte of the output.
    std::string largeLogo = dir.write("large.jpg", makeJpeg(10, 5, 3, {0, 0, 255}) + std::string(kLargePicture, '\0'));
    std::string out = dir.file("out.pdf");
    std::vector<std::string> inputs = folderListing(dir.path());
};

// How a spawned run's standard streams are connected.
enum class Stream {
    none,    // /dev/null
    held,    // a pipe this test holds open and does not write or read
    closed,  // a pipe whose other end is already closed
};

std::string exitText(int status)
{
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

struct Spawned {
    std::string how;  // "exit 1", "signal 15"
    std::string err;  // standard error
};

// Runs the command with TMPDIR set to tmp; during runs while it does, with
// its pid and the test's ends of the pipes (-1 where there is none).
Spawned spawn(const Job& job, const std::vector<std::string>& args, Stream in, Stream out,
              const std::function<void(pid_t, int inEnd, int outEnd)>& during = {}, const std::string& folder = {})
{
    std::vector<std::string> env{"TMPDIR=" + job.tmp.path().string()};
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    }
    std::vector<std::string> argv{PDFTESSARO_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> p;
        for (std::string& t : texts) p.push_back(t.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);

    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    if (in != Stream::none && ::pipe2(inPipe, O_CLOEXEC) != 0) return {};
    if (out != Stream::none && ::pipe2(outPipe, O_CLOEXEC) != 0) return {};
    const std::string errPath = job.dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in == Stream::none) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    else posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    if (out == Stream::none) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (out == Stream::closed) ::close(outPipe[0]);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (in != Stream::none) ::close(inPipe[0]);
    if (out != Stream::none) ::close(outPipe[1]);
    Spawned result;
    if (spawned == 0) {
        if (during) during(pid, inPipe[1], out == Stream::held ? outPipe[0] : -1);
        int status = -1;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        result.how = exitText(status);
    }
    if (in != Stream::none) ::close(inPipe[1]);
    if (out == Stream::held) ::close(outPipe[0]);
    result.err = readFile(errPath);
    return result;
}

// Waits until the folder holds a file: the run has got that far.
bool waitForFile(const std::filesystem::path& folder)
{
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        if (!folderListing(folder).empty()) return true;
        ::usleep(1000);
    }
    return false;
}

bool waitForFile(const TempDir& folder)
{
    return waitForFile(folder.path());
}

struct Ownership {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

Ownership ownershipOf(const std::string& path, bool followLink = true)
{
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return {};
    return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

// The command run as another user, for the cases where root would be let
// through; empty when this test cannot change users.
std::string asOtherUser()
{
    if (::geteuid() != 0 || !haveTool("setpriv")) return {};
    return "setpriv --reuid=" + std::to_string(kOtherUser) + " --regid=" + std::to_string(kOtherGroup)
         + " --clear-groups ";
}

} // namespace

// A signal that would end the run on a write (a closed pipe, the file size
// limit) lets the write fail instead; an interrupt while standard input is
// spooled or standard output is copied leaves nothing in the temporary
// folder. Either way the output's folder keeps only what it held.
TEST(UserFiles, SignalsLeaveNothingBehind)
{
    struct Case {
        const char* what;
        std::function<Spawned(Job&)> run;
        std::string expected;  // how the run ended
        std::string err;       // part of standard error ("" for none at all)
        bool outputWritten;
    } cases[] = {
        {"progress into a closed pipe",
         [](Job& j) { return spawn(j, {j.in, j.out, "-j", j.logo}, Stream::none, Stream::closed); }, "exit 0", "",
         true},
        {"the PDF into a closed pipe",
         [](Job& j) { return spawn(j, {"-q", j.in, "-", "-j", j.logo}, Stream::none, Stream::closed); }, "exit 1",
         "pdftessaro: cannot write to standard output\n", false},
        {"past the file size limit",
         [](Job& j) {
             const CommandResult r = runCommand("cd " + quote(j.dir.path().string()) + " && ulimit -f 64 && "
                                                + quote(PDFTESSARO_CLI) + " -q in.pdf out.pdf -j large.jpg");
             return Spawned{"exit " + std::to_string(r.exitCode), r.output};
         },
         "exit 1", "pdftessaro: Output file write error: 'out.pdf'\n", false},
        {"terminated while spooling standard input",
         [](Job& j) {
             return spawn(j, {"-q", "-", j.out, "-j", j.logo}, Stream::held, Stream::none, [&](pid_t pid, int in, int) {
                 const std::string part = onePagePdf().substr(0, 100);
                 EXPECT_EQ(::write(in, part.data(), part.size()), static_cast<ssize_t>(part.size()));
                 EXPECT_TRUE(waitForFile(j.tmp));
                 ::kill(pid, SIGTERM);
             });
         },
         "signal " + std::to_string(SIGTERM), "", false},
        {"terminated while copying to standard output",
         [](Job& j) {
             return spawn(j, {"-q", j.in, "-", "-j", j.largeLogo}, Stream::none, Stream::held,
                          [&](pid_t pid, int, int out) {
                              char first = 0;
                              EXPECT_EQ(::read(out, &first, 1), 1);  // the copy has begun, and blocks
                              EXPECT_EQ(first, '%');
                              ::kill(pid, SIGTERM);
                          });
         },
         "signal " + std::to_string(SIGTERM), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        const Spawned r = c.run(job);
        EXPECT_EQ(r.how, c.expected) << r.err;
        if (c.err.empty()) EXPECT_EQ(r.err, "");
        else EXPECT_EQ(r.err, c.err);
        std::vector<std::string> expected = job.inputs;
        if (c.outputWritten) expected.push_back("out.pdf");
        std::vector<std::string> listing = folderListing(job.dir.path());
        std::erase(listing, "stderr.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing, expected);
        EXPECT_EQ(folderListing(job.tmp.path()), std::vector<std::string>{});
    }

    // A list on several threads, interrupted while they make its outputs:
    // each thread may be creating, listing, renaming or removing a
    // temporary, or starting the next, when the interrupt comes on another.
    Job job;
    std::string list;
    for (int i = 0; i < kInterruptedLines; ++i) {
        const std::string name = "in" + std::to_string(i) + ".pdf";
        job.dir.write(name, onePagePdf());
        list += name + "\n";
    }
    job.dir.write("list.txt", list);
    const std::filesystem::path stamped = job.dir.path() / "stamped";
    int interrupted = 0;  // runs the signal ended: one that finished first (a busy machine) shows nothing
    for (int run = 0; run < kInterruptedRuns; ++run) {
        const int interrupt = run % 2 == 0 ? SIGTERM : SIGINT;
        SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(interrupt));
        std::filesystem::remove_all(stamped);
        std::filesystem::create_directory(stamped);
        const Spawned r = spawn(
            job, {"-q", "--jobs", "8", "-j", "logo.jpg", "--", "list.txt", "-fstamped"}, Stream::none, Stream::none,
            [&](pid_t pid, int, int) {
                EXPECT_TRUE(waitForFile(stamped));
                ::kill(pid, interrupt);
            },
            job.dir.path().string());
        if (r.how == "signal " + std::to_string(interrupt)) ++interrupted;
        else EXPECT_EQ(r.how, "exit 0") << r.err;
        for (const std::string& name : folderListing(stamped)) {
            EXPECT_TRUE(name.starts_with("in") && name.ends_with(".pdf")) << name;
        }
        EXPECT_EQ(folderListing(job.tmp.path()), std::vector<std::string>{});
    }
    EXPECT_GE(interrupted, kInterruptedRuns * 3 / 4);
}

// The spool of standard input holds the user's document: no one else may
// read it.
TEST(UserFiles, SpoolIsPrivate)
{
    Job job;
    mode_t mode = 0;
    const Spawned r = spawn(job, {"-q", "-", job.out, "-j", job.logo}, Stream::held, Stream::none,
                            [&](pid_t pid, int, int) {
                                if (waitForFile(job.tmp)) {
                                    mode = ownershipOf(job.tmp.file(folderListing(job.tmp.path()).front())).mode;
                                }
                                ::kill(pid, SIGTERM);
                            });
    EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(r.how, "signal " + std::to_string(SIGTERM));
}

// A replaced output keeps its owner, group and mode where the run may give
// them (as root); a run that may not says so and still writes the file.
TEST(UserFiles, ReplacedOutputKeepsItsOwner)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    Job job;
    job.dir.write("out.pdf", "old");
    ASSERT_EQ(::chown(job.out.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(job.out.c_str(), 0640), 0);
    const CommandResult r = runCommand(quote(PDFTESSARO_CLI) + " -q " + quote(job.in) + " " + quote(job.out) + " -j "
                                       + quote(job.logo));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    const Ownership kept = ownershipOf(job.out);
    EXPECT_EQ(kept.uid, kOtherUser);
    EXPECT_EQ(kept.gid, kOtherGroup);
    EXPECT_EQ(kept.mode, 0640u);
    EXPECT_EQ(readFile(job.out).rfind("%PDF", 0), 0u);

    // Another user replacing root's file in a folder open to everyone.
    const std::string other = asOtherUser();
    if (other.empty()) GTEST_SKIP() << "setpriv is missing";
    ASSERT_EQ(::chmod(job.dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(job.out.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(job.out.c_str(), 0644), 0);
    const CommandResult given = runCommand(other + quote(PDFTESSARO_CLI) + " -q " + quote(job.in) + " "
                                           + quote(job.out) + " -j " + quote(job.logo));
    EXPECT_EQ(given.exitCode, 0) << given.output;
    EXPECT_EQ(given.output, "pdftessaro: warning: '" + job.out
                                + "' could not keep its owner (user 0, group 0): the new file belongs to the user "
                                  "who ran this\n");
    EXPECT_EQ(ownershipOf(job.out).uid, kOtherUser);
    EXPECT_EQ(ownershipOf(job.out).mode, 0644u);
}

// A link in a sticky folder anyone may write to is followed only when it is
// the caller's or the folder owner's, as the system's own rule has it.
TEST(UserFiles, ForeignLinkInSharedFolderIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user's need root to make";
    struct Case {
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {0, kOtherUser, false},
        {0, 0, true},                    // the caller's own link
        {kOtherUser, kOtherUser, true},  // the folder owner's link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("folder of " + std::to_string(c.folderOwner) + ", link of " + std::to_string(c.linkOwner));
        Job job;
        TempDir shared;
        ASSERT_EQ(::chown(shared.path().c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
        const std::string victim = job.dir.write("victim.txt", "precious");
        const std::string link = shared.file("out.pdf");
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        const CommandResult r = runCommand(quote(PDFTESSARO_CLI) + " -q " + quote(job.in) + " " + quote(link) + " -j "
                                           + quote(job.logo));
        if (c.followed) {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(readFile(victim).rfind("%PDF", 0), 0u);
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.output, "pdftessaro: Output file create error: '" + link
                                    + "' (a link another user left in a shared folder: not followed)\n");
            EXPECT_EQ(readFile(victim), "precious");
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));  // replaced where it leads, or not at all
    }
}

// Where a temporary file cannot be made, the message says which folder
// refused it rather than blaming "-" or the output itself.
TEST(UserFiles, MessagesNameTheFolderThatTakesNoTemporary)
{
    Job job;
    const std::string tmp = job.tmp.path().string();
    const std::string run = "cd " + quote(job.dir.path().string()) + " && export TMPDIR=" + quote(tmp) + " && ";
    const std::string cli = quote(PDFTESSARO_CLI) + " -q ";
    struct Case {
        std::string command;
        std::string err;
    } cases[] = {
        {run + "ulimit -f 64 && cat large.jpg in.pdf | " + cli + "- out.pdf -j logo.jpg",
         "pdftessaro: cannot copy standard input to a temporary file in '" + tmp + "'\n"},
        {run + "ulimit -f 64 && { " + cli + "in.pdf - -j large.jpg >/dev/null; }",
         "pdftessaro: Output file write error: '-' (standard output is written to a temporary file in '" + tmp
             + "' first)\n"},
        {run + "TMPDIR=" + quote(tmp + "/missing") + " " + cli + "- out.pdf -j logo.jpg <in.pdf",
         "pdftessaro: cannot make a temporary file for standard input in '" + tmp + "/missing'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandResult r = runCommand(c.command);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, c.err);
        EXPECT_EQ(folderListing(job.tmp.path()), std::vector<std::string>{});
        EXPECT_FALSE(fileExists(job.out));
    }

    // A file the user may write in a folder that takes no new file.
    const std::string other = asOtherUser();
    if (other.empty()) GTEST_SKIP() << "needs root and setpriv to run as a user the folder refuses";
    job.dir.write("out.pdf", "old");
    ASSERT_EQ(::chown(job.out.c_str(), kOtherUser, kOtherGroup), 0);
    const CommandResult r = runCommand(other + cli + quote(job.in) + " " + quote(job.out) + " -j " + quote(job.logo));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "pdftessaro: Output file create error: '" + job.out + "' (its folder '"
                            + job.dir.path().string()
                            + "' takes no temporary file, and the output is written to one first)\n");
    EXPECT_EQ(readFile(job.out), "old");
}

// A name of up to 255 bytes, the most the file system takes, is written: the
// temporary beside it, which would be 20 bytes longer, takes a cut name
// instead, cut where a character starts. 256 is the system's refusal.
TEST(UserFiles, OutputNamesUpToTheLongestAreWritten)
{
    Job job;
    const std::string cli = quote(PDFTESSARO_CLI) + " -q " + quote(job.in) + " ";
    std::vector<std::string> expected = job.inputs;
    for (const size_t length : {235u, 236u, 240u, 255u}) {
        // In the longer ones "é" (two bytes) across byte 235, where the
        // temporary's name is cut.
        std::string name = length < 240 ? std::string(231, 'n') : std::string(234, 'n') + "\xc3\xa9";
        name += std::string(length - 4 - name.size(), 'm') + ".pdf";
        const std::string out = job.dir.file(name);
        const CommandResult r = runCommand(cli + quote(out) + " -j " + quote(job.logo));
        EXPECT_EQ(r.exitCode, 0) << length << ": " << r.output;
        EXPECT_EQ(readFile(out).rfind("%PDF-", 0), 0u) << length;
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderListing(job.dir.path()), expected) << "no temporary is left";

    const std::string tooLong = job.dir.file(std::string(252, 'n') + ".pdf");
    const CommandResult r = runCommand(cli + quote(tooLong) + " -j " + quote(job.logo));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output.rfind("pdftessaro: Output file create error: '" + tooLong + "'", 0), 0u) << r.output;
}

// The gorvik program itself on the command line: what a person sees when a
// command is wrong, and --version.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The program is built beside the tests.
fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path() / "src" / "app" / "gorvik"; }

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran gorvik(const QStringList& args) {
    QProcess p;
    p.start(QString::fromStdString(program().string()), args);
    Ran r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

TEST(CommandLine, AnErrorIsOneLineThatNamesTheProblemAndPointsToHelp) {
    if (!fs::exists(program())) GTEST_SKIP() << "gorvik is not built";
    gorvik::test::TempFolder dir;
    const QString folder = QString::fromStdString(dir.path.string());
    struct Case {
        QStringList args;
        std::string line;
    } cases[] = {
        {{"--headless", "--frobnicate", "a.vbr"}, "gorvik: unknown option --frobnicate (see --help)\n"},
        {{"--headless", "--games"}, "gorvik: option --games needs a value (see --help)\n"},
        {{"--headless", "--games=many", "a.vbr"}, "gorvik: --games wants a number of 0 or more, not 'many' (see --help)\n"},
        {{"--headless", "--folder=" + folder, "--quiet"}, "gorvik: no robot files given (see --help)\n"},
    };
    for (const Case& c : cases) {
        const Ran r = gorvik(c.args);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, VersionAndHelp) {
    if (!fs::exists(program())) GTEST_SKIP() << "gorvik is not built";
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"--headless", "--version"}}) {
        const Ran r = gorvik(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("gorvik ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const Ran help = gorvik({"--headless", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: gorvik --headless"), std::string::npos);
}

}  // namespace

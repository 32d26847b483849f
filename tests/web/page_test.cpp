// The options of the web server and the page of a recording.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/headless.h"
#include "support/temp_folder.h"
#include "viewer/gorview_cli.h"
#include "web/page.h"
#include "web/web_options.h"
#include "support/slurp.h"

using namespace gorvik;

namespace {

using gorvik::test::slurp;

// The recording inside a page, as the page's script reads it.
QJsonObject embedded(const QByteArray& page) {
    // Takes the text between the assignment marker and the first ";</script>" after it and parses
    // it as JSON; a page without the marker gives an empty object, so later field checks fail by
    // comparison instead of crashing.
    const QByteArray start = "window.GORVIK_RECORDING = ";
    const qsizetype at = page.indexOf(start);
    if (at < 0) return {};
    const qsizetype end = page.indexOf(";</script>", at);
    return QJsonDocument::fromJson(page.mid(at + start.size(), end - at - start.size())).object();
}

}  // namespace

// webOption returns true for any option name it knows, even with a bad value; whether the value
// was accepted shows only in whether `error` stayed empty.
TEST(WebOptions, ValuesAreCheckedAndKept) {
    struct Case {
        std::string name, value;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"--web", "8080", true},          {"--web", "0", true},           {"--web", "65535", true},
        {"--web", "65536", false},        {"--web", "-1", false},         {"--web", "80x", false},
        {"--web", "", false},             {"--web-bind", "0.0.0.0", true}, {"--web-bind", "::1", true},
        {"--web-bind", "localhost", false}, {"--web-bind", "1.2.3", false}, {"--web-spectators", "1", true},
        {"--web-spectators", "0", false}, {"--web-spectators", "many", false},
    };
    for (const Case& c : cases) {
        web::WebOptions o;
        std::string error;
        EXPECT_TRUE(web::webOption(c.name, c.value, o, error)) << c.name;
        EXPECT_EQ(error.empty(), c.ok) << c.name << " " << c.value << ": " << error;
        if (!c.ok) {
            // A rejected value must be reported with the option's own name in the message.
            EXPECT_NE(error.find(c.name), std::string::npos) << error;
        }
    }
    web::WebOptions o;
    std::string error;
    EXPECT_FALSE(web::webOption("--port", "1", o, error));
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.bind, "127.0.0.1");
    EXPECT_EQ(o.maxSpectators, 200);
}

TEST(WebOptions, TheHeadlessRunnerTakesThem) {
    HeadlessOptions o;
    std::string error;
    // Both spellings are covered: the value as the next argument and joined with "=".
    ASSERT_TRUE(parseHeadlessOptions({"--web", "8080", "--web-bind=::", "--web-spectators", "7", "a.vbr"}, o, error)) << error;
    EXPECT_EQ(o.web.port, 8080);
    EXPECT_EQ(o.web.bind, "::");
    EXPECT_EQ(o.web.maxSpectators, 7);
    HeadlessOptions bad;
    // Here "a.vbr" is taken as the port and rejected; the next call has "--web" last, with no
    // value at all.
    EXPECT_FALSE(parseHeadlessOptions({"--web", "a.vbr"}, bad, error));
    EXPECT_NE(error.find("--web wants a port"), std::string::npos) << error;
    EXPECT_FALSE(parseHeadlessOptions({"a.vbr", "--web"}, bad, error));
    EXPECT_NE(std::string(headlessUsage()).find("--web PORT"), std::string::npos);
}

TEST(RecordingPage, HoldsEverythingItNeeds) {
    QByteArray rec;
    // Since 7 and 256 share no factor, i*7 wraps through all 256 byte values (i = 37 gives 259,
    // stored as 3), so zero and high bytes must survive the Base64 round trip.
    for (int i = 0; i < 3000; ++i) rec.append(static_cast<char>(i * 7));
    const QByteArray page = web::recordingPage(rec, "match.rec");
    // No reference to anything beside it.
    EXPECT_FALSE(page.contains("src=\"gorvik.js\""));
    EXPECT_FALSE(page.contains("href=\"gorvik.css\""));
    EXPECT_TRUE(page.contains(web::asset("gorvik.js")));
    EXPECT_TRUE(page.contains(web::asset("gorvik.css")));
    const QJsonObject data = embedded(page);
    EXPECT_EQ(data["name"].toString(), "match.rec");
    EXPECT_EQ(QByteArray::fromBase64(data["data"].toString().toLatin1()), rec);
}

TEST(RecordingPage, AFileNameCannotBreakOutOfTheScript) {
    // The name holds a closing script tag and both quote kinds; the page must not contain them
    // raw, yet the embedded JSON must decode back to the exact name.
    const QString name = "</script><script>alert(1)</script>\"';.rec";
    const QByteArray page = web::recordingPage("abc", name);
    EXPECT_FALSE(page.contains("<script>alert(1)"));
    EXPECT_EQ(embedded(page)["name"].toString(), name);
}

struct ExportHtml : ::testing::Test {
    test::TempFolder dir;
    std::ostringstream err;

    // A parse failure returns -1 with its message in `err`, apart from the export's own statuses.
    int run(const std::vector<std::string>& args) {
        view::ViewerOptions o;
        std::string error;
        if (!view::parseViewerOptions(args, o, error)) {
            err << error;
            return -1;
        }
        EXPECT_EQ(o.mode, view::ViewerOptions::Mode::exportHtml);
        return view::runExportHtml(o, err);
    }
};

TEST_F(ExportHtml, WritesOnePageThatCarriesTheRecording) {
    const std::string rec = dir.file("m.rec"), out = dir.file("m.html");
    // 2048 bytes of 0xFF with the first byte set to 22; the page must hand all of them back
    // unchanged.
    std::string bytes(2048, '\xff');
    bytes[0] = 22;
    std::ofstream(rec, std::ios::binary) << bytes;
    ASSERT_EQ(run({"--export-html", out, rec}), 0) << err.str();
    const QByteArray page = QByteArray::fromStdString(slurp(out));
    EXPECT_EQ(QByteArray::fromBase64(embedded(page)["data"].toString().toLatin1()).toStdString(), bytes);
    // Only the file name is embedded, not the folder it was read from.
    EXPECT_EQ(embedded(page)["name"].toString(), "m.rec");
}

TEST_F(ExportHtml, RefusesWhatIsNoRecordingOrNoPlaceForThePage) {
    const std::string rec = dir.file("m.rec");
    std::ofstream(rec, std::ios::binary) << std::string(1024, '\xff');
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 2 is a bad input or output path, 1 a failed write, -1 a rejected command line.
    const std::vector<Case> cases = {
        {{"--export-html", dir.file("a.html"), dir.file("missing.rec")}, 2, "cannot open"},
        {{"--export-html", dir.file("a.html"), dir.str()}, 2, "not a recording"},
        {{"--export-html", rec, rec}, 2, "the recording itself"},
        {{"--export-html", dir.file("folder"), rec}, 2, "not a regular file"},
        {{"--export-html", dir.file("no/such/folder/a.html"), rec}, 1, "cannot write"},
        {{"--export-html", dir.file("a.html")}, -1, "needs a recording"},
        {{"--export-html", dir.file("a.html"), rec, "--play"}, -1, "no other option"},
    };
    for (const Case& c : cases) {
        // Clearing `err` each time means the expected text must come from this run alone.
        err.str("");
        EXPECT_EQ(run(c.args), c.status) << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    // No case, not even the one naming the recording as the page, changed the recording.
    EXPECT_EQ(slurp(rec), std::string(1024, '\xff'));
}

// libFuzzer target: arbitrary bytes as a league plan. Reading it must end
// with a plan or a message that names the plan file, never a crash; a plan
// taken expands into matches whose robots it has, and its league record
// reads back as the same record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tournament/league.h"

namespace fs = std::filesystem;
using namespace gorvik::tournament;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A folder with a few robot files for plans to name (relative paths start
// there): a.vbr, b.jsr, c.vbr and d/e.jsr.
const std::string& robotFolder() {
    static const std::string dir = [] {
        std::string pattern = (fs::temp_directory_path() / "gorvik-plan-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        fs::create_directories(fs::path(pattern) / "d");
        for (const char* f : {"a.vbr", "b.jsr", "c.vbr", "d/e.jsr"}) std::ofstream(fs::path(pattern) / f) << "' robot\n";
        return pattern;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Globs walk the file system wherever they point; the reader's own
    // part is the same without them.
    if (text.find_first_of("*?") != std::string::npos) return 0;
    Plan plan;
    std::string error;
    const bool ok = parsePlan(text, "plan.toml", robotFolder(), plan, error);
    if (!ok) {
        check(error.rfind("plan.toml", 0) == 0);
        return 0;
    }
    check(error.empty() || ok);
    check(plan.entrants.size() >= 2 && plan.robots.size() <= static_cast<size_t>(maxLeagueRobots));
    for (unsigned char c : plan.name) check(c >= 0x20 && c != 0x7f);
    // Expanding a plan of a million matches is its right, not this target's business.
    const size_t e = plan.entrants.size();
    if (plan.seeds.size() * e * e > 20000) return 0;
    const std::vector<Job> jobs = expandPlan(plan);
    for (const Job& j : jobs) {
        check(j.robots.size() >= 2 || plan.entrants.size() < 2);
        for (int r : j.robots) check(r >= 0 && r < static_cast<int>(plan.robots.size()));
    }
    if (!jobs.empty()) {
        check(!jobJson(plan, jobs.front()).empty());
        check(!headlessArgs(plan, jobs.front(), "/f", "/j", "/r").empty());
    }
    const Manifest m = makeManifest(plan, text);
    Manifest back;
    check(parseManifest(manifestJson(m), back));
    check(manifestMismatch(back, m).empty() && back.jobs == m.jobs && back.entrants.size() == m.entrants.size());
    check(plannedJobs(back).size() == jobs.size());
    return 0;
}

/*
 * Writes the roster beside a recording, one JSON line per change, so that a viewer can name and
 * colour each robot. On every recorded frame, frame() checks the world's robots against the stored
 * robots_ list and the live slots against live_, comparing in place. A game is counted when a
 * frame with live robots follows one without any. Only the lists that differ are rebuilt and
 * written for that frame number. The lines go through a plain-text SideFile capped at maxBytes and
 * tagged with the game, so each new game flushes the last one's lines.
 */
#include "recording/roster.h"

#include <algorithm>

#include "engine/world.h"
#include "recording/console_sidecar.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"

namespace gorvik {

// For example, "m.rec" gives "m.rec.roster.jsonl".
std::string rosterPath(const std::string& recordingPath) { return recordingPath + ".roster.jsonl"; }

// With both lists emptied, the first frame that has robots always differs from them and writes
// both lines; between_ set to true makes that frame begin game 1.
bool RosterFile::start(const std::string& recordingPath) {
    frames_ = 0;
    game_ = 0;
    between_ = true;
    robots_.clear();
    live_.clear();
    return file_.start(rosterPath(recordingPath));
}

namespace {
// Colours are masked to their low 24 bits and are 0 when the robot has no interface, exactly as
// the Entry is built below, so an unchanged robot compares equal.
bool sameEntry(const World& w, int i, const Robot& r, int slot, const std::string& name, int32_t team, int32_t body,
               int32_t gun, int32_t radar) {
    const RobotInterface* in = r.interface.get();
    return slot == i && team == w.teamOf[i] && body == (in ? in->bodycolor & 0xFFFFFF : 0) &&
           gun == (in ? in->guncolor & 0xFFFFFF : 0) && radar == (in ? in->radarcolor & 0xFFFFFF : 0) &&
           name == r.name();
}
}  // namespace

void RosterFile::frame(const World& w) {
    if (!active()) return;
    // frames_ counts every call while active, including frames that write nothing, so the numbers
    // follow the recording's frames.
    const int64_t at = frames_++;
    const int players = std::min<int>(w.players(), tableSize);
    // Most frames change nothing: compare in place first.
    bool robotsSame = true, liveSame = true;
    size_t k = 0, l = 0;
    for (int i = 0; i < players; ++i) {
        const Robot* r = w.robots[i].get();
        if (!r) continue;
        if (robotsSame) {
            const Entry* e = k < robots_.size() ? &robots_[k] : nullptr;
            // After the first mismatch the comparison stops, but k keeps counting robots for the
            // size check below.
            robotsSame = e && sameEntry(w, i, *r, e->slot, e->name, e->team, e->body, e->gun, e->radar);
        }
        ++k;
        if (!r->dead) {
            liveSame = liveSame && l < live_.size() && live_[l] == i;
            ++l;
        }
    }
    // Stored entries left over beyond k mean a robot has gone, which is also a change.
    robotsSame = robotsSame && k == robots_.size();
    liveSame = liveSame && l == live_.size();
    // Games are counted as a viewer counts them: a frame with robots after
    // one without begins the next.
    const bool begins = between_ && l > 0;
    // For example, live counts 0, 0, 2 over three frames begin a game on the third frame; a run of
    // frames with live robots stays in one game.
    if (begins) ++game_;
    between_ = l == 0;
    if (robotsSame && liveSame && !begins) return;
    text_.clear();
    const std::string frame = "{\"frame\":" + std::to_string(at);
    if (!robotsSame) {
        robots_.clear();
        text_ += frame + ",\"robots\":[";
        for (int i = 0; i < players; ++i) {
            const Robot* r = w.robots[i].get();
            if (!r) continue;
            const RobotInterface* in = r->interface.get();
            Entry e{i, r->name(), w.teamOf[i], in ? in->bodycolor & 0xFFFFFF : 0, in ? in->guncolor & 0xFFFFFF : 0,
                    in ? in->radarcolor & 0xFFFFFF : 0};
            // Only the first entry follows the opening '[' directly; every later one needs a comma
            // first.
            if (text_.back() != '[') text_ += ',';
            text_ += '[' + std::to_string(e.slot) + ",\"";
            appendJsonText(text_, e.name);
            text_ += "\"," + std::to_string(e.team) + ',' + std::to_string(e.body) + ',' + std::to_string(e.gun) + ',' +
                     std::to_string(e.radar) + ']';
            robots_.push_back(std::move(e));
        }
        text_ += "]}\n";
    }
    // A game that begins rewrites the live line even when the slots are unchanged, so the new game
    // number is recorded.
    if (begins || !liveSame) {
        live_.clear();
        for (int i = 0; i < players; ++i)
            if (w.robots[i] && !w.robots[i]->dead) live_.push_back(i);
        text_ += frame + ",\"game\":" + std::to_string(game_) + ",\"live\":[";
        for (size_t j = 0; j < live_.size(); ++j) text_ += (j ? "," : "") + std::to_string(live_[j]);
        text_ += "]}\n";
    }
    // Passing game_ lets SideFile flush the earlier game when the number changes; past maxBytes
    // the note is written once and nothing more after it.
    file_.add(text_, game_, "{\"capped\":\"The roster file is full.\"}\n");
}

}  // namespace gorvik

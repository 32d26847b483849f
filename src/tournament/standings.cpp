// Standings: totals per entrant, the pairwise table and Glicko-2 ratings,
// one rating period per seed of the plan.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>

#include "tournament/league.h"

namespace gorvik::tournament {

namespace {

constexpr double glickoScale = 173.7178;

double g(double phi) { return 1.0 / std::sqrt(1.0 + 3.0 * phi * phi / (std::numbers::pi * std::numbers::pi)); }

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // snprintf writes a negative value that rounds to zero as "-0.0" or "-0.000", so the sign is
    // dropped to keep zero readable: fixed(-0.04, 1) gives "0.0", not "-0.0". Other decimal counts
    // keep their sign.
    if (s == "-0.0" || s == "-0.000") s.erase(0, 1);
    return s;
}

// Escapes text for HTML element content and double- or single-quoted attributes, so names, titles
// and link targets cannot open tags or close an attribute early.
std::string html(const std::string& s) {
    std::string out;
    for (char c : s) {
        // No control character means anything in a page; NUL ends a title early in some readers.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
            // Each control byte becomes this fixed three-byte sequence, whatever byte it replaces.
            out += "\xef\xbf\xbd";
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// One Glicko-2 rating period for a single player. Ratings and deviations are moved onto the
// internal scale (centre 1500, divided by glickoScale), the expected score against each opponent
// gives the variance v and the improvement delta, a new volatility is found by root finding, and
// the result is scaled back.
Glicko glickoUpdate(const Glicko& player, const std::vector<GlickoGame>& games, double tau) {
    const double mu = (player.rating - 1500.0) / glickoScale;
    const double phi = player.rd / glickoScale;
    const double sigma = player.volatility;
    // A player with no games keeps rating and volatility, but the deviation grows as sqrt(phi^2 +
    // sigma^2). It is capped at 350 on the display scale, so a deviation of 350 stays at 350.
    if (games.empty()) return {player.rating, std::min(350.0, std::sqrt(phi * phi + sigma * sigma) * glickoScale), sigma};
    double vInv = 0, sum = 0;
    for (const GlickoGame& game : games) {
        const double muJ = (game.rating - 1500.0) / glickoScale;
        const double gJ = g(game.rd / glickoScale);
        // Expected score against this opponent: 0.5 when mu equals muJ, damped towards 0.5 by g
        // when the opponent's deviation is large.
        const double e = 1.0 / (1.0 + std::exp(-gJ * (mu - muJ)));
        vInv += gJ * gJ * e * (1 - e);
        // game.score is 1, 0.5 or 0 from the player's side, so sum is how far results ran ahead of
        // expectation.
        sum += gJ * (game.score - e);
    }
    const double v = 1.0 / vInv;
    const double delta = v * sum;
    // The new volatility: the root of f by the Illinois method.
    const double a = std::log(sigma * sigma);
    auto f = [&](double x) {
        const double ex = std::exp(x);
        const double d = phi * phi + v + ex;
        return ex * (delta * delta - phi * phi - v - ex) / (2 * d * d) - (x - a) / (tau * tau);
    };
    // A starts at a = ln(sigma^2). B must bracket the root from the other side before the loop can
    // narrow the interval.
    double A = a, B;
    if (delta * delta > phi * phi + v) {
        // When the improvement is large enough, the bracket's upper end is read off directly from
        // delta^2 - phi^2 - v.
        B = std::log(delta * delta - phi * phi - v);
    } else {
        int k = 1;
        while (f(a - k * tau) < 0 && k < 1000) ++k;
        B = a - k * tau;
    }
    double fA = f(A), fB = f(B);
    // At most 200 steps, stopping once the bracket is narrower than 1e-6 on the log-variance
    // scale.
    for (int i = 0; i < 200 && std::fabs(B - A) > 1e-6; ++i) {
        // False position: C is where the straight line through (A, fA) and (B, fB) crosses zero.
        const double C = A + (A - B) * fA / (fB - fA);
        const double fC = f(C);
        // If the root lies between B and C, the old B becomes the kept end A. Otherwise fA is
        // halved, which stops one end from sticking and slowing the convergence.
        if (fC * fB <= 0) {
            A = B;
            fA = fB;
        } else {
            fA /= 2;
        }
        B = C;
        fB = fC;
    }
    // A holds ln(sigma'^2), so the volatility is exp(A/2).
    const double sigmaNew = std::exp(A / 2);
    const double phiStar = std::sqrt(phi * phi + sigmaNew * sigmaNew);
    const double phiNew = 1.0 / std::sqrt(1.0 / (phiStar * phiStar) + 1.0 / v);
    // The rating moves by the new variance times the summed surprise. phiNew shrinks with every
    // informative game, so later surprises move the rating less.
    const double muNew = mu + phiNew * phiNew * sum;
    return {muNew * glickoScale + 1500.0, phiNew * glickoScale, sigmaNew};
}

// Looks up the ordered pair (a, b). It gives null when the two never met in a valid, finished
// match, and also for a equal to b.
const Standings::Pair* Standings::pair(int a, int b) const {
    const auto it = pairs.find({a, b});
    return it == pairs.end() ? nullptr : &it->second;
}

// Builds the league result from the manifest and one optional result per planned job. Empty slots
// are skipped, invalid matches are dropped, and unfinished ones are counted as failed. Finished
// matches feed the totals and the pairwise table, and their pairwise games are grouped into rating
// periods by round.
Standings computeStandings(const Manifest& m, const std::vector<std::optional<MatchResult>>& results) {
    Standings s;
    s.name = m.name;
    s.format = m.format;
    s.planned = m.jobs;
    const size_t n = m.entrants.size();
    for (const Entrant& e : m.entrants) s.names.push_back(e.name);
    std::vector<Standing> rows(n);
    for (size_t e = 0; e < n; ++e) rows[e].entrant = static_cast<int>(e);
    // Pairwise games of every rating period (a seed of the plan).
    std::map<int, std::vector<std::tuple<int, int, double>>> periods;
    // Maps a robot index to its entrant, giving -1 for an index outside robotEntrant.
    auto entrantOf = [&](int robot) {
        return robot >= 0 && robot < static_cast<int>(m.robotEntrant.size()) ? m.robotEntrant[static_cast<size_t>(robot)] : -1;
    };
    for (const auto& result : results) {
        if (!result) continue;
        const MatchResult& r = *result;
        std::vector<int> who;  // entrants in the match, in first-slot order
        std::map<int, int64_t> score;
        bool valid = true;
        // Several robots of one entrant share one score and appear once in who. Scores are added
        // only for finished matches; a robot without a score entry adds nothing.
        for (size_t i = 0; i < r.robots.size(); ++i) {
            const int e = entrantOf(r.robots[i]);
            if (e < 0) valid = false;
            else if (!score.count(e)) who.push_back(e), score[e] = 0;
            if (e >= 0 && r.done && i < r.scores.size()) score[e] += r.scores[i];
        }
        // A match with any robot that maps to no entrant is dropped whole: it counts as neither
        // done nor failed.
        if (!valid) continue;
        if (!r.done) {
            ++s.failed;
            for (int e : who) ++rows[static_cast<size_t>(e)].failed;
            continue;
        }
        ++s.done;
        // A forfeit: the robot's entrant loses to every other, who each win;
        // the others did not finish against each other.
        const int loser = r.forfeit >= 0 && r.forfeit < static_cast<int>(r.robots.size())
                              ? entrantOf(r.robots[static_cast<size_t>(r.forfeit)])
                              : -1;
        for (int e : who) {
            Standing& row = rows[static_cast<size_t>(e)];
            ++row.matches;
            // Every finished match credits its entrants with the manifest's games per match,
            // whatever the robots played.
            row.games += m.games;
            row.score += score[e];
            // A win needs a strictly higher score than every other entrant. A tie for the top
            // gives no one a win, and an entrant alone in a match never wins.
            bool best = who.size() > 1;
            for (int o : who)
                if (o != e && score[o] >= score[e]) best = false;
            // A forfeit overrides scores: every entrant except the forfeiting one wins, even one
            // that scored less.
            if (loser >= 0) best = e != loser;
            if (best) ++row.wins;
        }
        for (size_t i = 0; i < who.size(); ++i)
            for (size_t j = i + 1; j < who.size(); ++j) {
                const int a = who[i], b = who[j];
                // With a forfeit, only pairs that include the loser are counted. For entrants A, B
                // and C where C forfeits, A-C and B-C are recorded and A-B is not.
                if (loser >= 0 && a != loser && b != loser) continue;
                // The point to a from b: 1 for more score, 0 for less, 0.5 for equal. A 3-to-1
                // score gives pa = 1.
                double pa = score[a] > score[b] ? 1.0 : score[a] < score[b] ? 0.0 : 0.5;
                if (loser >= 0) pa = a == loser ? 0.0 : 1.0;
                // Both directions are stored, so pair(a, b).points + pair(b, a).points equals
                // their meetings, and each holds the same recordings.
                Standings::Pair& ab = s.pairs[{a, b}];
                Standings::Pair& ba = s.pairs[{b, a}];
                ab.points += pa;
                ba.points += 1.0 - pa;
                ++ab.meetings;
                ++ba.meetings;
                if (!r.recording.empty()) {
                    ab.recordings.push_back(r.recording);
                    ba.recordings.push_back(r.recording);
                }
                // std::map keeps rounds in ascending order, so the periods below are applied from
                // the lowest round up.
                periods[r.round].emplace_back(a, b, pa);
            }
    }
    // Ratings: every period updates every entrant from the ratings at its start
    // (a league holds at most a hundred entrants: the work is periods x entrants).
    std::vector<Glicko> rating(n);
    for (const auto& [round, games] : periods) {
        // Each entrant's games in this period, rated against opponents' values from the start of
        // the period. Update order within a period therefore does not matter.
        std::vector<std::vector<GlickoGame>> of(n);
        for (const auto& [a, b, pa] : games) {
            const Glicko& ra = rating[static_cast<size_t>(a)];
            const Glicko& rb = rating[static_cast<size_t>(b)];
            of[static_cast<size_t>(a)].push_back({rb.rating, rb.rd, pa});
            of[static_cast<size_t>(b)].push_back({ra.rating, ra.rd, 1.0 - pa});
        }
        std::vector<Glicko> next(n);
        // Every entrant is updated, including those with no game this period, whose deviation then
        // grows.
        for (size_t e = 0; e < n; ++e) next[e] = glickoUpdate(rating[e], of[e]);
        rating = std::move(next);
    }
    for (size_t e = 0; e < n; ++e) rows[e].rating = rating[e];
    std::sort(rows.begin(), rows.end(), [&](const Standing& a, const Standing& b) {
        // Ratings as shown (a tenth of a point); equal ones by score, then by name.
        const long long ra = std::llround(a.rating.rating * 10), rb = std::llround(b.rating.rating * 10);
        if (ra != rb) return ra > rb;
        if (a.score != b.score) return a.score > b.score;
        // The last tie-break is the entrant's name, compared bytewise.
        return s.names[static_cast<size_t>(a.entrant)] < s.names[static_cast<size_t>(b.entrant)];
    });
    s.table = std::move(rows);
    return s;
}

// Writes the standings as JSON: match counts, ranked rows with rating, deviation and a 95%
// interval (rating plus or minus 1.96 rd), then square matrices by entrant index, not by rank.
std::string standingsJson(const Standings& s) {
    std::ostringstream o;
    o << "{\n  \"league\": " << jsonQuote(s.name) << ",\n  \"format\": " << jsonQuote(formatName(s.format))
      << ",\n  \"matches\": {\"planned\": " << s.planned << ", \"done\": " << s.done << ", \"failed\": " << s.failed
      << ", \"missing\": " << s.planned - s.done - s.failed << "},\n  \"standings\": [";
    for (size_t i = 0; i < s.table.size(); ++i) {
        const Standing& r = s.table[i];
        o << (i ? "," : "") << "\n    {\"rank\": " << i + 1 << ", \"name\": " << jsonQuote(s.names[static_cast<size_t>(r.entrant)])
          << ", \"matches\": " << r.matches << ", \"games\": " << r.games << ", \"wins\": " << r.wins
          << ", \"failed\": " << r.failed << ", \"score\": " << r.score << ", \"rating\": " << fixed(r.rating.rating, 1)
          << ", \"rd\": " << fixed(r.rating.rd, 1) << ", \"low\": " << fixed(r.rating.rating - 1.96 * r.rating.rd, 1)
          << ", \"high\": " << fixed(r.rating.rating + 1.96 * r.rating.rd, 1) << "}";
    }
    o << "\n  ],\n  \"pairwise\": {\n    \"names\": [";
    for (size_t i = 0; i < s.names.size(); ++i) o << (i ? ", " : "") << jsonQuote(s.names[i]);
    o << "],\n    \"share\": [";
    for (size_t a = 0; a < s.names.size(); ++a) {
        o << (a ? "," : "") << "\n      [";
        for (size_t b = 0; b < s.names.size(); ++b) {
            const Standings::Pair* p = s.pair(static_cast<int>(a), static_cast<int>(b));
            // The share is points per meeting, to three decimals. Pairs that never met, and the
            // diagonal, are null.
            o << (b ? ", " : "") << (p ? fixed(p->points / p->meetings, 3) : "null");
        }
        o << "]";
    }
    o << "\n    ],\n    \"meetings\": [";
    for (size_t a = 0; a < s.names.size(); ++a) {
        o << (a ? "," : "") << "\n      [";
        for (size_t b = 0; b < s.names.size(); ++b) {
            const Standings::Pair* p = s.pair(static_cast<int>(a), static_cast<int>(b));
            o << (b ? ", " : "") << (p ? p->meetings : 0);
        }
        o << "]";
    }
    o << "\n    ]\n  }\n}\n";
    return o.str();
}

// Makes text safe to print on a terminal. Backslashes are doubled, C0 controls, DEL and any byte
// that does not start a well-formed UTF-8 sequence become \xNN, and well-formed sequences pass
// through unchanged.
std::string terminalSafe(const std::string& s) {
    std::string out;
    auto hex = [&](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    };
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            hex(c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // One UTF-8 sequence, whole and shortest, and no C1 control.
            const size_t len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
            bool ok = len > 0 && i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
            // C2 80–C2 9F encode the C1 controls U+0080–U+009F, which a terminal may act on, so
            // they are escaped.
            if (ok && len == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0) ok = false;
            // Rejects overlong 3-byte forms (E0 below A0).
            if (ok && len == 3 && c == 0xe0 && static_cast<unsigned char>(s[i + 1]) < 0xa0) ok = false;
            // Rejects ED A0–ED BF, the UTF-16 surrogate range.
            if (ok && len == 3 && c == 0xed && static_cast<unsigned char>(s[i + 1]) >= 0xa0) ok = false;
            // Rejects overlong 4-byte forms (F0 below 90) and code points above U+10FFFF (F4 90
            // and up).
            if (ok && len == 4 && c == 0xf0 && static_cast<unsigned char>(s[i + 1]) < 0x90) ok = false;
            if (ok && len == 4 && c == 0xf4 && static_cast<unsigned char>(s[i + 1]) >= 0x90) ok = false;
            if (!ok) {
                // Only the lead byte is escaped; its continuation bytes are then checked one by
                // one, and each becomes \xNN as a byte outside 0xC2–0xF4.
                hex(c);
                ++i;
                continue;
            }
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

// Plain-text report: a summary line, a fixed-width ranked table, then the pairwise matrix ordered
// by rank. Names are escaped for the terminal before they set the column width.
std::string standingsText(const Standings& s) {
    std::ostringstream o;
    o << terminalSafe(s.name.empty() ? std::string("League") : s.name) << " (" << formatName(s.format) << "): " << s.done
      << " of " << s.planned << " matches played";
    if (s.failed) o << ", " << s.failed << " failed";
    if (s.rejected) o << ", " << s.rejected << " results that do not fit the league left out";
    o << "\n";
    o << "Ranked by rating (Glicko-2, one rating period per seed; equal ratings by score), not by score;\n"
         "+/- is the 95% interval.\n\n";
    std::vector<std::string> names;
    // Escaped names are cut to 40 bytes, and the name column is as wide as the longest of them but
    // at least 4, the width of the "name" heading.
    for (const std::string& n : s.names) names.push_back(terminalSafe(n).substr(0, 40));
    size_t width = 4;
    for (const std::string& n : names) width = std::max(width, n.size());
    char line[512];
    std::snprintf(line, sizeof line, "%4s  %-*s %7s %6s %6s %9s %8s %6s\n", "rank", static_cast<int>(width), "name",
                  "matches", "games", "wins", "score", "rating", "+/-");
    o << line;
    for (size_t i = 0; i < s.table.size(); ++i) {
        const Standing& r = s.table[i];
        std::snprintf(line, sizeof line, "%4zu  %-*s %7d %6d %6d %9lld %8.1f %6.1f\n", i + 1, static_cast<int>(width),
                      names[static_cast<size_t>(r.entrant)].c_str(), r.matches, r.games, r.wins,
                      static_cast<long long>(r.score), r.rating.rating, 1.96 * r.rating.rd);
        o << line;
    }
    // The pairwise table as the page shows it: rows and columns by rank,
    // the row's share of points against the column.
    o << "\nPairwise: the row's share of points against the column (win 1, draw 1/2), by rank\n";
    std::snprintf(line, sizeof line, "%4s  %-*s", "", static_cast<int>(width), "");
    o << line;
    for (size_t j = 0; j < s.table.size(); ++j) {
        std::snprintf(line, sizeof line, " %5zu", j + 1);
        o << line;
    }
    o << "\n";
    for (size_t i = 0; i < s.table.size(); ++i) {
        const int a = s.table[i].entrant;
        std::snprintf(line, sizeof line, "%4zu  %-*s", i + 1, static_cast<int>(width),
                      names[static_cast<size_t>(a)].c_str());
        o << line;
        for (size_t j = 0; j < s.table.size(); ++j) {
            const Standings::Pair* p = s.pair(a, s.table[j].entrant);
            // The diagonal shows "-" and pairs that never met show ".". Otherwise the share is
            // shown to two decimals, so 3 points from 4 meetings prints 0.75.
            std::snprintf(line, sizeof line, " %5s", i == j ? "-" : p ? fixed(p->points / p->meetings, 2).c_str() : ".");
            o << line;
        }
        o << "\n";
    }
    return o.str();
}

// HTML page with a standings table, an SVG chart of the rating intervals, a pairwise heat map by
// rank, and, when toLeague is given, links to recordings. toLeague is prefixed to each recording
// to form a link.
std::string standingsHtml(const Standings& s, const std::string& toLeague) {
    const std::string title = s.name.empty() ? std::string("League standings") : s.name;
    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << html(title)
      << "</title>\n<style>\nbody{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse;margin:1em 0}"
         "td,th{border:1px solid #ccc;padding:.3em .6em;text-align:right}th{background:#eee}"
         "td.name{text-align:left}.heat td{width:3.2em;text-align:center}.heat a{color:inherit}"
         "svg text{font-size:12px;font-family:sans-serif}\n</style></head><body>\n";
    o << "<h1>" << html(title) << "</h1>\n<p>" << formatName(s.format) << ": " << s.done << " of " << s.planned
      << " matches played" << (s.failed ? ", " + std::to_string(s.failed) + " failed" : std::string()) << ".</p>\n";
    o << "<h2>Standings</h2>\n<table><tr><th>#</th><th>Name</th><th>Matches</th><th>Games</th><th>Wins</th>"
         "<th>Score</th><th>Rating</th><th>95% interval</th></tr>\n";
    for (size_t i = 0; i < s.table.size(); ++i) {
        const Standing& r = s.table[i];
        o << "<tr><td>" << i + 1 << "</td><td class=\"name\">" << html(s.names[static_cast<size_t>(r.entrant)])
          << "</td><td>" << r.matches << "</td><td>" << r.games << "</td><td>" << r.wins << "</td><td>" << r.score
          << "</td><td>" << fixed(r.rating.rating, 0) << "</td><td>" << fixed(r.rating.rating - 1.96 * r.rating.rd, 0)
          << " &ndash; " << fixed(r.rating.rating + 1.96 * r.rating.rd, 0) << "</td></tr>\n";
    }
    o << "</table>\n";
    // The chart: each rating as a dot on its 95% interval.
    double lo = 1500, hi = 1500;
    for (const Standing& r : s.table) {
        lo = std::min(lo, r.rating.rating - 1.96 * r.rating.rd);
        hi = std::max(hi, r.rating.rating + 1.96 * r.rating.rd);
    }
    lo = std::floor(lo / 100) * 100;
    hi = std::ceil(hi / 100) * 100;
    // Only when everything sits exactly on a hundred, for example every interval at 1500, do lo
    // and hi meet. Adding 100 then avoids a division by zero in x.
    if (hi <= lo) hi = lo + 100;
    const int left = 160, plotW = 520, rowH = 24;
    const int height = static_cast<int>(s.table.size()) * rowH + 40;
    // Maps a rating to a pixel column: lo lands at 160 and hi at 680.
    auto x = [&](double v) { return left + (v - lo) / (hi - lo) * plotW; };
    o << "<h2>Ratings</h2>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << left + plotW + 20 << "\" height=\""
      << height << "\">\n";
    // The small tolerance keeps the tick at hi despite rounding in the repeated additions.
    for (double t = lo; t <= hi + 1e-9; t += 100) {
        o << "<line x1=\"" << fixed(x(t), 1) << "\" y1=\"10\" x2=\"" << fixed(x(t), 1) << "\" y2=\"" << height - 20
          << "\" stroke=\"#ddd\"/><text x=\"" << fixed(x(t), 1) << "\" y=\"" << height - 5
          << "\" text-anchor=\"middle\">" << fixed(t, 0) << "</text>\n";
    }
    for (size_t i = 0; i < s.table.size(); ++i) {
        const Standing& r = s.table[i];
        const int y = 20 + static_cast<int>(i) * rowH;
        o << "<text x=\"" << left - 8 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
          << html(s.names[static_cast<size_t>(r.entrant)]) << "</text><line x1=\""
          << fixed(x(r.rating.rating - 1.96 * r.rating.rd), 1) << "\" y1=\"" << y << "\" x2=\""
          << fixed(x(r.rating.rating + 1.96 * r.rating.rd), 1) << "\" y2=\"" << y
          << "\" stroke=\"#3b6fb6\" stroke-width=\"3\"/><circle cx=\"" << fixed(x(r.rating.rating), 1) << "\" cy=\"" << y
          << "\" r=\"5\" fill=\"#c0392b\"/>\n";
    }
    o << "</svg>\n";
    // The heat map: the row's share of points against the column.
    o << "<h2>Pairwise</h2>\n<p>Share of points of the row against the column (win 1, draw &frac12;)"
      << (toLeague.empty() ? "" : "; a cell links to a recording of the pairing") << ".</p>\n<table class=\"heat\"><tr><th></th>";
    std::vector<int> order;
    for (const Standing& r : s.table) order.push_back(r.entrant);
    for (int b : order) o << "<th>" << html(s.names[static_cast<size_t>(b)]) << "</th>";
    o << "</tr>\n";
    for (int a : order) {
        o << "<tr><th>" << html(s.names[static_cast<size_t>(a)]) << "</th>";
        for (int b : order) {
            const Standings::Pair* p = s.pair(a, b);
            if (a == b || !p) {
                o << "<td style=\"background:#f4f4f4\"></td>";
                continue;
            }
            const int m = p->meetings;
            const double share = p->points / m;
            // Red for losses, white for even, green for wins.
            const int red = share < 0.5 ? 255 : static_cast<int>(255 - (share - 0.5) * 2 * 155);
            const int green = share > 0.5 ? 255 : static_cast<int>(255 - (0.5 - share) * 2 * 155);
            const int blue = static_cast<int>(255 - std::fabs(share - 0.5) * 2 * 155);
            char bg[16];
            std::snprintf(bg, sizeof bg, "#%02x%02x%02x", red, green, blue);
            o << "<td style=\"background:" << bg << "\" title=\"" << m << " meetings\">";
            const auto& recs = p->recordings;
            if (!recs.empty() && !toLeague.empty())
                o << "<a href=\"" << html(toLeague + recs.front()) << "\">" << fixed(share, 2) << "</a>";
            else
                o << fixed(share, 2);
            o << "</td>";
        }
        o << "</tr>\n";
    }
    o << "</table>\n";
    bool any = false;
    // The recordings section appears only if at least one pair has a recording and a link prefix
    // was given.
    for (const auto& [ab, p] : s.pairs) any = any || !p.recordings.empty();
    if (any && !toLeague.empty()) {
        o << "<h2>Recordings</h2>\n<ul>\n";
        for (int a : order)
            for (int b : order) {
                // Each pairing is listed only when the row name sorts before the column name, so a
                // pair is not shown twice; entrants with equal names are not listed.
                if (s.names[static_cast<size_t>(a)] >= s.names[static_cast<size_t>(b)]) continue;
                const Standings::Pair* p = s.pair(a, b);
                if (!p || p->recordings.empty()) continue;
                const auto& recs = p->recordings;
                o << "<li>" << html(s.names[static_cast<size_t>(a)]) << " &ndash; " << html(s.names[static_cast<size_t>(b)])
                  << ":";
                for (const std::string& r : recs) o << " <a href=\"" << html(toLeague + r) << "\">" << html(r) << "</a>";
                o << "</li>\n";
            }
        o << "</ul>\n";
    }
    o << "</body></html>\n";
    return o.str();
}

}  // namespace gorvik::tournament

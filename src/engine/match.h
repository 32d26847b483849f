// The match: games of turns until each game is decided, the end-of-game rules,
// the turn order, the results and how robots join the roster.
#pragma once

#include <string>

namespace gorvik {

struct World;

void startMatch(World& w);
void runGame(World& w);
void runTurn(World& w);
void checkTeams(World& w);
void removeWeakest(World& w);
void shuffleTurnOrder(World& w);
std::string resultName(std::string name);
std::string resultsText(const World& w);
std::string readWholeFile(const std::string& path);
// Adds a robot from a program file; false when it was refused (path shorter
// than 5 characters, or all 101 slots are taken).
bool addRobotFromFile(World& w, const std::string& path);

}  // namespace gorvik

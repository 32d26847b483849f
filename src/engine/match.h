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
// Loads the program of the robot in `slot` again from the file it came from;
// its globals start over, its score and place stay. During a game the robot
// keeps its program to the game's end and gets the new one before the next
// (atNextGame). failed: `problem` says why (no such robot, the file cannot
// be read, the new program does not load: then the robot sits the match out
// as a robot whose program failed to load does).
enum class Reload { done, atNextGame, failed };
Reload reloadRobotFromFile(World& w, int slot, std::string& problem);
// The reloads asked for during the game that ended (runMatch calls it
// before each game).
void applyPendingReloads(World& w);

}  // namespace gorvik

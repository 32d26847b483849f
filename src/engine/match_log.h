#pragma once

#include <string>

namespace gorvik {

struct World;

constexpr const char* crlf = "\r\n";

// Reports one match event to the recording text, "gorvik.log" and the
// audience, each as switched on.
void writeLog(World& w, const std::string& text);
// Starts "gorvik.log" anew with the line "Match log"; false when it could not
// be written.
bool startLogFile(World& w);

}  // namespace gorvik

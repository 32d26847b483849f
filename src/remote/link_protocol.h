// The local link's line protocol and where its socket lives; shared by the
// arena program and gorvik-link. docs/protocols.md describes it.
#pragma once

#include <string>
#include <string_view>

namespace gorvik {

constexpr const char* linkGreeting = "GORVIK-LINK 1";
// Longest request line (without its LF) a client may send.
constexpr size_t linkMaxRequest = 64 * 1024;
// Most bytes waiting to be sent to one client before it is dropped.
constexpr size_t linkMaxPending = 1024 * 1024;

// A text as one line: backslash, CR and LF become \\, \r and \n.
std::string escapeLinkText(std::string_view text);
// The reverse; an unknown or dangling escape stands for itself.
std::string unescapeLinkText(std::string_view line);

// The private folder of this user that holds the link sockets:
// $XDG_RUNTIME_DIR/gorvik, else /tmp/gorvik-UID. With `create`, it is made
// (mode 0700) when missing. False with a message when it is missing, is not a
// folder, is a link, belongs to another user or others may enter it.
bool linkFolder(bool create, std::string& path, std::string& error);

// The socket path of the arena program whose program's folder is `folder`:
// named after the folder's canonical path, so that programs with different
// folders never meet.
bool linkSocketPath(const std::string& folder, bool create, std::string& path, std::string& error);

}  // namespace gorvik

/*
 * Shuts the calling process into a jail in three steps, all run by enter. First come limits on
 * memory, open files and core files. Then a landlock ruleset lets the process reach only the
 * system folders, /dev/null, its own /proc entry and the given readable and writable paths. Last,
 * a seccomp filter refuses a fixed list of system calls and lets clone make threads only. The
 * landlock rights asked for follow the version landlockVersion reports, so an older kernel gets
 * only rights it knows. Each step returns an error message, and enter stops at the first one.
 */
#include "jail/jail.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace gorvik::jail {

#if defined(__SANITIZE_ADDRESS__)
// True when built with AddressSanitizer, detected through GCC's macro or Clang's __has_feature;
// the jail then leaves out the memory cap and the fork, vfork, ptrace and process-clone refusals.
const bool relaxedForSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool relaxedForSanitizers = true;
#else
const bool relaxedForSanitizers = false;
#endif
#else
const bool relaxedForSanitizers = false;
#endif

namespace {

// The kernel's landlock interface (stable across releases; spelled out here
// because the C library's headers of Debian 12 know only its first version).
struct RulesetAttr {
    // File system rights the ruleset handles; a handled right is refused wherever no rule grants
    // it.
    uint64_t handledFs;
    // Network rights handled; with both TCP bits handled and no network rule added, binding and
    // connecting TCP sockets are refused.
    uint64_t handledNet;
    // With abstract unix sockets and signals scoped, the process cannot reach such sockets or
    // signal processes outside its landlock domain.
    uint64_t scoped;
};
// Grants `allowed` beneath the file or folder open as parentFd; packed because the kernel reads it
// with no padding after the 32-bit descriptor.
struct PathBeneath {
    uint64_t allowed;
    int32_t parentFd;
} __attribute__((packed));

// Asks landlock_create_ruleset for the highest supported version instead of making a ruleset.
constexpr unsigned createVersion = 1u << 0;  // LANDLOCK_CREATE_RULESET_VERSION
constexpr int rulePathBeneath = 1;

// File system rights, by the version that brought them.
constexpr uint64_t fsExecute = 1ull << 0, fsWriteFile = 1ull << 1, fsReadFile = 1ull << 2, fsReadDir = 1ull << 3;
constexpr uint64_t fsV1 = (1ull << 13) - 1;  // execute .. make_sym
constexpr uint64_t fsRefer = 1ull << 13;      // version 2
constexpr uint64_t fsTruncate = 1ull << 14;   // version 3
constexpr uint64_t fsIoctlDev = 1ull << 15;   // version 5
// Network rights (version 4) and scopes (version 6).
constexpr uint64_t netBindTcp = 1ull << 0, netConnectTcp = 1ull << 1;
constexpr uint64_t scopeAbstractUnix = 1ull << 0, scopeSignal = 1ull << 1;

// The rights landlock accepts on a rule for a plain file; the rest concern a folder's contents,
// and a file rule carrying one is refused by the kernel.
constexpr uint64_t fileRights = fsExecute | fsWriteFile | fsReadFile | fsTruncate | fsIoctlDev;

// Landlock's calls go through syscall() by number; unused arguments are passed as 0.
long landlock(long nr, long a, long b, long c, long d = 0) { return ::syscall(nr, a, b, c, d); }

// Closes the descriptor when it leaves scope, so every early return in allow and landlockRules
// releases it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Adds one rule granting `rights` beneath `path`. A path that cannot be opened is skipped when
// mustExist is false (a system folder this machine lacks) and is an error otherwise. The error is
// both returned and stored in `why`, so callers test the result and return `why`.
std::string allow(int ruleset, const std::string& path, uint64_t rights, uint64_t handled, bool mustExist, std::string& why) {
    // O_PATH opens without needing read permission, and the rule is tied to this open descriptor
    // rather than to the name.
    Fd f{::open(path.c_str(), O_PATH | O_CLOEXEC)};
    if (f.fd < 0) {
        if (!mustExist) return {};
        why = "cannot open " + path + ": " + std::strerror(errno);
        return why;
    }
    // The kind of what was opened, not of what the name holds now.
    struct stat st {};
    const bool directory = ::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode);
    // Rights are trimmed to the handled set and, for anything but a folder, to fileRights.
    // Example: on version 3, /dev/null with read, write and truncate keeps all three bits, while a
    // writable folder keeps every handled bit.
    PathBeneath rule{rights & handled & (directory ? ~0ull : fileRights), f.fd};
    if (landlock(SYS_landlock_add_rule, ruleset, rulePathBeneath, reinterpret_cast<long>(&rule)) != 0) {
        why = "cannot let the match reach " + path + ": " + std::strerror(errno);
        return why;
    }
    return {};
}

// Builds the ruleset for `version`, adds every allowed path, then restricts the calling thread;
// any failure returns before landlock_restrict_self, so no landlock restriction is applied.
std::string landlockRules(const Paths& paths, int version) {
    // Handled rights grow with the version: on version 3 they are the thirteen version-1 bits plus
    // refer and truncate.
    uint64_t handledFs = fsV1;
    if (version >= 2) handledFs |= fsRefer;
    if (version >= 3) handledFs |= fsTruncate;
    if (version >= 5) handledFs |= fsIoctlDev;
    RulesetAttr attr{handledFs, version >= 4 ? (netBindTcp | netConnectTcp) : 0,
                     version >= 6 ? (scopeAbstractUnix | scopeSignal) : 0};
    // The size tells the kernel which fields exist: only handledFs below version 4, up to
    // handledNet from 4, the whole struct from 6.
    size_t size = sizeof(uint64_t);
    if (version >= 4) size = offsetof(RulesetAttr, scoped);
    if (version >= 6) size = sizeof attr;
    Fd ruleset{static_cast<int>(landlock(SYS_landlock_create_ruleset, reinterpret_cast<long>(&attr), static_cast<long>(size), 0))};
    if (ruleset.fd < 0) return std::string("cannot make the jail's rules: ") + std::strerror(errno);
    const uint64_t read = fsReadFile | fsReadDir | fsExecute;
    std::string why;
    // The system: libraries, time zones, the processor count.
    for (const char* system : {"/usr", "/lib", "/lib64", "/lib32", "/bin", "/sbin", "/etc", "/sys/devices/system/cpu",
                               "/dev/urandom", "/dev/random"})
        if (!allow(ruleset.fd, system, read, handledFs, false, why).empty()) return why;
    // /dev/null may also be written and truncated, so opening it with O_TRUNC works.
    if (!allow(ruleset.fd, "/dev/null", fsReadFile | fsWriteFile | fsTruncate, handledFs, false, why).empty()) return why;
    // The process's own entries (its maps, for the engine's stack limits).
    if (!allow(ruleset.fd, "/proc/" + std::to_string(::getpid()), read, handledFs, false, why).empty()) return why;
    // Readable and writable paths must exist; one missing fails the whole entry. A writable path
    // gets every handled right, including creating, removing and renaming beneath it.
    for (const std::string& p : paths.readable)
        if (!allow(ruleset.fd, p, read, handledFs, true, why).empty()) return why;
    for (const std::string& p : paths.writable)
        if (!allow(ruleset.fd, p, handledFs, handledFs, true, why).empty()) return why;
    // The ruleset descriptor is closed by Fd on return; the restriction stays in force.
    if (landlock(SYS_landlock_restrict_self, ruleset.fd, 0, 0) != 0)
        return std::string("cannot enter the jail: ") + std::strerror(errno);
    return {};
}

// The system calls a match never makes, refused with an error; sockets of
// every kind; new processes (threads only) and new programs.
std::string syscallFilter() {
    // Refused calls fail with EPERM instead of ending the process, so a robot's attempt shows as a
    // failed call.
    std::vector<int> refused = {
        SYS_execve,        SYS_execveat,
        SYS_process_vm_readv, SYS_process_vm_writev, SYS_mount,  SYS_umount2,       SYS_pivot_root,
        SYS_chroot,        SYS_unshare,        SYS_setns,        SYS_keyctl,        SYS_add_key,
        SYS_request_key,   SYS_bpf,            SYS_perf_event_open, SYS_init_module, SYS_finit_module,
        SYS_delete_module, SYS_kexec_load,     SYS_kexec_file_load, SYS_reboot,     SYS_swapon,
        SYS_swapoff,       SYS_sethostname,    SYS_setdomainname, SYS_iopl,         SYS_ioperm,
        SYS_userfaultfd,   SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register, SYS_acct,
        SYS_quotactl,      SYS_socket,         SYS_socketpair,   SYS_open_by_handle_at, SYS_name_to_handle_at,
    };
    // Outside sanitizer builds, fork, vfork and ptrace are refused as well.
    if (!relaxedForSanitizers) refused.insert(refused.end(), {SYS_fork, SYS_vfork, SYS_ptrace});
    std::vector<sock_filter> f;
    // stmt and jump append classic BPF instructions; a jump's jt and jf count the instructions
    // skipped after it.
    auto stmt = [&](unsigned short code, unsigned k) { f.push_back(BPF_STMT(code, k)); };
    auto jump = [&](unsigned short code, unsigned k, unsigned char jt, unsigned char jf) { f.push_back(BPF_JUMP(code, k, jt, jf)); };
    // Return value that fails the call with errno EPERM.
    const unsigned deny = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    // Another architecture's calls, or x32's, end the process.
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    // Equal to x86-64: skip the kill and go on; any other architecture falls onto the kill.
    jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0);
    stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    // Call numbers at or above 0x40000000 fall through to the kill; lower ones skip it.
    jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1);
    stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
    // Each refused number takes two instructions: a match returns deny, a miss skips to the next
    // check.
    for (int nr : refused) {
        jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1);
        stmt(BPF_RET | BPF_K, deny);
    }
    // clone3 hides its flags in memory: "not there", so the C library
    // falls back to clone, whose flags the filter can read.
    jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1);
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA));
    if (!relaxedForSanitizers) {
        // Not clone: skip three instructions, landing on the reload of the call number below.
        jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3);
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]));
        // CLONE_THREAD set: a thread, allowed. Clear: skip to the reload below, whose number is
        // still clone, so it is denied.
        jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1);
        stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        // clone without CLONE_THREAD (the load above left the flags in A;
        // a process is refused), and everything else allowed.
        stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
        // Every call that is not clone also arrives here through the skip above, and falls through
        // to allow.
        jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 1);
        stmt(BPF_RET | BPF_K, deny);
    }
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    // With the 37 listed calls plus fork, vfork and ptrace, the program is 6 + 80 + 2 + 7 + 1 = 96
    // instructions.
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    // TSYNC installs the filter on every thread of the process at once; the call fails if some
    // thread cannot take it.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &prog) != 0)
        return std::string("cannot filter the match's system calls: ") + std::strerror(errno);
    return {};
}

std::string limit(int resource, uint64_t value, const char* what) {
    // Soft and hard limits are set alike, so the process cannot raise them again.
    const rlimit l{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (::setrlimit(resource, &l) != 0) return std::string("cannot limit the match's ") + what + ": " + std::strerror(errno);
    return {};
}

}  // namespace

int landlockVersion() {
    // With no attribute, size 0 and the version flag, the call returns the highest landlock
    // version; a kernel without landlock, or with it off, returns an error, read as 0.
    const long v = landlock(SYS_landlock_create_ruleset, 0, 0, createVersion);
    return v < 0 ? 0 : static_cast<int>(v);
}

std::string enter(const Paths& paths, const Limits& limits) {
    const int version = landlockVersion();
    if (version < 1) return "this kernel cannot hold a match in a jail (landlock, Linux 5.13 or later, is off or missing)";
    // No-new-privileges comes before any restriction, since landlock_restrict_self and an
    // unprivileged seccomp filter both require it.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return std::string("cannot enter the jail: ") + std::strerror(errno);
    // All three limits are applied before any result is checked, so a later limit is still set
    // when an earlier one failed; the first nonempty message is returned.
    for (const std::string& problem : {relaxedForSanitizers ? std::string() : limit(RLIMIT_DATA, limits.memoryBytes, "memory"),
                                       limit(RLIMIT_NOFILE, limits.openFiles, "open files"),
                                       limit(RLIMIT_CORE, 0, "core files")})
        if (!problem.empty()) return problem;
    if (std::string why = landlockRules(paths, version); !why.empty()) return why;
    // The filter comes last; a failure in any earlier step returns before it is installed.
    return syscallFilter();
}

}  // namespace gorvik::jail

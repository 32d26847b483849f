// libFuzzer target: arbitrary bytes as a recording file. The reader must
// hand out only whole records within its tables and stop; the view must draw
// them inside its picture; the summary must read the log text whatever it is.
// The same file read twice gives the same records.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recording/reader.h"
#include "viewer/replay_view.h"
#include "viewer/summary.h"

namespace {

// An in-memory file with a path, so the reader opens it per block as it
// does any recording.
struct MemFile {
    int fd = ::memfd_create("recording", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ~MemFile() { ::close(fd); }
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemFile file;
    check(file.fd >= 0);
    check(::ftruncate(file.fd, 0) == 0);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
        check(n > 0);
        done += static_cast<size_t>(n);
    }

    gorvik::rec::Reader reader(file.path);
    gorvik::rec::Record r;
    gorvik::view::ReplayView view;
    int64_t records = 0, bytes = 0;
    while (reader.next(r)) {
        check(r.robotCount >= 0 && r.robotCount <= gorvik::rec::maxEntries);
        check(r.missileCount >= 0 && r.missileCount <= gorvik::rec::maxEntries);
        check(r.text.size() <= gorvik::rec::maxTextBytes);
        view.show(r);
        ++records;
        bytes += r.end ? 2 : 4 + 5 * r.robotsInStream + 2 * r.missilesInStream;
        if (r.end) break;
    }
    check(reader.stop() != gorvik::rec::Reader::Stop::none);
    check(bytes <= static_cast<int64_t>(size) && reader.offset() <= static_cast<int64_t>(size));
    if (reader.stop() == gorvik::rec::Reader::Stop::endRecord) reader.readFill();

    reader.rewind();
    int64_t again = 0;
    while (reader.next(r)) {
        ++again;
        if (r.end) break;
    }
    check(again == records);

    const gorvik::view::Summary s = gorvik::view::summarize(file.path);
    check(s.frames <= records);
    (void)gorvik::view::summaryJson("fuzz", s);
    (void)gorvik::view::summaryText("fuzz", s);
    return 0;
}

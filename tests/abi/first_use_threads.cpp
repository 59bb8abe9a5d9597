// Several threads make the process's first build-information calls at the
// same moment. Every thread must see the same, fully built texts and serial.
// This catches a first-use initialisation that can run twice or be seen
// half-done; it cannot prove the absence of a race on its own, which is why
// it starts all threads from one latch and mixes the entry points.
// Exits 0 when everything holds, 1 with one line per fault otherwise.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "softrkv.h"

namespace
{

std::atomic<int> banner_lines{0};

struct Seen {
    const char *version = nullptr;
    const char *git = nullptr;
    std::uint64_t serial = 0;
    std::string version_text;
    std::string git_text;
};

} // namespace

// The banner goes nowhere; only its lines are counted.
extern "C" int __android_log_print(int, const char *, const char *, ...)
{
    banner_lines.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

int main()
{
    constexpr int kThreads = 16;
    std::latch start(kThreads);
    std::vector<Seen> seen(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &start, &seen] {
            start.arrive_and_wait();
            Seen &s = seen[static_cast<std::size_t>(t)];
            // Each thread's first call goes to a different entry point.
            switch (t % 4) {
            case 0:
                s.version = code_get_version_info();
                break;
            case 1:
                s.git = code_get_git_version_info();
                break;
            case 2:
                s.serial = code_get_version_serail();
                break;
            default:
                print_version_info();
                break;
            }
            s.version = code_get_version_info();
            s.git = code_get_git_version_info();
            s.serial = code_get_version_serail();
            s.version_text = s.version;
            s.git_text = s.git;
        });
    }
    for (auto &th : threads)
        th.join();

    int faults = 0;
    auto fault = [&faults](int t, const char *what) {
        std::fprintf(stderr, "first use: thread %d: %s\n", t, what);
        ++faults;
    };
    const Seen &first = seen[0];
    const std::string version = std::to_string(SOFTRKV_VERSION_MAJOR) + "." +
                                std::to_string(SOFTRKV_VERSION_MINOR) + "." +
                                std::to_string(SOFTRKV_VERSION_PATCH);
    if (first.git_text.size() < 8 ||
        first.version_text !=
            "Version:" + version + "." + first.git_text.substr(0, 8))
        fault(0, "version string does not match the git string");
    if (first.serial >> 32 !=
        (SOFTRKV_VERSION_MAJOR << 24 | SOFTRKV_VERSION_MINOR << 16))
        fault(0, "serial high word");
    for (int t = 0; t < kThreads; ++t) {
        const Seen &s = seen[static_cast<std::size_t>(t)];
        if (s.version != first.version || s.git != first.git)
            fault(t, "different text pointer");
        if (s.version_text != first.version_text ||
            s.git_text != first.git_text)
            fault(t, "different text");
        if (s.serial != first.serial)
            fault(t, "different serial");
    }
    int banner_threads = 0;
    for (int t = 0; t < kThreads; ++t)
        banner_threads += t % 4 == 3 ? 1 : 0;
    if (banner_lines.load() != 6 * banner_threads)
        fault(-1, "banner line count");

    if (faults) {
        std::fprintf(stderr, "first use: %d fault(s)\n", faults);
        return 1;
    }
    std::printf("first use: %d threads saw one build information\n", kThreads);
    return 0;
}

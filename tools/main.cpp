// softrkv: the converter, and the commands `softrkv inspect` and `softrkv
// play`; each command has its folder, this only dispatches.
#include <csignal>
#include <cstring>
#include <span>

#include "converter.h"
#include "inspect/command.h"
#include "play/command.h"

int main(int argc, char **argv)
{
    // Over a file-size limit a write then fails with EFBIG, reported like
    // any failed write (the incomplete file removed), instead of the
    // process being killed with a cut file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto after = [&](int n) {
        return std::span<const char *const>(
            argv + n, static_cast<std::size_t>(argc > n ? argc - n : 0));
    };
    if (argc > 1 && std::strcmp(argv[1], "inspect") == 0)
        return softrkv::inspect::run_inspect(after(2));
    if (argc > 1 && std::strcmp(argv[1], "play") == 0)
        return softrkv::play::run_play(after(2));
    return softrkv::tools::run_convert(after(1));
}

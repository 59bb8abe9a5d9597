// Prints the OPTIONS paragraphs of softrkv(1) from the option tables that
// the commands parse with: `softrkv_man_options softrkv` for the converter,
// `softrkv_man_options inspect` for the reader, `softrkv_man_options play`
// for softrkv play. tools/man_options.sh puts
// them into softrkv.1.in and the tests check that they are there.
#include <cstdio>
#include <cstring>

#include "inspect/command.h"
#include "option_table.h"
#include "options.h"
#include "play/play_options.h"

int main(int argc, char **argv)
{
    using namespace softrkv;
    if (argc == 2 && std::strcmp(argv[1], "softrkv") == 0) {
        std::fputs(tools::options_man(tools::converter_options()).c_str(),
                   stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "inspect") == 0) {
        std::fputs(tools::options_man(inspect::inspect_options()).c_str(),
                   stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "play") == 0) {
        std::fputs(tools::options_man(play::play_options()).c_str(), stdout);
        return 0;
    }
    std::fputs("usage: softrkv_man_options softrkv|inspect|play\n", stderr);
    return 2;
}

// The log counters of a benchmark whose log host is the platform log: it
// cannot see the calls, so none are counted.
#include "log_sink.h"

namespace softrkv::bench
{

long log_lines_formatted()
{
    return 0;
}

long log_calls()
{
    return 0;
}

const char *first_error_line()
{
    return "";
}

} // namespace softrkv::bench

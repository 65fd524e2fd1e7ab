/*
 * Names the zone file in the environment unless TZ exists there, even empty.
 */
#include "platform/time_zone.h"

#include <cstdlib>

namespace TimeZone {

void settleLookups()
{
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
}

} // namespace TimeZone

#pragma once

// The C library looks at /etc/localtime again at every local-time conversion while TZ is not
// set (it cannot know whether the file changed); with TZ set it does so once. libzip converts
// each archive member's time as it reads a central directory, which made a stat of
// /etc/localtime per member more than half of what reading 40,000 directories cost.
namespace TimeZone {

// Sets TZ to ":/etc/localtime", the same zone the C library takes without it, when TZ is not
// set. Call it first in main, before any thread starts: changing the environment is not
// thread-safe.
void settleLookups();

} // namespace TimeZone

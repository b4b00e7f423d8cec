// WriteTrace: when SKALVOR_WRITE_TRACE names a file, each build appends a line to it as it begins
// and as it ends replacing the catalogue, with the time since boot. Tests of builds on several
// computers read it to see that no two builds ever replaced the catalogue at once.
#pragma once

namespace WriteTrace {

void entering();
void leaving();

} // namespace WriteTrace

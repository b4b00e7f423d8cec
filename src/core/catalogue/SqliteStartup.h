// SqliteStartup: what SQLite takes only before its first use in the process.
#pragma once

namespace SqliteStartup {

// Called first thing in main. SQLite then keeps no count of the memory it holds: counting takes a
// process-wide lock around every allocation, which a catalogue build's threads contend for.
void configure();

} // namespace SqliteStartup

// SqliteStartup: sqlite3_config, which refuses once SQLite has started; a refusal changes nothing
// but speed.
#include "catalogue/SqliteStartup.h"

#include <sqlite3.h>

void SqliteStartup::configure()
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

// The schema's history: numbered steps, each run once, in order, in one transaction with the
// schema_version table's update (migrate(), declared in database.h).
#pragma once

#include <cstdint>

namespace server::store {

// The version migrate() brings a database to; a database already beyond it is refused.
int64_t latestSchemaVersion();

}  // namespace server::store

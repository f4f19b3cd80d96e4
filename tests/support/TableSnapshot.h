#pragma once

#include "testsupport/FirebirdDb.h"

#include <string>

namespace data {
class Connection;
}

namespace testsupport {

// Every row of the five point-of-sale tables, each table in key order and each row led by its
// table's name, values as text (nulls as kNull): two snapshots are equal exactly when the
// tables hold the same rows. Read in a transaction of its own.
Rows snapshotTables(data::Connection& connection);
// The same through a connection of its own, closed again, so that another program can open
// the file afterwards.
Rows snapshotTables(const std::u16string& location);

} // namespace testsupport

#pragma once

namespace schema {

// The text of pos_schema.sql (UTF-8): the five point-of-sale tables with keys and indexes.
const char* posSchemaSql();

} // namespace schema

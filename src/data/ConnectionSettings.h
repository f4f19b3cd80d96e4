#pragma once

#include <string>

namespace data {

// The program's two connection settings, taken from Firebird's own environment variables
// ISC_USER and ISC_PASSWORD; where one is unset or empty its default applies ("SYSDBA",
// "tulipfarm"). The password is handed to the connection only: never log or show it.
std::u16string connectionUserName();
std::u16string connectionPassword();

} // namespace data

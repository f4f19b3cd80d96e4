#pragma once

#include <string>

namespace data {

// The program's connection settings come from the environment; where a variable is unset or
// empty its default applies.
//
// The user name and password, from Firebird's own ISC_USER and ISC_PASSWORD ("SYSDBA",
// "tulipfarm"), are handed to the data module's connection as its parameter lines. The
// password is handed to the connection only: never log or show it.
std::u16string connectionUserName();
std::u16string connectionPassword();

// The engine's code of a login the server refused (a wrong user name or password).
inline constexpr long long kLoginRefusedCode = 335544472;

// What an operator does about a refused login: where the user name and password come from.
inline constexpr const char* kCredentialsHint =
    "set ISC_USER and ISC_PASSWORD to a user of that server and its password";

// Two settings of every connection, not lines of the data module's definition (which stay as
// the suite has them): a Connection takes them from here unless its own parameter lines
// AnsiCodePage and LockTimeout say otherwise (tools and tests).
//
// VELLICOR_ANSI_CODEPAGE: the suite's ANSI code page ("WIN1252" by default), in which text of
// columns without a character set (NONE) is decoded for display and comparison and written back.
std::u16string ansiCodePageSetting();
// VELLICOR_LOCK_TIMEOUT: how many seconds a statement waits for a row another program holds
// before it fails (30 by default: long enough for a till to finish a sale, short enough that
// an operator is not left in front of a frozen window).
std::u16string lockTimeoutSetting();

// Two limits of a connection through a server (the embedded engine has none), unless the
// connection's lines ConnectTimeout and AnswerTimeout say otherwise: a server that does not
// answer within them is given up with a message that names it, instead of being waited for
// without end (a host that accepts and never answers, a server process that is stopped).
//
// VELLICOR_CONNECT_TIMEOUT: seconds the attach may take as a whole (20 by default).
std::u16string connectTimeoutSetting();
// VELLICOR_ANSWER_TIMEOUT: seconds any later call may wait for the server's answer (120 by
// default: far beyond the slowest statement of a large store over a slow link); a statement may
// wait the lock timeout on top, for a row another program holds.
std::u16string answerTimeoutSetting();

} // namespace data

#pragma once

#include "data/Connection.h"

#include <memory>
#include <string>

// The data module: the program's one connection to the suite's database. It holds no
// statements: a statement is made from the transaction it runs in, so each lives beside the
// step that runs it, made from the run's transaction: the conversion's in
// engine/ConversionRun.cpp (with its batched changes in engine/ChangeBlocks.cpp), the duplicate
// description report's in engine/DuplicateReport.cpp, the converter's look for an earlier run in
// src/convert/ConvertOne.cpp.
namespace dm_main {

class Tdm {
public:
    // Built as the module's definition says: conx closed, holding the definition's parameter
    // lines. The create handler does not run here (createDataModule runs it).
    Tdm();
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    data::Connection conx;

    // Looks up the current database's paths in the suite's registry settings, hands the
    // server path, the connection user name and password to conx and opens it. Failures
    // (a registry value of the wrong type, a refused connection) pass on.
    void DataModuleCreate();
    // What the create handler does once it has the paths: records them, hands the server path,
    // the connection user name and password to conx and opens it. For front ends that pick
    // another database than the suite's current one.
    void openDatabase(const std::u16string& serverPath, const std::u16string& localPath);
    // Closes conx; closing a closed connection does nothing.
    void DataModuleDestroy();

    std::u16string _remDataFile; // server path: the location handed to the connection
    std::u16string _locDataFile; // local path of the same file; not used for connecting
};

// The program's data module, created at start and freed at exit. Free it with
// destroyDataModule before the program's main block returns: the client library's own exit
// handling may already have run when static objects are destroyed.
extern std::unique_ptr<Tdm> dm;

// Creates the module as the application framework does: the module is built and stored in
// ref first, then its create handler runs. A failure of the handler passes to the caller (who
// shows it) with the module kept in ref, connection closed.
void createDataModule(std::unique_ptr<Tdm>& ref);

// Runs the destroy handler and frees the module; a failure of the handler passes to the
// caller after the module has been freed.
void destroyDataModule(std::unique_ptr<Tdm>& ref);

} // namespace dm_main

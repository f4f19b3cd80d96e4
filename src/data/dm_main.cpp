#include "data/dm_main.h"

#include "data/ConnectionSettings.h"
#include "suite/uOrvoReg.h"

namespace dm_main {

std::unique_ptr<Tdm> dm;

Tdm::Tdm() {
    // The stored definition's parameter lines. User name and password are filled in by the
    // create handler from the program's settings; the definition holds neither.
    conx.setParams({
        u"DriverName=Firebird",
        u"Database=",
        u"RoleName=RoleName",
        u"User_Name=",
        u"Password=",
        u"ServerCharSet=",
        u"SQLDialect=3",
        u"ErrorResourceFile=",
        u"LocaleCode=0000",
        u"BlobSize=-1",
        u"CommitRetain=True",
        u"WaitOnLocks=True",
        u"IsolationLevel=ReadCommitted",
        u"Trim Char=False",
        u"DriverID=FB",
    });
}

Tdm::~Tdm() = default; // conx closes itself quietly if still open

void Tdm::DataModuleCreate() {
    std::u16string serverPath, localPath;
    {
        // The store lives for these two reads only, and is freed also when one fails.
        uOrvoReg::TOrvoReg store;
        _remDataFile = serverPath = store.getLastUsedDBPath(true);
        _locDataFile = localPath = store.getLastUsedDBPath(false);
    }
    openDatabase(serverPath, localPath);
}

void Tdm::openDatabase(const std::u16string& serverPath, const std::u16string& localPath) {
    _remDataFile = serverPath;
    _locDataFile = localPath;
    conx.close();
    conx.setParam(u"Database", _remDataFile);
    conx.setParam(u"User_Name", data::connectionUserName());
    conx.setParam(u"Password", data::connectionPassword());
    conx.open();
}

void Tdm::DataModuleDestroy() {
    conx.close();
}

void createDataModule(std::unique_ptr<Tdm>& ref) {
    ref = std::make_unique<Tdm>();
    ref->DataModuleCreate();
}

void destroyDataModule(std::unique_ptr<Tdm>& ref) {
    if (!ref)
        return;
    std::unique_ptr<Tdm> module = std::move(ref);
    module->DataModuleDestroy();
}

} // namespace dm_main

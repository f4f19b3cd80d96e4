// The handle of the client library's objects gives back each reference it holds exactly once,
// whatever is done with it. Checked on the library's own reference-counted objects by counting
// the references left at the end: the test keeps references of its own beside the handle's, so
// that a handle that gave back too much leaves the object alive to be counted. The disposable kind
// (the parameter-block builders) has no count to read: a counting stand-in of the client's
// IDisposable shows which call a handle makes on it.

#include "data/ClientHandle.h"
#include "data/FbClient.h"
#include "testsupport/FirebirdDb.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h>

#include <string>
#include <utility>

namespace {

using data::detail::ClientHandle;
using data::fbclient::Status;

// Gives back every reference the object has left and says how many that were. The client's
// release() answers 0 once the object is gone and 1 before (not the count), so counting them
// ends the object.
int releaseAll(Firebird::IReferenceCounted* object) {
    constexpr int kBound = 100; // a count far beyond any here: a broken answer ends the loop
    int released = 1;
    while (object->release() != 0 && released < kBound)
        ++released;
    return released;
}

// A metadata builder of the client library with one reference for a handle beside the test's
// own two: a handle that gives back even one too many leaves it alive to be counted.
class Builder {
public:
    static constexpr int kOwn = 2;

    Builder() {
        Status status;
        fObject = data::fbclient::master()->getMetadataBuilder(status.get(), 1);
        status.check();
        for (int i = 0; i < kOwn; ++i)
            fObject->addRef();
    }
    ~Builder() {
        if (fObject)
            releaseAll(fObject);
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    Firebird::IMetadataBuilder* forHandle() const { return fObject; }
    // Once no handle has it any more: the references left beside the test's own, that is 0
    // when a handle gave its one back, 1 when it kept it.
    int keptByHandles() { return releaseAll(std::exchange(fObject, nullptr)) - kOwn; }

private:
    Firebird::IMetadataBuilder* fObject = nullptr;
};

TEST(ClientHandle, GivesItsReferenceBackOnceWhenItGoesOrIsReset) {
    Builder gone, reset, kept;
    { ClientHandle<Firebird::IMetadataBuilder> handle(gone.forHandle()); }
    EXPECT_EQ(gone.keptByHandles(), 0);

    ClientHandle<Firebird::IMetadataBuilder> handle(reset.forHandle());
    handle.reset(kept.forHandle());
    EXPECT_EQ(reset.keptByHandles(), 0);
    handle.reset();
    handle.reset(); // an empty handle gives back nothing
    EXPECT_EQ(kept.keptByHandles(), 0);
}

TEST(ClientHandle, AMoveHandsTheReferenceOnAndAMoveOntoAHeldOneGivesThatBack) {
    Builder moved, overwritten;
    {
        ClientHandle<Firebird::IMetadataBuilder> first(moved.forHandle());
        ClientHandle<Firebird::IMetadataBuilder> second(std::move(first));
        EXPECT_FALSE(first);
        ClientHandle<Firebird::IMetadataBuilder> third(overwritten.forHandle());
        third = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_EQ(overwritten.keptByHandles(), 0);
    }
    EXPECT_EQ(moved.keptByHandles(), 0);
}

// What a statement's execute hands back (the transaction to go on with) takes the place of the
// one it had without giving that back: the call did. A disowned handle gives back nothing.
TEST(ClientHandle, TakeOverAndDisownGiveNothingBack) {
    Builder before, after, ended;
    {
        ClientHandle<Firebird::IMetadataBuilder> handle(before.forHandle());
        data::detail::takeOver(handle, after.forHandle());
        ClientHandle<Firebird::IMetadataBuilder> disowned(ended.forHandle());
        data::detail::disown(disowned);
        EXPECT_FALSE(disowned);
    }
    EXPECT_EQ(before.keptByHandles(), 1);
    EXPECT_EQ(after.keptByHandles(), 0);
    EXPECT_EQ(ended.keptByHandles(), 1);
}

TEST(ClientHandle, ARealTransactionAndAttachmentAreReleasedOnceByTheirEndingCalls) {
    testsupport::FirebirdDb db("client-handle", testsupport::FirebirdDb::Schema::Empty);
    db.disconnect();
    Status status;
    ClientHandle<Firebird::IXpbBuilder> dpb(data::fbclient::util()->getXpbBuilder(
        status.get(), Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(status.get(), isc_dpb_config, "Providers=Engine12");
    status.check();
    ClientHandle<Firebird::IProvider> provider(data::fbclient::master()->getDispatcher());
    ClientHandle<Firebird::IAttachment> attachment(
        provider->attachDatabase(status.get(), db.path().c_str(),
                                 dpb->getBufferLength(status.get()), dpb->getBuffer(status.get())));
    status.check();
    Firebird::IAttachment* attachmentSeen = attachment.get();
    attachmentSeen->addRef();

    ClientHandle<Firebird::ITransaction> transaction(
        attachment->startTransaction(status.get(), 0, nullptr));
    status.check();
    Firebird::ITransaction* transactionSeen = transaction.get();
    transactionSeen->addRef();
    transaction->commit(status.get());
    status.check();
    data::detail::disown(transaction);
    EXPECT_EQ(releaseAll(transactionSeen), 1) << "the test's own reference is all that is left";

    attachment->detach(status.get());
    status.check();
    data::detail::disown(attachment);
    EXPECT_EQ(releaseAll(attachmentSeen), 1) << "the test's own reference is all that is left";
}

// A stand-in of the client's disposable interface that counts the calls made on it.
class CountingDisposable
    : public Firebird::IDisposableImpl<CountingDisposable, Firebird::CheckStatusWrapper> {
public:
    void dispose() override { ++disposed; }
    int disposed = 0;
};

TEST(ClientHandle, ADisposableObjectIsDisposedOnceWhateverIsDoneWithItsHandle) {
    struct Case {
        const char* what;
        void (*use)(ClientHandle<Firebird::IDisposable>&, Firebird::IDisposable* other);
        int disposedFirst;
        int disposedOther;
    };
    using Handle = ClientHandle<Firebird::IDisposable>;
    const Case cases[] = {
        {"the handle goes", [](Handle&, Firebird::IDisposable*) {}, 1, 0},
        {"reset to another", [](Handle& h, Firebird::IDisposable* o) { h.reset(o); }, 1, 1},
        {"moved on", [](Handle& h, Firebird::IDisposable*) { Handle moved(std::move(h)); }, 1, 0},
        {"another moved onto it", [](Handle& h, Firebird::IDisposable* o) { h = Handle(o); }, 1, 1},
        {"took another over",
         [](Handle& h, Firebird::IDisposable* o) { data::detail::takeOver(h, o); }, 0, 1},
        {"disowned", [](Handle& h, Firebird::IDisposable*) { data::detail::disown(h); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingDisposable first, other;
        {
            Handle handle(&first);
            c.use(handle, &other);
        }
        EXPECT_EQ(first.disposed, c.disposedFirst);
        EXPECT_EQ(other.disposed, c.disposedOther);
    }
}

} // namespace

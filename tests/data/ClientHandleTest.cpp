// The handle of the client library's objects gives back each reference it holds exactly once,
// whatever is done with it, and ends what it holds with the object's own closing call. Checked on
// the library's own reference-counted objects by counting the references left at the end: the test
// keeps references of its own beside the handle's, so that a handle that gave back too much leaves
// the object alive to be counted. The disposable kind (the parameter-block builders) has no count
// to read: a counting stand-in of the client's IDisposable shows which call a handle makes on it.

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
// one it had without giving that back: the call did.
TEST(ClientHandle, TakeOverGivesNothingBack) {
    Builder before, after;
    {
        ClientHandle<Firebird::IMetadataBuilder> handle(before.forHandle());
        handle.takeOver(after.forHandle());
    }
    EXPECT_EQ(before.keptByHandles(), 1);
    EXPECT_EQ(after.keptByHandles(), 0);
}

// A closing call that reports its failure in a status: here one that fails without touching the
// object, so the object is still there to be given back.
void failingCall(Firebird::IMetadataBuilder*, Firebird::CheckStatusWrapper* status) {
    static const ISC_STATUS failure[] = {isc_arg_gds, isc_random, isc_arg_string,
                                         reinterpret_cast<ISC_STATUS>("the call failed"),
                                         isc_arg_end};
    status->setErrors(failure);
}

// end() lets go of the object once the call has ended it, and keeps it after a failure, giving
// it back when the handle goes; endOrRelease() gives it back at once after a failure. Either
// way each reference is given back exactly once.
TEST(ClientHandle, EndLetsGoOnceTheCallEndedTheObjectAndKeepsItAfterAFailure) {
    Builder ended, failed, failedReleased;
    {
        ClientHandle<Firebird::IMetadataBuilder> handle(ended.forHandle());
        Status status;
        // The call gives back the reference itself, as a successful closing call does.
        EXPECT_TRUE(handle.end(status, [](auto* object, auto*) { object->release(); }));
        EXPECT_FALSE(handle);
    }
    EXPECT_EQ(ended.keptByHandles(), 0);
    {
        ClientHandle<Firebird::IMetadataBuilder> handle(failed.forHandle());
        Status status;
        EXPECT_FALSE(handle.end(status, failingCall));
        EXPECT_TRUE(handle) << "a failed call leaves the object to its handle";
    }
    EXPECT_EQ(failed.keptByHandles(), 0);
    {
        ClientHandle<Firebird::IMetadataBuilder> handle(failedReleased.forHandle());
        Status status;
        EXPECT_FALSE(handle.endOrRelease(status, failingCall));
        EXPECT_FALSE(handle);
        EXPECT_EQ(failedReleased.keptByHandles(), 0);
    }
}

// The handle of a real attachment and transaction: the ending calls run through end() leave the
// test's own reference only; a transaction whose handle goes is rolled back, an attachment whose
// handle goes is detached.
TEST(ClientHandle, ARealTransactionAndAttachmentAreEndedOnceByTheirCallsOrTheirHandles) {
    testsupport::FirebirdDb db("client-handle", testsupport::FirebirdDb::Schema::Empty);
    db.disconnect();
    Status status;
    ClientHandle<Firebird::IXpbBuilder> dpb(data::fbclient::util()->getXpbBuilder(
        status.get(), Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(status.get(), isc_dpb_config, "Providers=Engine12");
    status.check();
    ClientHandle<Firebird::IProvider> provider(data::fbclient::master()->getDispatcher());
    const auto attach = [&] {
        ClientHandle<Firebird::IAttachment> attachment(provider->attachDatabase(
            status.get(), db.path().c_str(), dpb->getBufferLength(status.get()),
            dpb->getBuffer(status.get())));
        status.check();
        return attachment;
    };
    ClientHandle<Firebird::IAttachment> attachment = attach();
    Firebird::IAttachment* attachmentSeen = attachment.get();
    attachmentSeen->addRef();
    // Held alive by the test's reference alone, a transaction that was rolled back refuses a
    // commit (one only given back would still run, and commit).
    Firebird::ITransaction* droppedSeen = nullptr;
    {
        ClientHandle<Firebird::ITransaction> dropped(
            attachment->startTransaction(status.get(), 0, nullptr));
        status.check();
        droppedSeen = dropped.get();
        droppedSeen->addRef();
    }
    droppedSeen->commit(status.get());
    EXPECT_TRUE(status.failed()) << "the handle that went rolled it back";
    status.clear();
    releaseAll(droppedSeen);

    ClientHandle<Firebird::ITransaction> transaction(
        attachment->startTransaction(status.get(), 0, nullptr));
    status.check();
    Firebird::ITransaction* transactionSeen = transaction.get();
    transactionSeen->addRef();
    ASSERT_TRUE(transaction.end(status, [](auto* t, auto* s) { t->commit(s); }));
    EXPECT_EQ(releaseAll(transactionSeen), 1) << "the test's own reference is all that is left";

    ASSERT_TRUE(attachment.end(status, [](auto* a, auto* s) { a->detach(s); }));
    EXPECT_EQ(releaseAll(attachmentSeen), 1) << "the test's own reference is all that is left";

    {
        ClientHandle<Firebird::IAttachment> gone = attach();
        attachmentSeen = gone.get();
        attachmentSeen->addRef();
    }
    // Held alive by the test's reference alone, a detached attachment refuses a ping.
    attachmentSeen->ping(status.get());
    EXPECT_TRUE(status.failed()) << "the handle that went detached it";
    status.clear();
    EXPECT_EQ(releaseAll(attachmentSeen), 1);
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
        {"took another over", [](Handle& h, Firebird::IDisposable* o) { h.takeOver(o); }, 0, 1},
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

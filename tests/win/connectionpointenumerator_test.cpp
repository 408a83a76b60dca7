// The connection point enumerator the virtual pad and the double share: it walks the points in
// their order, each handed out with a reference, and keeps its container alive.
#include "win/connectionpointenumerator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts its references; answers nothing else.
struct CountedPoint final : IConnectionPoint {
    // Starts at 1, the owner's own reference. Release only counts and never deletes, because these
    // points are members of the fixture; the pointers and counts can still be checked after a
    // release.
    ULONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
};

struct PointEnumeration : ::testing::Test {
    CountedPoint owner;   // stands for the container
    CountedPoint first;
    CountedPoint second;
    IEnumConnectionPoints* points = nullptr;

    // EXPECT rather than ASSERT, since ASSERT returns a value-less result from its function, which
    // a constructor does not allow.
    PointEnumeration() { EXPECT_EQ(win::ConnectionPointEnumerator::make(&owner, {&first, &second}, &points), S_OK); }
    ~PointEnumeration() override
    {
        // Runs before the members are destroyed, so the enumerator lets go of its container while
        // owner is still alive. A test that releases points itself must set it to null.
        if (points)
            points->Release();
    }

    // What Next(count) gives: its result, then the points in order.
    std::vector<IConnectionPoint*> next(ULONG count, HRESULT expected)
    {
        std::vector<IConnectionPoint*> given(count, nullptr);
        // A count none of these calls can give, so a Next that leaves it unwritten cannot pass for
        // one that found nothing.
        ULONG fetched = 99;
        EXPECT_EQ(points->Next(count, given.data(), &fetched), expected);
        given.resize(fetched);
        for (IConnectionPoint* point : given)
            point->Release();
        return given;
    }
};

TEST_F(PointEnumeration, NextGivesThePointsInOrderEachWithAReferenceForTheCaller)
{
    IConnectionPoint* one = nullptr;
    ASSERT_EQ(points->Next(1, &one, nullptr), S_OK);
    EXPECT_EQ(one, &first);
    // 1 from the start and 1 for the caller: the enumerator takes none of its own on a point and
    // counts on the container it holds to keep the points alive.
    EXPECT_EQ(first.references, 2u);
    one->Release();

    EXPECT_EQ(next(3, S_FALSE), std::vector<IConnectionPoint*>{&second});
    EXPECT_EQ(next(1, S_FALSE), std::vector<IConnectionPoint*>{});
    ASSERT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(next(2, S_OK), (std::vector<IConnectionPoint*>{&first, &second}));
    // Several asked for with nowhere to say how many came.
    IConnectionPoint* two[2] = {};
    EXPECT_EQ(points->Next(2, two, nullptr), E_POINTER);
}

// S_OK exactly when as many were skipped as were asked for.
TEST_F(PointEnumeration, SkipSaysWhetherTheEndCameFirst)
{
    // left is what remains after both skips. In the last row the first skip of 2 reaches the end
    // exactly and still gives S_OK; only the next one goes past it.
    struct Row {
        const char* name;
        ULONG skipFirst;
        ULONG skip;
        HRESULT expected;
        std::vector<IConnectionPoint*> left;
    };
    const Row rows[] = {
        {"none", 0, 0, S_OK, {&first, &second}},
        {"one of two", 0, 1, S_OK, {&second}},
        {"both, to the end", 0, 2, S_OK, {}},
        {"past the end", 0, 3, S_FALSE, {}},
        {"the last one", 1, 1, S_OK, {}},
        {"at the end", 2, 1, S_FALSE, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(points->Reset(), S_OK);
        ASSERT_EQ(points->Skip(row.skipFirst), S_OK);
        EXPECT_EQ(points->Skip(row.skip), row.expected);
        EXPECT_EQ(next(2, row.left.size() == 2 ? S_OK : S_FALSE), row.left);
    }
}

TEST_F(PointEnumeration, ACloneGoesOnFromTheSamePlaceAndEachHoldsTheContainer)
{
    // The count on owner goes from 1 to 2 with the enumerator, to 3 with the clone, back to 2 when
    // the first is released, and to 1 after the clone.
    EXPECT_EQ(owner.references, 2u);
    ASSERT_EQ(points->Skip(1), S_OK);
    IEnumConnectionPoints* clone = nullptr;
    ASSERT_EQ(points->Clone(&clone), S_OK);
    EXPECT_EQ(owner.references, 3u);
    points->Release();
    points = nullptr;
    EXPECT_EQ(owner.references, 2u);

    IConnectionPoint* one = nullptr;
    ASSERT_EQ(clone->Next(1, &one, nullptr), S_OK);
    EXPECT_EQ(one, &second);
    one->Release();
    clone->Release();
    EXPECT_EQ(owner.references, 1u);
}

} // namespace
